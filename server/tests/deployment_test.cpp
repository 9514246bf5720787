// What the files that run the server for real must agree on with the server
// itself.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "server_limits.h"

namespace {

const std::string SOURCE = GYROVEL_SOURCE_DIR;

std::string text_of(const std::string &path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// nginx's size: bytes, or with k or m.
long long nginx_size(const std::string &config, const std::string &directive) {
  std::smatch m;
  const std::regex line("\\n\\s*" + directive + "\\s+([0-9]+)([kKmM]?);");
  if (!std::regex_search(config, m, line)) return -1;
  const long long n = std::stoll(m[1]);
  const char unit = m[2].length() ? static_cast<char>(std::tolower(m[2].str()[0])) : ' ';
  return unit == 'm' ? n << 20 : unit == 'k' ? n << 10 : n;
}

// A body nginx lets through is one the front end reads, and the largest it
// reads gets through nginx: a smaller limit there would refuse replays the
// server takes, a larger one would hand it bodies it only cuts off; and the
// buffer holds the largest whole, so no replay goes to a temporary file.
TEST(Deployment, NginxSampleTakesTheBodiesTheFrontEndTakes) {
  const std::string sample = text_of(SOURCE + "/dist/server/nginx-gyrovel.conf");
  ASSERT_FALSE(sample.empty());
  EXPECT_EQ(nginx_size(sample, "client_max_body_size"),
            static_cast<long long>(MAX_SUBMISSION_BYTES));
  EXPECT_EQ(nginx_size(sample, "client_body_buffer_size"),
            static_cast<long long>(MAX_SUBMISSION_BYTES));
}

}  // namespace
