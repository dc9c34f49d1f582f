/*
 * Runs jobs either inline or on worker threads and records each job's completion and exception in
 * a slot chosen by its number modulo the window, so takeoldest can wait for jobs strictly in the
 * order given. given_ and taken_ change without the lock, so submit and takeoldest belong to one
 * thread; workers touch the queue, done_ and failures_ only under mutex_.
 */
#include "packer/compresspool.h"

#include <algorithm>

namespace wren {

unsigned defaultjobs() { return std::max(1u, std::thread::hardware_concurrency()); }

tcompresspool::tcompresspool(unsigned threads, std::size_t window)
    : window_(std::max<std::size_t>({window, threads, 1})), done_(window_), failures_(window_) {
    if (threads <= 1) return;
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

tcompresspool::~tcompresspool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    jobready_.notify_all();
    for (std::thread& t : threads_) t.join();
}

void tcompresspool::submit(std::function<void()> job) {
    const std::uint64_t number = given_++;
    const std::size_t slot = static_cast<std::size_t>(number % window_);
    // Inline mode marks the slot done before running, so takeoldest finds it ready at once, and
    // keeps the job's exception for takeoldest to rethrow.
    if (threads_.empty()) {
        done_[slot] = 1;
        try {
            job();
        } catch (...) {
            failures_[slot] = std::current_exception();
        }
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        done_[slot] = 0;
        queue_.emplace_back(number, std::move(job));
    }
    jobready_.notify_one();
}

void tcompresspool::takeoldest() {
    const std::size_t slot = static_cast<std::size_t>(taken_ % window_);
    // taken_ advances before the wait, so the slot is released even when the job's exception is
    // rethrown.
    ++taken_;
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        jobdone_.wait(lock, [&] { return done_[slot] != 0; });
        std::swap(failure, failures_[slot]);
    }
    if (failure) std::rethrow_exception(failure);
}

void tcompresspool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        jobready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Checked before the queue, so stopping ends a worker even with jobs left.
        if (stopping_) return;
        auto [number, job] = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        std::exception_ptr failure;
        try {
            job();
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        const std::size_t slot = static_cast<std::size_t>(number % window_);
        failures_[slot] = failure;
        done_[slot] = 1;
        jobdone_.notify_all();
    }
}

}  // namespace wren
