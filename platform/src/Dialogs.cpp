#include "platform/Dialogs.h"

#include <algorithm>
#include <cctype>

namespace platform {

namespace {

bool equalIgnoringCase(const std::string& a, const std::string& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::filesystem::path withExtensionOf(const std::filesystem::path& chosen, const FileType& type) {
  if (type.extensions.empty()) return chosen;
  std::string extension = chosen.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  for (const std::string& allowed : type.extensions)
    if (equalIgnoringCase(extension, allowed)) return chosen;
  std::filesystem::path withType = chosen;
  withType += "." + type.extensions.front();
  return withType;
}

}  // namespace platform
