#pragma once
// The one kind of private folder the tests write their files in: under the
// system's temporary folder, made afresh (never one that exists, on either
// system) and removed with everything in it when the object goes.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "platform/platform.h"

namespace script {

// A name for a new file or folder in the system's temporary folder that
// nothing has yet, from `prefix` (UTF-8): "" when there is no such folder.
inline std::filesystem::path scratch_path(const char *prefix) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path temporary = fs::temp_directory_path(error);
  if (error) return {};
  static int made = 0;
  for (;;) {
    const fs::path path =
        temporary / fs::u8path(std::string(prefix) + "-" + std::to_string(process_id()) + "-" +
                               std::to_string(made++));
    if (!fs::exists(path, error)) return path;
  }
}

class TempFolder {
public:
  explicit TempFolder(const char *prefix = "gyrovel-test") {
    std::error_code error;
    // Another process may take a free name first: the next one is tried.
    for (int tries = 0; tries < 100 && path_.empty(); ++tries) {
      const std::filesystem::path path = scratch_path(prefix);
      if (path.empty()) return;
      if (std::filesystem::create_directory(path, error)) path_ = path;
    }
  }
  ~TempFolder() {
    if (path_.empty()) return;
    std::error_code error;
    std::filesystem::remove_all(path_, error);
  }
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;

  bool ready() const { return !path_.empty(); }
  const std::filesystem::path &path() const { return path_; }
  // In UTF-8, as the game keeps its paths.
  std::string u8() const { return path_.u8string(); }
  std::string file(const std::string &name) const { return u8() + "/" + name; }

  // The names it holds, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(path_, error))
      found.push_back(entry.path().filename().u8string());
    std::sort(found.begin(), found.end());
    return found;
  }
  // Writes `bytes` as the file `name` in it, and gives back its path.
  std::string write(const std::string &name, const std::string &bytes) const {
    const std::string path = file(name);
    std::ofstream(std::filesystem::u8path(path), std::ios::binary) << bytes;
    return path;
  }

private:
  std::filesystem::path path_;
};

// The whole of a file the test wrote or the game saved, as text or as bytes
// (none when it cannot be read), and a file written whole.
inline std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void write_text(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}
inline std::vector<std::uint8_t> read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}
inline void write_bytes(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()), static_cast<long>(bytes.size()));
}

}  // namespace script
