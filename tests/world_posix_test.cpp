// The player's tokens for world tables, on POSIX: a file of their own in
// the per-user folder, readable by the player alone whatever the umask, a
// line a server, and lines the game cannot read left as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "temp_folder.h"
#include "world/tokens.h"

namespace {

const char *const TOKEN_A = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const char *const TOKEN_B = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

TEST(WorldTokens, KeptPerServerForThePlayerAlone) {
  script::TempFolder home;
  ASSERT_TRUE(home.ready());
  const char *kept_xdg = std::getenv("XDG_DATA_HOME");
  const std::string old_xdg = kept_xdg ? kept_xdg : "";
  setenv("XDG_DATA_HOME", home.u8().c_str(), 1);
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
  if (kept_xdg)
    setenv("XDG_DATA_HOME", old_xdg.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
