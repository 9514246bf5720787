// Files and paths on Windows: what a path names, the folders made, whether
// a file may be written, where a link points, and reading and writing a
// file whole.
#include <allegro.h>
#include <winalleg.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/text_windows.h"

namespace {

bool is_missing_error(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
         code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH;
}

// Opened to look at, not to read or write: harmless on a device too.
HANDLE open_to_look(const std::wstring &path) {
  return CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

FileKind kind_of_handle(HANDLE file) {
  switch (GetFileType(file)) {
    case FILE_TYPE_CHAR: return FileKind::character_device;
    case FILE_TYPE_PIPE: return FileKind::fifo;
    case FILE_TYPE_DISK: {
      BY_HANDLE_FILE_INFORMATION info{};
      if (!GetFileInformationByHandle(file, &info)) return FileKind::other;
      return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::directory
                                                                : FileKind::regular;
    }
    default: return FileKind::other;
  }
}

}  // namespace

FileKind file_kind_of(const std::string &path, std::string &error) {
  const std::wstring name = wide(path);
  if (GetFileAttributesW(name.c_str()) == INVALID_FILE_ATTRIBUTES) {
    if (is_missing_error(GetLastError())) return FileKind::missing;
    error = last_error_text();
    return FileKind::unknown;
  }
  // Device names such as CON or NUL have attributes like a file's.
  const HANDLE file = open_to_look(name);
  if (file == INVALID_HANDLE_VALUE) {
    if (is_missing_error(GetLastError())) return FileKind::missing;
    error = last_error_text();
    return FileKind::unknown;
  }
  const FileKind kind = kind_of_handle(file);
  CloseHandle(file);
  return kind;
}

const char *const NATIVE_LINE_END = "\r\n";

bool is_path_separator(char c) { return c == '/' || c == '\\'; }

const char *const PATH_SEPARATOR = "\\";

bool make_folders(const std::string &folder) {
  for (std::size_t i = 1; i <= folder.size(); ++i) {
    if (i < folder.size() && !is_path_separator(folder[i])) continue;
    const std::wstring part = wide(folder.substr(0, i));
    // A drive ("C:") or a share cannot be made, only found.
    if (!CreateDirectoryW(part.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      const DWORD attributes = GetFileAttributesW(part.c_str());
      if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (i < folder.size()) continue;  // perhaps "\\server": the share comes next
        return false;
      }
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    }
  }
  return true;
}

bool has_write_permission(const std::string &path) {
  const std::wstring name = wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    // The folder's access rules say what they say only to a try: a new,
    // empty file that goes again when closed (Program Files refuses it).
    const std::wstring probe =
        name + L"\\.gyrovel-write-check-" + std::to_wstring(GetCurrentProcessId());
    const HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
  }
  if (attributes & FILE_ATTRIBUTE_READONLY) return false;
  // Opened for writing, not written: the file stays as it is.
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  CloseHandle(file);
  return true;
}

std::string link_target(const std::string &path) {
  const std::wstring name = wide(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return "";
  // Where the link ends, as the system follows it; a link to nothing is
  // replaced itself, as are reparse points that are no links (a cloud
  // drive's placeholders).
  const HANDLE file = open_to_look(name);
  if (file == INVALID_HANDLE_VALUE) return "";
  std::wstring final_path(32768, L'\0');
  const DWORD n =
      GetFinalPathNameByHandleW(file, &final_path[0], static_cast<DWORD>(final_path.size()), 0);
  CloseHandle(file);
  if (n == 0 || n >= final_path.size()) return "";
  final_path.resize(n);
  // "\\?\C:\..." and "\\?\UNC\server\..." back to the usual forms.
  std::string to;
  if (final_path.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
    to = narrow(L"\\\\" + final_path.substr(8));
  } else if (final_path.compare(0, 4, L"\\\\?\\") == 0) {
    to = narrow(final_path.substr(4));
  } else {
    to = narrow(final_path);
  }
  return CompareStringOrdinal(wide(to).c_str(), -1, name.c_str(), -1, TRUE) == CSTR_EQUAL ? "" : to;
}

FileRead read_regular_file(const std::string &path, std::size_t limit, std::string &bytes,
                           std::string &error) {
  bytes.clear();
  const HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    error = last_error_text();
    return FileRead::failed;
  }
  // It may have been swapped for something else since it was looked at.
  const FileKind kind = kind_of_handle(file);
  if (kind != FileKind::regular) {
    error = not_a_regular_file(kind);
    CloseHandle(file);
    return FileRead::failed;
  }
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) {
    error = last_error_text();
    CloseHandle(file);
    return FileRead::failed;
  }
  if (static_cast<unsigned long long>(size.QuadPart) > limit) {
    CloseHandle(file);
    return FileRead::too_long;
  }
  bytes.reserve(static_cast<std::size_t>(size.QuadPart));
  char buffer[4096];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr)) {
      error = last_error_text();
      CloseHandle(file);
      return FileRead::failed;
    }
    if (n == 0) break;
    // A file that grew since its size was looked at is caught here.
    if (n > limit - bytes.size()) {
      CloseHandle(file);
      bytes.clear();
      return FileRead::too_long;
    }
    bytes.append(buffer, n);
  }
  CloseHandle(file);
  return FileRead::read;
}

NewFile write_new_file(const std::string &path, const std::string &bytes, const std::string &like,
                       std::string &error) {
  DWORD attributes = FILE_ATTRIBUTE_NORMAL;
  if (!like.empty()) {
    // Hidden, archived and so on as the old file was; never read-only, or
    // the next save could not replace it.
    const DWORD old = GetFileAttributesW(wide(like).c_str());
    if (old != INVALID_FILE_ATTRIBUTES) {
      attributes = old & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
      if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    }
  }
  const std::wstring name = wide(path);
  const HANDLE file =
      CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, attributes, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    error = last_error_text();
    return code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? NewFile::exists
                                                                     : NewFile::cannot_make;
  }
  std::size_t done = 0;
  bool written = true;
  while (written && done < bytes.size()) {
    DWORD n = 0;
    const DWORD chunk =
        static_cast<DWORD>(bytes.size() - done > 1u << 20 ? 1u << 20 : bytes.size() - done);
    written = WriteFile(file, bytes.data() + done, chunk, &n, nullptr) && n > 0;
    done += n;
  }
  written = written && FlushFileBuffers(file);
  if (!written) error = last_error_text();
  if (!CloseHandle(file) && written) {
    written = false;
    error = last_error_text();
  }
  if (!written) {
    DeleteFileW(name.c_str());
    return NewFile::cannot_write;
  }
  return NewFile::written;
}

// The player's folder under %APPDATA% inherits an access list that lets in
// the player, the system and the administrators alone.
NewFile write_private_file(const std::string &path, const std::string &bytes, std::string &error) {
  return write_new_file(path, bytes, "", error);
}

bool move_over(const std::string &from, const std::string &to, std::string &error) {
  // Unlike rename() there, this replaces an existing file; write-through
  // returns only once the move is on the disk.
  if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    error = last_error_text();
    return false;
  }
  return true;
}

void remove_file(const std::string &path) { DeleteFileW(wide(path).c_str()); }

std::FILE *open_to_read(const std::string &path) { return _wfopen(wide(path).c_str(), L"rb"); }
