#include "world/tokens.h"

#include <vector>

#include "platform/platform.h"
#include "storage/settings.h"
#include "world/world_api.h"

namespace {

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

bool hex_token(const std::string &s) {
  if (s.size() != TOKEN_HEX_DIGITS) return false;
  for (const char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// A line's server, name and token, each checked; false for a line that is
// not one (kept as it is, passed over).
bool read_line(const std::string &line, std::string &server, KeptName &kept) {
  const std::size_t a = line.find(' ');
  const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
  if (b == std::string::npos || line.find(' ', b + 1) != std::string::npos) return false;
  server = line.substr(0, a);
  kept.name = line.substr(a + 1, b - a - 1);
  kept.token = line.substr(b + 1);
  return !server.empty() && !server_url_fault(server) && !name_refusal(kept.name) &&
         hex_token(kept.token);
}

// The file's lines; false with the reason when it is there and cannot be read.
bool read_lines(std::vector<std::string> &lines, std::string &error) {
  const std::string path = tokens_path();
  if (path.empty()) {
    error = std::string("no per-user folder: ") + PER_USER_PLACES.data_folder_unset;
    return false;
  }
  if (file_kind_of(path) == FileKind::missing) return true;
  std::string text;
  switch (read_regular_file(path, MAX_TOKENS_FILE_BYTES, text, error)) {
    case FileRead::read: lines = lines_of(text); return true;
    case FileRead::too_long: error = "it is longer than any the game writes"; return false;
    case FileRead::failed: return false;
  }
  return false;
}

}  // namespace

std::string tokens_path() {
  const std::string folder = per_user_data_folder();
  return folder.empty() ? "" : folder + PATH_SEPARATOR + TOKENS_FILE_NAME;
}

bool kept_name(const std::string &server, KeptName &kept, std::string &error) {
  std::vector<std::string> lines;
  if (!read_lines(lines, error)) {
    error = tokens_path() + ": " + error;
    return false;
  }
  for (const std::string &line : lines) {
    std::string its_server;
    KeptName its;
    if (read_line(line, its_server, its) && its_server == server) {
      kept = its;
      return true;
    }
  }
  return false;
}

bool keep_name(const std::string &server, const KeptName &kept, std::string &error) {
  std::vector<std::string> lines;
  const std::string path = tokens_path();
  if (!read_lines(lines, error) || !make_folders(folder_of(path))) {
    if (error.empty()) error = "cannot make its folder";
    error = path + ": " + error;
    return false;
  }
  std::string text;
  for (const std::string &line : lines) {
    std::string its_server;
    KeptName its;
    if (read_line(line, its_server, its) && its_server == server) continue;
    text += line + "\n";
  }
  text += server + " " + kept.name + " " + kept.token + "\n";
  const std::string fresh = path + ".new-" + std::to_string(process_id());
  remove_file(fresh);
  if (write_private_file(fresh, text, error) != NewFile::written ||
      !move_over(fresh, path, error)) {
    remove_file(fresh);
    error = path + ": " + error;
    return false;
  }
  return true;
}
