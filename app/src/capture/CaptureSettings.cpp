#include "app/CaptureSettings.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/DefaultKeys.h"
#include "platform/ImageFile.h"

namespace {

// The half turn of the panorama camera, in single precision as the engine's angles are.
constexpr float kHalfTurn = 3.141592f;

std::string pixelText(int64_t value) { return std::to_string(value); }

}  // namespace

const std::vector<ImageCaptureFormat>& imageCaptureFormats() {
  static const std::vector<ImageCaptureFormat> formats{
      {"public.png", "PNG"}, {"public.jpeg", "JPEG"}, {"com.microsoft.bmp", "BMP"}};
  return formats;
}

platform::FileType allowedFileTypesFor(std::string_view uti) {
  if (uti == "public.jpeg") return {"JPEG", {"jpg", "jpeg"}};
  if (uti == "com.microsoft.bmp") return {"BMP", {"bmp"}};
  return {"PNG", {"png"}};
}

std::filesystem::path captureFilePath(const std::filesystem::path& chosen, std::string_view uti) {
  std::string extension = chosen.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  const std::string named = platform::typeIdentifierForExtension(extension);
  if (named.empty() || named == uti) return platform::withExtensionOf(chosen, allowedFileTypesFor(uti));
  std::filesystem::path replaced = chosen;
  return replaced.replace_extension(allowedFileTypesFor(uti).extensions.front());
}

const std::vector<platform::FileType>& screenCaptureFileTypes() {
  static const std::vector<platform::FileType> types{{"png", {"png"}}, {"jpg", {"jpg"}}, {"bmp", {"bmp"}}};
  return types;
}

size_t screenCaptureTypeIndex(std::string_view remembered) {
  const auto& types = screenCaptureFileTypes();
  const auto found =
      std::find_if(types.begin(), types.end(), [&](const platform::FileType& type) { return type.title == remembered; });
  return found == types.end() ? 0 : static_cast<size_t>(found - types.begin());
}

std::vector<platform::PanelControl> captureAccessory(const platform::UserDefaults& defaults) {
  const auto& formats = imageCaptureFormats();
  const std::string format = defaults.stringForKey(HalvixDefaultKey_ImageCaptureFormat);
  const auto chosen = std::find_if(formats.begin(), formats.end(),
                                   [&](const ImageCaptureFormat& f) { return f.uti == format; });
  std::vector<std::string> titles;
  for (const ImageCaptureFormat& f : formats) titles.push_back(f.title);

  std::vector<platform::PanelControl> controls(CaptureAccessory_Format + 1);
  controls[CaptureAccessory_Size] = {"Size:", {"Size of the view", "Width and height", "Panorama (360\u00B0)"},
                                     static_cast<size_t>(std::clamp<int64_t>(
                                         defaults.integerForKey(HalvixDefaultKey_ImageCaptureSize), 0, 2))};
  controls[CaptureAccessory_Width] = {"Width:", {}, 0, pixelText(defaults.integerForKey(HalvixDefaultKey_ImageCaptureWidth))};
  controls[CaptureAccessory_Height] = {"Height:", {}, 0,
                                       pixelText(defaults.integerForKey(HalvixDefaultKey_ImageCaptureHeight))};
  controls[CaptureAccessory_PanoramaWidth] = {
      "Panorama width:", {}, 0, pixelText(defaults.integerForKey(HalvixDefaultKey_PanoramaImageCaptureWidth))};
  // Each size field serves one of the sizes on offer.
  controls[CaptureAccessory_Width].enabledWhile = controls[CaptureAccessory_Height].enabledWhile =
      platform::ChoiceItem{CaptureAccessory_Size, CaptureSize_WidthAndHeight};
  controls[CaptureAccessory_PanoramaWidth].enabledWhile = platform::ChoiceItem{CaptureAccessory_Size, CaptureSize_Panorama};
  controls[CaptureAccessory_Format] = {"Format:", titles,
                                       chosen == formats.end() ? 0 : static_cast<size_t>(chosen - formats.begin())};
  return controls;
}

platform::TypeChoice captureTypeChoice() {
  platform::TypeChoice choice{CaptureAccessory_Format, {}};
  for (const ImageCaptureFormat& format : imageCaptureFormats()) choice.types.push_back(allowedFileTypesFor(format.uti));
  return choice;
}

std::string chosenCaptureFormat(const std::vector<platform::PanelControl>& accessory) {
  const auto& formats = imageCaptureFormats();
  if (accessory.size() <= CaptureAccessory_Format) return formats.front().uti;
  const size_t chosen = accessory[CaptureAccessory_Format].selected;
  return chosen < formats.size() ? formats[chosen].uti : formats.front().uti;
}

std::optional<int64_t> pixelCountOf(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  while (begin < end && *begin == ' ') ++begin;
  while (end > begin && end[-1] == ' ') --end;
  int64_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (begin == end || *begin == '-' || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

engine::Camera panoramaCamera(const engine::Camera& queued) {
  engine::Camera camera = queued;
  float x = queued.direction[0], y = queued.direction[1];
  if (x == 0.0f && y == 0.0f) {
    // Looking straight up or down: the view's up vector points where the picture's top was.
    x = queued.up[0];
    y = queued.up[1];
    if (x == 0.0f && y == 0.0f) x = 1.0f;
  }
  const float length = std::sqrt(x * x + y * y);
  x /= length;
  y /= length;
  const float c = std::cos(kHalfTurn), s = std::sin(kHalfTurn);
  camera.direction[0] = x * c - y * s;
  camera.direction[1] = x * s + y * c;
  camera.direction[2] = 0.0f;
  camera.up[0] = 0.0f;
  camera.up[1] = 0.0f;
  camera.up[2] = 1.0f;
  return camera;
}

std::optional<std::string> captureSizeProblem(int64_t width, int64_t height) {
  const bool tooSmall = width < 1 || height < 1;
  const bool tooLarge = width > kMaxCaptureSide || height > kMaxCaptureSide ||
                        (!tooSmall && width * height > kMaxCapturePixels);
  if (!tooSmall && !tooLarge) return std::nullopt;
  const char* advice = !tooLarge ? "a larger" : !tooSmall ? "a smaller" : "another";
  return "An image is captured at 1 to " + std::to_string(kMaxCaptureSide) + " pixels on a side and at most " +
         std::to_string(kMaxCapturePixels) + " pixels in all (8192 x 4096); " + std::to_string(width) + " x " +
         std::to_string(height) + " is outside that. Choose " + advice + " size.";
}
