// Reading a camera-path file for the presets window on a thread of its own, so that a file
// of a million lines does not hold the window; the result reaches the main loop as a posted
// block. Going away waits for the thread, and a result not yet delivered is dropped.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "presets/CameraPathFile.h"

class CameraPathImport {
 public:
  struct Result {
    CameraPathReadResult read;
    // Why the file could not be read at all; nothing when it was read.
    std::optional<std::string> fileError;
  };
  // Larger files are refused unread: a camera path has no use for more.
  static constexpr uintmax_t kLargestFile = uintmax_t{512} << 20;

  // `fov` goes to every key frame. `done` runs on the main loop.
  CameraPathImport(std::filesystem::path file, float fov, std::function<void(Result)> done);
  ~CameraPathImport();
  CameraPathImport(const CameraPathImport&) = delete;
  CameraPathImport& operator=(const CameraPathImport&) = delete;

  // What the thread does, for callers that want it on their own thread.
  static Result Read(const std::filesystem::path& file, float fov);

 private:
  std::shared_ptr<std::atomic<bool>> wanted_;
  std::thread thread_;
};

// The open panel's filter: folders, and files whose extension is exactly "csv".
bool CameraPathPanelShouldEnable(const std::filesystem::path& path);
