// What a running image capture keeps: the file it will write, the reset whose finished frame
// ends it, that frame once it came, and the engine's camera and size from before the capture,
// put back when it ends; and, once it has ended, where the view's own frames begin again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/RenderedImage.h"
#include "engine/EngineTypes.h"

struct ImageCaptureState {
  std::filesystem::path destination;
  std::string typeIdentifier;
  // Frames of accumulations older than this reset show the window's view, not the capture;
  // none until the capture has queued its settings and asked for the reset.
  std::optional<uint32_t> resetSerial;
  std::optional<RenderedImage> finishedFrame;  // waiting to be written
  engine::Camera original;  // the queued camera; its target is never changed by a capture
  uint32_t originalWidth = 0;
  uint32_t originalHeight = 0;
  // The view's restart once its settings are back: frames of older accumulations, rendered
  // while the settings went back one by one (the view's size under the panorama's camera),
  // are neither the capture's nor the view's, and are not shown.
  uint32_t viewResetSerial = 0;
};
