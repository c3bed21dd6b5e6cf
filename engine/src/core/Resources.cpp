#include "engine/Resources.h"

#include <locale.h>

#include <cctype>
#include <chrono>
#include <clocale>
#include <cwchar>
#include <system_error>
#include <thread>

namespace engine {

namespace fs = std::filesystem;

fs::path ResourceFolderOf(const fs::path& executable) {
  return executable.parent_path().parent_path() / "Resources";
}

fs::path GetResourcePath() {
  std::error_code error;
  const fs::path executable = fs::read_symlink("/proc/self/exe", error);
  return ResourceFolderOf(error ? fs::path() : executable);
}

std::wstring GetSilverLiningResourcePath() {
  return WidenUtf8((GetResourcePath() / "SilverLining").string());
}

fs::path GetBackgroundFolder() { return GetResourcePath() / "Backgrounds"; }

std::vector<std::wstring> ListBackgroundTextureNames(const fs::path& folder) {
  std::vector<std::wstring> names;
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return names;
  for (const fs::directory_entry& entry : entries) {
    std::error_code statusError;
    // Follows links, so a linked image counts and a dangling link does not.
    if (!entry.is_regular_file(statusError)) continue;
    std::string extension = entry.path().extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".hdr") names.push_back(WidenUtf8(entry.path().filename().string()));
  }
  return names;
}

std::vector<std::wstring> GetBackgroundTextureNames() {
  return ListBackgroundTextureNames(GetBackgroundFolder());
}

std::wstring WidenUtf8(const std::string& text) {
  // The process locale may well be "C", in which the C library refuses every byte above 127;
  // decode with a UTF-8 locale on this thread only, whatever the process uses.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
  if (!utf8) return std::wstring(text.begin(), text.end());
  const locale_t previous = uselocale(utf8);
  std::wstring wide;
  std::mbstate_t state{};
  const char* next = text.data();
  const char* const end = text.data() + text.size();
  while (next < end) {
    wchar_t c = 0;
    const size_t used = std::mbrtowc(&c, next, static_cast<size_t>(end - next), &state);
    if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
      wide.push_back(L'\uFFFD');  // a broken byte must not hide the rest of the name
      state = std::mbstate_t{};
      ++next;
    } else {
      wide.push_back(c);
      next += used == 0 ? 1 : used;
    }
  }
  uselocale(previous);
  return wide;
}

void Sleep(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::microseconds(uint64_t{milliseconds} * 1000));
}

}  // namespace engine
