#include "AppSandbox.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "hostlink/HXProtocols.h"
#include "hostlink/Service.h"

namespace fs = std::filesystem;

namespace testsupport {

AppSandbox::AppSandbox(const std::string& name) {
  std::string pattern = "/tmp/ostrel-" + name + "-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a private folder for " + name);
  path_ = pattern;
  const fs::path run = path_ / "run", config = path_ / "config";
  fs::create_directories(run);
  // The link refuses a runtime folder that others may enter.
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(config / "OstrelQen");
  fs::create_directories(frameFolder());
  std::ofstream(config / "OstrelQen" / "OstrelQen Preferences")
      << "[RenderingSettingsDialog/Termination]\nCriteria=1\nSamples=2\n";
  environment_ = {"XDG_RUNTIME_DIR=" + run.string(), "XDG_CONFIG_HOME=" + config.string(),
                  "HOME=" + path_.string(), "NO_AT_BRIDGE=1", "LP_NUM_THREADS=2"};
  // The sanitizer settings travel too, so a sanitized child reports (and suppresses) like its test.
  for (const char* variable : {"DISPLAY", "XAUTHORITY", "PATH", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
    if (const char* value = std::getenv(variable)) environment_.push_back(std::string(variable) + "=" + value);
}

AppSandbox::~AppSandbox() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

fs::path AppSandbox::linkFolder() const { return path_ / "run" / "ostrel-link"; }

fs::path AppSandbox::serviceSocket() const {
  return hostlink::socketPathFor(linkFolder().string(), hostlink::HXServiceName(getuid()));
}

}  // namespace testsupport
