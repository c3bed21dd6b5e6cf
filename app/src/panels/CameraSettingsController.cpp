#include "app/panels/CameraSettingsController.h"

#include "platform/ValueTransformers.h"

namespace {

std::unique_ptr<platform::Binding<float, double>> bindThrough(const char* transformerName,
                                                              platform::Observable<float>& model,
                                                              platform::Observable<double>& view) {
  const platform::ValueTransformer& t = *platform::valueTransformerNamed(transformerName);
  return std::make_unique<platform::Binding<float, double>>(
      model, view, [&t](const float& value) { return *t.forward(value); },
      [&t](const double& value) { return static_cast<float>(*t.reverse(value)); });
}

}  // namespace

void CameraSettingsController::loadView() {
  renderer->updateCameraSettingsPopover();
  fieldOfViewBinding_ = bindThrough("RadianToDegreeTransformer", renderer->fov, fieldOfViewDegrees);
  apertureBinding_ = bindThrough("MeterToMillimeterTransformer", renderer->apertureRadius, apertureMillimetres);
}
