// The cases read and recalled on a thread of their own, in their order and
// a few dozen ahead of the workers, so that the thread that feeds the workers
// does little else.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "batch_run.h"

namespace fsf::batch {

class CasePreparer {
  public:
    CasePreparer(std::size_t count, const std::function<BatchCase(std::size_t)>& prepare,
                 const std::function<bool()>& stopping)
        : prepare_(prepare), thread_([this, count, stopping] {
              for (std::size_t i = 0; i < count; ++i) {
                  {
                      std::unique_lock<std::mutex> lock(mutex_);
                      room_.wait(lock, [&] { return quit_ || ready_.size() < kAhead; });
                      if (quit_) return;
                  }
                  // A stop leaves the rest to take(): stopped rows need only
                  // their names.
                  if (stopping()) return finish();
                  BatchCase bc = prepare_(i);
                  {
                      std::lock_guard<std::mutex> lock(mutex_);
                      ready_.push_back(std::move(bc));
                  }
                  filled_.notify_one();
              }
              finish();
          }) {}
    ~CasePreparer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
        }
        room_.notify_all();
        thread_.join();
    }
    CasePreparer(const CasePreparer&) = delete;
    CasePreparer& operator=(const CasePreparer&) = delete;

    // Case `index`, taken in order from 0.
    BatchCase take(std::size_t index) {
        std::unique_lock<std::mutex> lock(mutex_);
        filled_.wait(lock, [&] { return !ready_.empty() || done_; });
        if (ready_.empty()) {
            // Not prepared, since the batch stops: prepared here, which then
            // gives the name only.
            lock.unlock();
            return prepare_(index);
        }
        BatchCase bc = std::move(ready_.front());
        ready_.pop_front();
        lock.unlock();
        room_.notify_one();
        return bc;
    }

  private:
    static constexpr std::size_t kAhead = 64;
    void finish() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        filled_.notify_all();
    }

    std::function<BatchCase(std::size_t)> prepare_;
    std::mutex mutex_;
    std::condition_variable filled_, room_;
    std::deque<BatchCase> ready_;
    bool quit_ = false, done_ = false;
    std::thread thread_;  // last: it starts once everything it uses is there
};

}  // namespace fsf::batch
