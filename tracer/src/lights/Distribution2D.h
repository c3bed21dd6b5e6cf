// Piecewise-constant 2-D distribution over [0,1)^2, for importance sampling of environment maps.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Math.h"

namespace tracer {

class Distribution2D {
 public:
  // weights: width x height, row-major, row 0 at v = 0. Zero everywhere samples uniformly.
  Distribution2D(std::vector<float> weights, int width, int height);

  // A point in [0,1)^2 and its density with respect to area in [0,1)^2.
  vec2f sample(vec2f u, float& pdf) const;
  float pdf(vec2f p) const;

 private:
  // Inverts one cumulative table of n cells (n + 1 entries from 0) at u; guide holds, for each
  // of n equal steps of u, the cell where the step begins, so a search looks only at the cells
  // of one step (mostly one or two) instead of bisecting the whole table.
  static float sample1D(const float* cdf, const uint32_t* guide, int n, float u, int& index);
  static void buildGuide(const float* cdf, int n, uint32_t* guide);

  int width_, height_;
  std::vector<float> weights_;      // normalised so that the mean over all cells is 1
  std::vector<float> rowCdf_;       // per row, width + 1 entries
  std::vector<float> marginalCdf_;  // height + 1 entries
  std::vector<uint32_t> rowGuide_;       // per row, width entries
  std::vector<uint32_t> marginalGuide_;  // height entries
};

}  // namespace tracer
