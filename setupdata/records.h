// Binary records of a setup file.
//
// A setup file is the installer executable with the product appended:
//
//   offset 0            +-----------------------------+
//                       | executable image            |  also becomes wrenui.exe
//   archiveoffset       +-----------------------------+
//                       | tarchiveheader (2648)       |
//                       | chunks of file 1            |  tchunkheader (12) + payload,
//                       | chunks of file 2 ...        |  payload padded to 8 bytes
//                       | tfileentry x count (6232)   |  lowest address = first file
//                       | tarchivetrailer (8)         |
//   licenseoffset       +-----------------------------+
//                       | license text (8-bit)        |  no terminator
//                       +-----------------------------+
//                       | bundle tsetupconfig (12920) |  only when main.hasbundle != 0
//                       | main tsetupconfig (12920)   |  marker "Install Files Present"
//                       +-----------------------------+
//                       | padding (0..7)              |  only when signed
//   certificate table   | signature block             |  only when signed
//                       +-----------------------------+
//
// Checksums (docs/integrity.md, setupdata/integrity.h): each tfileentry
// holds the CRC-32 of its file's extracted bytes and of its own bytes; the
// main record holds those of the archive header, the directory with its
// trailer, the license text, the bundle record and itself. The executable
// image, the chunk data as stored and the signature are not covered.
//
// All integers are little-endian. The structs below mirror the bytes exactly;
// their sizes and the offsets of every field that is read are checked here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace wren {

#pragma pack(push, 1)

// The string of count bytes at text.
std::string shorttext(const char* text, std::size_t count);

// A length-prefixed 8-bit string: one length byte, then up to Capacity bytes.
template <std::size_t Capacity>
struct tshortstring {
    std::uint8_t length;
    char text[Capacity];

    // Out of line (shorttext): the installer reads these texts in many places.
    std::string str() const { return shorttext(text, length <= Capacity ? length : Capacity); }
    // Stores s, cut to Capacity bytes; the bytes behind it are zeroed.
    void assign(const std::string& s) {
        std::size_t n = s.size() < Capacity ? s.size() : Capacity;
        length = static_cast<std::uint8_t>(n);
        for (std::size_t i = 0; i < Capacity; ++i) text[i] = i < n ? s[i] : '\0';
    }
};
using tstring255 = tshortstring<255>;

// 1024 UTF-16 units; the text ends at the first zero unit or fills the array.
constexpr std::size_t utf16arraylength = 1024;
using tutf16array = char16_t[utf16arraylength];

// Text of a UTF-16 array up to its first zero unit.
std::u16string arraytext(const tutf16array& a);
// The same text, read in place.
std::u16string_view arrayview(const tutf16array& a);
// Stores s (cut to 1023 units) with a terminating zero; the rest is zeroed.
void setarraytext(tutf16array& a, const std::u16string& s);

struct tsetupconfig {
    tshortstring<23> marker;           // 21, "Install Files Present"
    std::int32_t reserved1;            // written as 2
    std::int32_t archiveoffset;
    tutf16array startmenufolder;
    tstring255 exename;
    tshortstring<64> version;
    std::uint8_t reserved2;            // written as 1
    tstring255 productname;
    tstring255 price;                  // not read
    tstring255 webpage;
    std::uint8_t reserved3;            // written as 1
    std::uint8_t padding1;
    tutf16array defaultfolder;
    tstring255 settingsfolder;
    tstring255 services[5];
    tstring255 servicenames[5];
    tstring255 shortcutfiles[6];
    tstring255 shortcutcaptions[6];
    std::uint8_t haslicense;
    std::uint8_t padding2[3];
    std::int32_t licenseoffset;
    tstring255 assocext;
    tstring255 assocprogid;
    tstring255 assocdesc;
    tstring255 assocexe;
    std::uint8_t hasbundle;
    // Added fields in bytes that older setup files hold as zero; zero means
    // "none" in each of them.
    std::uint8_t integritykind;        // checksum over the records, license and archive structures
    std::uint8_t integritydigest[32];
    tshortstring<127> publisher;       // shown in the list of installed programs
    tstring255 aboutlink;
    tstring255 helplink;
    std::uint8_t reserved4[106];
};

struct tarchiveheader {
    char magic[4];                     // "QPK1", not tested
    std::uint16_t reserved1;           // 4
    std::uint8_t encrypted;            // 1 = payloads enciphered
    std::uint8_t padding1;
    tutf16array title;                 // not read
    std::uint8_t keycheck[8];          // not read by the installer; enciphered archives built by
                                       // wrenpack: a check value of the key, zero = none
    std::uint8_t compression;          // 1 = built with compression
    std::uint8_t padding2[7];
    double created;                    // days since 1899-12-30, not read
    std::uint8_t reserved3[568];
};

struct tarchivetrailer {
    char magic[4];                     // "QPK1", not tested
    std::int32_t count;                // directory entries; <= 0 means none
};

