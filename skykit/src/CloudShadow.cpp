#include "CloudShadow.h"

#include <algorithm>
#include <cmath>

#include "CloudOptics.h"

namespace SilverLining {
namespace {

// The patch of ground averaged over, several clouds across: a square grid of rays kPatchRays
// on a side spanning kPatchSize metres, each sampled kRaySamples times through a cumulus slab.
constexpr int kPatchRays = 15;
constexpr double kPatchSize = 5000.0;
constexpr int kRaySamples = 24;

// The map's value at a point of the layer, filtered as the drawing's textures are: bilinear,
// wrapping over an infinite layer's tile, nothing outside a finite one.
double MapAt(const CloudLayer& layer, double x, double z) {
  const CloudMap& map = layer.GetCloudMap();
  const double u = (x - layer.GetLayerPositionX()) / std::max(layer.GetBaseLength(), 1.0) + 0.5;
  const double v = (z - layer.GetLayerPositionZ()) / std::max(layer.GetBaseWidth(), 1.0) + 0.5;
  if (!layer.GetIsInfinite() && (u < 0.0 || u > 1.0 || v < 0.0 || v > 1.0)) return 0.0;
  const double fx = u * map.size - 0.5, fz = v * map.size - 0.5;
  const double x0 = std::floor(fx), z0 = std::floor(fz);
  const double ax = fx - x0, az = fz - z0;
  const auto texel = [&](double tx, double tz) {
    int ix = static_cast<int>(tx), iz = static_cast<int>(tz);
    if (layer.GetIsInfinite()) {
      ix = ((ix % map.size) + map.size) % map.size;
      iz = ((iz % map.size) + map.size) % map.size;
    } else {
      ix = std::clamp(ix, 0, map.size - 1);
      iz = std::clamp(iz, 0, map.size - 1);
    }
    return static_cast<double>(map.values[static_cast<size_t>(iz) * map.size + ix]);
  };
  return (1 - az) * ((1 - ax) * texel(x0, z0) + ax * texel(x0 + 1, z0)) +
         az * ((1 - ax) * texel(x0, z0 + 1) + ax * texel(x0 + 1, z0 + 1));
}

double SmoothStep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// Along one ray from the ground point (x, z) toward the light, through the cumulus slab with
// the density the drawing gives it (without its surface noise).
double CumulusTransmittance(const CloudLayer& layer, double x, double z, const Eigen::Vector3d& toLight) {
  const double base = layer.GetBaseAltitude(), thickness = std::max(layer.GetThickness(), 1.0);
  const double t0 = std::max(base / toLight.y(), 0.0);
  const double t1 = std::min((base + thickness) / toLight.y(), t0 + kCumulusMaxMarch);
  if (t1 <= t0) return 1.0;
  const double dt = (t1 - t0) / kRaySamples;
  double depth = 0.0;
  for (int i = 0; i < kRaySamples; ++i) {
    const Eigen::Vector3d p = Eigen::Vector3d(x, 0.0, z) + toLight * (t0 + (i + 0.5) * dt);
    const double h = (p.y() - base) / thickness;
    const double belowTop = MapAt(layer, p.x(), p.z()) - h;
    if (belowTop <= 0.0) continue;
    depth += kCumulusExtinction * SmoothStep(0.0, 0.06, belowTop) * SmoothStep(0.0, 0.04, h) * dt;
  }
  return std::exp(-depth);
}

// Through a cirrus sheet: what the drawing shows of the sky behind it.
double CirrusTransmittance(const CloudLayer& layer, double x, double z, const Eigen::Vector3d& toLight) {
  const double t = layer.GetBaseAltitude() / toLight.y();
  const Eigen::Vector3d p = Eigen::Vector3d(x, 0.0, z) + toLight * t;
  const double opacity = MapAt(layer, p.x(), p.z()) * kCirrusOpacity * std::clamp(layer.GetAlpha(), 0.0, 1.0);
  return 1.0 - std::clamp(opacity, 0.0, 1.0);
}

}  // namespace

double CloudTransmittance(const CloudLayer& layer, const Eigen::Vector3d& toLight) {
  if (layer.GetCloudMap().size == 0 || toLight.y() <= 0.0) return 1.0;
  const bool cirrus = layer.GetForm() == CloudForm::Cirriform;
  double sum = 0.0;
  for (int i = 0; i < kPatchRays; ++i) {
    for (int j = 0; j < kPatchRays; ++j) {
      const double x = ((i + 0.5) / kPatchRays - 0.5) * kPatchSize;
      const double z = ((j + 0.5) / kPatchRays - 0.5) * kPatchSize;
      sum += cirrus ? CirrusTransmittance(layer, x, z, toLight) : CumulusTransmittance(layer, x, z, toLight);
    }
  }
  return sum / (kPatchRays * kPatchRays);
}

}  // namespace SilverLining
