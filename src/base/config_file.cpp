#include "base/config_file.h"

#include <climits>
#include <cstring>

#include <allegro.h>

#include "base/paths.h"
#include "base/platform.h"

std::string hiscore_path;
std::string read_only_config_path;

namespace {

constexpr const char *LIBRARY_CONFIG_NAME = "allegro.cfg";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The library matches section and key names without regard to case.
bool same_name(const std::string &text, std::size_t begin, std::size_t end, const char *name) {
  const std::size_t n = std::strlen(name);
  if (end - begin != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (lower(text[begin + i]) != lower(name[i])) return false;
  return true;
}

// What the game needs to know of a configuration text, found byte by byte:
// bytes that are not UTF-8, NULs and binary junk are just bytes here.
struct Layout {
  bool has_value = false;
  std::size_t value_begin = 0;  // the number on the first hiscore line,
  std::size_t value_end = 0;    // between the blanks around it
  bool has_section = false;
  std::size_t key_at = 0;             // where a missing key goes: after the
  bool key_at_line_end = true;        // section's last non-blank line, which may lack its newline
  std::string eol = NATIVE_LINE_END;  // the file's own line end, or the system's
};

Layout layout_of(const std::string &text) {
  Layout found;
  const std::size_t first_newline = text.find('\n');
  if (first_newline != std::string::npos && first_newline > 0 && text[first_newline - 1] == '\r')
    found.eol = "\r\n";

  bool in_game_section = false;
  bool past_game_section = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t newline = text.find('\n', pos);
    const bool ends_in_newline = newline != std::string::npos;
    std::size_t end = ends_in_newline ? newline : text.size();
    const std::size_t next = ends_in_newline ? newline + 1 : text.size();
    if (end > pos && text[end - 1] == '\r') --end;
    std::size_t begin = pos;
    while (begin < end && is_blank(text[begin])) ++begin;
    std::size_t last = end;
    while (last > begin && is_blank(text[last - 1])) --last;
    pos = next;
    if (begin == last) continue;

    if (text[begin] == '[') {
      const std::size_t close = text.find(']', begin);
      const bool game = close != std::string::npos && close < last &&
                        same_name(text, begin + 1, close, CONFIG_SECTION);
      if (in_game_section) past_game_section = true;
      in_game_section = game;
      if (game && !found.has_section) {
        found.has_section = true;
        found.key_at = next;
        found.key_at_line_end = ends_in_newline;
      }
      continue;
    }
    if (!in_game_section) continue;
    if (!past_game_section) {
      found.key_at = next;
      found.key_at_line_end = ends_in_newline;
    }
    if (found.has_value || text[begin] == '#') continue;
    const std::size_t equals = text.find('=', begin);
    if (equals == std::string::npos || equals >= last) continue;
    std::size_t key_end = equals;
    while (key_end > begin && is_blank(text[key_end - 1])) --key_end;
    if (!same_name(text, begin, key_end, CONFIG_HISCORE)) continue;
    std::size_t value_begin = equals + 1;
    while (value_begin < last && is_blank(text[value_begin])) ++value_begin;
    found.has_value = true;
    found.value_begin = value_begin;
    found.value_end = last > value_begin ? last : value_begin;
  }
  return found;
}

std::string key_line(int value) {
  return std::string(CONFIG_HISCORE) + " = " + std::to_string(value);
}

std::string not_regular(FileKind kind) {
  return std::string("it is ") + file_kind_name(kind) + ", not a regular file";
}

}  // namespace

std::string library_config_path() {
  char path[1024];
  if (find_allegro_resource(path, LIBRARY_CONFIG_NAME, nullptr, nullptr, nullptr, nullptr, nullptr,
                            sizeof path) == 0)
    return path;
  return executable_folder() + LIBRARY_CONFIG_NAME;
}

void keep_library_from_writing_config() {
  // An empty override with no file behind it: the library stores whatever it
  // is asked to set there, in memory, and reads everything else from the file.
  override_config_data("", 0);
}

