#pragma once
// The player's names on world tables, each with its secret token, kept in a
// file of their own that only the player may read (platform.h's
// write_private_file) in the per-user folder, never in the configuration
// file, which players share and keep with their dotfiles. One line a
// server: "SERVER NAME TOKEN"; a token is one server's only.
#include <string>

// The file's name in the per-user data folder.
constexpr const char *TOKENS_FILE_NAME = "world-tokens.txt";
// Longer is no file the game wrote: a line a server, a few servers.
constexpr std::size_t MAX_TOKENS_FILE_BYTES = 65536;

// The file's path, or "" when there is no per-user folder.
std::string tokens_path();

struct KeptName {
  std::string name;
  std::string token;
};
// The name kept for `server` (as WorldClient::server() gives it). False
// when there is none; `error` says why when the file could not be read.
bool kept_name(const std::string &server, KeptName &kept, std::string &error);
// Keeps `kept` for `server`, in place of any other for it; every other line
// stays as it was. False, with the reason, when the file cannot be written.
bool keep_name(const std::string &server, const KeptName &kept, std::string &error);
