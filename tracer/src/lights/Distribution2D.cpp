#include "lights/Distribution2D.h"

#include <algorithm>

namespace tracer {

Distribution2D::Distribution2D(std::vector<float> weights, int width, int height)
    : width_(width), height_(height), weights_(std::move(weights)) {
  double total = 0.0;
  for (float& w : weights_) {
    w = std::isfinite(w) && w > 0.f ? w : 0.f;
    total += w;
  }
  if (total <= 0.0) {
    std::fill(weights_.begin(), weights_.end(), 1.f);
    total = double(weights_.size());
  }
  const float scale = float(double(weights_.size()) / total);
  for (float& w : weights_) w *= scale;

  rowCdf_.resize(size_t(height_) * size_t(width_ + 1));
  rowGuide_.resize(size_t(height_) * size_t(width_));
  marginalCdf_.resize(size_t(height_ + 1));
  marginalGuide_.resize(size_t(height_));
  for (int y = 0; y < height_; ++y) {
    float* cdf = &rowCdf_[size_t(y) * size_t(width_ + 1)];
    cdf[0] = 0.f;
    for (int x = 0; x < width_; ++x) cdf[x + 1] = cdf[x] + weights_[size_t(y) * width_ + x];
    marginalCdf_[y + 1] = marginalCdf_[y] + cdf[width_];
    buildGuide(cdf, width_, &rowGuide_[size_t(y) * size_t(width_)]);
  }
  buildGuide(marginalCdf_.data(), height_, marginalGuide_.data());
}

void Distribution2D::buildGuide(const float* cdf, int n, uint32_t* guide) {
  int index = 0;
  for (int step = 0; step < n; ++step) {
    const float target = float(step) / float(n) * cdf[n];
    while (index < n - 1 && cdf[index + 1] <= target) ++index;
    guide[step] = uint32_t(index);
  }
}

float Distribution2D::sample1D(const float* cdf, const uint32_t* guide, int n, float u,
                               int& index) {
  const float target = u * cdf[n];
  // The cell holding target: the last whose start is at most target, found between the cells
  // where u's step and the next begin (many small cells may share a step). Rounding may put
  // it a cell off either way; the walks then end on the same cell as a search of the whole.
  const int step = std::clamp(int(u * float(n)), 0, n - 1);
  const int first = int(guide[step]), last = step + 1 < n ? int(guide[step + 1]) : n - 1;
  index = int(std::upper_bound(cdf + first + 1, cdf + last + 1, target) - cdf) - 1;
  while (index < n - 1 && cdf[index + 1] <= target) ++index;
  while (index > 0 && cdf[index] > target) --index;
  // Skip empty cells that the walk can land on at their left edge.
  while (index < n - 1 && cdf[index + 1] - cdf[index] <= 0.f) ++index;
  const float width = cdf[index + 1] - cdf[index];
  const float t = width > 0.f ? (target - cdf[index]) / width : 0.5f;
  return (float(index) + std::clamp(t, 0.f, 0.99999994f)) / float(n);
}

vec2f Distribution2D::sample(vec2f u, float& pdf) const {
  int row = 0, column = 0;
  const float v = sample1D(marginalCdf_.data(), marginalGuide_.data(), height_, u.y, row);
  const float x = sample1D(&rowCdf_[size_t(row) * size_t(width_ + 1)],
                           &rowGuide_[size_t(row) * size_t(width_)], width_, u.x, column);
  pdf = weights_[size_t(row) * width_ + column];
  return {x, v};
}

float Distribution2D::pdf(vec2f p) const {
  const int x = std::clamp(int(p.x * float(width_)), 0, width_ - 1);
  const int y = std::clamp(int(p.y * float(height_)), 0, height_ - 1);
  return weights_[size_t(y) * width_ + x];
}

}  // namespace tracer
