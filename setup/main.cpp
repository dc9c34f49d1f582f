// Program entry of the installer and uninstaller.
#include <windows.h>

#include "cmfunit/optional.h"
#include "mainunit/programrun.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    wren::bindoptionalfunctions();  // first: it also keeps planted DLLs out
    return wren::runprogram();
}
