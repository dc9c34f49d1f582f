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

    // After a confirmed cancel the engine finishes the file it is writing
    // and stops; nothing is cut off in the middle. Then it is freed.
    if (riform->engine) riform->engine->WaitFor();
    riform->engine.reset();
    return result;
}
