// A product of 200 MB: the engine's memory stays the same as for a small
// one, and its throughput is measured beside a plain copy of the same files
// (reported, not asserted: the machine decides the figures).
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "support/engine_host.h"
#include "winkit/thread.h"
#include "support/engine_probe.h"

namespace {

using namespace enginetest;

std::size_t privatebytes() {
    using tinfo = BOOL(WINAPI*)(HANDLE, PPROCESS_MEMORY_COUNTERS, DWORD);
    static auto info = reinterpret_cast<tinfo>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "K32GetProcessMemoryInfo")));
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (!info || !info(GetCurrentProcess(), reinterpret_cast<PPROCESS_MEMORY_COUNTERS>(&counters), sizeof counters))
        return 0;
    // The commit charge: Wine leaves PrivateUsage at 0 but keeps this one.
    return counters.PagefileUsage;
}

struct tmeasured {
    toutcome outcome;
    std::size_t peakgrowth = 0;  // private bytes above those before the install
};

// Installs with a sampler watching the process's private bytes.
tmeasured measuredinstall(const tinstalljob& job) {
    tmeasured m;
    const std::size_t before = privatebytes();
    std::atomic<bool> running{true};
    std::atomic<std::size_t> peak{before};
    std::thread sampler([&] {
        while (running) {
            std::size_t now = privatebytes();
            if (now > peak) peak = now;
            Sleep(2);
        }
    });
    m.outcome = runinstall(job);
    running = false;
    sampler.join();
    m.peakgrowth = peak > before ? peak - before : 0;
    return m;
}

// User and kernel time of this process so far.
double processcpuseconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto seconds = [](const FILETIME& t) {
        return static_cast<double>(static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

// The cost of one synchronized call on this machine, in microseconds.
class tsyncprobe : public wren::tthread {
public:
    int calls = 0;
    ~tsyncprobe() override { stopandwait(); }

protected:
    void Execute() override {
        for (int i = 0; i < 500; ++i) Synchronize([this] { ++calls; });
    }
};

double synchronizemicroseconds() {
    tsyncprobe probe;
    LARGE_INTEGER f, t0, t1;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t0);
    probe.Resume();
    pumpuntil([&] { return probe.Finished(); }, 120000);
    QueryPerformanceCounter(&t1);
    return static_cast<double>(t1.QuadPart - t0.QuadPart) * 1e6 / static_cast<double>(f.QuadPart) / 500.0;
}

void writefile(const std::wstring& path, const std::vector<std::uint8_t>& data) {
    HANDLE f = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD done = 0;
    WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &done, nullptr);
    CloseHandle(f);
}

