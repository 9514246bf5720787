// The player's tokens for world tables, on POSIX: a file of their own in
// the per-user folder, readable by the player alone whatever the umask, a
// line a server, and lines the game cannot read left as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "temp_folder.h"
#include "world/outbox.h"
#include "world/sender.h"
#include "world/tokens.h"

namespace {

const char *const TOKEN_A = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const char *const TOKEN_B = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

// $XDG_DATA_HOME in a folder of the test's own while it lives.
class DataHome {
public:
  DataHome() {
    const char *kept = std::getenv("XDG_DATA_HOME");
    had_ = kept != nullptr;
    if (had_) old_ = kept;
    setenv("XDG_DATA_HOME", home.u8().c_str(), 1);
  }
  ~DataHome() {
    if (had_)
      setenv("XDG_DATA_HOME", old_.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }
  script::TempFolder home;

private:
  bool had_ = false;
  std::string old_;
};

TEST(WorldTokens, KeptPerServerForThePlayerAlone) {
  DataHome data;
  const script::TempFolder &home = data.home;
  ASSERT_TRUE(home.ready());
  const mode_t old_umask = umask(0);

  std::string error;
  KeptName kept;
  EXPECT_FALSE(kept_name("http://127.0.0.1:1", kept, error));
  EXPECT_EQ(error, "");
  ASSERT_TRUE(keep_name("http://127.0.0.1:1", {"Ace", TOKEN_A}, error)) << error;
  const std::string path = tokens_path();
  EXPECT_EQ(path, home.u8() + "/gyrovel/" + TOKENS_FILE_NAME);
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A line the game cannot read stays; the second server gets a line of
  // its own, and a name registered again replaces only its server's.
  const std::string odd = "# written by hand";
  script::write_text(path, odd + "\n" + script::read_text(path));
  ASSERT_TRUE(keep_name("https://b.example", {"Bob", TOKEN_B}, error)) << error;
  ASSERT_TRUE(keep_name("http://127.0.0.1:1", {"Ace_2", TOKEN_B}, error)) << error;
  ASSERT_TRUE(kept_name("http://127.0.0.1:1", kept, error));
  EXPECT_EQ(kept.name, "Ace_2");
  EXPECT_EQ(kept.token, TOKEN_B);
  ASSERT_TRUE(kept_name("https://b.example", kept, error));
  EXPECT_EQ(kept.name, "Bob");
  EXPECT_FALSE(kept_name("https://c.example", kept, error));
  const std::string text = script::read_text(path);
  EXPECT_EQ(text.find(odd), 0u);
  EXPECT_EQ(text.find(TOKEN_A), std::string::npos);
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(home.names(), std::vector<std::string>{"gyrovel"});

  // A damaged token reads as none, never as a token.
  script::write_text(path, std::string("http://127.0.0.1:1 Ace ") + TOKEN_A + "x\n");
  EXPECT_FALSE(kept_name("http://127.0.0.1:1", kept, error));

  umask(old_umask);
}

// The server as the sender's thread meets it: every request kept (a game
// sent as its bytes, a verdict asked for as "?" and its id), each answered
// at once, or held until the test lets it go. A game sent is queued; its
// verdict is the next of `verdicts`, or queued when none is left.
std::mutex server_mutex;
std::condition_variable server_changed;
std::vector<std::string> bodies;
bool holding = false;
std::vector<std::string> verdicts;

HttpAnswer answering(const HttpRequest &request) {
  std::unique_lock<std::mutex> lock(server_mutex);
  const bool asks = request.method != "POST";
  bodies.push_back(asks ? "?" + request.url.substr(request.url.rfind('/') + 1) : request.body);
  server_changed.notify_all();
  server_changed.wait(lock, [] { return !holding; });
  if (!asks) return HttpAnswer{202, "{\"id\": 1, \"state\": \"queued\", \"player\": \"Ace\"}", ""};
  std::string verdict = "\"state\": \"queued\"";
  if (!verdicts.empty()) {
    verdict = verdicts.front();
    verdicts.erase(verdicts.begin());
  }
  return HttpAnswer{200, "{\"id\": 1, \"player\": \"Ace\", " + verdict + "}", ""};
}

// Waits, with a deadline far beyond what it needs, for `n` requests.
bool asked_at_least(std::size_t n) {
  std::unique_lock<std::mutex> lock(server_mutex);
  return server_changed.wait_for(lock, std::chrono::seconds(60),
                                 [n] { return bodies.size() >= n; });
}

std::vector<std::string> asked() {
  std::lock_guard<std::mutex> lock(server_mutex);
  return bodies;
}

TEST(WorldSenderTest, SendsTheOutboxBesideTheGameAndQuitsWithoutWaitingForAHang) {
  DataHome data;
  ASSERT_TRUE(data.home.ready());
  const std::string server = "http://127.0.0.1:9";
  std::string error;
  ASSERT_TRUE(keep_name(server, {"Ace", TOKEN_A}, error)) << error;
  const std::string games = data.home.file("games");
  ASSERT_TRUE(put_in_outbox(games, "first", error)) << error;
  ASSERT_TRUE(put_in_outbox(games, "second", error)) << error;
  bodies.clear();
  holding = false;
  {
    WorldSender sender(server, games, answering);
    sender.send_soon();
    // Both sent, then their verdicts asked for, again while undecided.
    ASSERT_TRUE(asked_at_least(6));
    EXPECT_TRUE(sender.stop(60000));
  }
  const std::vector<std::string> first_run = asked();
  EXPECT_EQ(std::vector<std::string>(first_run.begin(), first_run.begin() + 6),
            (std::vector<std::string>{"first", "second", "?1", "?1", "?1", "?1"}));
  EXPECT_TRUE(outbox_games(games).empty());

  // The next start hears them: one verified, the other then rejected. Only
  // the rejection is for the player to see.
  bodies.clear();
  verdicts = {
      "\"state\": \"verified\", \"score\": 10, \"level\": 1, \"frames\": 60, "
      "\"length_ms\": 1000, \"date\": \"2027-01-03T07:23:13Z\"",
      "\"state\": \"rejected\", \"reason\": \"played again, it ends elsewhere\""};
  {
    WorldSender sender(server, games, answering);
    EXPECT_EQ(sender.refusals(), 0);
    sender.send_soon();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sender.refusals() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(sender.refusals(), 1);
    EXPECT_TRUE(sender.stop(60000));
  }
  EXPECT_EQ(asked(), (std::vector<std::string>{"?1", "?1"}));
  const std::vector<Refusal> refusals = unseen_refusals(games);
  ASSERT_EQ(refusals.size(), 1u);
  EXPECT_EQ(refusals[0].reason, "played again, it ends elsewhere");
  EXPECT_TRUE(std::filesystem::is_empty(sent_folder(games)));

  // A server that holds the request: quitting waits its while, no longer,
  // and the game stays in the outbox for the next start.
  ASSERT_TRUE(put_in_outbox(games, "third", error)) << error;
  holding = true;
  WorldSender sender(server, games, answering);
  sender.send_soon();
  ASSERT_TRUE(asked_at_least(3));
  const auto began = std::chrono::steady_clock::now();
  EXPECT_FALSE(sender.stop(50));
  const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - began);
  std::printf("quitting beside a request that hangs waited %lld ms (the wait: 50 ms)\n",
              static_cast<long long>(waited.count()));
  EXPECT_EQ(outbox_games(games).size(), 1u);
  {
    std::lock_guard<std::mutex> lock(server_mutex);
    holding = false;
    server_changed.notify_all();
  }
}

}  // namespace
