// The wizard form's window and controls with their fixed texts and sizes.
// Positions that the layout sets are left to FormResize.
#include "mainunit/riform.h"
#include "mainunit/resources.h"
#include "winkit/windowclass.h"

using namespace wren;

namespace {

constexpr int formwidth = 508;
constexpr int formheight = 357;
constexpr int buttonwidth = 81;
constexpr int buttonheight = 26;
constexpr int picturewidth = 131;

void maketitle(Triform& form, tlabel& label, HWND parent, const char* text) {
    label.font = form.boldfont;
    label.create(form, parent, text, 147, 16);
}

// Every page's picture is the one side picture.
void makepicture(Triform& form, timage& image, HWND parent, int pageheight, const tpicture& picture) {
    image.picture = &picture;
    image.setbounds(0, 0, picturewidth, pageheight);
    image.create(form, parent);
}

}  // namespace

void Triform::createcontrols() {
    createwindow(L"Wrenlow", formwidth, formheight);
    sidepicture.load(programinstance(), WREN_SIDEPICTURE);
    linkfont.create(formfontface, FW_NORMAL, true);
    tahomafont.create(L"Tahoma");

    mainback.setbounds(0, 0, clientwidth(), clientheight());
    mainback.create(*this, handle());
    HWND panel = mainback.handle;

    // The page control comes first so the buttons follow the pages in the
    // keyboard order; its size is the one the layout gives it.
    pages.setbounds(6, 5, mainback.width - 12, mainback.height - buttonheight - 17);
    pages.create(*this, panel);
    for (tbutton* button : {&back, &next, &cancel, &finish}) button->setbounds(0, 0, buttonwidth, buttonheight);
    back.create(*this, panel, "<  &Back");
    next.create(*this, panel, "&Next  >");
    cancel.create(*this, panel, "&Cancel");
    finish.create(*this, panel, "&Finish");
    back.setenabled(false);
    finish.setvisible(false);
    back.onclick = clickhandler<&Triform::BackClick>(this);
    next.onclick = clickhandler<&Triform::NextClick>(this);
    cancel.onclick = clickhandler<&Triform::cancelClick>(this);
    finish.onclick = clickhandler<&Triform::finishClick>(this);

    for (tpanel* page : {&welcomepage, &licensepage, &destinationpage, &installingpage, &finishpage,
                         &uninstallfinishpage}) {
        page->create(*this, pages.handle, true);
        pages.addpage(*page);
    }
    createwelcomepage();
    createotherpages();
    pages.setactivepage(welcomepage);
}

void Triform::createwelcomepage() {
    HWND page = welcomepage.handle;
    int height = pages.pageheight();
    makepicture(*this, Image3, page, height, sidepicture);

    // Overlapping controls are created in front of the labels they overlap.
    welcometitle2.font = boldfont;
    welcometitle2.centred = true;
    welcometitle2.wordwrap = true;
    welcometitle2.create(*this, page, "", 144, 32, 337);
    welcometitle.font = boldfont;
    welcometitle.wordwrap = true;  // a long uninstall title wraps instead of being cut
    welcometitle.create(*this, page, "", 147, 16, 329, 49);

    installnormalradio.setbounds(152, 144, 313, 17);
    installnormalradio.create(*this, page, "", true);
    installnormalradio.setchecked(true);
    installnormalradio.setvisible(false);
    installbundleradio.setbounds(152, 176, 313, 17);
    installbundleradio.create(*this, page, "", false);
    installbundleradio.setvisible(false);

    glentorbundle.font = tahomafont;
    glentorbundle.colour = RGB(0, 128, 0);
    glentorbundle.wordwrap = true;
    glentorbundle.create(*this, page,
                         "If you are interested in features more geared towards backup and restore you may "
                         "want to check out our Plenwick software.",
                         170, 192, 311);
    glentorbundle.setvisible(false);

    bundlelink.font = linkfont;
    bundlelink.colour = RGB(0, 0, 255);
    bundlelink.wordwrap = true;
    bundlelink.handcursor = true;
    bundlelink.create(*this, page, "", 170, 192, 311);
    bundlelink.setvisible(false);
    bundlelink.onclick = clickhandler<&Triform::bundlelinkClick>(this);

    welcomelabel.wordwrap = true;
    welcomelabel.create(*this, page, "", 147, 73, 329, 113);
    clicknext1.create(*this, page, "Click 'Next' to continue.", 147, 281);
}

// The head of a page with a side picture: the picture, the title and the
// label below it, which the run fills in.
void Triform::createpagehead(HWND page, timage& picture, tlabel& title, const char* titletext, tlabel& label,
                             int labeltop) {
    makepicture(*this, picture, page, pages.pageheight(), sidepicture);
    maketitle(*this, title, page, titletext);
    label.wordwrap = true;
    label.create(*this, page, "", 147, labeltop, 329, 26);
}

void Triform::createotherpages() {
    HWND page = licensepage.handle;
    licensetitle.font = boldfont;
    licensetitle.create(*this, page, "License Agreement", 16, 16);
    licenselabel.create(*this, page, "Please read the following license agreement carefully.", 16, 45);
    license.create(*this, page);
    agree.setbounds(16, 276, 420, 18);
    agree.create(*this, page, "I have read and agree to the terms of the license agreement.");
    agree.onclick = clickhandler<&Triform::agreeClick>(this);

    page = destinationpage.handle;
    createpagehead(page, Image4, destinationtitle, "Destination", installpathlabel, 73);
    installpath.setbounds(147, 107, 256, 21);
    installpath.create(*this, page);
    change.setbounds(411, 107, 65, 21);
    change.create(*this, page, "Change...");
    change.onclick = clickhandler<&Triform::changeClick>(this);
    clicknext2.wordwrap = true;
    clicknext2.create(*this, page, "", 147, 281, 329);

    page = installingpage.handle;
    createpagehead(page, Image1, installingtitle, "Installation in Progress", installinglabel, 73);
    installprogress.setbounds(147, 107, 329, 25);
    installprogress.create(*this, page);

    page = finishpage.handle;
    createpagehead(page, Image2, finishtitle, "Installation Completed!", finishlabel, 64);
    launch.setbounds(171, 122, 329, 17);
    launch.create(*this, page, "");
    launch.setchecked(true);
    readme.setbounds(171, 154, 329, 17);
    readme.create(*this, page, "View the ReadMe file.");
    clickfinish.create(*this, page, "Click 'Finish' to exit Wrenlow.", 147, 281);

    page = uninstallfinishpage.handle;
    createpagehead(page, uninstallimage, uninstallfinishtitle, "Uninstall Complete!", uninstallfinishlabel, 64);
    clickfinish2.create(*this, page, "Click 'Finish' to exit Wrenlow.", 147, 281);
}
