// The names a directory entry carries (its file name, relative folder and
// absolute folder), and which of them may be stored and written. The
// installer and the tool judge names by these rules alone, so a setup file
// that the tool builds and verifies is one the installer can install.
#pragma once

#include <string_view>

namespace wren {

enum class tnamerules {
    extraction,  // only what could leave the destination or open a device:
                 // separators, drives and streams, "..", device names
    windows,     // also every character and ending Windows refuses in a file name
};

// Why a name is refused; none when it is not.
enum class tnamefault {
    none,
    empty,         // no name at all
    dots,          // only dots and blanks, such as "." and ".."
    separator,     // a backslash or slash
    colon,         // a drive or a stream name
    control,       // a character below U+0020
    forbidden,     // < > " | ? *  (windows rules only)
    device,        // a name Windows opens as a device in every folder: CON, PRN,
                   // AUX, NUL, COM0-COM9, LPT0-LPT9 (also with a superscript 1, 2
                   // or 3), CONIN$, CONOUT$; in any case, with blanks or an extension
    trailing,      // ends in a dot or blank, which Windows drops (windows rules only)
    notrelative,   // a relative folder that does not begin with a backslash
    network,       // a relative folder that begins with two separators (UNC)
    notdrive,      // an absolute folder that is not a drive path such as "C:\"
};

// One file or folder name.
tnamefault checkentryname(std::u16string_view name, tnamerules rules);

// The next part of a folder path whose parts are separated by backslashes or
// slashes, skipping empty parts; rest moves past it. Empty when none is left.
std::u16string_view nextfolderpart(std::u16string_view& rest);

// A relative folder: empty, or a backslash followed by parts. badpart, when
// given, receives the refused part.
tnamefault checkrelfolder(std::u16string_view folder, tnamerules rules, std::u16string_view* badpart = nullptr);

// An absolute folder: a drive letter, a colon, a separator, then parts.
tnamefault checkabsfolder(std::u16string_view folder, tnamerules rules, std::u16string_view* badpart = nullptr);

}  // namespace wren
