#pragma once
// The encodings a configuration file comes in from the player's editor:
// UTF-8 or plain bytes (with or without the byte-order mark Notepad puts
// first), and UTF-16 with its byte-order mark, which is Notepad's "Unicode"
// and "Unicode big endian". The game reads and edits UTF-8 text; a UTF-16
// file is decoded for it and its edited text encoded back the same way, so a
// file is never left in two encodings at once.
#include <cstddef>
#include <string>

// A configuration file the player keeps is a few KB; one larger than this
// is not read, and never written.
constexpr std::size_t MAX_CONFIG_BYTES = std::size_t{1} << 20;

enum class TextEncoding {
  bytes,     // UTF-8, ASCII or any other bytes: read and written as they are
  utf16_le,  // UTF-16, least significant byte first, after the mark FF FE
  utf16_be,  // UTF-16, most significant byte first, after the mark FE FF
};

// The text of the file `bytes` as UTF-8, without a UTF-16 byte-order mark
// (a UTF-8 one stays, as the file has it), and the encoding it was in. False,
// with the reason, for text the game cannot read and so must never write:
// UTF-32, UTF-16 or UTF-32 without a byte-order mark (a NUL among the first
// two bytes), UTF-16 cut short or with half a surrogate pair.
bool decode_text(const std::string &bytes, std::string &text, TextEncoding &encoding,
                 std::string &error);

// `text` (UTF-8) in `encoding`, its byte-order mark first: the bytes that
// decode_text read it from, where only the text changed. A byte that is not
// UTF-8 becomes U+FFFD.
std::string encode_text(const std::string &text, TextEncoding encoding);

// The code point `c` (at most U+10FFFF) appended to `out` in UTF-8.
void append_utf8(std::string &out, char32_t c);
