// Speed and size of the chunk codec against zlib and memcpy, on a corpus of
// this machine's files cut into 64 KiB pieces (see corpus.h).
//
//   codecbench [--mb N] [--repeat N] [--depth N] [--nice N] [--only crc]
//
// --only crc measures only CRC-32: the installer's two ways (tables, and
// folding by carry-less multiplication where the processor has it) beside
// the tool's library and zlib's, over the whole corpus in its pieces.
//
// --depth and --nice set the default compressor's chain depth and nice
// length (see tencoderoptions); the optimal column keeps its own settings.
//
// Throughputs are megabytes (10^6 bytes) of uncompressed data per second of
// CPU time, best of the repetitions. Sizes of our chunks count the 12-byte chunk
// headers and the padding to 64-bit blocks, with the writer's choice between
// stored and compressed chunks; zlib's count raw deflate streams, no framing.
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "codec/chunkcodec.h"
#include "codec/crc32.h"
#include "corpus.h"
#include "packer/chunkencoder.h"
#include "packer/toolcrc32.h"

using namespace wrenbench;

namespace {

// CPU time of this thread: the machine is shared, and wall time would count
// the other programs' turns.
double cputime() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double seconds(const std::function<void()>& work, int repeat) {
    double best = 1e30;
    for (int i = 0; i < repeat; ++i) {
        const double start = cputime();
        work();
        best = std::min(best, cputime() - start);
    }
    return best;
}

double mbps(std::size_t bytes, double s) { return static_cast<double>(bytes) / 1e6 / s; }

struct tencoded {
    std::vector<std::uint8_t> payload;
    std::uint32_t bits = 0;
    bool stored = false;   // the writer stores the piece (or its 8-byte blocks)
};

// Bytes the chunk writer puts on disk for one piece, headers included, with
// its choice between a stored and a compressed chunk.
std::size_t chunkbytes(const std::uint8_t* data, std::size_t size, tencoded& e, const wren::tencoderoptions& o) {
    const std::size_t header = 12;
    const std::size_t storable = size / 8 * 8;
    const std::size_t encoded = e.payload.size();
    e.stored = true;
    if (encoded >= size && storable == size) return header + size;
    if (storable == size && encoded > 65536) return header + size;
    e.stored = encoded > 65536;
    if (!e.stored) return header + encoded;
    std::vector<std::uint8_t> rest;
    wren::encodechunk(data + storable, size - storable, rest, o);
    return header + storable + header + rest.size();
}

struct tzlib {
    z_stream stream{};
    explicit tzlib(int strategy) {
        if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, strategy) != Z_OK) std::abort();
    }
    ~tzlib() { deflateEnd(&stream); }
    std::size_t deflate(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out) {
        deflateReset(&stream);
        out.resize(deflateBound(&stream, static_cast<uLong>(size)));
        stream.next_in = const_cast<Bytef*>(data);
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = out.data();
        stream.avail_out = static_cast<uInt>(out.size());
        if (::deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
        out.resize(stream.total_out);
        return out.size();
    }
};

struct tinflater {
    z_stream stream{};
    tinflater() {
        if (inflateInit2(&stream, -15) != Z_OK) std::abort();
    }
    ~tinflater() { inflateEnd(&stream); }
    std::size_t inflate(const std::vector<std::uint8_t>& in, std::uint8_t* out, std::size_t room) {
        inflateReset(&stream);
        stream.next_in = const_cast<Bytef*>(in.data());
        stream.avail_in = static_cast<uInt>(in.size());
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(room);
        if (::inflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
        return stream.total_out;
    }
};

struct tresult {
    std::string name;
    std::size_t bytes = 0, pieces = 0;
    std::size_t defaultsize = 0, optimalsize = 0, fixedsize = 0, zlib9size = 0;
    double defaultenc = 0, optimalenc = 0, fixedenc = 0, zlib9enc = 0;
    double decode = 0, extract = 0, inflate = 0, copy = 0;
};

wren::tencoderoptions settings;   // the default compressor, as wrenpack runs it

tresult measure(const tcorpus& corpus, const std::string& name, const std::vector<tpiece>& pieces, int repeat) {
    tresult r;
    r.name = name;
    r.pieces = pieces.size();
    for (const tpiece& p : pieces) r.bytes += p.size;
    const std::uint8_t* base = corpus.bytes.data();

    const wren::tencoderoptions optimal = wren::optimalencoderoptions();
    std::vector<tencoded> encoded(pieces.size()), scratch(pieces.size());
    r.defaultenc = seconds([&] {
        for (std::size_t i = 0; i < pieces.size(); ++i)
            encoded[i].bits = wren::encodechunk(base + pieces[i].offset, pieces[i].size, encoded[i].payload, settings);
    }, 1);
    r.optimalenc = seconds([&] {
        for (std::size_t i = 0; i < pieces.size(); ++i)
            scratch[i].bits = wren::encodechunk(base + pieces[i].offset, pieces[i].size, scratch[i].payload, optimal);
    }, 1);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        r.defaultsize += chunkbytes(base + pieces[i].offset, pieces[i].size, encoded[i], settings);
        r.optimalsize += chunkbytes(base + pieces[i].offset, pieces[i].size, scratch[i], optimal);
    }

