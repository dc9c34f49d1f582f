// Helpers shared by the Windows tests of the utility unit.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "cmfunit/optional.h"
#include "cmfunit/testseams.h"

namespace cmfunittest {

// Makes osatleast50 and osatleast52 answer as given while it lives.
class tforcedversion {
public:
    tforcedversion(bool atleast50, bool atleast52);
    ~tforcedversion();
    tforcedversion(const tforcedversion&) = delete;
    tforcedversion& operator=(const tforcedversion&) = delete;

private:
    wren::ttestseams saved_;
};

// Restores the bound optional functions when it goes out of scope, so a
// test may clear pointers to take the fallbacks.
class tsavedoptionals {
public:
    tsavedoptionals();
    ~tsavedoptionals();
    tsavedoptionals(const tsavedoptionals&) = delete;
    tsavedoptionals& operator=(const tsavedoptionals&) = delete;

private:
    wren::toptionalfunctions saved_;
};

// A fresh, empty folder below the temporary folder; no trailing backslash.
std::wstring freshfolder(const std::wstring& name);
// Deletes a folder with everything in it.
void removetree(const std::wstring& path);

// Whole contents of a file, or an empty string when it cannot be read.
std::string readwhole(const std::wstring& path);
void writewhole(const std::wstring& path, const std::string& bytes);

// A file's bytes, attributes and last write time, for comparing before and
// after; a folder's attributes alone (its time moves with what it holds).
struct tfilestate {
    std::string bytes;
    DWORD attributes = 0;
    std::uint64_t written = 0;
    bool operator==(const tfilestate& other) const {
        return bytes == other.bytes && attributes == other.attributes && written == other.written;
    }
};
// All zero when nothing is at path.
tfilestate filestate(const std::wstring& path);

// The first visible message box of this process with the given caption (any
// caption when null). Tests share the display with wizards of other test
// programs, whose boxes carry the same captions and must not be answered.
HWND findownbox(const wchar_t* caption = nullptr);

}  // namespace cmfunittest
