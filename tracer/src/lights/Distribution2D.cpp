#include "lights/Distribution2D.h"

#include <algorithm>
#include <numeric>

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
  rowSums_.resize(size_t(height_));
  marginalCdf_.resize(size_t(height_ + 1));
  for (int y = 0; y < height_; ++y) {
    float* cdf = &rowCdf_[size_t(y) * size_t(width_ + 1)];
    cdf[0] = 0.f;
    for (int x = 0; x < width_; ++x) cdf[x + 1] = cdf[x] + weights_[size_t(y) * width_ + x];
    rowSums_[y] = cdf[width_];
    marginalCdf_[y + 1] = marginalCdf_[y] + rowSums_[y];
  }
}

float Distribution2D::sample1D(const std::vector<float>& cdf, size_t offset, int n, float u,
                               int& index) {
  const float* begin = cdf.data() + offset;
  const float total = begin[n];
  const float target = u * total;
  const float* it = std::upper_bound(begin + 1, begin + n + 1, target);
  index = std::clamp(int(it - begin) - 1, 0, n - 1);
  // Skip empty cells that upper_bound can land on at their left edge.
  while (index < n - 1 && begin[index + 1] - begin[index] <= 0.f) ++index;
  const float width = begin[index + 1] - begin[index];
  const float t = width > 0.f ? (target - begin[index]) / width : 0.5f;
  return (float(index) + std::clamp(t, 0.f, 0.99999994f)) / float(n);
}

vec2f Distribution2D::sample(vec2f u, float& pdf) const {
  int row = 0, column = 0;
  const float v = sample1D(marginalCdf_, 0, height_, u.y, row);
  const float x = sample1D(rowCdf_, size_t(row) * size_t(width_ + 1), width_, u.x, column);
  pdf = weights_[size_t(row) * width_ + column];
  return {x, v};
}

float Distribution2D::pdf(vec2f p) const {
  const int x = std::clamp(int(p.x * float(width_)), 0, width_ - 1);
  const int y = std::clamp(int(p.y * float(height_)), 0, height_ - 1);
  return weights_[size_t(y) * width_ + x];
}

}  // namespace tracer
