#include "storage/text_encoding.h"

#include <cstdint>

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// The size is passed because some marks hold NULs, which would end a C string early. Bytes shorter
// than the mark compare unequal.
bool starts_with(const std::string &bytes, const char *mark, std::size_t size) {
  return bytes.compare(0, size, mark, size) == 0;
}

// The character that starts at `pos` of UTF-8 `text`, moving `pos` past it;
// a byte that starts no well-formed character (overlong, a surrogate, beyond
// U+10FFFF) is U+FFFD on its own.
char32_t next_utf8(const std::string &text, std::size_t &pos) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  const std::uint8_t lead = byte(pos);
  int more = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // C0 and C1 are left out because they could only start overlong forms.
    more = 1, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, c = lead & 0x07, least = 0x10000;
  } else {
    ++pos;
    return REPLACEMENT;
  }
  // The last byte needed is at pos + more, so a sequence cut off by the end of the text is caught
  // before it is read.
  if (pos + more >= text.size()) {
    ++pos;
    return REPLACEMENT;
  }
  for (int i = 1; i <= more; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) {
      // Only the lead is skipped, so the byte that broke the sequence is read afresh: E2 41 gives
      // U+FFFD, then 'A'.
      ++pos;
      return REPLACEMENT;
    }
    c = (c << 6) | (byte(pos + i) & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++pos;
    return REPLACEMENT;
  }
  pos += more + 1;
  return c;
}

// The caller has already matched a two-byte mark, so the size less MARK cannot wrap below zero. On
// a bad surrogate `text` keeps what was decoded before it.
bool decode_utf16(const std::string &bytes, bool big_endian, std::string &text,
                  std::string &error) {
  constexpr std::size_t MARK = 2;
  if ((bytes.size() - MARK) % 2 != 0) {
    error = "its UTF-16 text is cut short in its last character";
    return false;
  }
  const auto unit = [&](std::size_t at) {
    const auto first = static_cast<std::uint8_t>(bytes[at]);
    const auto second = static_cast<std::uint8_t>(bytes[at + 1]);
    return big_endian ? char32_t(first << 8 | second) : char32_t(second << 8 | first);
  };
  text.clear();
  for (std::size_t at = MARK; at < bytes.size(); at += 2) {
    char32_t c = unit(at);
    if (c >= 0xD800 && c <= 0xDBFF && at + 2 < bytes.size()) {
      const char32_t low = unit(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
      }
    }
    // A joined pair is now above this range, so what is caught is a low half alone or a high half
    // without its low one.
    if (c >= 0xD800 && c <= 0xDFFF) {
      error = "its UTF-16 text holds half a character at byte " + std::to_string(at);
      return false;
    }
    append_utf8(text, c);
  }
  return true;
}

}  // namespace

// Expects a code point that is no surrogate and at most U+10FFFF, as decode_utf16 ensures. U+20AC
// takes the three-byte branch and gives E2 82 AC.
void append_utf8(std::string &out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool decode_text(const std::string &bytes, std::string &text, TextEncoding &encoding,
                 std::string &error) {
  encoding = TextEncoding::bytes;
  // UTF-32's little-endian mark begins as UTF-16's does: it is looked for first.
  if (starts_with(bytes, "\xff\xfe\0\0", 4) || starts_with(bytes, "\0\0\xfe\xff", 4)) {
    error = "it is UTF-32 text, which the game cannot read";
    return false;
  }
  if (starts_with(bytes, "\xff\xfe", 2) || starts_with(bytes, "\xfe\xff", 2)) {
    const bool big_endian = bytes[0] == '\xfe';
    if (!decode_utf16(bytes, big_endian, text, error)) return false;
    // Set only once decoding has succeeded; on every failure the encoding stays `bytes`.
    encoding = big_endian ? TextEncoding::utf16_be : TextEncoding::utf16_le;
    return true;
  }
  // No configuration starts with a NUL: this is text of two or four bytes a
  // character whose byte order nothing says.
  if ((!bytes.empty() && bytes[0] == '\0') || (bytes.size() > 1 && bytes[1] == '\0')) {
    error =
        "it looks like UTF-16 or UTF-32 text without a byte-order mark, which the game "
        "cannot read";
    return false;
  }
  text = bytes;
  return true;
}

std::string encode_text(const std::string &text, TextEncoding encoding) {
  if (encoding == TextEncoding::bytes) return text;
  const bool big_endian = encoding == TextEncoding::utf16_be;
  std::string out;
  // An upper bound: a UTF-8 byte yields at most one two-byte unit, plus the mark.
  out.reserve(2 + 2 * text.size());
  const auto put = [&](char32_t unit) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    out += big_endian ? high : low;
    out += big_endian ? low : high;
  };
  put(0xFEFF);
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_utf8(text, pos);
    if (c >= 0x10000) {
      // The reverse of the decoder's sum: 0x1F600 leaves 0xF600, split into 0x3D and 0x200, so
      // D83D DE00.
      put(0xD800 + ((c - 0x10000) >> 10));
      put(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      put(c);
    }
  }
  return out;
}
