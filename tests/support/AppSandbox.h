// A private folder for one run of the application in a test: its own runtime folder (so its
// link socket is nobody else's), its own settings and home, a folder for the frames the test
// switch writes, and the environment that points the application and its clients there. The
// settings file asks for two samples per rendering, so a still rendering finishes quickly.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class AppSandbox {
 public:
  // The folder is /tmp/ostrel-<name>-XXXXXX, removed with the sandbox.
  explicit AppSandbox(const std::string& name);
  ~AppSandbox();
  AppSandbox(const AppSandbox&) = delete;
  AppSandbox& operator=(const AppSandbox&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path frameFolder() const { return path_ / "frames"; }
  // Where the application's link offers its service to host clients.
  std::filesystem::path linkFolder() const;
  std::filesystem::path serviceSocket() const;
  // The private folders, the display of the test (DISPLAY, XAUTHORITY), PATH, no
  // accessibility bus and a bounded software GL.
  const std::vector<std::string>& environment() const { return environment_; }

 private:
  std::filesystem::path path_;
  std::vector<std::string> environment_;
};

}  // namespace testsupport
