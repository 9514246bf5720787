// The look over gyrovel.dat that comes before the library loads it. The
// library believes every count and size in a datafile: cut short, it calls
// through a null pointer; with one object it cannot load, it frees its list
// twice; with a negative count it writes before its block. So every file the
// check lets through must load without crashing (tried in a child process, so
// that a crash fails the test instead of ending the run), and each of the
// library's known ways to fall over must be refused with a reason.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <allegro.h>

#include "assets/datafile_layout.h"
#include "assets/resources.h"
#include "gyrovel_dat.h"
#include "harness.h"
#include "temp_folder.h"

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
      .id("prop")
      .id("NAME")
      .u32(4)
      .id("OBJ_")
      .id(type)
      .u32(static_cast<long>(content.size()))
      .u32(static_cast<long>(content.size()))
      .raw(content)
      .s;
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
  return {wav,
          bmp,
          wav,
          bmp,
          object("FONT", font(32, 126)),
          bmp,
          bmp,
          wav,
          bmp,
          object("BMP ", picture(24, 8, 6, 3)),
          object("PAL ", palette())};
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
  std::string write(const std::string &name, const std::string &bytes) {
    return folder_.write(name, bytes);
  }

  // Packed whole, as the game's build packs gyrovel.dat: the library's own
  // writer puts its magic first and compresses the rest.
  std::string write_packed(const std::string &name, const std::string &body_bytes) {
    const std::string path = folder_.file(name);
    if (PACKFILE *f = pack_fopen(path.c_str(), F_WRITE_PACKED)) {
      pack_fwrite(body_bytes.data(), static_cast<long>(body_bytes.size()), f);
      pack_fclose(f);
    }
    return path;
  }

private:
  script::TempFolder folder_{"gyrovel-badfiles"};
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

using script::read_text;
using script::write_text;

// Back-references in a compressed stream, as the library's unpacker reads
// them: 2 bytes, a 12-bit ring position and a length of 3 to 18.
std::string reference(int from, int length) {
  return Bytes{}.u8(from & 0xFF).u8(((from >> 4) & 0xF0) | (length - 3)).s;
}

// Leaves freed blocks of the unpacker's size holding `fill`, as a process
// that did other work before leaves its heap.
void dirty_heap(int fill) {
  void *blocks[8];
  for (void *&b : blocks) {
    b = std::malloc(4096 + 64);
    std::memset(b, fill, 4096 + 64);
  }
  for (void *b : blocks) std::free(b);
}