int hiscore_in(const std::string &text) {
  const Layout found = layout_of(text);
  if (!found.has_value) return 0;
  // Digits only: a hand-edited or damaged entry must not give a negative or
  // made-up record (the library's own reading takes "010" as 8 and cuts a
  // too-long number down to whatever its low bits say).
  long long value = 0;
  if (found.value_begin == found.value_end) return 0;
  for (std::size_t i = found.value_begin; i < found.value_end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    if (value > INT_MAX) return 0;
  }
  return static_cast<int>(value);
}

std::string with_hiscore(const std::string &text, int value) {
  const Layout found = layout_of(text);
  const std::string number = std::to_string(value);
  if (found.has_value) {
    // "hiscore =" with nothing after it gets its number after a blank.
    const bool bare = found.value_begin == found.value_end && found.value_begin > 0 &&
                      text[found.value_begin - 1] == '=';
    return text.substr(0, found.value_begin) + (bare ? " " : "") + number +
           text.substr(found.value_end);
  }
  if (found.has_section) {
    const std::string before = found.key_at_line_end ? "" : found.eol;
    return text.substr(0, found.key_at) + before + key_line(value) + found.eol +
           text.substr(found.key_at);
  }
  std::string out = text;
  if (!out.empty()) {
    if (out.back() != '\n') out += found.eol;
    // A blank line before the new section, as the file's own sections have.
    const std::string blank = found.eol + found.eol;
    if (out.size() < blank.size() ||
        out.compare(out.size() - blank.size(), blank.size(), blank) != 0)
      out += found.eol;
  }
  return out + "[" + CONFIG_SECTION + "]" + found.eol + key_line(value) + found.eol;
}

bool read_config(const std::string &path, std::string &text, std::string &error) {
  text.clear();
  // Looked at before opening: opening a device or a FIFO can block or act.
  const FileKind kind = file_kind_of(path, error);
  if (kind == FileKind::missing) return true;
  if (kind == FileKind::unknown) return false;
  if (kind != FileKind::regular) {
    error = not_regular(kind);
    return false;
  }
  return read_regular_file(path, text, error);
}

bool replace_file(const std::string &path, const std::string &bytes, std::string &error) {
  // A link is followed, so the file it names is replaced and the link stays.
  std::string target = path;
  const FileKind kind = file_kind_of(path, error);
  if (kind == FileKind::unknown) return false;
  const bool exists = kind != FileKind::missing;
  if (exists) {
    target = resolved_path(path);
    if (kind != FileKind::regular) {
      error = not_regular(kind);
      return false;
    }
    if (!has_write_permission(target)) {
      error = "the file is read-only";
      return false;
    }
  }

  // The new file takes the old one's place: its permissions and owner too.
  const std::string folder = folder_of(target);
  std::string temporary;
  NewFile made = NewFile::exists;
  for (int attempt = 0; made == NewFile::exists && attempt < 100; ++attempt) {
    temporary = target + ".new-" + std::to_string(process_id()) + "-" + std::to_string(attempt);
    made = write_new_file(temporary, bytes, exists ? target : "", error);
  }
  if (made == NewFile::exists || made == NewFile::cannot_make) {
    error = std::string("cannot write in ") + folder + ": " + error;
    return false;
  }
  if (made != NewFile::written) return false;
  if (!move_over(temporary, target, error)) {
    remove_file(temporary);
    return false;
  }
  return true;
}

int read_hiscore(const std::string &path, std::string &error) {
  std::string text;
  if (path.empty() || !read_config(path, text, error)) return 0;
  return hiscore_in(text);
}

bool save_hiscore(const std::string &path, int &value, std::string &error) {
  // Another copy of the game saving in the same folder at the same moment
  // would otherwise read the old record between this one's read and move.
  FolderLock lock(folder_of(path));
  std::string text;
  if (!read_config(path, text, error)) return false;
  const int saved = hiscore_in(text);
  if (saved > value) value = saved;
  const std::string updated = with_hiscore(text, value);
  if (updated == text) return true;
  return replace_file(path, updated, error);
}
