// Image loading on FreeImage and the RGB <-> hue/saturation/lightness conversions that the
// material export uses for its lightness lift. Free functions, no state.
#pragma once

#include <atomic>

struct FIBITMAP;

namespace engine {

// Loads any image FreeImage can read. The format comes from the file's content, or from the
// file name's extension when the content is not recognised. Returns a bitmap owned by the
// caller, or null when the file is missing, unreadable, of an unreadable format, or larger than
// kMaxImagePixels (a file is outside input: its header must not make us allocate without bound).
FIBITMAP* GenericLoader(const char* path, int flags);
// The same, giving up with null once `cancelled` is raised: the file is read no further, so the
// decoder ends at once.
FIBITMAP* GenericLoader(const char* path, int flags, const std::atomic<bool>& cancelled);

// Upper bound on width x height of a loaded image: a 16384 x 8192 panorama still fits.
inline constexpr unsigned long long kMaxImagePixels = 16384ull * 8192ull;

// Widens a 96-bit float RGB bitmap to a new FIT_RGBAF bitmap (alpha 1.0) owned by the caller,
// metadata included; the argument is not freed. Any other pixel type gives null.
FIBITMAP* ConvertToRGBAF(FIBITMAP* src);

// Hue in degrees [0, 360), saturation and lightness in [0, 1].
void RGBtoHSL(unsigned char red, unsigned char green, unsigned char blue, float& hue,
              float& saturation, float& lightness);
void RGBtoHSL(float red, float green, float blue, float& hue, float& saturation,
              float& lightness);
void HSLtoRGB(float hue, float saturation, float lightness, unsigned char& red,
              unsigned char& green, unsigned char& blue);
void HSLtoRGB(float hue, float saturation, float lightness, float& red, float& green,
              float& blue);

}  // namespace engine