// The unpacker zeroes all of its 4 KB ring but the last 18 bytes, where it
// starts writing: a stream that reads one of those before writing it decodes
// whatever the heap held, so the check and the loader, each with its own
// unpacker, could read different sizes from one file. Such a stream is
// refused, whatever the heap holds; the packer never writes one.
TEST_F(BadDatafile, ACompressedStreamReadingBytesNotYetUnpackedIsRefused) {
  const char *whole = "the file is damaged: its compressed data refers to bytes not yet unpacked";
  const char *one = "object 11 is damaged: its compressed data refers to bytes not yet unpacked";
  // An object compressed on its own: a flag byte (0: eight references
  // follow), then the references.
  const auto compressed_object = [](const std::string &stream, long unpacked_size) {
    return Bytes{}
        .id("prop")
        .id("NAME")
        .u32(4)
        .id("OBJ_")
        .id("DATA")
        .u32(static_cast<long>(stream.size()))
        .u32(-unpacked_size)
        .raw(stream)
        .s;
  };
  const auto with = [](const std::string &extra) {
    std::vector<std::string> objects = game_objects();
    objects.push_back(extra);
    return plain(objects);
  };
  struct Case {
    const char *what;
    std::string bytes;
    const char *reason;  // nullptr: not this reason
  };
  const Case cases[] = {
      {"the fuzzer's first", read_text(GYROVEL_TESTS_DIR "/fuzz/findings/datafile/ring-1.dat"),
       whole},
      {"the fuzzer's second", read_text(GYROVEL_TESTS_DIR "/fuzz/findings/datafile/ring-2.dat"),
       whole},
      {"the fuzzer's third", read_text(GYROVEL_TESTS_DIR "/fuzz/findings/datafile/ring-3.dat"),
       whole},
      {"an object's first reference at the ring's last byte",
       with(compressed_object(Bytes{}.u8(0).raw(reference(4095, 3)).s, 3)), one},
      {"an object's reference past the bytes written so far",
       with(compressed_object(Bytes{}.u8(0x03).raw("ab").raw(reference(4081, 3)).s, 5)), one},
      {"a reference from the zeroed part running on into the bytes it writes",
       with(compressed_object(Bytes{}.u8(0).raw(reference(4070, 18)).s, 18)), nullptr},
      {"references to the zeroed part and to written bytes",
       with(compressed_object(
           Bytes{}.u8(0x03).raw("ab").raw(reference(4078, 3)).raw(reference(4060, 18)).s, 23)),
       nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.bytes.empty());
    const std::string path = folder_.write("ring.dat", c.bytes);
    for (const int fill : {0x00, 0x01, 0x7F, 0xFF}) {
      dirty_heap(fill);
      if (c.reason) {
        EXPECT_EQ(reason(path), c.reason) << "with the heap left at " << fill;
      } else {
        EXPECT_EQ(reason(path), "") << "with the heap left at " << fill;
      }
    }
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
      {"a negative property size", with(Bytes{}.id("prop").id("NAME").u32(-1).raw(ok_picture).s),
       "object 11 is damaged: a property of negative size"},
      // The library's list of properties ends at that type: the property's
      // text, and any after it, are never freed (found by fuzzing).
      // Found by fuzzing: drawn, such a glyph's row never ends.
      {"a mono glyph with rows but no width",
       with(object("FONT", Bytes{}.u16(0).u16(1).u8(1).u32(65).u32(65).u16(0).u16(4).s)),
       "object 11 is damaged: a font glyph with rows but no width"},
      {"the end marker as a property's type",
       with(Bytes{}.id("prop").u32(-1).u32(3).raw("abc").raw(ok_picture).s),
       "object 11 is damaged: a property with the end marker for its type"},
      {"the end marker as a type", with(Bytes{}.u32(-1).u32(4).u32(4).u32(0).s),
       "object 11 is damaged: it has no type"},
      {"sizes that disagree", with(Bytes{}.id("DATA").u32(4).u32(8).zeros(8).s),
       "object 11 is damaged: its two sizes disagree"},
      {"an object whose compressed data ends early",
       with(Bytes{}.id("DATA").u32(4).u32(-8).zeros(4).s),
       "object 11 is damaged: its compressed data ends early"},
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
      {"an RLE sprite whose row has no end",
       with(object("RLE ", Bytes{}.u16(16).u16(1).u16(1).u32(4).zeros(4).s)),
       "object 11 is damaged: an RLE sprite whose rows are cut short"},
      {"an RLE sprite whose row is wider than the sprite",
       with(object("RLE ", Bytes{}.u16(8).u16(2).u16(1).u32(5).u8(3).zeros(3).u8(0).s)),
       "object 11 is damaged: an RLE sprite whose rows do not match its size"},
      {"an RLE sprite larger than its stated size",
       with(object("RLE ",
                   Bytes{}.u16(16).u16(1).u16(1).u32(2).u8(1).u8(0).u16(0).u8(0x1F).u8(0xF8).s)),
       "object 11 is damaged: an RLE sprite whose rows do not match its size"},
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

// --- files made by the library's own dat tool -------------------------------------

// Loads the file in a child process as the game does and checks it against
// the game's contract: 0 when it serves, 2 when the contract refuses it, 3
// when it does not load, and minus the signal when the library crashed.
int serves_the_game(const std::string &path) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    alarm(30);
    DATAFILE *data = load_datafile(path.c_str());
    if (!data) _exit(3);
    const bool serves = check_datafile(data) == nullptr;
    unload_datafile(data);
    _exit(serves ? 0 : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// What the check says of `path`, asked in a child process so that a check
// that waits for ever fails the test instead of hanging it.
std::string reason_within_seconds(const std::string &path) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    alarm(10);
    const std::string why = reason(path);
    if (write(out[1], why.data(), why.size()) < 0) _exit(1);
    _exit(0);
  }
  close(out[1]);
  std::string why;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) why.append(buffer, n);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) return "the check did not return within 10 s";
  return why;
}

