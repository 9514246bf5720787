#pragma once
// A request to the world table run on a thread of its own, for a screen
// the player sees: the screen starts it, draws its frames meanwhile and
// looks once a frame whether the answer came, so that no frame waits on
// the network. A screen that ends first leaves the request to end by
// itself (or with the process); its answer is then dropped.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// How many errands are in flight, and a wait for them all to end: for
// tests, which script the frames and must know when a request has come
// back. The game never waits.
void errand_begun();
void errand_ended();
// True when none is in flight any more within `wait_ms` of real time.
bool errands_settled(int wait_ms);

template <class Answer>
class Errand {
public:
  Errand() = default;
  Errand(const Errand &) = delete;
  Errand &operator=(const Errand &) = delete;

  // Runs `job` beside the game; one errand at a time: false while one is
  // in flight.
  bool start(std::function<Answer()> job) {
    if (busy_) return false;
    busy_ = true;
    share_ = std::make_shared<Share>();
    errand_begun();
    std::thread([share = share_, job = std::move(job)] {
      Answer answer = job();
      {
        std::lock_guard<std::mutex> lock(share->mutex);
        share->answer = std::move(answer);
        share->came = true;
      }
      errand_ended();
    }).detach();
    return true;
  }
  bool busy() const { return busy_; }
  // The answer, once, when it came.
  bool take(Answer &answer) {
    if (!busy_) return false;
    std::lock_guard<std::mutex> lock(share_->mutex);
    if (!share_->came) return false;
    answer = std::move(share_->answer);
    busy_ = false;
    return true;
  }

private:
  struct Share {
    std::mutex mutex;
    bool came = false;
    Answer answer{};
  };
  std::shared_ptr<Share> share_;
  bool busy_ = false;
};
