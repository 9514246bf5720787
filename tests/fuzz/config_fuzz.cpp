// The high score's reader and writer, and those of the settings' lines the
// game writes, on any bytes as the configuration file: nothing may crash,
// the value written must read back without changing the other lines', and
// saving twice must equal saving once.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "storage/config_file.h"

namespace {

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::string text(reinterpret_cast<const char *>(data), size);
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
  return 0;
}