// A folder where dat packs variants of gyrovel.dat from the build's own
// sources (data/assets beside the datafile the tests open).
class DatWork {
public:
  DatWork() : assets_(std::filesystem::absolute("data/assets").string()) {}

  std::string path(const std::string &name) const { return folder_.file(name); }

  // Runs dat in the folder, keeping the order of adding (-n0); true when it succeeded.
  bool dat(const std::string &arguments) const {
    const std::string command =
        "cd '" + folder_.u8() + "' && dat -n0 " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
  }

  // One of the datafile's sources under a name of its own: dat names an
  // object after its file, and a name given twice replaces the object.
  void copy_asset(const std::string &asset, const std::string &as) const {
    std::filesystem::copy_file(assets_ + "/" + asset, path(as),
                               std::filesystem::copy_options::overwrite_existing);
  }

  // The built datafile, written again by dat with `compression` (-c0: none,
  // -c1: object by object, -c2: whole), after `then` has added to it.
  std::string game_file(const std::string &name, const std::string &compression,
                        const std::vector<std::string> &then = {}) const {
    std::filesystem::copy_file(DATAFILE_NAME, path(name),
                               std::filesystem::copy_options::overwrite_existing);
    bool made = dat("-s1 -c0 " + name);
    for (const std::string &addition : then) made = made && dat(addition);
    made = made && dat(compression + " " + name);
    EXPECT_TRUE(made) << "dat could not make " << name;
    return path(name);
  }

  // A 24-bit picture of the given size saved by the library, for dat to take.
  void picture(const std::string &name, int w, int h) const {
    BITMAP *bmp = create_bitmap_ex(24, w, h);
    clear_to_color(bmp, makecol_depth(24, 40, 90, 200));
    save_bitmap(path(name).c_str(), bmp, nullptr);
    destroy_bitmap(bmp);
  }

private:
  script::TempFolder folder_{"gyrovel-dat"};
  std::string assets_;
};

// Objects of every kind after the eleven the game takes; the library loads
// them and the game ignores them.
std::vector<std::string> extra_objects(const DatWork &work, const std::string &file) {
  for (const char *copy : {"rle8.bmp", "rle16.bmp", "rle32.bmp", "extra.bmp", "cmp.bmp"})
    work.copy_asset("ship.bmp", copy);
  work.copy_asset("lap.wav", "extra.wav");
  work.copy_asset("font.bmp", "extra_font.bmp");
  work.copy_asset("palette.bmp", "extra_pal.bmp");
  // A one-note tune, and any bytes at all.
  const std::string track("\x00\x90\x3c\x40\x60\x80\x3c\x40\x00\xff\x2f\x00", 12);
  write_text(work.path("tune.mid"),
             std::string("MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x0c", 22) + track);
  write_text(work.path("blob.bin"), "bytes of a kind dat does not know");
  // dat -r makes a nested datafile of a folder.
  std::filesystem::create_directory(work.path("nested"));
  work.copy_asset("pickup.bmp", "nested/pic.bmp");
  work.copy_asset("crash.wav", "nested/snd.wav");
  const std::string add = "-s1 -a " + file + " ";
  return {add + "-bpp 8 -t RLE rle8.bmp", add + "-bpp 16 -t RLE rle16.bmp",
          add + "-bpp 32 -t RLE rle32.bmp", add + "-t BMP extra.bmp", add + "-t CMP cmp.bmp",
          add + "-t SAMP extra.wav", add + "-t FONT extra_font.bmp", add + "-t PAL extra_pal.bmp",
          add + "-t MIDI tune.mid", add + "-t DATA blob.bin", add + "-r nested",
          // Properties of the object's own, beside its name.
          "-s1 " + file + " EXTRA_BMP AUTH=someone NOTE=anything"};
}

