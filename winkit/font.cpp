/*
 * Makes the forms' fonts at one fixed size and hands each new handle to the owning wrapper.
 */
#include "winkit/font.h"

namespace wren {

const wchar_t formfontface[] = L"MS Shell Dlg 2";

void tfont::create(const wchar_t* face, int weight, bool underline) {
    font.attach(CreateFontW(-11, 0, 0, 0, weight, FALSE, underline ? TRUE : FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                            face));
}

}  // namespace wren
