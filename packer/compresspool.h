// Runs the compression of pieces on a pool of threads, with a bounded window
// of pieces in flight, and hands them back in the order they were given.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wren {

// The number of threads to use for jobs = 0: one per core.
unsigned defaultjobs();

class tcompresspool {
public:
    // threads <= 1: no threads; every job runs at once, inside submit.
    // window: jobs given and not yet taken back, at least threads.
    tcompresspool(unsigned threads, std::size_t window);
    ~tcompresspool();   // waits for running jobs, drops queued ones
    tcompresspool(const tcompresspool&) = delete;
    tcompresspool& operator=(const tcompresspool&) = delete;

    std::size_t window() const { return window_; }
    std::size_t inflight() const { return given_ - taken_; }
    bool full() const { return inflight() == window_; }

    // Gives a job. The window must not be full: take the oldest back first.
    void submit(std::function<void()> job);

    // Waits until the oldest job given has run and takes it back. A job's
    // exception is thrown again here.
    void takeoldest();

private:
    void work();

    std::size_t window_;
    std::uint64_t given_ = 0;    // jobs given so far; job k is the k-th
    std::uint64_t taken_ = 0;    // jobs taken back so far
    std::mutex mutex_;
    std::condition_variable jobready_;
    std::condition_variable jobdone_;
    std::deque<std::pair<std::uint64_t, std::function<void()>>> queue_;
    std::vector<char> done_;                      // by job number modulo window
    std::vector<std::exception_ptr> failures_;    // likewise
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace wren
