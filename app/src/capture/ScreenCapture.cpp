// Screen capture: the frame the engine has published, saved at once as PNG, JPEG or BMP. The
// copy is taken when the user asks, so the file holds the frame shown then, whatever the
// rendering publishes while the panel is up.
#include "app/CaptureSettings.h"
#include "app/DefaultKeys.h"
#include "app/HalvixController.h"
#include "engine/Locks.h"
#include "platform/SystemLog.h"

void HalvixController::screenCapture() {
  engine::RaytraceImpl* engine = renderer_->renderer();
  if (!engine || !services_.dialogs) return;
  RenderedImage frame;
  {
    engine::ColorBufferGuard guard;
    frame = CopyPublishedImage(engine->GetImage());
  }
  if (frame.empty()) return;

  auto keepAlive = shared_from_this();
  const auto& types = screenCaptureFileTypes();
  platform::SavePanelRequest request;
  request.title = "Screen Capture";
  request.proposedName = modelName.get().empty() ? "Untitled" : modelName.get();
  request.allowedTypes = types;
  request.selectedType = screenCaptureTypeIndex(services_.defaults->stringForKey(HalvixDefaultKey_ScreenCaptureFormat));
  const auto chosen = platform::chooseFileToSave(*services_.dialogs, request, [&](const platform::SavePanelResult& r) {
    return platform::withExtensionOf(r.path, types[std::min(r.chosenType, types.size() - 1)]);
  });
  if (!chosen) return;
  const platform::ImageWriteStatus status = createImageFromByteArray(frame.buffer(), chosen->path);
  services_.defaults->setString(HalvixDefaultKey_ScreenCaptureFormat,
                                types[std::min(chosen->chosenType, types.size() - 1)].title);
  // An unknown extension has been logged; any other failure is the user's to know.
  if (status != platform::ImageWriteStatus::Written && status != platform::ImageWriteStatus::UnknownType)
    services_.dialogs->runAlert({"There was an error saving the image.", "", platform::AlertButtons::OK});
}

platform::ImageWriteStatus HalvixController::createImageFromByteArray(const platform::PixelBuffer& pixels,
                                                                      const std::filesystem::path& outputPath) {
  std::string extension = outputPath.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  const std::string typeIdentifier = platform::typeIdentifierForExtension(extension);
  if (typeIdentifier.empty()) {
    platform::systemLog("Unsupported file format.");
    return platform::ImageWriteStatus::UnknownType;
  }
  const platform::ImageWriteStatus status = platform::writeImageFile(outputPath, typeIdentifier, pixels);
  if (status != platform::ImageWriteStatus::Written)
    platform::systemLog("The screen capture could not be written to " + outputPath.string() + ": " +
                        platform::describe(status) + ".");
  return status;
}
