// Page texts and navigation of the wizard.
#include <cstring>

#include "cmfunit/strings.h"
#include "installengine/product.h"
#include "mainunit/riform.h"

using namespace wren;

namespace {

std::wstring fieldtext(const tstring255& field) { return fromansi(field); }

}  // namespace

const tsetupconfig& Triform::chosenproduct() const {
    return installnormalradio.checked() ? config : bundleconfig;
}

std::wstring Triform::proposedfolder() const {
    return removebackslash(installfolder) + arraywide(chosenproduct().defaultfolder);
}

void Triform::FormShow() {
    if (startupfailed) return;
    std::wstring product = fieldtext(config.productname);
    std::wstring caption = product;
    caption += uninstallmode ? L" Uninstaller - Wrenlow" : L" Installer - Wrenlow";
    setcaption(caption);
    if (!uninstallmode) {
        std::wstring title = L"Welcome to the ";
        title += product;
        title += L" installer!";
        if (textwidth(boldfont, title) > welcometitle.width) {
            welcometitle.settext(L"Welcome to the...");
            welcometitle2.settextaround("", product, " installer!");
        } else {
            welcometitle.settext(title);
            welcometitle2.settext(L"");
        }
        welcomelabel.settextaround("Wrenlow will install ", product + L" " + fromansi(config.version),
                                   " on your computer.  It is recommended that you close all other applications "
                                   "before continuing.");
        license.settext(fromansi(licensetext));
        if (config.hasbundle != 0) {
            std::wstring bundle = fieldtext(bundleconfig.productname);
            installnormalradio.settextaround("Install ", product);
            installnormalradio.setvisible(true);
            installbundleradio.settextaround("Install ", bundle);
            installbundleradio.setvisible(true);
            bundlelink.settextaround("For more information about ", bundle, " click here");
            bundlelink.setvisible(true);
            // The name's bytes read in place, as the record holds them.
            const tstring255& name = config.productname;
            constexpr std::size_t prefixlength = sizeof glentprefix - 1;
            if (name.length >= prefixlength && std::memcmp(name.text, glentprefix, prefixlength) == 0) {
                glentorbundle.setvisible(true);
                bundlelink.settop(glentorbundle.top + glentorbundle.height);
            }
        }
    } else {
        welcometitle.settextaround("Welcome to the ", product, " Uninstaller!");
        welcometitle2.setvisible(false);
        welcomelabel.settextaround("Wrenlow will uninstall ", product, " from your computer.");
        clicknext1.settextaround("Click 'Next' to begin uninstalling ", product, ".");
        uninstallfinishlabel.settextaround("", product, " was successfully removed from your computer.");
    }
    if (next.handle) SetFocus(next.handle);
}

// Shows one page and keeps the keyboard focus on a control that can take it.
void Triform::showpage(tpanel& page) {
    pages.setactivepage(page);
    HWND focus = GetFocus();
    if (!focus || !IsWindowVisible(focus) || !IsWindowEnabled(focus)) {
        for (tbutton* button : {&next, &finish, &cancel, &back}) {
            if (button->visible() && button->enabled()) {
                SetFocus(button->handle);
                break;
            }
        }
    }
}

void Triform::NextClick() {
    // Each test sees the page the one before may have set; every move goes
    // forward, so one click moves at most once.
    if (pages.activepage() == &destinationpage) startinstall();
    if (pages.activepage() == &licensepage) {
        showpage(destinationpage);
        FormResize();
    }
    if (pages.activepage() == &welcomepage) {
        if (uninstallmode)
            rununinstall();
        else
            leavewelcomepage();
    }
}

void Triform::leavewelcomepage() {
    back.setenabled(true);
    const tsetupconfig& product = chosenproduct();
    std::wstring name = fieldtext(product.productname);
    installpathlabel.settextaround("Install ", name, " to:");
    installpath.settext(options.destination ? removebackslash(*options.destination) : proposedfolder());
    clicknext2.settextaround("Click 'Next' to begin installing ", name, ".");
    installinglabel.settextaround("Installing ", name, "...");
    finishlabel.settextaround("", name, " was successfully installed on your computer.");
    launch.settextaround("Run ", name, ".");
    if (config.haslicense != 0) {
        showpage(licensepage);
        if (!agree.checked()) next.setenabled(false);
    } else {
        showpage(destinationpage);
    }
    FormResize();
}

void Triform::BackClick() {
    if (pages.activepage() == &licensepage) {
        next.setenabled(true);
        back.setenabled(false);
        showpage(welcomepage);
    } else if (pages.activepage() == &destinationpage) {
        if (config.haslicense != 0) {
            showpage(licensepage);
        } else {
            showpage(welcomepage);
            back.setenabled(false);
        }
    }
}

void Triform::agreeClick() { next.setenabled(agree.checked()); }

// The page control has no tabs, so the user never changes the page by
// himself; a change from elsewhere only needs the layout.
void Triform::pagesChange() { FormResize(); }

void Triform::finishbuttons() {
    back.setenabled(false);
    next.setvisible(false);
    finish.setvisible(true);
    cancel.setenabled(false);
    if (finish.handle) SetFocus(finish.handle);
}
