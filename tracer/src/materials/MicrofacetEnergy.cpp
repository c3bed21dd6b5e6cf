#include "materials/MicrofacetEnergy.h"

#include <array>
#include <map>
#include <mutex>
#include <utility>

#include "materials/Microfacet.h"

namespace tracer::microfacet {
namespace {

// Cells over the cosine of the view angle and over roughness (the square root of alpha, where
// the albedo changes evenly).
constexpr int kCosines = 32, kRoughnesses = 32;
constexpr int kStrata = 32;  // per side: 1024 visible normals per cell

struct Table {
  std::array<float, kCosines * kRoughnesses> albedo;
  std::array<float, kRoughnesses> average;  // 2 x integral of albedo x cosine over the cosine
};

// The lobe sampled by its visible normals has the weight G2 / G1 per sample wherever the
// mirrored direction leaves the surface, times `share`(cosine of wo to the normal) of it.
template <typename Share>
float integrate(float cosO, float alpha, Share share) {
  const vec3f wo{std::sqrt(std::max(0.f, 1.f - cosO * cosO)), 0.f, cosO};
  double sum = 0.0;
  for (int i = 0; i < kStrata; ++i) {
    for (int j = 0; j < kStrata; ++j) {
      const vec2f u{(float(i) + 0.5f) / kStrata, (float(j) + 0.5f) / kStrata};
      const vec3f m = sampleVisibleNormal(wo, alpha, u);
      const vec3f wi = reflect(wo, m);
      if (wi.z > 0.f) sum += share(dot(wo, m)) * G2(wo, wi, alpha) / G1(wo, alpha);
    }
  }
  return float(sum / (kStrata * kStrata));
}

float integrate(float cosO, float alpha) {
  return integrate(cosO, alpha, [](float) { return 1.f; });
}

float cosineOfCell(int c, int cells) { return std::max(float(c) / float(cells - 1), 1e-3f); }

Table build() {
  Table table{};
  for (int r = 0; r < kRoughnesses; ++r) {
    const float roughness = float(r) / float(kRoughnesses - 1);
    const float alpha = std::max(roughness * roughness, kSmoothAlpha);
    for (int c = 0; c < kCosines; ++c) {
      const float cosO = cosineOfCell(c, kCosines);
      table.albedo[size_t(r) * kCosines + size_t(c)] = integrate(cosO, alpha);
    }
    double mean = 0.0;  // trapezoids over the cosine
    for (int c = 0; c + 1 < kCosines; ++c) {
      const double mu0 = double(c) / (kCosines - 1), mu1 = double(c + 1) / (kCosines - 1);
      const size_t i = size_t(r) * kCosines + size_t(c);
      mean += (table.albedo[i] * mu0 + table.albedo[i + 1] * mu1) * (mu1 - mu0);
    }
    table.average[size_t(r)] = float(mean);
  }
  return table;
}

const Table& table() {
  static const Table built = build();
  return built;
}

float roughnessCell(float alpha) {
  return std::clamp(std::sqrt(alpha), 0.f, 1.f) * float(kRoughnesses - 1);
}

}  // namespace

float singleScatterAlbedo(float cosO, float alpha) {
  if (alpha < kSmoothAlpha) return 1.f;
  const Table& t = table();
  const float x = std::clamp(cosO, 0.f, 1.f) * float(kCosines - 1), y = roughnessCell(alpha);
  const int x0 = std::min(int(x), kCosines - 2), y0 = std::min(int(y), kRoughnesses - 2);
  const float fx = x - float(x0), fy = y - float(y0);
  const auto at = [&](int xi, int yi) { return t.albedo[size_t(yi) * kCosines + size_t(xi)]; };
  const float low = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * fx;
  const float high = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * fx;
  return std::max(low + (high - low) * fy, 1e-3f);
}

float averageSingleScatterAlbedo(float alpha) {
  if (alpha < kSmoothAlpha) return 1.f;
  const Table& t = table();
  const float y = roughnessCell(alpha);
  const int y0 = std::min(int(y), kRoughnesses - 2);
  const float fy = y - float(y0);
  return t.average[size_t(y0)] + (t.average[size_t(y0) + 1] - t.average[size_t(y0)]) * fy;
}

ThinSheetPass::ThinSheetPass(float alpha, float eta) {
  for (int c = 0; c < kCosines; ++c) {
    pass_[size_t(c)] = integrate(cosineOfCell(c, kCosines), alpha,
                                 [eta](float cosOM) { return 1.f - thinSlabReflectance(cosOM, eta); });
  }
}

ThinSheetPass ThinSheetPass::of(float alpha, float eta) {
  // Bounded, for a user who drags a sheet's roughness through many values.
  constexpr size_t kKept = 256;
  static std::mutex mutex;
  static std::map<std::pair<float, float>, ThinSheetPass> kept;
  const std::pair key{alpha, eta};
  {
    std::lock_guard lock(mutex);
    if (const auto it = kept.find(key); it != kept.end()) return it->second;
  }
  const ThinSheetPass table(alpha, eta);
  std::lock_guard lock(mutex);
  if (kept.size() >= kKept) kept.clear();
  kept.emplace(key, table);
  return table;
}

float ThinSheetPass::operator()(float cosO) const {
  const float x = std::clamp(cosO, 0.f, 1.f) * float(kCosines - 1);
  const int x0 = std::min(int(x), kCosines - 2);
  return pass_[size_t(x0)] + (pass_[size_t(x0) + 1] - pass_[size_t(x0)]) * (x - float(x0));
}

}  // namespace tracer::microfacet
