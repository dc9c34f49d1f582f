// The benchmark corpus: real files of this machine cut into 64 KiB pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wrenbench {

struct tpiece {
    std::size_t offset;   // into tcorpus::bytes
    std::size_t size;     // 1..65536; a file's last piece may be short
};

struct tcategory {
    std::string name;
    std::vector<tpiece> pieces;
    std::size_t bytes = 0;
    std::size_t files = 0;
};

struct tcorpus {
    std::vector<std::uint8_t> bytes;
    std::vector<tcategory> categories;   // libraries, text, random
};

// Shared libraries from /usr/lib, text files from /usr/share and random
// bytes, in sorted path order so that a machine gives the same corpus every
// run. megabytes is the total; the split is 1/2, 3/8 and 1/8.
tcorpus buildcorpus(std::size_t megabytes);

}  // namespace wrenbench