struct tfileentry {
    std::uint32_t iv[2];
    tutf16array filename;
    tutf16array relfolder;             // empty or beginning with a backslash
    std::int64_t originalsize;
    tutf16array absfolder;
    std::int64_t storedsize;           // not read
    std::uint8_t reserved1;
    std::uint8_t attributes;
    std::uint8_t padding1[6];
    double filetime;                   // not read
    std::int64_t dataoffset;           // first chunk header, relative to archiveoffset
    std::uint8_t reserved2[4];
    std::uint8_t selector;             // 0 = main product
    std::uint8_t checksumkind;         // checksum of the extracted bytes; 0 = none
    std::uint8_t checksum[32];
    std::uint8_t reserved3[2];
};

struct tchunkheader {
    std::uint8_t tag;                  // 'C'
    std::uint8_t compressed;           // 1 = compressed bit stream
    std::uint8_t unused1[2];
    std::uint32_t bitlength;           // payload bits; 0 ends the file
    std::uint8_t last;                 // 1 = last chunk of the file
    std::uint8_t unused2[3];
};

#pragma pack(pop)

static_assert(sizeof(tshortstring<23>) == 24);
static_assert(sizeof(tstring255) == 256);
static_assert(sizeof(tshortstring<64>) == 65);

static_assert(sizeof(tsetupconfig) == 12920);
static_assert(offsetof(tsetupconfig, marker) == 0);
static_assert(offsetof(tsetupconfig, reserved1) == 24);
static_assert(offsetof(tsetupconfig, archiveoffset) == 28);
static_assert(offsetof(tsetupconfig, startmenufolder) == 32);
static_assert(offsetof(tsetupconfig, exename) == 2080);
static_assert(offsetof(tsetupconfig, version) == 2336);
static_assert(offsetof(tsetupconfig, reserved2) == 2401);
static_assert(offsetof(tsetupconfig, productname) == 2402);
static_assert(offsetof(tsetupconfig, price) == 2658);
static_assert(offsetof(tsetupconfig, webpage) == 2914);
static_assert(offsetof(tsetupconfig, reserved3) == 3170);
static_assert(offsetof(tsetupconfig, defaultfolder) == 3172);
static_assert(offsetof(tsetupconfig, settingsfolder) == 5220);
static_assert(offsetof(tsetupconfig, services) == 5476);
static_assert(offsetof(tsetupconfig, servicenames) == 6756);
static_assert(offsetof(tsetupconfig, shortcutfiles) == 8036);
static_assert(offsetof(tsetupconfig, shortcutcaptions) == 9572);
static_assert(offsetof(tsetupconfig, haslicense) == 11108);
static_assert(offsetof(tsetupconfig, licenseoffset) == 11112);
static_assert(offsetof(tsetupconfig, assocext) == 11116);
static_assert(offsetof(tsetupconfig, assocprogid) == 11372);
static_assert(offsetof(tsetupconfig, assocdesc) == 11628);
static_assert(offsetof(tsetupconfig, assocexe) == 11884);
static_assert(offsetof(tsetupconfig, hasbundle) == 12140);
static_assert(offsetof(tsetupconfig, integritykind) == 12141);
static_assert(offsetof(tsetupconfig, integritydigest) == 12142);
static_assert(offsetof(tsetupconfig, publisher) == 12174);
static_assert(offsetof(tsetupconfig, aboutlink) == 12302);
static_assert(offsetof(tsetupconfig, helplink) == 12558);
static_assert(offsetof(tsetupconfig, reserved4) == 12814);

static_assert(sizeof(tarchiveheader) == 2648);
static_assert(offsetof(tarchiveheader, encrypted) == 6);
static_assert(offsetof(tarchiveheader, title) == 8);
static_assert(offsetof(tarchiveheader, keycheck) == 2056);
static_assert(offsetof(tarchiveheader, compression) == 2064);
static_assert(offsetof(tarchiveheader, created) == 2072);
static_assert(offsetof(tarchiveheader, reserved3) == 2080);

static_assert(sizeof(tarchivetrailer) == 8);
static_assert(offsetof(tarchivetrailer, count) == 4);

static_assert(sizeof(tfileentry) == 6232);
static_assert(offsetof(tfileentry, filename) == 8);
static_assert(offsetof(tfileentry, relfolder) == 2056);
static_assert(offsetof(tfileentry, originalsize) == 4104);
static_assert(offsetof(tfileentry, absfolder) == 4112);
static_assert(offsetof(tfileentry, storedsize) == 6160);
static_assert(offsetof(tfileentry, attributes) == 6169);
static_assert(offsetof(tfileentry, filetime) == 6176);
static_assert(offsetof(tfileentry, dataoffset) == 6184);
static_assert(offsetof(tfileentry, selector) == 6196);
static_assert(offsetof(tfileentry, checksumkind) == 6197);
static_assert(offsetof(tfileentry, checksum) == 6198);

static_assert(sizeof(tchunkheader) == 12);
static_assert(offsetof(tchunkheader, bitlength) == 4);
static_assert(offsetof(tchunkheader, last) == 8);

constexpr std::size_t configsize = sizeof(tsetupconfig);
constexpr std::uint8_t chunktag = 'C';
constexpr const char* markertext = "Install Files Present";

// Fills a record with the values a freshly built setup file stores in
// reserved fields and the marker; everything else is zero.
void initconfig(tsetupconfig& c);
bool hasmarker(const tsetupconfig& c);

}  // namespace wren
