// Control ids of the wizard form, one per named control. They let a program
// that drives the wizard from outside (the GUI tests) find every control by
// its name with GetDlgCtrlID. All ids lie above IDOK and IDCANCEL, and
// below 128, so that each control's constructor call pushes its id as one
// byte instead of four.
#pragma once

#define WREN_WIZARD_CONTROLS(X)                                                                          \
    X(mainback) X(pages) X(back) X(next) X(cancel) X(finish)                                             \
    X(welcomepage) X(Image3) X(welcometitle) X(welcometitle2) X(welcomelabel) X(clicknext1)              \
    X(installnormalradio) X(installbundleradio) X(bundlelink) X(glentorbundle)                           \
    X(licensepage) X(licensetitle) X(licenselabel) X(license) X(agree)                                   \
    X(destinationpage) X(Image4) X(destinationtitle) X(installpathlabel) X(installpath) X(change)        \
    X(clicknext2)                                                                                        \
    X(installingpage) X(Image1) X(installingtitle) X(installinglabel) X(installprogress)                 \
    X(finishpage) X(Image2) X(finishtitle) X(finishlabel) X(launch) X(readme) X(clickfinish)             \
    X(uninstallfinishpage) X(uninstallimage) X(uninstallfinishtitle) X(uninstallfinishlabel)             \
    X(clickfinish2)

namespace formid {
enum : int {
    before = 49,
#define WREN_CONTROL_ID(name) name,
    WREN_WIZARD_CONTROLS(WREN_CONTROL_ID)
#undef WREN_CONTROL_ID
    after
};
static_assert(after <= 128, "the ids fit a signed byte");
}  // namespace formid
