#include "client/TexturePaths.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <system_error>
#include <vector>

namespace hostclient {
namespace fs = std::filesystem;

namespace {

std::string lowercase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// "a%20b" -> "a b": glTF references are URIs.
std::string percentDecoded(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The parts of a reference, whatever separator its author's system used, without "." parts
// and without a drive ("C:") or root. A path from the root of another machine keeps no ".."
// parts: they would lead out of the model's folder. Blender writes a path relative to its
// file as "//textures/wood.png" ("//../textures" for a folder beside the model's).
std::vector<std::string> partsOf(const std::string& reference) {
  const bool blenderRelative = reference.starts_with("//") && !reference.starts_with("///");
  const bool rooted = !blenderRelative && !reference.empty() &&
                      (reference[0] == '/' || reference[0] == '\\' || (reference.size() >= 2 && reference[1] == ':'));
  std::vector<std::string> parts;
  std::string part;
  for (char c : reference + "/") {
    if (c != '/' && c != '\\') {
      part += c;
      continue;
    }
    const bool drive = parts.empty() && part.size() == 2 && part[1] == ':';
    if (!part.empty() && part != "." && !drive && !(rooted && part == "..")) parts.push_back(part);
    part.clear();
  }
  return parts;
}

// `folder` / parts, each part taken as written when it exists, else as the one entry of
// its folder that differs only in letter case.
std::optional<fs::path> existingIgnoringCase(const fs::path& folder, const std::vector<std::string>& parts, size_t first) {
  fs::path path = folder;
  std::error_code error;
  for (size_t i = first; i < parts.size(); ++i) {
    if (parts[i] == "..") {
      path /= "..";
      continue;
    }
    if (fs::exists(path / parts[i], error)) {
      path /= parts[i];
      continue;
    }
    const std::string wanted = lowercase(parts[i]);
    std::optional<fs::path> match;
    for (fs::directory_iterator entry(path, error), end; !error && entry != end; entry.increment(error)) {
      if (lowercase(entry->path().filename().string()) == wanted) {
        match = entry->path();
        break;
      }
    }
    if (!match) return std::nullopt;
    path = *match;
  }
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  return fs::absolute(path, error).lexically_normal();
}

// The model's immediate sub-folders, in name order so the same one wins every time.
std::vector<fs::path> subFolders(const fs::path& folder) {
  std::vector<fs::path> folders;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code kind;
    if (entry->is_directory(kind)) folders.push_back(entry->path());
  }
  std::sort(folders.begin(), folders.end());
  return folders;
}

std::optional<fs::path> findParts(const fs::path& folder, const std::vector<std::string>& parts) {
  // The whole reference first, then ever shorter tails of it down to the bare file name; a
  // tail leaves the model's folder by no "..".
  for (size_t first = 0; first < parts.size(); ++first) {
    if (first > 0 && std::find(parts.begin() + first, parts.end(), "..") != parts.end()) continue;
    if (auto found = existingIgnoringCase(folder, parts, first)) return found;
  }
  // Last, the bare file name in a sub-folder ("textures", "maps"), where importers look too.
  if (parts.empty() || parts.back() == "..") return std::nullopt;
  for (const fs::path& sub : subFolders(folder)) {
    if (auto found = existingIgnoringCase(sub, parts, parts.size() - 1)) return found;
  }
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> findIgnoringCase(const fs::path& path) {
  const fs::path normal = path.lexically_normal();
  std::vector<std::string> parts;
  for (const fs::path& part : normal.relative_path()) parts.push_back(part.string());
  return existingIgnoringCase(normal.root_path().empty() ? fs::path(".") : normal.root_path(), parts, 0);
}

std::optional<fs::path> findTexture(const fs::path& modelFolder, std::string_view reference) {
  if (reference.empty()) return std::nullopt;
  const std::string written(reference);
  std::error_code error;
  if (written.front() == '/' && fs::is_regular_file(written, error)) return fs::path(written).lexically_normal();
  const fs::path folder = modelFolder.empty() ? fs::path(".") : modelFolder;
  if (auto found = findParts(folder, partsOf(written))) return found;
  if (written.find('%') != std::string::npos) return findParts(folder, partsOf(percentDecoded(written)));
  return std::nullopt;
}

}  // namespace hostclient
