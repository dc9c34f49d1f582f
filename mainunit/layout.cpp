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
    const int x = Image3.left + Image3.width + 16;

    welcometitle.setbounds(x, 16, pagewidth - x - 16, welcometitle.height);
    welcomelabel.setbounds(x, welcometitle.top + welcometitle.height + 8, welcometitle.width, welcomelabel.height);
    clicknext1.moveto(x, pageheight - clicknext1.height - 16);

    licensetitle.moveto(16, 16);
    licenselabel.moveto(licensetitle.left, licensetitle.top + licensetitle.height + 16);
    license.left = licensetitle.left;
    license.top = licenselabel.top + licenselabel.height + 8;
    license.setbounds(license.left, license.top, pagewidth - license.left - 16,
                      pageheight - license.top - agree.height - 32);
    agree.moveto(license.left, license.top + license.height + 16);

    destinationtitle.moveto(x, 16);
    installpathlabel.setbounds(destinationtitle.left, welcomelabel.top, pagewidth - destinationtitle.left - 16,
                               installpathlabel.height);
    installpath.setbounds(installpathlabel.left, installpathlabel.top + installpathlabel.height + 8,
                          pagewidth - installpathlabel.left - change.width - 24, installpath.height);
    change.setbounds(installpath.left + installpath.width + 8, installpath.top, change.width, installpath.height);
    clicknext2.setbounds(clicknext1.left, clicknext1.top, installpathlabel.width, clicknext2.height);

    installingtitle.moveto(x, 16);
    installinglabel.setbounds(installingtitle.left, installpathlabel.top, pagewidth - installingtitle.left - 16,
                              installinglabel.height);
    installprogress.setbounds(installingtitle.left, installinglabel.top + installinglabel.height + 8,
                              pagewidth - installingtitle.left - 16, installprogress.height);

    finishtitle.moveto(x, 16);
    finishlabel.setbounds(finishtitle.left, 64, pagewidth - finishtitle.left - 16, finishlabel.height);
    launch.setbounds(finishlabel.left + 24, finishlabel.top + finishlabel.height + 32, finishlabel.width,
                     launch.height);
    readme.setbounds(launch.left, launch.top + 32, launch.width, readme.height);
    clickfinish.moveto(clicknext2.left, clicknext2.top);

    uninstallfinishtitle.moveto(x, 16);
    uninstallfinishlabel.setbounds(uninstallfinishtitle.left, 64, pagewidth - uninstallfinishtitle.left - 16,
                                   uninstallfinishlabel.height);
    clickfinish2.moveto(clicknext1.left, clicknext1.top);
}
