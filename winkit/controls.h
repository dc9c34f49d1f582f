// Child controls of our forms: thin wrappers over the Win32 controls that
// keep the bounds the layout code reads and writes, and the click handler.
#pragma once

#include <windows.h>

#include <string>

namespace wren {

class tform;

// How a form's modal run ended (tform::showmodal); none while it runs.
enum class tmodalresult { none, ok, cancel };

// What a click runs: a method of the form that owns the control, bound as a
// plain function and its object (clickhandler<&tform::method>(this)).
struct tclickhandler {
    void (*call)(void* owner) = nullptr;
    void* owner = nullptr;
    explicit operator bool() const { return call != nullptr; }
    void operator()() const { call(owner); }
};

template <auto method, typename T>
tclickhandler clickhandler(T* owner) {
    return {[](void* self) { (static_cast<T*>(self)->*method)(); }, owner};
}

// One child window. The bounds are kept here as well as in the window, so a
// layout reads back what it set even while the control is hidden.
class tcontrol {
public:
    // controlid: the control's id, or 0 for the next free one when it is
    // created. Every control's constructor is out of line: a form holds
    // dozens of controls, each made by one call.
    explicit tcontrol(int controlid = 0);
    tcontrol(const tcontrol&) = delete;
    tcontrol& operator=(const tcontrol&) = delete;

    HWND handle = nullptr;
    int id;  // the control id
    int left = 0, top = 0, width = 0, height = 0;
    tclickhandler onclick;

    void setbounds(int newleft, int newtop, int newwidth, int newheight);
    // Moves the control and keeps its size.
    void moveto(int newleft, int newtop);
    void setleft(int value) { setbounds(value, top, width, height); }
    void settop(int value) { setbounds(left, value, width, height); }
    void setwidth(int value) { setbounds(left, top, value, height); }
    void setheight(int value) { setbounds(left, top, width, value); }

    std::wstring text() const;
    virtual void settext(const std::wstring& value);
    // Sets before + middle + after: a name in a text of the program's own,
    // whose parts are ASCII texts kept in 8 bits, as the captions are.
    void settextaround(const char* before, const std::wstring& middle, const char* after = "");
    bool visible() const;
    void setvisible(bool value);
    bool enabled() const;
    void setenabled(bool value);

    // Called by the form for WM_COMMAND notifications of this control.
    virtual void command(WORD code);

protected:
    // Controls are members of their forms, never deleted through this
    // class: nothing to do when one goes, and no virtual destructor.
    ~tcontrol() = default;
    virtual void boundschanged() {}
    // The caption, as every control's caption given to create, is an ASCII
    // text: kept in 8 bits, widened here.
    void createwindow(tform& form, HWND parent, const wchar_t* windowclass, const char* caption,
                      DWORD style, DWORD exstyle, HFONT font);

    tform* parentform = nullptr;  // set by createwindow
};

// A static text. Without a fixed size it sizes itself to its text (one line,
// or the wrapped lines at its width with wordwrap); text colour, an
// underline and a hand cursor make it a link.
class tlabel : public tcontrol {
public:
    explicit tlabel(int controlid = 0);
    bool autosize = true;
    bool wordwrap = false;
    bool centred = false;
    bool handcursor = false;
    COLORREF colour = CLR_INVALID;  // CLR_INVALID: the window text colour
    HFONT font = nullptr;

    void create(tform& form, HWND parent, const char* caption);
    // Creates it at left, top. With a height it keeps the size given;
    // without one it sizes itself to its text (at width when it wraps).
    void create(tform& form, HWND parent, const char* caption, int newleft, int newtop, int newwidth = 0,
                int newheight = 0);
    void settext(const std::wstring& value) override;
    void command(WORD code) override;
    void adjustsize();

protected:
    void boundschanged() override;

private:
    bool adjusting = false;
};

class tbutton : public tcontrol {
public:
    explicit tbutton(int controlid = 0);
    // Set before create: the form's default button, which Enter presses.
    bool isdefault = false;
    // What a click sets as the form's modal result before onclick runs
    // (which may set it back to none).
    tmodalresult modalresult = tmodalresult::none;

    void create(tform& form, HWND parent, const char* caption);
    void command(WORD code) override;
};

// A button with a check state: check boxes and radio buttons.
class tcheckable : public tcontrol {
public:
    using tcontrol::tcontrol;
    bool checked() const;
    void setchecked(bool value);
};

class tcheckbox : public tcheckable {
public:
    explicit tcheckbox(int controlid = 0);
    void create(tform& form, HWND parent, const char* caption);
};

class tradiobutton : public tcheckable {
public:
    explicit tradiobutton(int controlid = 0);
    // firstofgroup starts a new group of radio buttons on the same parent.
    void create(tform& form, HWND parent, const char* caption, bool firstofgroup);
};

class tedit : public tcontrol {
public:
    explicit tedit(int controlid = 0);
    void create(tform& form, HWND parent);
};

// Read-only multi-line text with both scroll bars.
class tmemo : public tcontrol {
public:
    explicit tmemo(int controlid = 0);
    void create(tform& form, HWND parent);
    // Any of CR, LF or CR LF breaks a line.
    void settext(const std::wstring& value) override;
};

// Range 0..100. Paints through an off-screen bitmap when double-buffered.
class tprogressbar : public tcontrol {
public:
    explicit tprogressbar(int controlid = 0);
    void create(tform& form, HWND parent);
    void setdoublebuffered(bool value);
    int position() const;
    void setposition(int value);

private:
    static LRESULT CALLBACK bufferedproc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam,
                                         UINT_PTR id, DWORD_PTR data);
    bool buffered = false;
};

// A packed device-independent bitmap kept in the program's resources.
struct tpicture {
    const BITMAPINFO* info = nullptr;
    const void* bits = nullptr;
    bool load(HINSTANCE instance, int resourceid);
};

// Draws its picture stretched over its whole area.
class timage : public tcontrol {
public:
    explicit timage(int controlid = 0);
    const tpicture* picture = nullptr;
    void create(tform& form, HWND parent);
    void setpicture(const tpicture* value);
};

// A borderless container: the form's back panel and every page.
class tpanel : public tcontrol {
public:
    explicit tpanel(int controlid = 0);
    // A page draws on the window colour, a panel on the face colour.
    void create(tform& form, HWND parent, bool page = false);
};

// Pages stacked on one frame with no tabs: only the active page is visible.
class tpagecontrol : public tcontrol {
public:
    explicit tpagecontrol(int controlid = 0);
    static constexpr int frame = 2;  // page inset on every side

    void create(tform& form, HWND parent);
    void addpage(tpanel& page);
    tpanel* activepage() const { return active; }
    void setactivepage(tpanel& page);
    int pagewidth() const { return width - 2 * frame; }
    int pageheight() const { return height - 2 * frame; }

protected:
    void boundschanged() override;

private:
    tpanel* pages[8] = {};
    int count = 0;
    tpanel* active = nullptr;
};

}  // namespace wren
