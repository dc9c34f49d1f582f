// The compression pool: jobs are taken back in the order given whatever
// order they finish in, within the window, and a job's exception reaches
// the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "packer/compresspool.h"

namespace {

// Later jobs finish first (earlier ones sleep longer), yet each is taken
// back in turn and only once it has run.
TEST(CompressPool, TakesJobsBackInOrderWithinTheWindow) {
    for (unsigned threads : {1u, 2u, 5u}) {
        SCOPED_TRACE(threads);
        wren::tcompresspool pool(threads, 2 * threads);
        const std::size_t window = pool.window();
        constexpr int jobs = 60;
        std::vector<std::atomic<bool>> done(jobs);
        int taken = 0;
        for (int k = 0; k < jobs; ++k) {
            if (pool.full()) {
                pool.takeoldest();
                EXPECT_TRUE(done[taken++]);
            }
            EXPECT_LE(pool.inflight(), window - 1);
            pool.submit([&, k] {
                std::this_thread::sleep_for(std::chrono::milliseconds((window - k % window) * 2));
                done[k] = true;
            });
        }
        while (pool.inflight() > 0) {
            pool.takeoldest();
            EXPECT_TRUE(done[taken++]);
        }
        EXPECT_EQ(taken, jobs);
    }
}

TEST(CompressPool, AJobsExceptionIsThrownWhenItIsTakenBack) {
    for (unsigned threads : {1u, 3u}) {
        SCOPED_TRACE(threads);
        wren::tcompresspool pool(threads, 4);
        pool.submit([] {});
        pool.submit([] { throw std::runtime_error("no memory for the piece"); });
        pool.submit([] {});
        EXPECT_NO_THROW(pool.takeoldest());
        EXPECT_THROW(pool.takeoldest(), std::runtime_error);
        EXPECT_NO_THROW(pool.takeoldest());
        EXPECT_EQ(pool.inflight(), 0u);
    }
}

// With two threads, two jobs run at the same time: each waits until the
// other has started (a job run alone would wait in vain until the deadline).
TEST(CompressPool, RunsJobsOnSeveralThreadsAtOnce) {
    wren::tcompresspool pool(2, 4);
    std::atomic<int> started{0};
    std::atomic<int> metother{0};
    auto job = [&] {
        ++started;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (started < 2 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        if (started == 2) ++metother;
    };
    pool.submit(job);
    pool.submit(job);
    pool.takeoldest();
    pool.takeoldest();
    EXPECT_EQ(metother, 2);
}

}  // namespace