TEST(EngineLarge, TwoHundredMegabytesWithConstantMemory) {
    tshortwaits waits(0.0);  // the fixed sleeps are not part of the throughput
    if (privatebytes() == 0) GTEST_SKIP() << "no process memory counters";
    const std::wstring base = freshfolder(L"large");
    const std::wstring sources = base + L"\\sources";
    CreateDirectoryW(sources.c_str(), nullptr);

    // 160 MB that does not compress (stored chunks) and 40 MB of text.
    struct tsource {
        std::wstring name;
        std::size_t size;
        bool text;
    };
    const std::size_t mb = 1 << 20;
    const std::vector<tsource> files = {{L"noise1.bin", 40 * mb, false}, {L"noise2.bin", 40 * mb, false},
                                        {L"noise3.bin", 40 * mb, false}, {L"noise4.bin", 40 * mb, false},
                                        {L"text1.txt", 20 * mb, true},   {L"text2.txt", 20 * mb, true}};
    std::uint64_t total = 0;
    wren::tsetupimage large, small;
    large.stub = small.stub = stubimage();
    large.config = productconfig("Wrenlow Large", "wrenlarge.exe", L"\\Wrenlow Large");
    small.config = productconfig("Wrenlow Large", "wrenlarge.exe", L"\\Wrenlow Large");
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        writefile(sources + L"\\" + f.name, f.text ? textbytes(f.size, static_cast<std::uint32_t>(i))
                                                   : noisebytes(f.size, static_cast<std::uint32_t>(i)));
        total += f.size;
        wren::tpackentry e;
        e.filename = std::u16string(f.name.begin(), f.name.end());
        const std::wstring path = sources + L"\\" + f.name;
        e.sourcepath = std::string(path.begin(), path.end());
        large.entries.push_back(e);
        if (i == 0 || i == 4) {
            e.sourcepath.clear();
            e.data = f.text ? textbytes(2 * mb, 7) : noisebytes(2 * mb, 7);
            small.entries.push_back(e);
        }
    }
    wren::tsetupconfig largeconfig, smallconfig;
    ASSERT_TRUE(writesetup(large, base + L"\\large.exe", largeconfig));
    ASSERT_TRUE(writesetup(small, base + L"\\small.exe", smallconfig));

    // The same product without checksums, as setup files were written
    // before them: the engine's time with and without checking.
    wren::tsetupimage plain = large;
    plain.options.checksums = false;
    wren::tsetupconfig plainconfig;
    ASSERT_TRUE(writesetup(plain, base + L"\\plain.exe", plainconfig));

    tmeasured s = measuredinstall({base + L"\\small.exe", smallconfig, base + L"\\small", {}, {}});
    tmeasured l = measuredinstall({base + L"\\large.exe", largeconfig, base + L"\\large", {}, {}});
    ASSERT_TRUE(s.outcome.finished && l.outcome.finished);
    EXPECT_FALSE(s.outcome.failed);
    ASSERT_FALSE(l.outcome.failed) << std::string(l.outcome.message.begin(), l.outcome.message.end());

    // The same files, copied plainly.
    const std::wstring copies = base + L"\\copies";
    CreateDirectoryW(copies.c_str(), nullptr);
    const DWORD start = GetTickCount();
    for (const auto& f : files)
        ASSERT_TRUE(CopyFileW((sources + L"\\" + f.name).c_str(), (copies + L"\\" + f.name).c_str(), FALSE));
    const DWORD copyms = GetTickCount() - start;

    for (const auto& f : files) {
        auto a = readbytes(base + L"\\large\\" + f.name);
        auto b = readbytes(sources + L"\\" + f.name);
        ASSERT_TRUE(a && b && *a == *b) << std::string(f.name.begin(), f.name.end());
    }

    // Checked and unchecked installs in turns, the best of three each, in
    // the process's CPU time (the machine is shared: wall time would count
    // the other programs' turns).
    double checkedcpu = 1e9, plaincpu = 1e9;
    for (int round = 0; round < 3; ++round) {
        for (bool checked : {false, true}) {
            const std::wstring dest = base + (checked ? L"\\again" : L"\\plain");
            const double before = processcpuseconds();
            toutcome o = runinstall({base + (checked ? L"\\large.exe" : L"\\plain.exe"),
                                     checked ? largeconfig : plainconfig, dest, {}, {}});
            const double cpu = processcpuseconds() - before;
            ASSERT_TRUE(o.finished && !o.failed) << "after " << o.milliseconds << " ms: " << std::string(o.message.begin(), o.message.end());
            double& best = checked ? checkedcpu : plaincpu;
            best = std::min(best, cpu);
            removetree(dest);
        }
    }

    const double megabytes = static_cast<double>(total) / static_cast<double>(mb);
    const double installrate = megabytes * 1000.0 / std::max<DWORD>(l.outcome.milliseconds, 1);
    const double copyrate = megabytes * 1000.0 / std::max<DWORD>(copyms, 1);
    std::printf("product %.0f MB: engine %lu ms (%.1f MB/s, %zu progress positions shown), plain copy %lu ms "
                "(%.1f MB/s), ratio %.2f\n",
                megabytes, static_cast<unsigned long>(l.outcome.milliseconds), installrate, l.outcome.progress.size(),
                static_cast<unsigned long>(copyms), copyrate, installrate / copyrate);
    std::printf("checking the files' checksums: %.2f s of CPU with, %.2f s without (best of 3 each): %+.1f %% "
                "of the install's CPU time\n",
                checkedcpu, plaincpu, 100.0 * (checkedcpu - plaincpu) / std::max(plaincpu, 1e-3));
    std::printf("private bytes above the start: %zu KiB installing 4 MB, %zu KiB installing %.0f MB\n",
                s.peakgrowth / 1024, l.peakgrowth / 1024, megabytes);
    std::printf("one synchronized call: %.0f us here (the engine makes four: the steps 90, 95, 100 and the result)\n", synchronizemicroseconds());
    RecordProperty("engine_ms", static_cast<int>(l.outcome.milliseconds));
    RecordProperty("copy_ms", static_cast<int>(copyms));
    RecordProperty("checked_cpu_ms", static_cast<int>(checkedcpu * 1000));
    RecordProperty("unchecked_cpu_ms", static_cast<int>(plaincpu * 1000));
    RecordProperty("peak_small_kib", static_cast<int>(s.peakgrowth / 1024));
    RecordProperty("peak_large_kib", static_cast<int>(l.peakgrowth / 1024));

    // Fifty times the product, same memory: a few MiB of slack for the
    // allocator and the shell's link objects, nothing that grows with size.
    EXPECT_LT(l.peakgrowth, s.peakgrowth + 4 * mb);
    EXPECT_LT(l.peakgrowth, 16 * mb);
    removetree(base);
}

}  // namespace
