#include "SkyShaders.h"

namespace SilverLining::shaders {

// The three vertices (-1,-1), (3,-1), (-1,3) cover the viewport.
const char* const kFullScreenVertex = R"(
out vec2 vNdc;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
  vNdc = p;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// A view is either a camera (clip space back to world directions) or an equirectangular
// panorama whose pixel (column c, row r) looks along azimuth 2 pi c / width from the panorama's
// forward axis toward its right axis, at elevation (r - height / 2) / (height / 2) x pi / 2
// (row 0 straight down); uPanoramaToKit turns (right, forward, up) into the kit's frame. A
// reduced-size layer of a panorama draws every uPixelScale-th pixel of it, each at the centre
// of the block of pixels it stands for, so that a linear stretch by uPixelScale puts it back in
// place; layerCoordinates() finds a pixel's place in any such layer.
#define SKYKIT_VIEW_PRELUDE                                                 \
  "in vec2 vNdc;\n"                                                         \
  "out vec4 fragColor;\n"                                                   \
  "uniform mat4 uClipToWorld;\n"                                            \
  "uniform vec3 uEye;\n"                                                    \
  "uniform bool uHDR;\n"                                                    \
  "uniform float uOutputScale;\n"                                           \
  "uniform bool uPanoramic;\n"                                              \
  "uniform vec2 uPanoramaSize;\n"                                           \
  "uniform float uPixelScale;\n"                                            \
  "uniform mat3 uPanoramaToKit;\n"                                          \
  "vec3 viewDirection() {\n"                                                \
  "  if (uPanoramic) {\n"                                                   \
  "    vec2 p = gl_FragCoord.xy * uPixelScale - 0.5;\n"                     \
  "    float mid = 0.5 * uPanoramaSize.y;\n"                                \
  "    float e = (p.y - mid) / mid * 1.570796;\n"                           \
  "    float a = 6.283184 * p.x / uPanoramaSize.x;\n"                       \
  "    return normalize(uPanoramaToKit * vec3(sin(a) * cos(e), cos(a) * cos(e), sin(e)));\n" \
  "  }\n"                                                                   \
  "  vec4 far = uClipToWorld * vec4(vNdc, 1.0, 1.0);\n"                     \
  "  return normalize(far.xyz / far.w - uEye);\n"                           \
  "}\n"                                                                     \
  "vec2 layerCoordinates() {\n"                                             \
  "  return gl_FragCoord.xy * uPixelScale / uPanoramaSize;\n"               \
  "}\n"                                                                     \
  "vec4 finish(vec3 color, float alpha) {\n"                                \
  "  return vec4((uHDR ? color : clamp(color, 0.0, 1.0)) * uOutputScale, alpha);\n" \
  "}\n"                                                                     \
  "float henyeyGreenstein(float cosAngle, float g) {\n"                     \
  "  float g2 = g * g;\n"                                                   \
  "  return (1.0 - g2) / (12.5663706 * pow(1.0 + g2 - 2.0 * g * cosAngle, 1.5));\n" \
  "}\n"

// Which parts the program draws is fixed when it is built (software rasterisers run both sides
// of a branch): SKY_DOME the dome, haze and ground; SKY_DISCS the sun and moon; SKY_STARS the
// stars; SKY_UNDER_CLOUDS only the discs and stars, dimmed by the coverage in uCloudLayer, to
// be added onto a dome that has its clouds already.
const char* const kSkyFragment = SKYKIT_VIEW_PRELUDE R"(
struct Perez { vec3 A, B, C, D, E, zenith, source; float scale, chroma; };
uniform Perez uSunSky;
uniform Perez uMoonSky;
uniform float uNightGlow;
uniform bool uDrawSky, uDrawStars, uDrawSunAndMoon;
uniform vec3 uHazeRadiance;
uniform float uHazeDensity, uHazeThickness;
uniform vec3 uGroundRadiance;
uniform vec3 uSunDir, uSunDisc;
uniform float uSunRadius, uLimb;
uniform vec3 uMoonDir, uMoonDisc;
uniform float uMoonRadius;
uniform mat3 uHorizonToEquatorial;
uniform float uStarBrightness, uPixelAngle, uStarFraction, uStarFaint, uStarBright, uStarFlux;
uniform int uStarCells;
uniform sampler2D uCloudLayer;

// Components are (Y, x, y).
vec3 perezFunction(Perez p, float cosTheta, float gamma) {
  float cg = cos(gamma);
  return (1.0 + p.A * exp(p.B / max(cosTheta, 0.01))) * (1.0 + p.C * exp(p.D * gamma) + p.E * cg * cg);
}

vec3 xyYToLinearRGB(float x, float y, float Y) {
  if (y <= 0.0 || Y <= 0.0) return vec3(0.0);
  float X = x / y * Y;
  float Z = (1.0 - x - y) / y * Y;
  return max(vec3(3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                  0.0557 * X - 0.2040 * Y + 1.0570 * Z), 0.0);
}

vec3 perezRadiance(Perez p, vec3 d) {
  if (p.scale <= 0.0) return vec3(0.0);
  float gamma = acos(clamp(dot(d, p.source), -1.0, 1.0));
  vec3 Yxy = p.zenith * perezFunction(p, d.y, gamma);
  const vec2 white = vec2(0.3127, 0.3290);
  vec2 xy = white + p.chroma * (Yxy.yz - white);
  return xyYToLinearRGB(xy.x, xy.y, Yxy.x * p.scale);
}

// The model stops at the horizon: below it the horizon's value in the same azimuth.
vec3 onHorizonOrAbove(vec3 d) {
  vec3 h = vec3(d.x, max(d.y, 0.0), d.z);
  float l = length(h);
  return l > 1e-6 ? h / l : vec3(1.0, 0.0, 0.0);
}

float hazeAmount(float dy) {
  return 1.0 - exp(-uHazeDensity * uHazeThickness / max(abs(dy), 0.01));
}

vec3 sunDisc(vec3 d) {
  float r = length(d - uSunDir) / uSunRadius;
  if (r >= 1.0) return vec3(0.0);
  float mu = sqrt(1.0 - r * r);
  return uSunDisc * (1.0 - uLimb * (1.0 - mu));
}

// The moon's visible hemisphere lit by the sun: its phase follows from the two directions.
vec3 moonDisc(vec3 d) {
  vec3 offset = d - uMoonDir;
  float r = length(offset) / uMoonRadius;
  if (r >= 1.0) return vec3(0.0);
  vec3 across = (offset - uMoonDir * dot(offset, uMoonDir)) / uMoonRadius;
  vec3 normal = normalize(across - uMoonDir * sqrt(max(1.0 - r * r, 0.0)));
  // Earthshine keeps the unlit part faintly visible.
  return uMoonDisc * (max(dot(normal, uSunDir), 0.0) + 0.02);
}

uint hash(uint x) {
  x ^= x >> 16; x *= 0x7feb352dU; x ^= x >> 15; x *= 0x846ca68bU; x ^= x >> 16;
  return x;
}
float nextRandom(inout uint state) {
  state = hash(state);
  return float(state >> 8) / 16777216.0;
}

// Procedural star sphere: the celestial sphere is cut into cube-face cells, some holding one
// star of a random magnitude (three times as many stars per fainter magnitude). A star is a
// small Gaussian of fixed total flux, so its brightness does not depend on the resolution.
vec3 stars(vec3 d) {
  vec3 q = uHorizonToEquatorial * d;
  vec3 a = abs(q);
  int face;
  vec2 uv;
  if (a.x >= a.y && a.x >= a.z) { face = q.x > 0.0 ? 0 : 1; uv = q.yz / a.x; }
  else if (a.y >= a.z) { face = q.y > 0.0 ? 2 : 3; uv = q.xz / a.y; }
  else { face = q.z > 0.0 ? 4 : 5; uv = q.xy / a.z; }
  ivec2 cell = clamp(ivec2(floor((uv * 0.5 + 0.5) * float(uStarCells))), ivec2(0), ivec2(uStarCells - 1));
  uint state = uint((face * uStarCells + cell.y) * uStarCells + cell.x) * 1664525u + 1013904223u;
  if (nextRandom(state) > uStarFraction) return vec3(0.0);
  float su = nextRandom(state);
  float sv = nextRandom(state);
  vec2 starUV = (vec2(cell) + 0.15 + 0.7 * vec2(su, sv)) / float(uStarCells) * 2.0 - 1.0;
  float side = (face % 2 == 0) ? 1.0 : -1.0;
  vec3 star = face < 2 ? vec3(side, starUV) : face < 4 ? vec3(starUV.x, side, starUV.y) : vec3(starUV, side);
  star = normalize(star);
  float faintest = pow(3.0, -(uStarFaint - uStarBright));
  float magnitude = uStarFaint + log(nextRandom(state) * (1.0 - faintest) + faintest) / log(3.0);
  vec3 tint = mix(vec3(0.8, 0.88, 1.1), vec3(1.1, 0.95, 0.8), nextRandom(state));
  float sigma = 0.6 * uPixelAngle;
  float dist = length(q - star);
  float peak = uStarFlux * pow(10.0, -0.4 * magnitude) / (6.2831853 * sigma * sigma);
  return tint * peak * exp(-dist * dist / (2.0 * sigma * sigma));
}

void main() {
  vec3 d = viewDirection();
  vec3 color = vec3(0.0);
  float haze = hazeAmount(d.y);
#if SKY_DOME
  if (uDrawSky) {
    vec3 h = onHorizonOrAbove(d);
    vec3 dome = perezRadiance(uSunSky, h) + perezRadiance(uMoonSky, h) + vec3(uNightGlow);
    // The ground melts into the horizon's sky within a few degrees.
    if (d.y < 0.0) dome = mix(uGroundRadiance, dome, exp(d.y * 40.0));
    color = mix(dome, uHazeRadiance, haze);
  }
#endif
  if (d.y >= 0.0) {
#if SKY_DISCS
    vec3 moon = uDrawSunAndMoon ? moonDisc(d) : vec3(0.0);
#else
    vec3 moon = vec3(0.0);
#endif
#if SKY_STARS
    // The moon hides the stars behind it.
    if (uDrawStars && uStarBrightness > 0.0 && moon == vec3(0.0)) color += stars(d) * uStarBrightness * (1.0 - haze);
#endif
#if SKY_DISCS
    if (uDrawSunAndMoon) color += sunDisc(d) + moon;
#endif
  }
#if SKY_UNDER_CLOUDS
  fragColor = finish(color * (1.0 - texture(uCloudLayer, layerCoordinates()).a), 0.0);
#else
  fragColor = finish(color, 1.0);
#endif
}
)";

