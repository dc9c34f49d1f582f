// Program entry of the installer and uninstaller.
#include <windows.h>

#include "choosedir/choosedir.h"
#include "cmfunit/optional.h"
#include "installengine/installengine.h"
#include "mainunit/riform.h"
#include "winkit/forms.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wren::bindoptionalfunctions();  // first: it also keeps planted DLLs out

    riform = new Triform;  // runs FormCreate: the mode and the settings
    dir = new Tdir;        // the folder chooser, also after a failed start-up
    dir->FormCreate();
    riform->show();        // runs FormShow
    int result = wren::tform::run();

    // A cancelled engine has stopped by now, or has had its few seconds:
    // the process does not wait for it any longer.
    if (!riform->releaseengine()) ExitProcess(static_cast<UINT>(result));
    return result;
}
