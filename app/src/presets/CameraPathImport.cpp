#include "app/presets/CameraPathImport.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>
#include <vector>

#include "platform/MainLoop.h"

CameraPathImport::Result CameraPathImport::Read(const std::filesystem::path& file, float fov) {
  Result result;
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(file, error);
  if (error) {
    result.fileError = error.message();
    return result;
  }
  if (size > kLargestFile) {
    result.fileError = "the file is larger than " + std::to_string(kLargestFile >> 20) + " MB";
    return result;
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (!in || !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
    result.fileError = std::strerror(errno ? errno : EIO);
    return result;
  }
  result.read = ReadCameraPath(bytes, fov);
  return result;
}

CameraPathImport::CameraPathImport(std::filesystem::path file, float fov, std::function<void(Result)> done)
    : wanted_(std::make_shared<std::atomic<bool>>(true)) {
  platform::MainLoop* loop = platform::mainLoop();
  thread_ = std::thread([file = std::move(file), fov, done = std::move(done), wanted = wanted_, loop] {
    auto result = std::make_shared<Result>(Read(file, fov));
    loop->post([done, wanted, result] {
      if (*wanted) done(std::move(*result));
    });
  });
}

CameraPathImport::~CameraPathImport() {
  *wanted_ = false;
  thread_.join();
}

bool CameraPathPanelShouldEnable(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return true;
  return path.extension() == ".csv";
}
