#pragma once

// Shared by the image-quality benchmarks.

#include "ImageOperations.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

namespace imageops_bench {

// The tone mapping the engine sets on its frame buffers.
inline tracer::imageops::ToneMapperParams engineToneMapping() {
    tracer::imageops::ToneMapperParams p;
    p.contrast = 1.1759f, p.shoulder = 0.9746f, p.hdrMax = 6.3704f, p.acesColor = false;
    return p;
}

// Peak signal-to-noise ratio in dB of two display-referred RGBA images over
// their RGB channels, peak 1.
inline double psnr(const std::vector<float>& a, const std::vector<float>& b) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
        ++count;
    }
    return 10.0 * std::log10(1.0 / std::max(sum / double(count), 1e-12));
}

// The PSNR that the error two images of independent noise share against the
// reference would give alone: their noise averages out of the product of
// their errors, what stays is the squared bias of the method behind them.
inline double sharedErrorPsnr(const std::vector<float>& a, const std::vector<float>& b, const std::vector<float>& reference) {
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i % 4 == 3) continue;
        sum += (double(a[i]) - double(reference[i])) * (double(b[i]) - double(reference[i]));
        ++count;
    }
    return 10.0 * std::log10(1.0 / std::max(sum / double(count), 1e-12));
}

// The RGBA image averaged over blocks of factor x factor pixels (a partial
// block at the right or top is dropped): what is left are the low
// frequencies, where a denoiser's blotches live.
inline std::vector<float> boxDownsampled(const std::vector<float>& rgba, int width, int height, int factor) {
    const int w = width / factor, h = height / factor;
    std::vector<float> out(std::size_t(w) * std::size_t(h) * 4, 0.f);
    const float share = 1.f / float(factor * factor);
    for (int y = 0; y < h * factor; ++y)
        for (int x = 0; x < w * factor; ++x)
            for (int c = 0; c < 4; ++c)
                out[(std::size_t(y / factor) * std::size_t(w) + std::size_t(x / factor)) * 4 + std::size_t(c)] +=
                    share * rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(c)];
    return out;
}

// Writes a display-referred RGBA image (row 0 at the bottom) as a binary PPM
// with the display's gamma, for a look by eye.
inline bool writePpm(const std::string& path, const std::vector<float>& rgba, int width, int height) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c) {
                const float v = rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + std::size_t(c)];
                const float display = std::pow(std::clamp(std::isfinite(v) ? v : 0.f, 0.f, 1.f), 1.f / 2.2f);
                row[std::size_t(x) * 3 + std::size_t(c)] = static_cast<unsigned char>(255.f * display + 0.5f);
            }
        std::fwrite(row.data(), 1, row.size(), file);
    }
    return std::fclose(file) == 0;
}

}  // namespace imageops_bench
