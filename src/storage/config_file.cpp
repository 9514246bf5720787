#include "storage/config_file.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>

#include <allegro.h>

#include "base/ascii.h"
#include "platform/platform.h"
#include "storage/paths.h"
#include "storage/safe_write.h"

std::string hiscore_path;
std::string read_only_config_path;

namespace {

namespace fs = std::filesystem;

constexpr const char *LIBRARY_CONFIG_NAME = "allegro.cfg";

// A blank within a line, as the library's parser counts one.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v'; }

// The library matches section and key names without regard to case.
bool same_name(const std::string &text, std::size_t begin, std::size_t end, const char *name) {
  const std::size_t n = std::strlen(name);
  if (end - begin != n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (ascii_lower(text[begin + i]) != ascii_lower(name[i])) return false;
  return true;
}

// The UTF-8 byte-order mark some editors (Notepad) write before the first line.
constexpr char BYTE_ORDER_MARK[] = "\xef\xbb\xbf";
constexpr std::size_t BYTE_ORDER_MARK_SIZE = sizeof BYTE_ORDER_MARK - 1;

bool starts_with_mark(const std::string &text) {
  return text.compare(0, BYTE_ORDER_MARK_SIZE, BYTE_ORDER_MARK) == 0;
}

bool is_line_end(char c) { return c == '\r' || c == '\n'; }

// One line of a configuration text: it ends, as the library reads it, at
// CR, LF, CR LF or LF CR (old Mac editors end lines with CR alone).
struct Line {
  std::size_t end;   // where its line end starts, or the text's end
  std::size_t next;  // where the next line starts
};

Line line_at(const std::string &text, std::size_t pos) {
  const std::size_t end = text.find_first_of("\r\n", pos);
  if (end == std::string::npos) return {text.size(), text.size()};
  std::size_t next = end + 1;
  if (next < text.size() && is_line_end(text[next]) && text[next] != text[end]) ++next;
  return {end, next};
}

// What the game needs to know of a configuration text, found byte by byte:
// bytes that are not UTF-8, NULs and binary junk are just bytes here.
struct Layout {
  bool has_value = false;
  std::size_t name_end = 0;     // the end of the first hiscore line's key,
  std::size_t value_begin = 0;  // the value on it,
  std::size_t value_end = 0;    // between the blanks around it,
  std::size_t number_end = 0;   // and the end of the number it starts with
  bool has_section = false;
  std::size_t key_at = 0;             // where a missing key goes: after the
  bool key_at_line_end = true;        // section's last non-blank line, which may lack its line end
  std::string eol = NATIVE_LINE_END;  // the file's own line end, or the system's
  // A section the game's could be, but for bytes in its name that are not UTF-8.
  bool unreadable_section = false;
};

// Whether text[begin, end) is UTF-8 throughout: each lead byte followed by
// as many continuation bytes as it announces.
bool is_utf8(const std::string &text, std::size_t begin, std::size_t end) {
  for (std::size_t i = begin; i < end;) {
    const auto lead = static_cast<unsigned char>(text[i++]);
    const int more = lead < 0x80                   ? 0
                     : lead >= 0xC2 && lead < 0xE0 ? 1
                     : lead >= 0xE0 && lead < 0xF0 ? 2
                     : lead >= 0xF0 && lead < 0xF5 ? 3
                                                   : -1;
    if (more < 0) return false;
    for (int k = 0; k < more; ++k, ++i)
      if (i >= end || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
  }
  return true;
}

// A section name that is not UTF-8 and, without its bytes beyond ASCII, is
// the game's: the player's own section, mangled by an editor or by hand.
bool is_mangled_game_section(const std::string &text, std::size_t begin, std::size_t end) {
  if (is_utf8(text, begin, end)) return false;
  std::string ascii;
  for (std::size_t i = begin; i < end; ++i)
    if (static_cast<unsigned char>(text[i]) < 0x80) ascii += text[i];
  return same_name(ascii, 0, ascii.size(), CONFIG_SECTION);
}

// The sign and decimal digits that `begin` starts with, up to `end`: how many
// bytes they take (0 when there is no digit among them) and, when there is
// one, their number in `number`, held at the limits of an int.
std::size_t leading_number(const char *begin, const char *end, int &number) {
  const char *at = begin;
  const bool negative = at < end && *at == '-';
  if (at < end && (*at == '+' || *at == '-')) ++at;
  const char *digits = at;
  long long magnitude = 0;
  for (; at < end && *at >= '0' && *at <= '9'; ++at)
    if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (*at - '0');
  if (at == digits) return 0;
  if (magnitude > INT_MAX) magnitude = INT_MAX;
  number = static_cast<int>(negative ? -magnitude : magnitude);
  return static_cast<std::size_t>(at - begin);
}

// The file's own line end: the first line's, or the system's when that line
// has none.
std::string line_end_of(const std::string &text, std::size_t first) {
  const Line line = line_at(text, first);
  if (line.next > line.end) return text.substr(line.end, line.next - line.end);
  return NATIVE_LINE_END;
}

// A line as the library reads it: without the blanks round it, up to its
// first NUL; its first word (up to a blank, '=' or '#') is the name, of a
// section when it is in brackets, of a key otherwise; a line with no such
// word is a comment.
struct Words {
  std::size_t begin;     // the first byte that is no blank
  std::size_t last;      // past the last byte that is no blank
  std::size_t cut;       // the first NUL, or last
  std::size_t name_end;  // the end of the first word
};

Words words_of(const std::string &text, std::size_t pos, const Line &line) {
  Words w{pos, line.end, line.end, pos};
  while (w.begin < line.end && is_blank(text[w.begin])) ++w.begin;
  while (w.last > w.begin && is_blank(text[w.last - 1])) --w.last;
  w.cut = static_cast<std::size_t>(std::find(text.begin() + w.begin, text.begin() + w.last, '\0') -
                                   text.begin());
  w.name_end = w.begin;
  while (w.name_end < w.cut && !is_blank(text[w.name_end]) && text[w.name_end] != '=' &&
         text[w.name_end] != '#')
    ++w.name_end;
  return w;
}

bool is_section(const std::string &text, const Words &w) {
  return w.name_end - w.begin >= 2 && text[w.begin] == '[' && text[w.name_end - 1] == ']';
}

// Where the game's section stands as the lines go by: a key goes after its
// last line, and only its first stretch counts.
struct SectionScan {
  bool in_game_section = false;
  bool past_game_section = false;
};

void take_section(const std::string &text, const Words &w, const Line &line, SectionScan &scan,
                  Layout &found) {
  const bool game = same_name(text, w.begin + 1, w.name_end - 1, CONFIG_SECTION);
  if (scan.in_game_section) scan.past_game_section = true;
  scan.in_game_section = game;
  if (!game && is_mangled_game_section(text, w.begin + 1, w.name_end - 1))
    found.unreadable_section = true;
  if (game && !found.has_section) {
    found.has_section = true;
    found.key_at = line.next;
    found.key_at_line_end = line.next > line.end;
  }
}

// The value: after the blanks and '='s that follow the name, which may be
// none at all ("mute 1" is 1 to the library), to the line's last blank.
void take_value(const std::string &text, const Words &w, Layout &found) {
  std::size_t value_begin = w.name_end;
  while (value_begin < w.cut && (is_blank(text[value_begin]) || text[value_begin] == '='))
    ++value_begin;
  std::size_t value_end = w.cut;
  while (value_end > value_begin && is_blank(text[value_end - 1])) --value_end;
  found.has_value = true;
  found.name_end = w.name_end;
  found.value_begin = value_begin;
  found.value_end = value_end;
  int number = 0;
  found.number_end =
      value_begin + leading_number(text.data() + value_begin, text.data() + value_end, number);
}

Layout layout_of(const std::string &text, const char *key = CONFIG_HISCORE) {
  Layout found;
  const std::size_t first = starts_with_mark(text) ? BYTE_ORDER_MARK_SIZE : 0;
  found.eol = line_end_of(text, first);
  SectionScan scan;
  for (std::size_t pos = first; pos < text.size();) {
    const Line line = line_at(text, pos);
    const Words w = words_of(text, pos, line);
    pos = line.next;
    if (w.begin == w.last) continue;
    if (is_section(text, w)) {
      take_section(text, w, line, scan, found);
      continue;
    }
    if (!scan.in_game_section) continue;
    if (!scan.past_game_section) {
      found.key_at = line.next;
      found.key_at_line_end = line.next > line.end;
    }
    if (!found.has_value && same_name(text, w.begin, w.name_end, key)) take_value(text, w, found);
  }
  return found;
}

std::string key_line(const char *key, int value) {
  return std::string(key) + " = " + std::to_string(value);
}

std::string too_long_config() {
  return "it is larger than the " + std::to_string(MAX_CONFIG_BYTES >> 10) +
         " KiB a configuration file may be";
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

bool number_of_value(const char *value, int &number) {
  return leading_number(value, value + std::strlen(value), number) > 0;
}

bool number_in(const std::string &text, const char *key, int &value) {
  const Layout found = layout_of(text, key);
  const char *value_text = text.data() + found.value_begin;
  return found.has_value && leading_number(value_text, text.data() + found.value_end, value) > 0;
}

int hiscore_in(const std::string &text) {
  // A record below 0 is none.
  int value = 0;
  return number_in(text, CONFIG_HISCORE, value) && value > 0 ? value : 0;
}

std::string with_hiscore(const std::string &text, int value) {
  return with_number(text, CONFIG_HISCORE, value);
}

std::string with_number(const std::string &text, const char *key, int value) {
  const Layout found = layout_of(text, key);
  const std::string number = std::to_string(value);
  if (found.has_value) {
    // Only the number changes; what follows it ("# my best") stays.
    if (found.number_end > found.value_begin)
      return text.substr(0, found.value_begin) + number + text.substr(found.number_end);
    // A value that is no number ("none yet", "# off", none at all) goes
    // whole, and the key gets " = N" after it.
    return text.substr(0, found.name_end) + " = " + number + text.substr(found.value_end);
  }
  if (found.has_section) {
    const std::string before = found.key_at_line_end ? "" : found.eol;
    return text.substr(0, found.key_at) + before + key_line(key, value) + found.eol +
           text.substr(found.key_at);
  }
  std::string out = text;
  if (out.size() > (starts_with_mark(out) ? BYTE_ORDER_MARK_SIZE : 0)) {
    if (!is_line_end(out.back())) out += found.eol;
    // A blank line before the new section, as the file's own sections have.
    const std::string blank = found.eol + found.eol;
    if (out.size() < blank.size() ||
        out.compare(out.size() - blank.size(), blank.size(), blank) != 0)
      out += found.eol;
  }
  return out + "[" + CONFIG_SECTION + "]" + found.eol + key_line(key, value) + found.eol;
}

std::string without_byte_order_mark(const std::string &text) {
  return starts_with_mark(text) ? text.substr(BYTE_ORDER_MARK_SIZE) : text;
}

bool library_reads_alike(const std::string &text, TextEncoding encoding) {
  return encoding == TextEncoding::bytes && !starts_with_mark(text) &&
         is_utf8(text, 0, text.size());
}

bool read_config(const std::string &path, std::string &text, std::string &error) {
  text.clear();
  // Looked at before opening: opening a device or a FIFO can block or act.
  const FileKind kind = file_kind_of(path, error);
  if (kind == FileKind::missing) return true;
  if (kind == FileKind::unknown) return false;
  if (kind != FileKind::regular) {
    error = not_a_regular_file(kind);
    return false;
  }
  switch (read_regular_file(path, MAX_CONFIG_BYTES, text, error)) {
    case FileRead::read: return true;
    case FileRead::too_long: error = too_long_config(); return false;
    case FileRead::failed: break;
  }
  return false;
}

bool read_config_text(const std::string &path, std::string &text, TextEncoding &encoding,
                      std::string &error) {
  std::string bytes;
  encoding = TextEncoding::bytes;
  return read_config(path, bytes, error) && decode_text(bytes, text, encoding, error);
}

namespace {

// Only where the file has no section of the game's that can be read.
bool section_unreadable(const Layout &found) {
  return found.unreadable_section && !found.has_section;
}

constexpr const char *UNREADABLE_SECTION =
    "its [Gyrovel] section has a byte in its name that is not UTF-8; the file is left as it is "
    "until the name is mended";

}  // namespace

int read_hiscore(const std::string &path, std::string &error) {
  std::string text;
  TextEncoding encoding;
  if (path.empty() || !read_config_text(path, text, encoding, error)) return 0;
  if (section_unreadable(layout_of(text))) {
    error = UNREADABLE_SECTION;
    return 0;
  }
  return hiscore_in(text);
}

namespace {

// The one way the game changes the file: under the folder's lock (another
// copy saving at the same moment would otherwise read the old text between
// this one's read and move), from the text on disk now, written back in the
// file's own encoding with its byte-order mark. `edit` gives the new text;
// the same text writes nothing. A section that cannot be read is left as it
// is: a new one beside it would be a second (read_hiscore said so at start-up).
bool rewrite_game_section(const std::string &path, std::string &error,
                          const std::function<std::string(const std::string &text)> &edit) {
  const FolderLock lock(folder_of(path));
  if (!lock.held()) {
    // Never saved without it: the caller tries again at its next save.
    error = "cannot lock its folder (" + lock.why_not_held() + ")";
    return false;
  }
  std::string text;
  TextEncoding encoding;
  remove_dead_savers_files(save_target(path));
  if (!read_config_text(path, text, encoding, error)) return false;
  if (section_unreadable(layout_of(text))) return true;
  const std::string changed = edit(text);
  return changed == text || replace_file(path, encode_text(changed, encoding), error);
}

}  // namespace

bool save_hiscore(const std::string &path, int &value, std::string &error) {
  return rewrite_game_section(path, error, [&value](const std::string &text) {
    const int saved = hiscore_in(text);
    // A record as high, however it was written, stays as it was written.
    if (saved >= value && layout_of(text).has_value) {
      value = saved;
      return text;
    }
    return with_hiscore(text, value);
  });
}

bool save_setting_lines(const std::string &path, const SettingLine *lines, int count,
                        std::string &error) {
  return rewrite_game_section(path, error, [lines, count](const std::string &text) {
    std::string changed = text;
    for (int i = 0; i < count; ++i) {
      int saved = 0;
      if (number_in(changed, lines[i].key, saved) && saved == lines[i].value) continue;
      changed = with_number(changed, lines[i].key, lines[i].value);
    }
    return changed;
  });
}
