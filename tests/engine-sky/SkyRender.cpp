#include "SkyRender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "engine/Locks.h"

namespace engine {

void AddQuad(RaytraceImpl& engine, uint64_t id, const float (&corners)[4][3], const float (&normal)[3]) {
  static constexpr float kPlacement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float vertices[4][10] = {};
  for (int v = 0; v < 4; ++v) {
    std::copy(corners[v], corners[v] + 3, vertices[v]);
    std::copy(normal, normal + 3, vertices[v] + 3);
  }
  // Two triangles, each with its material index and a spare field.
  const uint32_t faces[10] = {0, 1, 2, 0, 0, 0, 2, 3, 0, 0};
  engine.StartMesh(kPlacement, id);
  engine.AppendFaces(4, &vertices[0][0], 2, faces);
  engine.EndMesh();
}

Eigen::Vector3d RenderedImage::CentreRgb(double share) const {
  const auto first = [share](uint32_t size) { return static_cast<uint32_t>(size * (1.0 - share) / 2.0); };
  Eigen::Vector3d sum = Eigen::Vector3d::Zero();
  int count = 0;
  for (uint32_t row = first(height); row < height - first(height); ++row) {
    for (uint32_t column = first(width); column < width - first(width); ++column) {
      const uint8_t* p = &pixels[(size_t{row} * width + column) * 4];
      sum += Eigen::Vector3d(p[2], p[1], p[0]);
      ++count;
    }
  }
  return count ? Eigen::Vector3d(sum / count) : Eigen::Vector3d::Constant(-1.0);
}

RenderedImage RenderUnderSky(const std::function<void(RaytraceImpl&)>& build, const SkyMoment& moment,
                             uint32_t width, uint32_t height, int samples) {
  RaytraceImpl engine;
  std::atomic<bool> finished{false};
  RenderCallbacks callbacks;
  callbacks.finish = [](void* context, bool done) {
    if (done) static_cast<std::atomic<bool>*>(context)->store(true);
  };
  callbacks.finishContext = &finished;
  callbacks.progress = [](void*, float) {};
  callbacks.message = [](void*, const wchar_t*) {};
  engine.SetCallbacks(callbacks);
  engine.SetSkyFaceSize(64, 64);
  build(engine);
  engine.SetBackgroundSettings(0.0f, 51.4769f, 0.0f, 2024, moment.month, moment.day, moment.hour, moment.minute,
                               0, 0.0f);
  engine.SetBackgroundSimulationType(static_cast<BackgroundSimulationType>(moment.preset));
  engine.SetImageSize(width, height);
  engine.SetTerminationCriteria(TerminationCriteria_Samples, samples);
  engine.PrepareRendering(false);
  engine.StartRenderingLoop();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  while (!finished && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  RenderedImage copy;
  Lock_ColorBuffer();
  const PublishedImage image = engine.GetImage();
  if (finished && image.pixels) {
    copy.width = image.width;
    copy.height = image.height;
    copy.pixels.assign(image.pixels, image.pixels + size_t{image.width} * image.height * 4);
  }
  Unlock_ColorBuffer();
  engine.QuitRenderingLoop();
  return copy;
}

}  // namespace engine
