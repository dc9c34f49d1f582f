// The wizard's layout. The rules run in this order; later rules read what
// earlier ones set.
#include "mainunit/riform.h"

using namespace wren;

void Triform::FormResize() {
    const int panelwidth = mainback.width;
    const int panelheight = mainback.height;
    pages.setbounds(6, 5, panelwidth - 12, panelheight - cancel.height - 17);
    cancel.moveto(panelwidth - cancel.width - 6, pages.top + pages.height + 6);
    next.moveto(cancel.left - next.width - 6, cancel.top);
    back.moveto(next.left - back.width, next.top);
    finish.moveto(next.left, next.top);

    const int pagewidth = pages.pagewidth();
    const int pageheight = pages.pageheight();
    // The side pictures fill the page height at its left edge.
    for (timage* image : {&Image3, &Image4, &Image1, &Image2, &uninstallimage})
        image->setbounds(0, 0, image->width, pageheight);
    // The pages with a side picture put their texts in one column right of
    // it, with the line "Click ..." at their foot.
    const int x = Image3.left + Image3.width + 16;
    const int textwidth = pagewidth - x - 16;
    const int clickline = pageheight - clicknext1.height - 16;

    welcometitle.setbounds(x, 16, textwidth, welcometitle.height);
    welcomelabel.setbounds(x, welcometitle.top + welcometitle.height + 8, textwidth, welcomelabel.height);
    clicknext1.moveto(x, clickline);

    licensetitle.moveto(16, 16);
    licenselabel.moveto(licensetitle.left, licensetitle.top + licensetitle.height + 16);
    license.left = licensetitle.left;
    license.top = licenselabel.top + licenselabel.height + 8;
    license.setbounds(license.left, license.top, pagewidth - license.left - 16,
                      pageheight - license.top - agree.height - 32);
    agree.moveto(license.left, license.top + license.height + 16);

    // The folder's edit and Change fill the column, 8 apart.
    destinationtitle.moveto(x, 16);
    installpathlabel.setbounds(x, welcomelabel.top, textwidth, installpathlabel.height);
    installpath.setbounds(x, installpathlabel.top + installpathlabel.height + 8, textwidth - change.width - 8,
                          installpath.height);
    change.setbounds(installpath.left + installpath.width + 8, installpath.top, change.width, installpath.height);
    clicknext2.setbounds(x, clickline, textwidth, clicknext2.height);

    installingtitle.moveto(x, 16);
    installinglabel.setbounds(x, installpathlabel.top, textwidth, installinglabel.height);
    installprogress.setbounds(x, installinglabel.top + installinglabel.height + 8, textwidth,
                              installprogress.height);

    finishtitle.moveto(x, 16);
    finishlabel.setbounds(x, 64, textwidth, finishlabel.height);
    launch.setbounds(x + 24, finishlabel.top + finishlabel.height + 32, textwidth, launch.height);
    readme.setbounds(launch.left, launch.top + 32, textwidth, readme.height);
    clickfinish.moveto(x, clickline);

    uninstallfinishtitle.moveto(x, 16);
    uninstallfinishlabel.setbounds(x, 64, textwidth, uninstallfinishlabel.height);
    clickfinish2.moveto(x, clickline);
}
