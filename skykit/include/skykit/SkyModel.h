// The clear sky: Perez luminance distribution with the turbidity-driven coefficients for x, y
// and Y of Preetham, Shirley and Smits ("A Practical Analytic Model for Daylight", 1999), and the
// sunlight that reaches the ground through the same air.
//
// Units: radiance in kcd/m^2 (the model's own), so a clear noon zenith is a few units. The host
// application scales the kit's output to its renderer; the kit only promises that sky, sun and
// moon share one scale.
#pragma once

#include <Eigen/Core>

namespace SilverLining {

struct PerezCoefficients {
  double A = 0, B = 0, C = 0, D = 0, E = 0;
};

// One Perez sky lit by one source: what the shaders and the CPU evaluate alike.
struct PerezSky {
  PerezCoefficients Y, x, y;
  // Zenith value divided by the Perez function at the zenith, so F(theta, gamma) times this
  // gives the value in a direction: (Y, x, y).
  Eigen::Vector3d zenithOverF0 = Eigen::Vector3d::Zero();
  Eigen::Vector3d source = Eigen::Vector3d::UnitY();  // unit direction toward the light source
  double luminanceScale = 0.0;                        // twilight fall-off, moonlight ratio
  // Stretches each colour's chromaticity away from the white point by this factor (1 keeps the
  // model's colours). The model's zenith is a pale blue that a display's tone curve and gamma
  // wash out further; a little more colour gives back the blue a clear sky shows.
  double chroma = 1.0;
};

// Turbidity 2 is a very clear day, 10 a thick haze. The kit drives it from the haze density.
double TurbidityFromHazeDensity(double density);

// Builds the sky for a source at a direction (below the horizon the model is held at the
// horizon and faded by luminanceScale).
PerezSky MakePerezSky(const Eigen::Vector3d& sourceDirection, double turbidity, double luminanceScale,
                      double chroma = 1.0);

// Perez luminance-distribution function for a view at zenith angle theta and angle gamma from
// the source.
double PerezFunction(const PerezCoefficients& c, double cosTheta, double gamma);

// Linear sRGB radiance of the sky in a direction; below the horizon the horizon's value.
Eigen::Vector3d SkyRadiance(const PerezSky& sky, const Eigen::Vector3d& direction);

// The chromaticity (x, y) moved away from the D65 white point by `factor`.
Eigen::Vector2d StretchChroma(double x, double y, double factor);

// CIE xyY to linear sRGB (D65), negative components clamped.
Eigen::Vector3d XyYToLinearRGB(double x, double y, double Y);

// Relative air mass toward a body at an altitude in degrees (Kasten and Young); held at the
// horizon's value below it.
double RelativeAirMass(double altitudeDegrees);

// Fraction of red, green and blue light passing through the air toward a body at an altitude:
// Rayleigh scattering plus the turbidity's aerosols. Reddens the sun and moon as they set.
Eigen::Vector3d AtmosphericTransmittance(double altitudeDegrees, double turbidity);

// Fall-off of the daylit sky as the sun sinks below the horizon (1 above it).
double TwilightScale(double sunAltitudeDegrees);

}  // namespace SilverLining
