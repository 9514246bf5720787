// The look over gyrovel.dat that comes before the library loads it. The
// library believes every count and size in a datafile: cut short, it calls
// through a null pointer; with one object it cannot load, it frees its list
// twice; with a negative count it writes before its block. So every file the
// check lets through must load without crashing (tried in a child process, so
// that a crash fails the test instead of ending the run), and each of the
// library's known ways to fall over must be refused with a reason.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <allegro.h>

#include "base/datafile_layout.h"
#include "harness.h"

namespace {

// --- datafiles written byte by byte ---------------------------------------------

struct Bytes {
  std::string s;
  Bytes &u8(long v) {
    s += static_cast<char>(v & 0xFF);
    return *this;
  }
  Bytes &u16(long v) { return u8(v >> 8).u8(v); }
  Bytes &u32(long v) { return u16(v >> 16).u16(v); }
  Bytes &id(const char *four) {
    s.append(four, 4);
    return *this;
  }
  Bytes &raw(const std::string &more) {
    s += more;
    return *this;
  }
  Bytes &zeros(long n) {
    s.append(static_cast<std::size_t>(n), '\0');
    return *this;
  }
};

// One object: a name property, the type, both sizes, the content.
std::string object(const char *type, const std::string &content) {
  return Bytes{}
      .id("prop").id("NAME").u32(4).id("OBJ_")
      .id(type).u32(static_cast<long>(content.size())).u32(static_cast<long>(content.size()))
      .raw(content).s;
}

std::string picture(long depth, long w, long h, long bytes_per_pixel) {
  return Bytes{}.u16(depth).u16(w).u16(h).zeros(w * h * bytes_per_pixel).s;
}
std::string sound(long bits, long length) {
  return Bytes{}.u16(bits).u16(22050).u32(length).zeros(length * (bits / 8)).s;
}
// A mono font with one range of 8 x 8 glyphs.
std::string font(long first, long last) {
  Bytes b;
  b.u16(0).u16(1).u8(1).u32(first).u32(last);
  for (long c = first; c <= last; ++c) b.u16(8).u16(8).zeros(8);
  return b.s;
}
std::string palette() { return std::string(256 * 4, '\0'); }

// The eleven objects of the game's contract, small.
std::vector<std::string> game_objects() {
  const std::string bmp = object("BMP ", picture(16, 4, 4, 2));
  const std::string wav = object("SAMP", sound(8, 100));
  return {wav, bmp, wav, bmp, object("FONT", font(32, 126)), bmp, bmp, wav, bmp,
          object("BMP ", picture(24, 8, 6, 3)), object("PAL ", palette())};
}

std::string body(const std::vector<std::string> &objects) {
  Bytes b;
  b.id("ALL.").u32(static_cast<long>(objects.size()));
  for (const std::string &o : objects) b.raw(o);
  return b.s;
}

// Unpacked: the magic that says so, then the body as it is.
std::string plain(const std::vector<std::string> &objects) { return "slh." + body(objects); }

// A private folder for the files, gone with the test.
class Folder {
public:
  Folder() {
    char name[] = "/tmp/gyrovel-badfiles-XXXXXX";
    if (mkdtemp(name)) path_ = name;
  }
  ~Folder() {
    for (const std::string &f : files_) std::remove(f.c_str());
    rmdir(path_.c_str());
  }
  Folder(const Folder &) = delete;
  Folder &operator=(const Folder &) = delete;

