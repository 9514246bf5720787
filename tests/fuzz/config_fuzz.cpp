// The high score's reader and writer, and those of the settings' lines the
// game writes, on any bytes as the configuration file: nothing may crash,
// the value written must read back without changing the other lines', and
// saving twice must equal saving once. Bytes in UTF-16 are read as the text
// they are and written back in their own encoding: decoding then encoding
// gives the file back byte for byte, and a save never changes its encoding.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/config_file.h"
#include "storage/text_encoding.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

void check_text(const std::string &text) {
  const int read = hiscore_in(text);
  require(read >= 0);
  for (const int value : {0, 7, read, read < INT_MAX ? read + 1 : read, INT_MAX}) {
    const std::string saved = with_hiscore(text, value);
    require(hiscore_in(saved) == value);
    require(with_hiscore(saved, value) == saved);
  }
  for (const int value : {0, 1}) {
    const std::string saved = with_number(text, "fullscreen", value);
    int back = -1;
    require(number_in(saved, "fullscreen", back) && back == value);
    require(hiscore_in(saved) == read);
    require(with_number(saved, "fullscreen", value) == saved);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  check_text(bytes);

  std::string text;
  std::string error;
  TextEncoding encoding;
  if (!decode_text(bytes, text, encoding, error)) {
    require(!error.empty());
    return 0;
  }
  require(encode_text(text, encoding) == bytes);
  check_text(text);
  const std::string saved = encode_text(with_hiscore(text, 9), encoding);
  std::string again;
  TextEncoding encoding_again;
  require(decode_text(saved, again, encoding_again, error));
  require(encoding_again == encoding);
  require(hiscore_in(again) == 9);
  return 0;
}
