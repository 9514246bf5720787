#include "world/errand.h"

#include <chrono>

namespace {

std::mutex in_flight_mutex;
std::condition_variable in_flight_changed;
int in_flight = 0;

}  // namespace

void errand_begun() {
  std::lock_guard<std::mutex> lock(in_flight_mutex);
  ++in_flight;
}

void errand_ended() {
  std::lock_guard<std::mutex> lock(in_flight_mutex);
  --in_flight;
  in_flight_changed.notify_all();
}

bool errands_settled(int wait_ms) {
  std::unique_lock<std::mutex> lock(in_flight_mutex);
  return in_flight_changed.wait_for(lock, std::chrono::milliseconds(wait_ms),
                                    [] { return in_flight == 0; });
}