// A reduced-size cloud layer (premultiplied, its coverage in alpha) to blend over a dome.
const char* const kLayerFragment = SKYKIT_VIEW_PRELUDE R"(
uniform sampler2D uCloudLayer;
void main() {
  fragColor = texture(uCloudLayer, layerCoordinates());
}
)";

// The map is filtered as the full-size panorama's pixels see it, even in a reduced-size layer:
// the spread between neighbouring pixels' sample points shrinks by the reduction, except the
// part that comes from the samples' jitter (steadyXZ is the point without it), which does not
// depend on the pixel size.
#define SKYKIT_CLOUD_PRELUDE\
  "uniform sampler2D uMap;\n"                                                     \
  "uniform vec2 uTile, uOffset;\n"                                                \
  "uniform bool uInfinite;\n"                                                     \
  "uniform float uBase, uThickness, uAlpha, uVisibility;\n"                       \
  "uniform vec3 uLightDir, uLightIrradiance, uAmbientZenith, uAmbientHorizon;\n"  \
  "float cloudMap(vec2 xz, vec2 steadyXZ) {\n"                                    \
  "  vec2 uv = (xz - uOffset) / uTile + 0.5;\n"                                   \
  "  if (!uInfinite && (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0))))) return 0.0;\n"\
  "  vec2 steady = steadyXZ / uTile, jittered = uv - steady;\n"                   \
  "  return textureGrad(uMap, uv, dFdx(steady) / uPixelScale + dFdx(jittered),\n" \
  "                     dFdy(steady) / uPixelScale + dFdy(jittered)).r;\n"        \
  "}\n"

