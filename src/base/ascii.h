#pragma once
// ASCII's letters in one case, for what is matched without regard to case
// (the configuration's names, Windows' folders, the world table's player
// names, an HTTP scheme): by no locale's rules, which may differ.
inline char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
