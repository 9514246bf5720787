#pragma once
// Another copy of the game, as the tests of the folder's lock need one: it
// holds the lock of a folder until released, and a short wait for the lock
// keeps the tests from standing still for seconds.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/platform.h"

// The folder's lock held by another copy of the game: on another thread,
// so that it is another holder on Windows too, where a mutex is its
// thread's. It holds the lock from its start until released.
class OtherCopy {
public:
  explicit OtherCopy(const std::string &folder)
      : thread_([this, folder] {
          const FolderLock lock(folder);
          std::unique_lock<std::mutex> hold(mutex_);
          held_ = lock.held() ? 1 : -1;
          changed_.notify_all();
          changed_.wait(hold, [this] { return released_; });
        }) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [this] { return held_ != 0; });
  }
  ~OtherCopy() { release(); }
  OtherCopy(const OtherCopy &) = delete;
  OtherCopy &operator=(const OtherCopy &) = delete;

  bool held() const { return held_ == 1; }
  void release() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard<std::mutex> hold(mutex_);
      released_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int held_ = 0;  // 1: taken, -1: not taken
  bool released_ = false;
  std::thread thread_;
};

// A short wait for the tests, the usual one back afterwards.
class ShortLockWait {
public:
  ShortLockWait() { folder_lock_wait_ms = 30; }
  ~ShortLockWait() { folder_lock_wait_ms = kept_; }
  ShortLockWait(const ShortLockWait &) = delete;
  ShortLockWait &operator=(const ShortLockWait &) = delete;

private:
  int kept_ = folder_lock_wait_ms;
};
