// The fonts of our forms: one way to make them, and an owner that deletes
// each one when it goes.
#pragma once

#include <windows.h>

namespace wren {

// The face of every form's text.
constexpr wchar_t formfontface[] = L"MS Shell Dlg 2";

// An owned font handle; uncopyable. Controls that show the font hold the
// plain handle and must go before it.
class tfont {
public:
    tfont() = default;
    ~tfont() {
        if (font) DeleteObject(font);
    }
    tfont(const tfont&) = delete;
    tfont& operator=(const tfont&) = delete;

    // Makes the font, in place of one made before: the forms' size, 8
    // points (height -11 on a screen of 96 dots per inch), of the given
    // face and weight, underlined when asked.
    void create(const wchar_t* face, int weight = FW_NORMAL, bool underline = false);

    HFONT get() const { return font; }
    operator HFONT() const { return font; }

private:
    HFONT font = nullptr;
};

}  // namespace wren