// Whatever dat writes, the check lets through and the game can use: the
// file unpacked, compressed object by object or whole, with objects of
// every kind after the game's eleven, nested datafiles and extra properties.
TEST_F(BadDatafile, WhatDatWritesPasses) {
  DatWork work;
  struct Variant {
    const char *what;
    const char *compression;
    bool extras;
  };
  const Variant variants[] = {
      {"unpacked", "-s1 -c0", false},
      {"compressed object by object", "-s1 -c1", false},
      {"compressed whole", "-s1 -c2", false},
      {"with extra objects, unpacked", "-s1 -c0", true},
      {"with extra objects, compressed object by object", "-s1 -c1", true},
      {"with extra objects, compressed whole", "-s1 -c2", true},
      {"with extra objects and dat's own properties kept", "-s0 -c1", true},
  };
  int n = 0;
  for (const Variant &v : variants) {
    SCOPED_TRACE(v.what);
    const std::string name = "variant" + std::to_string(n++) + ".dat";
    const std::string path = work.game_file(
        name, v.compression, v.extras ? extra_objects(work, name) : std::vector<std::string>{});
    EXPECT_EQ(reason(path), "");
    EXPECT_EQ(serves_the_game(path), 0);
  }
}

// Damage to what dat wrote is refused as before, each with its own reason,
// and whatever damage the check lets through loads without crashing.
TEST_F(BadDatafile, DamageToWhatDatWritesIsRefused) {
  DatWork work;
  const std::string plain_path =
      work.game_file("plain.dat", "-s1 -c0", extra_objects(work, "plain.dat"));
  const std::string packed_path =
      work.game_file("packed.dat", "-s1 -c1", extra_objects(work, "packed.dat"));
  const std::string plain = read_text(plain_path);
  const std::string packed = read_text(packed_path);
  ASSERT_GT(packed.size(), 1000u);

  for (std::size_t cut = 0; cut < packed.size(); cut += packed.size() / 41) {
    const std::string why = reason(folder_.write("cut.dat", packed.substr(0, cut)));
    EXPECT_NE(why, "") << "compressed object by object, cut at byte " << cut;
  }

  // An object's header follows its NAME property: the name, then the type
  // and the two sizes, then its content.
  auto header_of = [](const std::string &bytes, const std::string &name) {
    const std::size_t at = bytes.find(name);
    EXPECT_NE(at, std::string::npos) << name;
    return at + name.size();
  };
  auto set_u32 = [](std::string &bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
  };
  auto get_u32 = [](const std::string &bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  std::string short_stream = packed;
  const std::size_t extra = header_of(short_stream, "RLE16_BMP");
  // The unpacked size is stored negative: ask for more than the stream holds.
  set_u32(short_stream, extra + 8, get_u32(short_stream, extra + 8) - 64);
  // Bytes after an object's compressed stream, counted in its stored size:
  // the library would read the next object from the first of them.
  std::string long_stream = packed;
  const std::size_t rle16 = header_of(long_stream, "RLE16_BMP");
  const std::uint32_t stored = get_u32(long_stream, rle16 + 4);
  set_u32(long_stream, rle16 + 4, stored + 4);
  long_stream.insert(rle16 + 12 + stored, "junk");
  std::string narrow_row = plain;
  // The first count of the 8-bit RLE sprite's first row, one pixel short.
  const std::size_t rle = header_of(narrow_row, "RLE8_BMP") + 12 + 10;
  narrow_row[rle] = static_cast<char>(narrow_row[rle] + 1);
  struct Case {
    const char *what;
    std::string bytes;
    const char *reason;
  };
  const Case cases[] = {
      {"a compressed object that unpacks short", short_stream,
       "is damaged: its compressed data ends early"},
      {"a compressed object with bytes after its stream", long_stream,
       "is damaged: its compressed data goes on past its contents"},
      {"an RLE sprite's row one pixel short", narrow_row,
       "is damaged: an RLE sprite whose rows do not match its size"},
  };
  for (const Case &c : cases) {
    const std::string why = reason(folder_.write("bad.dat", c.bytes));
    EXPECT_NE(why.find(c.reason), std::string::npos)
        << c.what << ": the reason given was \"" << why << "\"";
  }

  // Random damage among the extra objects, where the RLE sprites, the
  // compiled sprite, the fonts and the nested datafile lie.
  std::mt19937 rng(20261216);
  for (const std::string *whole : {&plain, &packed}) {
    const std::size_t from = header_of(*whole, "RLE8_BMP") - 20;
    for (int i = 0; i < 100; ++i) {
      std::string damaged = *whole;
      const int changes = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < changes; ++k)
        damaged[from + rng() % (damaged.size() - from)] = static_cast<char>(rng() & 0xFF);
      const std::string path = folder_.write("damaged.dat", damaged);
      if (!reason(path).empty()) continue;
      EXPECT_TRUE(loads_without_crashing(path)) << "damage number " << i << " crashed the library";
    }
  }
}