// Cumulus: a slab between base and base + thickness; the map gives the height of the cloud top
// over each point. Marched front to back; light reaches a sample through the cloud column above
// it, scattered by a two-lobed Henyey-Greenstein phase whose forward lobe makes the thin edges
// facing the light glow (the silver lining).
const char* const kCumulusFragment = SKYKIT_VIEW_PRELUDE SKYKIT_CLOUD_PRELUDE R"(
uniform float uExtinction, uMaxMarch, uStepLength;
uniform int uSteps;
uniform sampler3D uDetail;

// Lumpy cloud surfaces: two octaves of tiling 3-D noise eat into the smooth domes of the map.
float erosion(vec3 p) {
  return 0.22 * (texture(uDetail, p / 700.0).r - 0.45) + 0.08 * (texture(uDetail, p / 170.0).r - 0.5);
}

void main() {
  vec3 d = viewDirection();
  if (d.y <= 0.01) discard;
  float t0 = max((uBase - uEye.y) / d.y, 0.0);
  float t1 = (uBase + uThickness - uEye.y) / d.y;
  if (t1 <= 0.0 || t0 > 8.0 * uVisibility) discard;
  t1 = min(t1, t0 + uMaxMarch);
  // About one sample per step length, within bounds: steep rays through a thin layer need few.
  int steps = clamp(int((t1 - t0) / uStepLength), 6, uSteps);
  float dt = (t1 - t0) / float(steps);
  // Interleaved gradient noise staggers the samples so the steps do not show as bands.
  float jitter = fract(52.9829189 * fract(dot(gl_FragCoord.xy, vec2(0.06711056, 0.00583715))));
  float cosLight = dot(d, uLightDir);
  float phase = mix(henyeyGreenstein(cosLight, -0.25), henyeyGreenstein(cosLight, 0.65), 0.75);
  float slant = 1.0 / max(uLightDir.y, 0.15);
  float transmittance = 1.0;
  vec3 light = vec3(0.0);
  for (int i = 0; i < steps; ++i) {
    vec3 p = uEye + d * (t0 + (float(i) + jitter) * dt);
    float h = (p.y - uBase) / uThickness;
    float top = cloudMap(p.xz, (uEye + d * (t0 + float(i) * dt)).xz);
    if (top <= h) continue;
    float belowTop = top - h - erosion(p);
    if (belowTop <= 0.0) continue;
    float sigma = uExtinction * smoothstep(0.0, 0.06, belowTop) * smoothstep(0.0, 0.04, h);
    float tauLight = uExtinction * belowTop * uThickness * slant;
    // Single scattering toward the eye by the phase function, plus an isotropic share that
    // stands in for light scattered many times inside the cloud and so reaches deeper.
    float multiple = 0.2 * exp(-0.1 * tauLight);
    vec3 ambient = mix(uAmbientHorizon, uAmbientZenith, h) * (0.5 + 0.5 * h);
    vec3 scattered = uLightIrradiance * (exp(-tauLight) * phase + multiple) + ambient;
    float stepTransmittance = exp(-sigma * dt);
    light += transmittance * (1.0 - stepTransmittance) * scattered;
    transmittance *= stepTransmittance;
    if (transmittance < 0.01) break;
  }
  float coverage = 1.0 - transmittance;
  // Distant clouds sink into the horizon's haze.
  float fade = exp(-t0 / uVisibility);
  vec3 color = light * fade + uAmbientHorizon * coverage * (1.0 - fade);
  fragColor = finish(color * uAlpha, coverage * uAlpha);
}
)";

// Cirrus: a thin ice sheet at the base altitude, strongly forward scattering.
const char* const kCirrusFragment = SKYKIT_VIEW_PRELUDE SKYKIT_CLOUD_PRELUDE R"(
uniform float uOpacity;
void main() {
  vec3 d = viewDirection();
  if (d.y <= 0.01) discard;
  float t = (uBase - uEye.y) / d.y;
  if (t <= 0.0) discard;
  float cover = cloudMap((uEye + d * t).xz, (uEye + d * t).xz);
  if (cover <= 0.0) discard;
  float opacity = cover * uOpacity * uAlpha;
  float cosLight = dot(d, uLightDir);
  // Thin ice: little multiple scattering, a strong forward lobe. High up, it still catches
  // the light after the ground has lost it.
  float phase = mix(henyeyGreenstein(cosLight, 0.1), henyeyGreenstein(cosLight, 0.8), 0.6) + 0.12;
  vec3 scattered = uLightIrradiance * phase + uAmbientZenith;
  float fade = exp(-t / (4.0 * uVisibility));
  fragColor = finish(mix(uAmbientHorizon, scattered, fade) * opacity, opacity);
}
)";

}  // namespace SilverLining::shaders
