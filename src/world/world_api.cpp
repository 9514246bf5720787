#include "world/world_api.h"

const char *name_refusal(const std::string &name) {
  if (name.size() < MIN_NAME_LENGTH) return "a name has at least 3 characters";
  if (name.size() > MAX_NAME_LENGTH) return "a name has at most 16 characters";
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return "a name holds only letters, digits, '-' and '_'";
  }
  return nullptr;
}