// Sizes the library cannot hold or the game cannot draw, each at its limit
// (which passes and loads) and one past it (refused with its reason).
TEST_F(BadDatafile, SizeLimitsHoldAtTheLimitAndOnePast) {
  DatWork work;
  struct Case {
    const char *what;
    std::string path;
    const char *reason;  // "" : passes
  };
  std::vector<Case> cases;

  // Pictures the game draws, made by dat: the menu picture (object 9) and the ship (object 5).
  auto with_picture = [&](const char *source, int w, int h) {
    const std::string name =
        std::string(source) + "_" + std::to_string(w) + "x" + std::to_string(h) + ".dat";
    work.picture(source, w, h);
    return work.game_file(name, "-s1 -c0", {"-s1 -a " + name + " -t BMP " + source});
  };
  const long W = DRAWN_WIDTH_LIMIT, H = DRAWN_HEIGHT_LIMIT;
  cases.push_back({"a menu picture as wide as the limit", with_picture("menu.bmp", W, 1), ""});
  cases.push_back({"a menu picture one pixel wider", with_picture("menu.bmp", W + 1, 1),
                   "object 9 is too large: a picture of 2561 x 1 pixels, where the game draws "
                   "none beyond 2560 x 1920"});
  cases.push_back({"a menu picture as high as the limit", with_picture("menu.bmp", 1, H), ""});
  cases.push_back({"a menu picture one pixel higher", with_picture("menu.bmp", 1, H + 1),
                   "object 9 is too large: a picture of 1 x 1921 pixels"});
  cases.push_back({"a ship picture 65,535 pixels wide", with_picture("ship.bmp", 65535, 1),
                   "object 5 is too large: a picture of 65535 x 1 pixels"});

  // Properties, made by dat: the menu picture's name and as many of its own as asked.
  auto with_properties = [&](int count) {
    const std::string name = "properties" + std::to_string(count) + ".dat";
    std::string set = "-s1 " + name + " MENU_BMP";
    for (int i = 1; i < count; ++i) {
      char property[16];
      std::snprintf(property, sizeof property, " P%03d=x", i);
      set += property;
    }
    return work.game_file(name, "-s1 -c0", {set});
  };
  cases.push_back({"as many properties as the limit", with_properties(PROPERTY_LIMIT), ""});
  cases.push_back({"one property more", with_properties(PROPERTY_LIMIT + 1),
                   "object 9 has more than 256 properties"});

  // Fonts dat cannot make, byte by byte: a mono range of one glyph, w x h.
  auto glyph_font = [](long w, long h) {
    return Bytes{}.u16(0).u16(1).u8(1).u32(65).u32(65).u16(w).u16(h).zeros((w + 7) / 8 * h).s;
  };
  auto with_font = [&](int index, const std::string &font_bytes) {
    std::vector<std::string> objects = game_objects();
    if (index < static_cast<int>(objects.size())) {
      objects[index] = object("FONT", font_bytes);
    } else {
      objects.push_back(object("FONT", font_bytes));
    }
    return folder_.write("font" + std::to_string(cases.size()) + ".dat", plain(objects));
  };
  const long G = GLYPH_SIDE_LIMIT;
  cases.push_back({"a glyph as wide as the library holds", with_font(11, glyph_font(G, 1)), ""});
  cases.push_back({"a glyph one pixel wider", with_font(11, glyph_font(G + 1, 1)),
                   "object 11 is too large: a font glyph of 32768 x 1 pixels, where the library "
                   "holds none beyond 32767 a side"});
  cases.push_back({"a glyph as high as the library holds", with_font(11, glyph_font(1, G)), ""});
  cases.push_back({"a glyph one pixel higher", with_font(11, glyph_font(1, G + 1)),
                   "object 11 is too large: a font glyph of 1 x 32768 pixels"});
  cases.push_back({"a glyph of the game's font as wide as it draws",
                   with_font(GD_FONT_BMP, glyph_font(W, 8)), ""});
  cases.push_back({"a glyph of the game's font one pixel wider",
                   with_font(GD_FONT_BMP, glyph_font(W + 1, 8)),
                   "object 4 is too large: a font glyph of 2561 x 8 pixels"});
  cases.push_back({"a font with no ranges", with_font(11, Bytes{}.u16(0).u16(0).s),
                   "object 11 is damaged: a font with no character ranges"});
  const std::string mono_range = Bytes{}.u8(1).u32(65).u32(65).u16(8).u16(8).zeros(8).s;
  const std::string colour_range = Bytes{}.u8(8).u32(66).u32(66).u16(2).u16(2).zeros(4).s;
  // The empty range dat writes for a picture with no glyph grid counts as colour.
  const std::string empty_range = Bytes{}.u8(0xC0).u32(32).u32(31).s;
  cases.push_back({"a font of mono and colour ranges",
                   with_font(11, Bytes{}.u16(0).u16(2).raw(mono_range).raw(colour_range).s),
                   "object 11 is damaged: a font whose ranges mix mono and colour glyphs"});
  cases.push_back({"a font of a mono and an empty colour range",
                   with_font(11, Bytes{}.u16(0).u16(2).raw(mono_range).raw(empty_range).s),
                   "object 11 is damaged: a font whose ranges mix mono and colour glyphs"});
  cases.push_back({"a range that ends just before it begins, so holds nothing",
                   with_font(11, font(65, 64)), ""});
  cases.push_back({"a range that ends two before it begins",
                   with_font(11, Bytes{}.u16(0).u16(1).u8(1).u32(66).u32(64).s),
                   "object 11 is damaged: a font with a character range that runs backwards"});
  cases.push_back({"a range of the character before the largest",
                   with_font(11, font(INT32_MAX - 1, INT32_MAX - 1)), ""});
  cases.push_back({"a range of the largest character", with_font(11, font(INT32_MAX, INT32_MAX)),
                   "object 11 is damaged: a font with a character range that runs backwards"});
  cases.push_back({"a glyph of no width and no rows", with_font(11, glyph_font(0, 0)), ""});
  cases.push_back({"a glyph of no width and one row", with_font(11, glyph_font(0, 1)),
                   "object 11 is damaged: a font glyph with rows but no width"});

  // Objects after the game's eleven, byte by byte.
  auto with_objects = [&](const std::vector<std::string> &extra) {
    std::vector<std::string> objects = game_objects();
    objects.insert(objects.end(), extra.begin(), extra.end());
    return folder_.write("objects" + std::to_string(cases.size()) + ".dat", plain(objects));
  };
  cases.push_back({"a palette of its 256 colours", with_objects({object("PAL ", palette())}), ""});
  cases.push_back({"a palette one byte short", with_objects({object("PAL ", palette().substr(1))}),
                   "object 11 is damaged: a palette cut short"});
  // An 8-bit RLE sprite of one pixel: a count of one, the pixel, the row's end.
  const auto rle_pixel = [](long stated) {
    return object("RLE ", Bytes{}.u16(8).u16(1).u16(1).u32(stated).u8(1).u8(0x55).u8(0).s);
  };
  cases.push_back({"an RLE sprite stated as large as its rows", with_objects({rle_pixel(3)}), ""});
  cases.push_back({"an RLE sprite stated one byte larger than its rows",
                   with_objects({rle_pixel(4)}),
                   "object 11 is damaged: an RLE sprite whose rows do not match its size"});
  // A datafile inside each, `depth` deep, the last holding a picture.
  const auto nested = [](int depth) {
    std::string inside = object("BMP ", picture(16, 4, 4, 2));
    for (int i = 0; i < depth; ++i) inside = object("FILE", Bytes{}.u32(1).raw(inside).s);
    return inside;
  };
  cases.push_back({"datafiles nested as deep as the limit, the file counted",
                   with_objects({nested(NESTING_LIMIT - 1)}), ""});
  cases.push_back({"datafiles nested one deeper", with_objects({nested(NESTING_LIMIT)}),
                   "nests datafiles too deep"});
  // A datafile of one object of plain bytes, which states `stated` bytes of
  // the four it holds; another object follows the datafile.
  const auto holder = [](long stated) {
    const std::string held = Bytes{}.id("DATA").u32(stated).u32(stated).raw("abcd").s;
    return object("FILE", Bytes{}.u32(1).raw(held).s);
  };
  const std::string after = object("BMP ", picture(16, 4, 4, 2));
  cases.push_back(
      {"a nested object that ends where its datafile ends", with_objects({holder(4), after}), ""});
  cases.push_back({"a nested object one byte past the end of its datafile",
                   with_objects({holder(5), after}),
                   "object 11.0 runs past the end of the datafile holding it"});

  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string why = reason(c.path);
    if (*c.reason == '\0') {
      EXPECT_EQ(why, "");
      EXPECT_TRUE(loads_without_crashing(c.path));
    } else {
      EXPECT_NE(why.find(c.reason), std::string::npos) << "the reason given was \"" << why << "\"";
    }
  }
}

