// The fonts of our forms: one way to make them, and an owner that deletes
// each one when it goes.
#pragma once

#include <windows.h>

#include "cmfunit/handles.h"

namespace wren {

// The face of every form's text.
extern const wchar_t formfontface[];

// An owned font handle; uncopyable. Controls that show the font hold the
// plain handle and must go before it.
class tfont {
public:
    // Makes the font, in place of one made before: the forms' size, 8
    // points (height -11 on a screen of 96 dots per inch), of the given
    // face and weight, underlined when asked.
    void create(const wchar_t* face, int weight = FW_NORMAL, bool underline = false);

    HFONT get() const { return font.get(); }
    operator HFONT() const { return font.get(); }

private:
    townedgdi<HFONT> font;
};

}  // namespace wren
