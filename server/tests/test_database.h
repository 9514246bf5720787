#pragma once
// What the server's tests share: a PostgreSQL of each test's own, started by
// scripts/server_db.sh in a temporary folder and stopped at its end, with the
// schema made; and the golden replays.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "db.h"
#include "schema.h"
#include "store.h"

namespace server_test {

using Bytes = std::vector<std::uint8_t>;

inline const std::string SOURCE = GYROVEL_SOURCE_DIR;

inline Bytes golden(const char *name) {
  std::ifstream in(SOURCE + "/tests/replays/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline std::string run(const std::string &command) {
  std::string out;
  if (std::FILE *p = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
    if (pclose(p) != 0) out.clear();
  }
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

class Server : public ::testing::Test {
protected:
  void SetUp() override {
    char name[] = "/tmp/gyrovel-server-test-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder_ = name;
    // The database's own user opens it.
    chmod(name, 0755);
    conninfo_ = run(SOURCE + "/scripts/server_db.sh start " + folder_);
    ASSERT_FALSE(conninfo_.empty()) << "the database did not start";
    db_ = std::make_unique<Db>(conninfo_);
    migrate(*db_);
  }
  void TearDown() override {
    db_.reset();
    if (!folder_.empty()) {
      run(SOURCE + "/scripts/server_db.sh stop " + folder_);
      std::filesystem::remove_all(folder_);
    }
  }
  long long player(const char *name) {
    std::string refusal;
    const auto p = register_player(*db_, name, refusal);
    EXPECT_TRUE(p) << refusal;
    return p ? p->id : 0;
  }
  std::string folder_, conninfo_;
  std::unique_ptr<Db> db_;
};

}  // namespace server_test