// The ship's width sets the band kept free around its orbit: the widest
// ship the game takes passes, one pixel more is refused after loading.
TEST_F(BadDatafile, ShipWidthLimit) {
  DatWork work;
  for (const int w : {SHIP_WIDTH_LIMIT, SHIP_WIDTH_LIMIT + 1}) {
    SCOPED_TRACE(w);
    work.picture("ship.bmp", w, 8);
    const std::string name = "ship" + std::to_string(w) + ".dat";
    const std::string path =
        work.game_file(name, "-s1 -c0", {"-s1 -a " + name + " -t BMP ship.bmp"});
    ASSERT_EQ(reason(path), "");
    DATAFILE *data = load_datafile(path.c_str());
    ASSERT_NE(data, nullptr);
    const char *why = check_datafile(data);
    if (w <= SHIP_WIDTH_LIMIT) {
      EXPECT_EQ(why, nullptr) << why;
    } else {
      ASSERT_NE(why, nullptr);
      EXPECT_STREQ(why,
                   "the ship picture is 129 pixels wide, and the game can lay out items "
                   "around a ship of at most 128");
    }
    unload_datafile(data);
  }
}

// A FIFO would make opening the file wait for a writer for ever; a
// directory or a device is no datafile either. Each is named for what it is.
TEST_F(BadDatafile, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  DatWork work;
  ASSERT_EQ(mkfifo(work.path("fifo.dat").c_str(), 0600), 0);
  std::filesystem::create_directory(work.path("folder.dat"));
  const std::pair<std::string, const char *> cases[] = {
      {work.path("fifo.dat"), "it is a FIFO, not a regular file"},
      {work.path("folder.dat"), "it is a directory, not a regular file"},
      {"/dev/null", "it is a character device, not a regular file"},
  };
  for (const auto &[path, expected] : cases)
    EXPECT_EQ(reason_within_seconds(path), expected) << path;
}

// The loader holds the whole file: one past the limit is refused by its
// size, before a byte of it is read; at the limit it is read and judged.
TEST_F(BadDatafile, AFileLargerThanAnyDatafileIsRefusedByItsSize) {
  DatWork work;
  const auto sparse = [&work](const char *name, std::uintmax_t size) {
    const std::string path = work.path(name);
    std::ofstream(path, std::ios::binary).put('x');
    std::filesystem::resize_file(path, size);
    return path;
  };
  EXPECT_EQ(reason_within_seconds(sparse("past.dat", MAX_DATAFILE_BYTES + 1)),
            "it is larger than " + std::to_string(MAX_DATAFILE_BYTES >> 20) +
                " MB, which no datafile of this game is");
  EXPECT_EQ(reason_within_seconds(sparse("at.dat", MAX_DATAFILE_BYTES)),
            "not an Allegro datafile (its first bytes are no datafile header)");
}

}  // namespace
