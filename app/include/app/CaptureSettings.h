// What image capture and screen capture decide without a window or an engine: the formats and
// the file types a save panel allows for them, the controls shown with the capture's panel,
// the camera of a 360-degree panorama, and the sizes a capture may have.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/EngineTypes.h"
#include "platform/Dialogs.h"
#include "platform/UserDefaults.h"

// The formats of captured images: type identifier and the title the user sees.
struct ImageCaptureFormat {
  std::string uti;
  std::string title;
};
const std::vector<ImageCaptureFormat>& imageCaptureFormats();

// The file types a capture panel allows for a type identifier: JPEG "jpg" and "jpeg", BMP
// "bmp", and PNG "png" for anything else.
platform::FileType allowedFileTypesFor(std::string_view uti);

// The file a capture writes for the name the panel answers: the format's extension replaces
// another format's ("view.png" chosen as BMP is "view.bmp", since the panel's name field
// still shows the extension of the type it opened with) and is appended to anything else.
std::filesystem::path captureFilePath(const std::filesystem::path& chosen, std::string_view uti);

// The screen capture's format choice ("png", "jpg", "bmp"), one file type each, and the entry
// a remembered choice selects (the first when it names none of them).
const std::vector<platform::FileType>& screenCaptureFileTypes();
size_t screenCaptureTypeIndex(std::string_view remembered);

// The items of the size choice.
enum CaptureSizeItem : size_t { CaptureSize_View, CaptureSize_WidthAndHeight, CaptureSize_Panorama };

// The controls shown with the capture panel, in this order, filled from the defaults; each
// size field takes input only while the size choice shows the size it serves.
enum CaptureAccessoryControl : size_t {
  CaptureAccessory_Size,           // choice: the view's size, the width and height below, a panorama
  CaptureAccessory_Width,          // text
  CaptureAccessory_Height,         // text
  CaptureAccessory_PanoramaWidth,  // text; the panorama's height follows as half of it
  CaptureAccessory_Format,         // choice among imageCaptureFormats()
};
std::vector<platform::PanelControl> captureAccessory(const platform::UserDefaults& defaults);
// The format choice as the panel's type choice: picking a format there makes its file types
// the panel's allowed ones at once.
platform::TypeChoice captureTypeChoice();
// The type identifier the format choice of a confirmed panel names.
std::string chosenCaptureFormat(const std::vector<platform::PanelControl>& accessory);
// A field's whole number of pixels; nothing for anything else (empty, letters, a sign, too big).
std::optional<int64_t> pixelCountOf(const std::string& text);

// The panorama camera for the queued one: looking the opposite way horizontally, level, with
// +Z up; position, lens and target as queued. A vertical view direction has no horizontal
// part; the panorama then faces along +X, turned like any other direction.
engine::Camera panoramaCamera(const engine::Camera& queued);

// A capture's frame buffers live on the rendering thread, several floats per pixel; a size
// whose buffers could not be allocated is refused before the engine sees it.
constexpr int64_t kMaxCaptureSide = 16384;
constexpr int64_t kMaxCapturePixels = int64_t{8192} * 4096;
// Why width x height cannot be captured (the informative text of the refusal), or nothing.
std::optional<std::string> captureSizeProblem(int64_t width, int64_t height);