    std::vector<std::vector<std::uint8_t>> deflated(pieces.size());
    {
        tzlib fixed(Z_FIXED);
        std::vector<std::uint8_t> out;
        r.fixedenc = seconds([&] {
            r.fixedsize = 0;
            for (const tpiece& p : pieces) r.fixedsize += fixed.deflate(base + p.offset, p.size, out);
        }, 1);
        tzlib normal(Z_DEFAULT_STRATEGY);
        r.zlib9enc = seconds([&] {
            r.zlib9size = 0;
            for (std::size_t i = 0; i < pieces.size(); ++i)
                r.zlib9size += normal.deflate(base + pieces[i].offset, pieces[i].size, deflated[i]);
        }, 1);
    }

    // Both decoders must give the pieces back before they are timed.
    std::vector<std::uint8_t> dest(wren::chunkbuffersize);
    tinflater inflater;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        std::uint32_t length = encoded[i].bits;
        wren::decodechunk(nullptr, encoded[i].payload.data(), dest.data(), length);
        if (length != pieces[i].size || std::memcmp(dest.data(), base + pieces[i].offset, length) != 0) {
            std::fprintf(stderr, "decodechunk gave a different piece %zu of %s\n", i, name.c_str());
            std::exit(1);
        }
        if (inflater.inflate(deflated[i], dest.data(), dest.size()) != pieces[i].size ||
            std::memcmp(dest.data(), base + pieces[i].offset, pieces[i].size) != 0) {
            std::fprintf(stderr, "inflate gave a different piece %zu of %s\n", i, name.c_str());
            std::exit(1);
        }
    }

    volatile std::uint8_t sink = 0;
    r.decode = seconds([&] {
        for (const tencoded& e : encoded) {
            std::uint32_t length = e.bits;
            wren::decodechunk(nullptr, e.payload.data(), dest.data(), length);
            sink = static_cast<std::uint8_t>(sink + dest[length / 2]);
        }
    }, repeat);
    // What extraction does with the chunks as written: decode the compressed
    // ones, copy the stored ones.
    r.extract = seconds([&] {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            std::uint32_t length = encoded[i].bits;
            if (encoded[i].stored) std::memcpy(dest.data(), base + pieces[i].offset, length = static_cast<std::uint32_t>(pieces[i].size));
            else wren::decodechunk(nullptr, encoded[i].payload.data(), dest.data(), length);
            sink = static_cast<std::uint8_t>(sink + dest[length / 2]);
        }
    }, repeat);
    r.inflate = seconds([&] {
        for (const auto& d : deflated) {
            std::size_t length = inflater.inflate(d, dest.data(), dest.size());
            sink = static_cast<std::uint8_t>(sink + dest[length / 2]);
        }
    }, repeat);
    r.copy = seconds([&] {
        for (const tpiece& p : pieces) {
            std::memcpy(dest.data(), base + p.offset, p.size);
            sink = static_cast<std::uint8_t>(sink + dest[p.size / 2]);
        }
    }, repeat);
    return r;
}

void printresults(const std::vector<tresult>& results) {
    std::printf("\nCompression (sizes in bytes; ratio = size / input; ours = the default lazy parser as\n"
                "wrenpack runs it, optimal = optimal parsing; ours/fix = our size / zlib9 fixed size)\n");
    std::printf("%-10s %11s | %11s %6s %7s | %11s %6s %7s | %11s %6s %7s | %8s | %11s %7s\n", "data", "input",
                "ours", "ratio", "MB/s", "optimal", "ratio", "MB/s", "zlib9 fixed", "ratio", "MB/s", "ours/fix",
                "zlib9", "MB/s");
    for (const tresult& r : results) {
        const double in = static_cast<double>(r.bytes);
        std::printf("%-10s %11zu | %11zu %6.3f %7.1f | %11zu %6.3f %7.1f | %11zu %6.3f %7.1f | %8.4f | %11zu %7.1f\n",
                    r.name.c_str(), r.bytes, r.defaultsize, static_cast<double>(r.defaultsize) / in, mbps(r.bytes, r.defaultenc),
                    r.optimalsize, static_cast<double>(r.optimalsize) / in, mbps(r.bytes, r.optimalenc), r.fixedsize,
                    static_cast<double>(r.fixedsize) / in, mbps(r.bytes, r.fixedenc),
                    static_cast<double>(r.defaultsize) / static_cast<double>(r.fixedsize),
                    r.zlib9size, mbps(r.bytes, r.zlib9enc));
    }
    std::printf("\nDecompression (MB/s of output)\n");
    std::printf("  chunks: the chunks as written (stored ones copied, compressed ones decoded)\n");
    std::printf("  decodechunk: every piece decoded from its compressed stream, stored or not\n");
    std::printf("  zlib inflate: zlib's level-9 streams (stored blocks where deflate stores)\n");
    std::printf("  ratios: zlib inflate's time over chunks' and over decodechunk's\n");
    std::printf("%-10s %12s %12s %12s %8s %8s %12s\n", "data", "chunks", "decodechunk", "zlib inflate", "chunks",
                "decode", "memcpy");
    for (const tresult& r : results) {
        std::printf("%-10s %12.1f %12.1f %12.1f %8.2f %8.2f %12.1f\n", r.name.c_str(), mbps(r.bytes, r.extract),
                    mbps(r.bytes, r.decode), mbps(r.bytes, r.inflate), r.inflate / r.extract, r.inflate / r.decode,
                    mbps(r.bytes, r.copy));
    }
}