  std::string write(const std::string &name, const std::string &bytes) {
    const std::string path = path_ + "/" + name;
    if (std::FILE *f = std::fopen(path.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    files_.push_back(path);
    return path;
  }

  // Packed whole, as the game's build packs gyrovel.dat: the library's own
  // writer puts its magic first and compresses the rest.
  std::string write_packed(const std::string &name, const std::string &body_bytes) {
    const std::string path = path_ + "/" + name;
    if (PACKFILE *f = pack_fopen(path.c_str(), F_WRITE_PACKED)) {
      pack_fwrite(body_bytes.data(), static_cast<long>(body_bytes.size()), f);
      pack_fclose(f);
    }
    files_.push_back(path);
    return path;
  }

private:
  std::string path_;
  std::vector<std::string> files_;
};

std::string reason(const std::string &path) {
  const char *why = check_datafile_layout(path.c_str());
  return why ? why : "";
}

// Loads the file in a child process: false when the child dies of a signal.
bool loads_without_crashing(const std::string &path) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    alarm(30);  // a loop without end is a failure too
    DATAFILE *data = load_datafile(path.c_str());
    if (data) unload_datafile(data);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status);
}

class BadDatafile : public HeadlessTest {
protected:
  Folder folder_;
};

// The check must not refuse what the library loads well: the game's own
// file, and small files of each kind of object, packed or not.
TEST_F(BadDatafile, SoundFilesPass) {
  EXPECT_EQ(reason("gyrovel.dat"), "");

  std::vector<std::string> objects = game_objects();
  // Everything else the library loads: other depths, stereo, an empty font
  // range, the older font kinds, music, a nested datafile, plain bytes.
  objects.push_back(object("BMP ", picture(8, 3, 3, 1)));
  objects.push_back(object("BMP ", picture(32, 3, 3, 3)));
  objects.push_back(object("BMP ", picture(-32, 3, 3, 4)));
  objects.push_back(object("SAMP", Bytes{}.u16(-16).u16(11025).u32(10).zeros(40).s));
  objects.push_back(object("FONT", font(65, 64)));
  // What dat writes for a picture that holds no glyph grid: an empty range
  // with a depth byte of 192, which the library never looks at.
  objects.push_back(object("FONT", Bytes{}.u16(0).u16(1).u8(0xC0).u32(32).u32(31).s));
  objects.push_back(object("FONT", Bytes{}.u16(8).zeros(224 * 8).s));
  objects.push_back(object("FONT", Bytes{}.u16(-1).raw(picture(8, 2, 3, 1).substr(2)).s));
  Bytes midi;
  midi.u16(96);
  for (int t = 0; t < 32; ++t) midi.u32(t == 0 ? 3 : 0).zeros(t == 0 ? 3 : 0);
  objects.push_back(object("MIDI", midi.s));
  objects.push_back(object("FILE", Bytes{}.u32(2).raw(game_objects()[0]).raw(game_objects()[1]).s));
  objects.push_back(object("DATA", "any bytes at all"));

  const std::string path = folder_.write("good.dat", plain(objects));
  EXPECT_EQ(reason(path), "");
  EXPECT_TRUE(loads_without_crashing(path));
  const std::string packed = folder_.write_packed("good_packed.dat", body(objects));
  EXPECT_EQ(reason(packed), "");
  EXPECT_TRUE(loads_without_crashing(packed));
}

// Cut anywhere, packed or not, a file is refused: the library would read the
// end of the file as the end marker and call a loader that is not there.
TEST_F(BadDatafile, EveryCutIsRefused) {
  const std::string whole = plain(game_objects());
  for (std::size_t cut = 0; cut < whole.size(); cut += 7) {
    const std::string why = reason(folder_.write("cut.dat", whole.substr(0, cut)));
    EXPECT_NE(why, "") << "cut at byte " << cut;
  }
  // A packed file is cut in its compressed bytes; the check reads it unpacked.
  const std::string packed_path = folder_.write_packed("packed.dat", body(game_objects()));
  std::string packed;
  if (std::FILE *f = std::fopen(packed_path.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) packed += static_cast<char>(c);
    std::fclose(f);
  }
  ASSERT_GT(packed.size(), 100u);
  for (std::size_t cut = 0; cut < packed.size(); cut += 5) {
    const std::string why = reason(folder_.write("cut_packed.dat", packed.substr(0, cut)));
    EXPECT_NE(why, "") << "packed, cut at byte " << cut;
  }
}

// The library's known ways to fall over, each with the reason the game gives.
TEST_F(BadDatafile, WhatTheLibraryCannotSurviveIsRefusedWithAReason) {
  const std::string ok_picture = object("BMP ", picture(16, 4, 4, 2));
  auto with = [](std::string extra) {
    std::vector<std::string> objects = game_objects();
    objects.push_back(std::move(extra));
    return plain(objects);
  };
  // A font range whose glyph table the library would allocate at -2 entries.
  const std::string backwards_font = Bytes{}.u16(0).u16(1).u8(1).u32(70).u32(67).s;
  struct Case {
    const char *what;
    std::string bytes;
    const char *reason;
  };
  const Case cases[] = {
      {"an empty file", "", "the file is empty"},
      {"random bytes", std::string(4000, '\x5a'), "not an Allegro datafile"},
      // The library still reads these, and they state no sizes at all.
      {"a version 1 datafile", Bytes{}.id("slh.").id("all.").u16(1).u16(7).s,
       "not an Allegro datafile"},
      {"a negative object count", Bytes{}.id("slh.").id("ALL.").u32(-1).s, "lists -1 objects"},
      {"more objects listed than held",
       Bytes{}.id("slh.").id("ALL.").u32(12).raw(body(game_objects()).substr(8)).s,
       "the file ends inside object 11"},
      {"a negative property size",
       with(Bytes{}.id("prop").id("NAME").u32(-1).raw(ok_picture).s),
       "object 11 is damaged: a property of negative size"},
      {"the end marker as a type", with(Bytes{}.u32(-1).u32(4).u32(4).u32(0).s),
       "object 11 is damaged: it has no type"},
      {"sizes that disagree", with(Bytes{}.id("DATA").u32(4).u32(8).zeros(8).s),
       "object 11 is damaged: its two sizes disagree"},
      {"an object packed on its own", with(Bytes{}.id("DATA").u32(4).u32(-8).zeros(4).s),
       "object 11 is compressed on its own"},
      {"a bitmap depth the library has no bitmaps for", with(object("BMP ", picture(12, 2, 2, 2))),
       "object 11 is damaged: a picture of an unknown colour depth"},
      {"a bitmap larger than its pixels",
       with(object("BMP ", Bytes{}.u16(16).u16(60000).u16(60000).zeros(8).s)),
       "object 11 is damaged: a picture whose pixels are cut short"},
      {"a sound longer than its samples",
       with(object("SAMP", Bytes{}.u16(16).u16(22050).u32(0x7FFFFFFF).zeros(8).s)),
       "object 11 is damaged: a sound whose samples are cut short"},
      {"a font range that runs backwards", with(object("FONT", backwards_font)),
       "object 11 is damaged: a font with a character range that runs backwards"},
      {"a font of a colour depth the library cannot make",
       with(object("FONT", Bytes{}.u16(0).u16(1).u8(5).u32(32).u32(32).u16(1).u16(1).zeros(1).s)),
       "object 11 is damaged: a font of an unknown colour depth"},
      {"a palette cut short", with(object("PAL ", std::string(300, '\0'))),
       "object 11 is damaged: a palette cut short"},
      {"an RLE sprite", with(object("RLE ", Bytes{}.u16(16).u16(1).u16(1).u32(4).zeros(4).s)),
       "object 11 is an RLE sprite"},
      {"a nested datafile cut short", with(object("FILE", Bytes{}.u32(3).raw(ok_picture).s)),
       "object 11.1 runs past the end of the datafile holding it"},
      {"a nested datafile with a negative count", with(object("FILE", Bytes{}.u32(-1).s)),
       "object 11 is damaged: a datafile with a damaged object count"},
  };
  for (const Case &c : cases) {
    const std::string why = reason(folder_.write("bad.dat", c.bytes));
    EXPECT_NE(why.find(c.reason), std::string::npos)
        << c.what << ": the reason given was \"" << why << "\"";
  }
}

// Damage at random places: whatever the check lets through, the library loads.
TEST_F(BadDatafile, WhatPassesTheCheckLoadsWithoutCrashing) {
  const std::string whole = plain(game_objects());
  std::mt19937 rng(20261215);
  int passed = 0;
  for (int i = 0; i < 300; ++i) {
    std::string damaged = whole;
    const int changes = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < changes; ++k)
      damaged[8 + rng() % (damaged.size() - 8)] = static_cast<char>(rng() & 0xFF);
    const std::string path = folder_.write("damaged.dat", damaged);
    if (!reason(path).empty()) continue;
    ++passed;
    EXPECT_TRUE(loads_without_crashing(path)) << "damage number " << i << " crashed the library";
  }
  // Pixel and sample bytes change often enough that many files still pass.
  EXPECT_GT(passed, 30);
}

}  // namespace
