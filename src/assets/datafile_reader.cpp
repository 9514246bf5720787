#include "assets/datafile_reader.h"

#include <climits>

#include <allegro.h>

bool RingWatch::take(int c) {
  if (bad_ || written_ >= LONGEST_MATCH) return !bad_;
  if (flag_bits_ == 0) {
    flags_ = c;
    flag_bits_ = 8;
    return true;
  }
  if (flags_ & 1) {
    ++written_;
    next_item();
  } else if (!have_low_) {
    low_ = c;
    have_low_ = true;
  } else {
    have_low_ = false;
    const int from = low_ | ((c & 0xF0) << 4);
    const int length = (c & 0x0F) + SHORTEST_MATCH;
    for (int k = 0; k < length; ++k) {
      const int at = (from + k) & (RING_SIZE - 1);
      if (at >= RING_SIZE - LONGEST_MATCH && at - (RING_SIZE - LONGEST_MATCH) >= written_)
        bad_ = true;
      ++written_;
    }
    next_item();
  }
  return !bad_;
}

bool packed_whole_refers_to_unwritten(const std::string &file) {
  if (file.size() < 4) return false;
  long magic = 0;
  for (int i = 0; i < 4; ++i) magic = (magic << 8) | static_cast<unsigned char>(file[i]);
  if (magic != F_PACK_MAGIC) return false;
  RingWatch watch;
  for (std::size_t i = 4; i < file.size() && watch.take(static_cast<unsigned char>(file[i])); ++i) {
  }
  return watch.bad();
}

bool Reader::bytes(unsigned char *dest, long n) {
  if (n < 0 || n > left) return false;
  if (pack_fread(dest, n, source->file) != n) {
    source->ended = true;
    return false;
  }
  left -= n;
  return true;
}

bool Reader::skip(long n) {
  unsigned char scratch[4096];
  while (n > 0) {
    const long step = n < static_cast<long>(sizeof scratch) ? n : static_cast<long>(sizeof scratch);
    if (!bytes(scratch, step)) return false;
    n -= step;
  }
  return n == 0;
}

bool Reader::number(long &value, int size, bool is_signed, bool little_endian) {
  unsigned char b[4];
  if (!bytes(b, size)) return false;
  unsigned long v = 0;
  for (int i = 0; i < size; ++i) v = (v << 8) | b[little_endian ? size - 1 - i : i];
  const unsigned long top = 1ul << (8 * size - 1);
  value = is_signed && v >= top ? static_cast<long>(v) - static_cast<long>(2 * top)
                                : static_cast<long>(v);
  return true;
}

namespace {

int closed(void *) { return 0; }
int nothing(void *) { return 0; }
int no_put(int, void *) { return EOF; }
long no_write(const void *, long, void *) { return 0; }
int no_unget(int, void *) { return EOF; }
int no_seek(void *, int) { return -1; }

}  // namespace

Unpacker::Unpacker(Reader &packed)
    : packed_(packed),
      state_(create_lzss_unpack_data()),
      compressed_(pack_fopen_vtable(&compressed_calls, this)),
      unpacked_(pack_fopen_vtable(&unpacked_calls, this)) {}

Unpacker::~Unpacker() {
  if (unpacked_) pack_fclose(unpacked_);
  if (compressed_) pack_fclose(compressed_);
  if (state_) free_lzss_unpack_data(state_);
}

int Unpacker::compressed_getc(void *self) {
  Unpacker &u = *static_cast<Unpacker *>(self);
  unsigned char c;
  // Nothing more is unpacked once the stream refers to what it has not written.
  if (!u.packed_.bytes(&c, 1) || !u.watch_.take(c)) return EOF;
  return c;
}

// The unpacker reads its stream a byte at a time.
long Unpacker::compressed_read(void *p, long n, void *self) {
  long done = 0;
  for (int c; done < n && (c = compressed_getc(self)) != EOF; ++done)
    static_cast<unsigned char *>(p)[done] = static_cast<unsigned char>(c);
  return done;
}

int Unpacker::compressed_eof(void *self) {
  return static_cast<Unpacker *>(self)->packed_.left == 0;
}

long Unpacker::unpacked_read(void *p, long n, void *self) {
  Unpacker &u = *static_cast<Unpacker *>(self);
  long done = 0;
  // lzss_read takes an int count.
  while (done < n) {
    const long step = n - done < INT_MAX ? n - done : INT_MAX;
    const int got = lzss_read(u.compressed_, u.state_, static_cast<int>(step),
                              static_cast<unsigned char *>(p) + done);
    if (got <= 0) break;
    done += got;
  }
  return done;
}

int Unpacker::unpacked_getc(void *self) {
  unsigned char c;
  return unpacked_read(&c, 1, self) == 1 ? c : EOF;
}

const PACKFILE_VTABLE Unpacker::compressed_calls = {closed,          compressed_getc, no_unget,
                                                    compressed_read, no_put,          no_write,
                                                    no_seek,         compressed_eof,  nothing};
const PACKFILE_VTABLE Unpacker::unpacked_calls = {
    closed, unpacked_getc, no_unget, unpacked_read, no_put, no_write, no_seek, nothing, nothing};