// CRC-32 of every piece (the installer checks each chunk as it writes it),
// in MB/s of CPU time, best of the repetitions; all ways must agree.
void measurecrc(const tcorpus& corpus, const std::vector<tpiece>& pieces, int repeat) {
    using tway = std::uint32_t (*)(std::uint32_t, const void*, std::size_t);
    const auto zlibcrc = [](std::uint32_t crc, const void* data, std::size_t size) {
        return static_cast<std::uint32_t>(crc32(crc, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
    };
    const struct {
        const char* name;
        tway crc;
    } ways[] = {{"ours, tables (16 bytes per step)", wren::crc32update_table},
                {"ours, folding (carry-less multiplication)", wren::crc32update_folded},
                {"ours, folding on 256-bit registers", wren::crc32update_wide},
                {"ours, folding on 512-bit registers", wren::crc32update_widest},
                {"ours, as the installer chooses", wren::crc32update},
                {"the tool's (isa-l where built with it)", wren::toolcrc32},
                {"zlib crc32", zlibcrc}};
    std::size_t bytes = 0;
    for (const tpiece& p : pieces) bytes += p.size;
    std::printf("\nCRC-32 of %zu pieces, %.1f MiB (MB/s of CPU time; this processor %s fold)\n", pieces.size(),
                static_cast<double>(bytes) / (1 << 20), wren::crc32canfold() ? "can" : "cannot");
    double table = 0;
    std::uint32_t first = 0;
    for (const auto& way : ways) {
        if (way.crc == wren::crc32update_folded && !wren::crc32canfold()) continue;
        if (way.crc == wren::crc32update_wide && !wren::crc32canfoldwide()) continue;
        if (way.crc == wren::crc32update_widest && !wren::crc32canfoldwidest()) continue;
        std::uint32_t sum = 0;
        const double s = seconds([&] {
            sum = 0;
            for (const tpiece& p : pieces) sum ^= way.crc(0, corpus.bytes.data() + p.offset, p.size);
        }, repeat);
        if (table == 0) table = s, first = sum;
        if (sum != first) {
            std::fprintf(stderr, "%s gave different CRCs from the tables\n", way.name);
            std::exit(1);
        }
        std::printf("  %-44s %10.1f  %5.2f x the tables\n", way.name, mbps(bytes, s), table / s);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t megabytes = 64;
    int repeat = 5;
    bool crconly = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--mb") == 0) megabytes = std::strtoul(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--depth") == 0) settings.chaindepth = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--nice") == 0) settings.nicelength = static_cast<std::uint32_t>(std::atoi(argv[i + 1]));
        else if (std::strcmp(argv[i], "--only") == 0 && std::strcmp(argv[i + 1], "crc") == 0) crconly = true;
    }
    const tcorpus corpus = buildcorpus(megabytes);
    std::printf("corpus: %.1f MiB", static_cast<double>(corpus.bytes.size()) / (1 << 20));
    for (const tcategory& c : corpus.categories)
        std::printf(", %s %.1f MiB in %zu files", c.name.c_str(), static_cast<double>(c.bytes) / (1 << 20), c.files);
    std::printf("\nzlib %s, %d repetitions for decoding\n", zlibVersion(), repeat);
    std::fflush(stdout);

    std::vector<tpiece> all;
    for (const tcategory& c : corpus.categories) all.insert(all.end(), c.pieces.begin(), c.pieces.end());
    if (!crconly) {
        std::vector<tresult> results;
        for (const tcategory& c : corpus.categories) results.push_back(measure(corpus, c.name, c.pieces, repeat));
        results.push_back(measure(corpus, "all", all, repeat));
        printresults(results);
    }
    measurecrc(corpus, all, repeat);
    return 0;
}
