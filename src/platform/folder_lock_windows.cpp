// The folder's lock on Windows.
#include <allegro.h>
#include <winalleg.h>

#include <cwchar>
#include <string>

#include "platform/platform.h"
#include "platform/text_windows.h"

int folder_lock_wait_ms = 2000;

FolderLock::FolderLock(const std::string &folder) {
  // Folders cannot be locked there: a mutex named after the folder's full
  // path (case folded, as the file system folds it) stands in. Its name
  // takes no backslashes, so the path is hashed (FNV-1a, 64 bits).
  std::wstring full(32768, L'\0');
  const DWORD n =
      GetFullPathNameW(wide(folder).c_str(), static_cast<DWORD>(full.size()), &full[0], nullptr);
  if (n == 0 || n >= full.size()) {
    why_not_held_ = last_error_text();
    return;
  }
  full.resize(n);
  while (full.size() > 3 && (full.back() == L'\\' || full.back() == L'/')) full.pop_back();
  CharLowerBuffW(&full[0], static_cast<DWORD>(full.size()));
  unsigned long long hash = 14695981039346656037ull;
  for (const wchar_t c : full) {
    hash ^= static_cast<unsigned long long>(c == L'/' ? L'\\' : c);
    hash *= 1099511628211ull;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\gyrovel-folder-%016llx", hash);
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, name);
  if (!mutex) {
    why_not_held_ = last_error_text();
    return;
  }
  // An abandoned mutex (its holder died) is taken over all the same.
  const DWORD got = WaitForSingleObject(mutex, static_cast<DWORD>(folder_lock_wait_ms));
  if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) {
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
  } else {
    why_not_held_ = got == WAIT_TIMEOUT ? lock_held_elsewhere() : last_error_text();
    CloseHandle(mutex);
  }
}

FolderLock::~FolderLock() {
  if (handle_ == -1) return;
  const HANDLE mutex = reinterpret_cast<HANDLE>(handle_);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}
