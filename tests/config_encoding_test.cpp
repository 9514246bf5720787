// The configuration file in the encodings editors save it in, on both
// systems (this test runs under Wine too): Notepad's "Unicode" (UTF-16 with
// a byte-order mark, either byte order) keeps its record and its encoding,
// and a file the game cannot read is never written.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "storage/config_file.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

// UTF-16 as an editor writes it, from the compiler's own char16_t literals.
std::string utf16(const std::u16string &text, bool big_endian, bool mark = true) {
  std::string out;
  for (const char16_t unit : (mark ? u"\ufeff" : u"") + text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  }
  return out;
}

std::string utf32(const std::u32string &text, bool big_endian) {
  std::string out;
  for (const char32_t c : U"\ufeff" + text)
    for (int i = 0; i < 4; ++i) out += static_cast<char>(c >> (8 * (big_endian ? 3 - i : i)));
  return out;
}

std::u16string ascii16(const std::string &text) { return std::u16string(text.begin(), text.end()); }

class EncodingFolder : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(temp_.ready());
    path_ = (folder_ / "allegro.cfg").u8string();
  }
  void write(const std::string &bytes) const {
    std::ofstream(fs::u8path(path_), std::ios::binary) << bytes;
  }
  std::string bytes() const {
    std::ifstream in(fs::u8path(path_), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  script::TempFolder temp_{"gyrovel-encoding"};
  const fs::path folder_ = temp_.path();
  std::string path_;
};

// The record is read from a UTF-16 file, a score that does not beat it
// leaves the file byte for byte, and one that does changes the number alone:
// in UTF-16 of the same byte order, after its mark, in the file's line ends.
TEST_F(EncodingFolder, AUtf16FileKeepsItsRecordAndItsEncoding) {
  struct Case {
    const char *what;
    std::u16string before;
    int record;
    std::u16string after;  // once a score of 80 is saved
  };
  const Case cases[] = {
      {"Notepad's file, CRLF, a comment after the record",
       u"[sound]\r\ndigi_card = 0\r\n\r\n[Gyrovel]\r\nhiscore = 50 # \u00e9t\u00e9 \U0001f600\r\n",
       50,
       u"[sound]\r\ndigi_card = 0\r\n\r\n[Gyrovel]\r\nhiscore = 80 # \u00e9t\u00e9 \U0001f600\r\n"},
      {"no section, LF, a folder name beyond ASCII",
       u"; C:\\Mes Jeux \u00e9\n[sound]\ndigi_card = 0\n", 0,
       u"; C:\\Mes Jeux \u00e9\n[sound]\ndigi_card = 0\n\n[Gyrovel]\nhiscore = 80\n"},
      {"CR-only line ends, the section without the key", u"[Gyrovel]\rfps = 30\r\r[x]\r", 0,
       u"[Gyrovel]\rfps = 30\rhiscore = 80\r\r[x]\r"},
      {"a mark alone (an empty file saved as Unicode)", u"", 0,
       u"[Gyrovel]" + ascii16(NATIVE_LINE_END) + u"hiscore = 80" + ascii16(NATIVE_LINE_END)},
  };
  for (const bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "UTF-16 big endian" : "UTF-16 little endian");
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      const std::string file = utf16(c.before, big_endian);
      write(file);
      std::string error;
      EXPECT_EQ(read_hiscore(path_, error), c.record);
      EXPECT_EQ(error, "");
      if (c.record > 0) {
        int value = 30;
        ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
        EXPECT_EQ(value, c.record);
        EXPECT_EQ(bytes(), file);
      }
      int value = 80;
      ASSERT_TRUE(save_hiscore(path_, value, error)) << error;
      EXPECT_EQ(bytes(), utf16(c.after, big_endian));
      EXPECT_EQ(read_hiscore(path_, error), 80);
    }
  }
}

// Text the game cannot read it must not write either: the file stays as it
// is, and reading and saving say why.
TEST_F(EncodingFolder, TextInAnEncodingTheGameCannotReadIsLeftAsItIs) {
  const std::u16string record = u"[Gyrovel]\r\nhiscore = 50\r\n";
  const struct {
    const char *what;
    std::string file;
    const char *reason;
  } cases[] = {
      {"UTF-32 little endian", utf32(U"[Gyrovel]\r\nhiscore = 50\r\n", false), "UTF-32"},
      {"UTF-32 big endian", utf32(U"[Gyrovel]\r\nhiscore = 50\r\n", true), "UTF-32"},
      {"UTF-16 little endian without a mark", utf16(record, false, false), "without a byte-order"},
      {"UTF-16 big endian without a mark", utf16(record, true, false), "without a byte-order"},
      {"UTF-16 cut short in a character", utf16(record, false).substr(0, 9), "cut short"},
      {"UTF-16 with the first half of a pair alone", utf16(record + u"\xd83d", true),
       "half a character"},
      {"UTF-16 with the second half of a pair alone", utf16(u"\xde00" + record, false),
       "half a character"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    write(c.file);
    std::string error;
    EXPECT_EQ(read_hiscore(path_, error), 0);
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    int value = 80;
    error.clear();
    EXPECT_FALSE(save_hiscore(path_, value, error));
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    EXPECT_EQ(bytes(), c.file);
  }
}

}  // namespace
