#include "cmfunit/strings.h"

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string_view>

#include "cmfunit/cmdline.h"

namespace wren {
namespace {

// The copy rule shared by every position helper: a start below 1 counts as
// 1, a start past the end gives nothing, a count is cut at the end and a
// negative count gives nothing.
template <typename S>
S copytext(const S& text, long long start, long long count) {
    if (start < 1) start = 1;
    long long size = static_cast<long long>(text.size());
    if (start > size || count <= 0) return S();
    long long available = size - start + 1;
    if (count > available) count = available;
    return S(text.data() + (start - 1), static_cast<std::size_t>(count));
}

constexpr long long toend = 0x7fffffffffffffffLL;

}  // namespace

std::string toansi(const std::wstring& text) {
    if (text.empty()) return {};
    int length = static_cast<int>(text.size());
    int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string result(static_cast<std::size_t>(needed), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.data(), length, &result[0], needed, nullptr, nullptr);
    return result;
}

std::wstring fromansi(const char* text, std::size_t size) {
    if (size == 0) return {};
    int length = static_cast<int>(size);
    int needed = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (needed <= 0) return {};
    std::wstring result(static_cast<std::size_t>(needed), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, length, &result[0], needed);
    return result;
}

std::wstring fromansi(const std::string& text) { return fromansi(text.data(), text.size()); }

std::wstring fromansi(const char* text) { return fromansi(text, std::strlen(text)); }

std::wstring arraywide(const tutf16array& array) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");
    const std::u16string_view text = arrayview(array);
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

std::wstring wleftpart(const std::wstring& text, long long n) { return copytext(text, 1, n); }
std::wstring wtailfrom(const std::wstring& text, long long start) { return copytext(text, start, toend); }

std::wstring wmiddle(const std::wstring& text, long long first, long long last) {
    return copytext(text, first, last - first + 1);
}

long long wpos(const std::wstring& sub, const std::wstring& text) {
    if (sub.empty()) return 0;
    std::size_t at = text.find(sub);
    return at == std::wstring::npos ? 0 : static_cast<long long>(at) + 1;
}

long long wposfrom(const std::wstring& sub, const std::wstring& text, long long start) {
    if (start < 1) start = 1;
    // The tail takes a round trip through the 8-bit code page, so characters
    // it cannot represent are searched as its replacement character.
    std::wstring tail = fromansi(toansi(wtailfrom(text, start)));
    long long p = wpos(sub, tail);
    return p == 0 ? 0 : start + p - 1;
}

long long wlastpos(const std::wstring& sub, const std::wstring& text) {
    long long last = 0;
    long long from = 1;
    for (;;) {
        long long hit = wposfrom(sub, text, from);
        if (hit == 0) return last;
        last = hit;
        from = hit + 1;
    }
}

std::string leftpart(const std::string& text, long long n) { return copytext(text, 1, n); }
std::string tailfrom(const std::string& text, long long start) { return copytext(text, start, toend); }

std::wstring uppertext(const std::wstring& text) {
    if (text.empty()) return text;
    if (osatleast50()) {
        std::wstring result = text;
        CharUpperBuffW(&result[0], static_cast<DWORD>(result.size()));
        return result;
    }
    std::string narrow = toansi(text);
    if (!narrow.empty()) CharUpperBuffA(&narrow[0], static_cast<DWORD>(narrow.size()));
    return fromansi(narrow);
}

std::wstring trimtext(const std::wstring& text) {
    std::size_t first = 0;
    std::size_t last = text.size();  // one past the end
    while (first < last && text[first] == L' ') ++first;
    while (last > first && text[last - 1] == L' ') --last;
    while (first < last && text[first] == L'\r') ++first;
    while (last > first && text[last - 1] == L'\r') --last;
    return std::wstring(text.data() + first, last - first);
}

bool matchwildcard(const std::wstring& pattern, const std::wstring& text) {
    const std::wstring p = uppertext(pattern);
    const std::wstring t = uppertext(text);
    const long long star = wpos(L"*", p);
    if (star == 0) return p == t;
    if (t.empty()) return false;

    long long i = 1;  // pattern position
    long long j = 1;  // text position
    if (p[0] != L'*') {
        if (wpos(wleftpart(p, star - 1), t) != 1) return false;
        i = star + 1;
        j = star;
    }
    const long long n = static_cast<long long>(p.size());
    while (i <= n) {
        if (p[static_cast<std::size_t>(i - 1)] == L'*') {
            ++i;
            continue;
        }
        long long k = wposfrom(L"*", p, i);
        if (k == 0) {
            // The final segment is held against the end of the text only.
            std::wstring segment = wtailfrom(p, i);
            if (t.size() < segment.size()) return false;
            return t.compare(t.size() - segment.size(), segment.size(), segment) == 0;
        }
        std::wstring segment = wmiddle(p, i, k - 1);
        long long r = wposfrom(segment, t, j);
        if (r == 0) return false;
        i = k + 1;
        j = r + static_cast<long long>(segment.size());
    }
    return true;
}

void widetoarray(char16_t* array, const std::wstring& text) {
    std::size_t count = text.size() < 520 ? text.size() : 520;
    for (std::size_t i = 0; i < count; ++i) array[i] = static_cast<char16_t>(text[i]);
    array[count] = 0;
}

std::string encodewide(const std::wstring& text) {
    std::string result;
    result.reserve(text.size() * 4);
    for (wchar_t c : text) {
        unsigned u = static_cast<std::uint16_t>(c);
        for (int shift = 12; shift >= 0; shift -= 4) result += static_cast<char>('A' + ((u >> shift) & 15));
    }
    return result;
}

std::wstring decodewide(const std::string& text) {
    if (text.size() % 4 != 0) return {};
    std::wstring result;
    result.reserve(text.size() / 4);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        // Letters are not checked: a byte outside A..P spills into the
        // neighbouring bits, as the stored values have always been read.
        std::uint32_t u = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            std::uint32_t digit = static_cast<std::uint32_t>(static_cast<unsigned char>(text[i + k])) - 65u;
            u |= digit << (12 - 4 * k);
        }
        result += static_cast<wchar_t>(u & 0xFFFFu);
    }
    return result;
}

std::wstring addbackslash(const std::wstring& path) {
    if (path.empty() || path.back() == L'\\') return path;
    return path + L'\\';
}

std::wstring removebackslash(const std::wstring& path) {
    if (path.empty() || path.back() != L'\\') return path;
    return std::wstring(path.data(), path.size() - 1);
}

bool folderholds(const std::wstring& folder, const std::wstring& path) {
    return path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == L'\\');
}

std::wstring extractfolder(const std::wstring& path) {
    long long k = wlastpos(L"\\", path);
    return k == 0 ? std::wstring() : wleftpart(path, k);
}

std::wstring cleanfilename(const std::wstring& name) {
    constexpr std::wstring_view forbidden = L"\\/:*?\"<>|";
    std::string result;
    for (wchar_t c : name) {
        if (forbidden.find(c) != forbidden.npos) continue;
        // Each character through the code page on its own (a unit it cannot
        // convert adds nothing).
        char bytes[8];
        const int size = WideCharToMultiByte(CP_ACP, 0, &c, 1, bytes, sizeof bytes, nullptr, nullptr);
        if (size > 0) result.append(bytes, static_cast<std::size_t>(size));
    }
    return fromansi(result);
}

}  // namespace wren
