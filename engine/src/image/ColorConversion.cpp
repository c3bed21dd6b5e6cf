// RGB <-> HSL. The material export lifts the lightness of reflective materials' colours and
// texels through this pair, so an 8-bit round trip must give the colour back unchanged.
#include <algorithm>
#include <cmath>

#include "engine/ImageHelpers.h"

namespace engine {

namespace {

double hueOf(double r, double g, double b, double mx, double d) {
  // Red wins a tie for the largest channel, then green.
  double hue;
  if (mx == r)
    hue = 60.0 * ((g - b) / d);
  else if (mx == g)
    hue = 60.0 * ((b - r) / d + 2.0);
  else
    hue = 60.0 * ((r - g) / d + 4.0);
  return hue < 0.0 ? hue + 360.0 : hue;
}

struct Rgb {
  double r, g, b;
};

Rgb hslToRgb(double h, double s, double l) {
  const double c = (1.0 - std::fabs(2.0 * l - 1.0)) * s;
  const double x = c * (1.0 - std::fabs(std::fmod(h / 60.0, 2.0) - 1.0));
  const double m = l - c / 2.0;
  Rgb rgb;
  if (h >= 0.0 && h < 60.0)
    rgb = {c, x, 0};
  else if (h >= 60.0 && h < 120.0)
    rgb = {x, c, 0};
  else if (h >= 120.0 && h < 180.0)
    rgb = {0, c, x};
  else if (h >= 180.0 && h < 240.0)
    rgb = {0, x, c};
  else if (h >= 240.0 && h < 300.0)
    rgb = {x, 0, c};
  else  // 300 and above, and negative hues
    rgb = {c, 0, x};
  return {rgb.r + m, rgb.g + m, rgb.b + m};
}

unsigned char toByte(double channel) {
  // Rounded, not truncated: a channel that comes back as 99.99999 must stay 100, or every
  // lift would darken a texture by a step.
  return static_cast<unsigned char>(std::clamp(std::lround(channel * 255.0), 0L, 255L));
}

}  // namespace

void RGBtoHSL(float red, float green, float blue, float& hue, float& saturation,
              float& lightness) {
  const double r = red, g = green, b = blue;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double l = 0.5 * (mx + mn);
  lightness = static_cast<float>(l);
  if (mx == mn) {
    hue = saturation = 0.0f;
    return;
  }
  const double d = mx - mn;
  saturation = static_cast<float>(l < 0.5 ? d / (mx + mn) : d / (2.0 - mx - mn));
  hue = static_cast<float>(hueOf(r, g, b, mx, d));
}

void RGBtoHSL(unsigned char red, unsigned char green, unsigned char blue, float& hue,
              float& saturation, float& lightness) {
  RGBtoHSL(static_cast<float>(red / 255.0), static_cast<float>(green / 255.0),
           static_cast<float>(blue / 255.0), hue, saturation, lightness);
}

void HSLtoRGB(float hue, float saturation, float lightness, float& red, float& green,
              float& blue) {
  const Rgb rgb = hslToRgb(hue, saturation, lightness);
  red = static_cast<float>(rgb.r);
  green = static_cast<float>(rgb.g);
  blue = static_cast<float>(rgb.b);
}

void HSLtoRGB(float hue, float saturation, float lightness, unsigned char& red,
              unsigned char& green, unsigned char& blue) {
  const Rgb rgb = hslToRgb(hue, saturation, lightness);
  red = toByte(rgb.r);
  green = toByte(rgb.g);
  blue = toByte(rgb.b);
}

}  // namespace engine
