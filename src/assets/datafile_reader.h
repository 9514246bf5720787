#pragma once
// Reading a datafile's bytes without believing it: through the library's own
// packfile reader (which undoes whole-file compression) and its own unpacker
// (for objects compressed one by one), never past the end of the object a
// read stands in. What each object must be is datafile_layout.cpp's.
#include <string>

#include <allegro.h>

// The library's LZSS unpacker keeps the last 4 KB it wrote in a ring, and
// starts writing at RING_SIZE - LONGEST_MATCH; it zeroes only the bytes
// before that, so the last LONGEST_MATCH bytes of the ring hold whatever
// malloc left there until the stream's first bytes overwrite them. A stream
// whose back-reference reaches one of those first decodes heap garbage,
// different in every unpacker: the one this check makes and the loader's
// own could read different sizes from one file, and the check would prove
// bytes the loader never sees. The library's own packer never writes such a
// reference, so a stream that makes one is refused.
constexpr int RING_SIZE = 4096;    // N in the library's lzss.c
constexpr int LONGEST_MATCH = 18;  // F
constexpr int SHORTEST_MATCH = 3;  // THRESHOLD + 1

// Follows a compressed stream byte by byte, as the unpacker reads it,
// until every byte of the ring has been written.
class RingWatch {
public:
  // Takes the stream's next byte; false from the first reference to a byte
  // of the ring not yet written.
  bool take(int c);
  bool bad() const { return bad_; }

private:
  void next_item() {
    flags_ >>= 1;
    --flag_bits_;
  }

  int flags_ = 0;
  int flag_bits_ = 0;  // items left under the current flag byte
  bool have_low_ = false;
  int low_ = 0;
  long written_ = 0;  // bytes the stream has put in the ring so far
  bool bad_ = false;
};

// Whether a file packed whole (`file`, its bytes) refers to ring bytes not
// yet written; false for a file that is not packed whole.
bool packed_whole_refers_to_unwritten(const std::string &file);

// Where an object's bytes come from: the file (unpacked whole, if packed
// whole), or an unpacker for an object compressed on its own; and whether
// they ran out.
struct Source {
  PACKFILE *file;
  bool ended = false;
};

// Reads big-endian numbers and skips bytes, never past the end of the object
// it stands in: `left` is the size that object states (unbounded at the top).
struct Reader {
  Source *source;
  long left;

  bool bytes(unsigned char *dest, long n);
  bool skip(long n);
  bool number(long &value, int size, bool is_signed, bool little_endian = false);
  bool u8(long &v) { return number(v, 1, false); }
  bool u16(long &v) { return number(v, 2, false); }
  bool s16(long &v) { return number(v, 2, true); }
  bool s32(long &v) { return number(v, 4, true); }
};

// An object compressed on its own, unpacked by the library's own LZSS
// reader as the loader would, from the object's stored bytes only.
class Unpacker {
public:
  explicit Unpacker(Reader &packed);
  ~Unpacker();
  Unpacker(const Unpacker &) = delete;
  Unpacker &operator=(const Unpacker &) = delete;

  // The unpacked bytes, or nullptr when the library could not set up.
  PACKFILE *file() const { return state_ && compressed_ ? unpacked_ : nullptr; }
  // Whether the stream referred to ring bytes it had not written.
  bool refers_to_unwritten() const { return watch_.bad(); }

private:
  static int compressed_getc(void *self);
  static long compressed_read(void *p, long n, void *self);
  static int compressed_eof(void *self);
  static long unpacked_read(void *p, long n, void *self);
  static int unpacked_getc(void *self);

  static const PACKFILE_VTABLE compressed_calls;
  static const PACKFILE_VTABLE unpacked_calls;

  Reader &packed_;
  RingWatch watch_;
  LZSS_UNPACK_DATA *state_;
  PACKFILE *compressed_;
  PACKFILE *unpacked_;
};
