#include "SkyRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include <Eigen/LU>

#include "CloudOptics.h"
#include "SkyShaders.h"

namespace SilverLining {
namespace {

// Cloud-drawing constants in metres (beside those of CloudOptics.h): the distance over which
// clouds sink into haze, the spacing of samples along a ray and their largest number.
constexpr float kVisibility = 40000.0f;
constexpr float kStepLength = 50.0f;
constexpr int kCumulusSteps = 32;
// The cloud layer of a panorama drawn in layers is this much smaller again than the sky's.
constexpr int kCloudLayerReduction = 2;
// Rows of a layer drawn between two chances to stop.
constexpr int kLayerBandRows = 64;
// Cloud map textures kept per view: those of the five sky presets' three distinct fields, and
// one more (about 5.6 MiB each with their mipmaps at the default map size).
constexpr size_t kKeptCloudTextures = 4;
// Texture units: the cloud map or layer, and the detail noise.
constexpr GLint kMapUnit = 0, kDetailUnit = 1;

// The sky program's variants, in the order of SkyRenderer::SkyVariant.
constexpr const char* kSkyVariantDefines[] = {
    "#define SKY_DOME 1\n#define SKY_DISCS 1\n#define SKY_STARS 0\n#define SKY_UNDER_CLOUDS 0\n",
    "#define SKY_DOME 1\n#define SKY_DISCS 1\n#define SKY_STARS 1\n#define SKY_UNDER_CLOUDS 0\n",
    "#define SKY_DOME 1\n#define SKY_DISCS 0\n#define SKY_STARS 0\n#define SKY_UNDER_CLOUDS 0\n",
    "#define SKY_DOME 0\n#define SKY_DISCS 1\n#define SKY_STARS 0\n#define SKY_UNDER_CLOUDS 1\n",
    "#define SKY_DOME 0\n#define SKY_DISCS 1\n#define SKY_STARS 1\n#define SKY_UNDER_CLOUDS 1\n",
};

GLuint CompileShader(GLenum stage, const char* defines, const char* source, const char* label) {
  const GLuint shader = glCreateShader(stage);
  const char* parts[] = {"#version 450 core\n", defines, source};
  glShaderSource(shader, 3, parts, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
    std::fprintf(stderr, "Sky kit: cannot compile the %s shader: %s\n", label, log);
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint BuildProgram(const char* fragmentSource, const char* label, const char* defines = "") {
  const GLuint vertex = CompileShader(GL_VERTEX_SHADER, "", shaders::kFullScreenVertex, label);
  const GLuint fragment = CompileShader(GL_FRAGMENT_SHADER, defines, fragmentSource, label);
  GLuint program = 0;
  if (vertex && fragment) {
    program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[2048] = {};
      glGetProgramInfoLog(program, sizeof(log), nullptr, log);
      std::fprintf(stderr, "Sky kit: cannot link the %s program: %s\n", label, log);
      glDeleteProgram(program);
      program = 0;
    }
  }
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  return program;
}

// Sets uniforms of the program in use by name.
class Uniforms {
 public:
  explicit Uniforms(GLuint program) : program_(program) {}
  void Set(const char* name, float v) const { glUniform1f(At(name), v); }
  void Set(const char* name, double v) const { glUniform1f(At(name), static_cast<float>(v)); }
  void Set(const char* name, int v) const { glUniform1i(At(name), v); }
  void Set(const char* name, bool v) const { glUniform1i(At(name), v ? 1 : 0); }
  void Set(const char* name, const Eigen::Vector3d& v) const {
    glUniform3f(At(name), static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z()));
  }
  void Set(const char* name, float x, float y) const { glUniform2f(At(name), x, y); }
  void Set(const char* name, const Eigen::Matrix3d& m) const {
    const Eigen::Matrix3f f = m.cast<float>();
    glUniformMatrix3fv(At(name), 1, GL_FALSE, f.data());
  }
  void Set(const char* name, const Eigen::Matrix4d& m) const {
    const Eigen::Matrix4f f = m.cast<float>();
    glUniformMatrix4fv(At(name), 1, GL_FALSE, f.data());
  }
  void SetPerez(const std::string& name, const PerezSky& sky) const {
    auto channels = [](double Y, double x, double y) { return Eigen::Vector3d(Y, x, y); };
    Set((name + ".A").c_str(), channels(sky.Y.A, sky.x.A, sky.y.A));
    Set((name + ".B").c_str(), channels(sky.Y.B, sky.x.B, sky.y.B));
    Set((name + ".C").c_str(), channels(sky.Y.C, sky.x.C, sky.y.C));
    Set((name + ".D").c_str(), channels(sky.Y.D, sky.x.D, sky.y.D));
    Set((name + ".E").c_str(), channels(sky.Y.E, sky.x.E, sky.y.E));
    Set((name + ".zenith").c_str(), sky.zenithOverF0);
    Set((name + ".source").c_str(), sky.source);
    Set((name + ".scale").c_str(), sky.luminanceScale);
    Set((name + ".chroma").c_str(), sky.chroma);
  }

 private:
  GLint At(const char* name) const { return glGetUniformLocation(program_, name); }
  GLuint program_;
};

// The view uniforms every program shares: clip space back to world directions, or the
// panorama's mapping; the eye sits at the origin of a panorama.
void SetView(const Uniforms& u, const SkyView& view) {
  u.Set("uPanoramic", view.panoramic);
  u.Set("uPanoramaSize", static_cast<float>(view.panoramaWidth), static_cast<float>(view.panoramaHeight));
  u.Set("uPixelScale", static_cast<float>(view.pixelScale));
  u.Set("uPanoramaToKit", view.panoramaToKit);
  u.Set("uClipToWorld", Eigen::Matrix4d((view.projection * view.camera).inverse()));
  const Eigen::Vector4d eye =
      view.panoramic ? Eigen::Vector4d(0, 0, 0, 1) : Eigen::Vector4d(view.camera.inverse() * Eigen::Vector4d(0, 0, 0, 1));
  u.Set("uEye", Eigen::Vector3d(eye.head<3>() / eye.w()));
  u.Set("uHDR", view.hdr);
  u.Set("uOutputScale", view.outputScale);
}

// Angle one pixel spans at the centre of the view: stars keep their flux at any resolution.
double PixelAngle(const SkyView& view) {
  if (view.panoramic) return 3.14159265358979 / std::max(view.panoramaHeight, 1);
  GLint viewport[4] = {0, 0, 1, 1};
  glGetIntegerv(GL_VIEWPORT, viewport);
  return 2.0 / (view.projection(1, 1) * std::max(viewport[3], 1));
}

// Random values on a small tiling lattice; trilinear filtering turns them into value noise.
GLuint MakeDetailNoise() {
  constexpr int kSide = 32;
  std::vector<uint8_t> texels(kSide * kSide * kSide);
  std::mt19937 rng(20250611u);
  std::uniform_int_distribution<int> byte(0, 255);
  for (uint8_t& t : texels) t = static_cast<uint8_t>(byte(rng));
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_3D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage3D(GL_TEXTURE_3D, 0, GL_R8, kSide, kSide, kSide, 0, GL_RED, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
    glTexParameteri(GL_TEXTURE_3D, wrap, GL_REPEAT);
  }
  glBindTexture(GL_TEXTURE_3D, 0);
  return texture;
}

// The next mipmap level of a square map `size` texels on a side: each texel the mean of the
// two by two it covers (the last row and column of an odd size count twice). Returns the new
// size.
int HalveMapLevel(const std::vector<float>& above, int size, std::vector<float>& below) {
  const int half = std::max(size / 2, 1);
  below.resize(static_cast<size_t>(half) * half);
  const auto at = [&](int x, int y) {
    return above[static_cast<size_t>(std::min(y, size - 1)) * size + std::min(x, size - 1)];
  };
  for (int y = 0; y < half; ++y) {
    for (int x = 0; x < half; ++x) {
      below[static_cast<size_t>(y) * half + x] =
          0.25f * (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1));
    }
  }
  return half;
}

void DrawFullScreen(GLuint vertexArray) {
  glBindVertexArray(vertexArray);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
}

// Rows [first, last) of a panorama.
struct Rows {
  int first, last;
};

// The rows of a panorama a disc of this angular radius covers, with a row to spare either side.
Rows DiscRows(const SkyView& view, const Eigen::Vector3d& direction, double radius) {
  constexpr double kHalfPi = 1.5707963267948966;
  const double up = (view.panoramaToKit.transpose() * direction).z();
  const double mid = 0.5 * view.panoramaHeight;
  const double centre = mid + std::asin(std::clamp(up, -1.0, 1.0)) / kHalfPi * mid;
  const double half = radius / kHalfPi * mid + 2.0;
  return {std::max(static_cast<int>(std::floor(centre - half)), 0),
          std::min(static_cast<int>(std::ceil(centre + half)), view.panoramaHeight)};
}

// Where the bodies' rows fall within [band.first, band.last), overlapping ones merged so that
// nothing is drawn twice.
std::vector<Rows> DiscRowsIn(const Rows& band, Rows a, Rows b) {
  if (b.first < a.first) std::swap(a, b);
  std::vector<Rows> rows;
  if (b.first <= a.last) {
    rows.push_back({a.first, std::max(a.last, b.last)});
  } else {
    rows.push_back(a);
    rows.push_back(b);
  }
  std::vector<Rows> inBand;
  for (const Rows& r : rows) {
    const Rows clipped{std::max(r.first, band.first), std::min(r.last, band.last)};
    if (clipped.first < clipped.last) inBand.push_back(clipped);
  }
  return inBand;
}

// The rows within `band` that a panorama drawn in layers must draw per pixel: by night the
// stars fill the upper half; by day only the bodies' rows have anything to add.
std::vector<Rows> DetailRowsIn(const SkyState& s, const SkyView& view, const Rows& band) {
  if (s.starBrightness > 0.0) {
    const Rows clipped{std::max(band.first, view.panoramaHeight / 2 - 1), band.last};
    return clipped.first < clipped.last ? std::vector<Rows>{clipped} : std::vector<Rows>{};
  }
  return DiscRowsIn(band, DiscRows(view, s.sunDirection, s.sunAngularRadius),
                    DiscRows(view, s.moonDirection, s.moonAngularRadius));
}

}  // namespace

std::unique_ptr<SkyRenderer> SkyRenderer::Create() {
  std::unique_ptr<SkyRenderer> renderer(new SkyRenderer());
  // The other sky variants and the layer program are built when first needed.
  renderer->cumulusProgram_ = BuildProgram(shaders::kCumulusFragment, "cumulus");
  renderer->cirrusProgram_ = BuildProgram(shaders::kCirrusFragment, "cirrus");
  if (!renderer->SkyProgram(kWhole) || !renderer->cumulusProgram_ || !renderer->cirrusProgram_) return nullptr;
  glGenVertexArrays(1, &renderer->vertexArray_);
  renderer->detailNoise_ = MakeDetailNoise();
  return renderer;
}

SkyRenderer::~SkyRenderer() {
  for (const UploadedMap& map : maps_) glDeleteTextures(1, &map.texture);
  glDeleteVertexArrays(1, &vertexArray_);
  glDeleteTextures(1, &detailNoise_);
  for (GLuint program : skyPrograms_) glDeleteProgram(program);
  glDeleteProgram(cumulusProgram_);
  glDeleteProgram(cirrusProgram_);
  glDeleteProgram(layerProgram_);
  Release(skyLayer_);
  Release(cloudLayer_);
}

GLuint SkyRenderer::SkyProgram(SkyVariant variant) {
  if (!skyPrograms_[variant]) skyPrograms_[variant] = BuildProgram(shaders::kSkyFragment, "sky", kSkyVariantDefines[variant]);
  return skyPrograms_[variant];
}

void SkyRenderer::DrawSky(const SkyState& s, const SkyView& view, const SkyDrawFlags& flags) {
  if (flags.clearDepth) glClear(GL_DEPTH_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_FALSE);
  DrawSkyPass(flags.stars && s.starBrightness > 0.0 ? kWholeWithStars : kWhole, s, view, flags);
  glDepthMask(GL_TRUE);
}

void SkyRenderer::DrawSkyPass(SkyVariant variant, const SkyState& s, const SkyView& view, const SkyDrawFlags& flags) {
  const GLuint program = SkyProgram(variant);
  if (!program) return;
  glUseProgram(program);
  const Uniforms u(program);
  SetView(u, view);
  u.SetPerez("uSunSky", s.sunSky);
  u.SetPerez("uMoonSky", s.moonSky);
  u.Set("uNightGlow", s.nightGlow);
  u.Set("uDrawSky", flags.sky);
  u.Set("uDrawStars", flags.stars);
  u.Set("uDrawSunAndMoon", flags.sunAndMoon);
  u.Set("uHazeRadiance", s.hazeRadiance);
  u.Set("uHazeDensity", s.hazeDensity);
  u.Set("uHazeThickness", s.hazeThickness);
  u.Set("uGroundRadiance", s.groundRadiance);
  u.Set("uSunDir", s.sunDirection);
  u.Set("uSunDisc", s.sunDiscRadiance);
  u.Set("uSunRadius", s.sunAngularRadius);
  u.Set("uLimb", s.limbDarkening);
  u.Set("uMoonDir", s.moonDirection);
  u.Set("uMoonDisc", s.moonDiscRadiance);
  u.Set("uMoonRadius", s.moonAngularRadius);
  u.Set("uHorizonToEquatorial", s.horizonToEquatorial);
  u.Set("uStarBrightness", s.starBrightness);
  u.Set("uPixelAngle", PixelAngle(view));
  u.Set("uStarCells", s.starCells);
  u.Set("uStarFraction", s.starFraction);
  u.Set("uStarFaint", s.starFaintest);
  u.Set("uStarBright", s.starBrightest);
  u.Set("uStarFlux", s.starFluxMag0);
  u.Set("uCloudLayer", kMapUnit);
  glBindTexture(GL_TEXTURE_2D, cloudLayer_.texture);
  DrawFullScreen(vertexArray_);
  glBindTexture(GL_TEXTURE_2D, 0);
  glUseProgram(0);
}

bool SkyRenderer::DrawPanoramaLayers(const SkyState& s, const SkyView& view,
                                     const std::vector<std::unique_ptr<CloudLayer>>& layers, int reduction,
                                     const std::function<bool()>& keepGoing) {
  GLint framebuffer = 0;
  GLint viewport[4] = {};
  GLint scissorBox[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_VIEWPORT, viewport);
  glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  const int cloudReduction = reduction * kCloudLayerReduction;
  bool complete =
      Prepare(skyLayer_, view.panoramaWidth / reduction, view.panoramaHeight / reduction) &&
      Prepare(cloudLayer_, view.panoramaWidth / cloudReduction, view.panoramaHeight / cloudReduction);
  // Draws the target's rows from `firstRow` up in bands, with the panorama's view reduced to it.
  const auto drawBands = [&](const LayerTarget& target, int scale, int firstRow, const auto& draw) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
    glViewport(0, 0, target.width, target.height);
    SkyView layerView = view;
    layerView.pixelScale = scale;
    glEnable(GL_SCISSOR_TEST);
    for (int row = std::max(firstRow, 0); complete && row < target.height; row += kLayerBandRows) {
      complete = keepGoing();
      if (!complete) break;
      glScissor(0, row, target.width, std::min(kLayerBandRows, target.height - row));
      draw(layerView);
    }
  };
  if (complete) {
    drawBands(skyLayer_, reduction, 0, [&](const SkyView& v) {
      glDisable(GL_BLEND);
      DrawSkyPass(kDomeOnly, s, v, {});
    });
  }
  if (complete) {
    // The discs drawn later read the clouds' coverage: no clouds, no coverage.
    glBindFramebuffer(GL_FRAMEBUFFER, cloudLayer_.fbo);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  const bool clouds = std::any_of(layers.begin(), layers.end(), [](const auto& l) { return l->GetCloudMap().size > 0; });
  if (complete && clouds) {
    // Clouds are only ever seen above the horizon, the upper half (a row spare for filtering).
    drawBands(cloudLayer_, cloudReduction, cloudLayer_.height / 2 - 1,
              [&](const SkyView& v) { BlendClouds(s, v, layers, true); });
    drawBands(skyLayer_, reduction, skyLayer_.height / 2 - 1, [&](const SkyView& v) {
      if (!layerProgram_) layerProgram_ = BuildProgram(shaders::kLayerFragment, "layer");
      glEnable(GL_BLEND);
      glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
      glUseProgram(layerProgram_);
      const Uniforms u(layerProgram_);
      SetView(u, v);
      u.Set("uCloudLayer", kMapUnit);
      glBindTexture(GL_TEXTURE_2D, cloudLayer_.texture);
      DrawFullScreen(vertexArray_);
      glBindTexture(GL_TEXTURE_2D, 0);
      glUseProgram(0);
      glDisable(GL_BLEND);
    });
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
  glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
  if (scissor) {
    glEnable(GL_SCISSOR_TEST);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  return complete;
}

void SkyRenderer::DrawPanoramaFromLayers(const SkyState& s, const SkyView& view) {
  GLint framebuffer = 0;
  GLint box[4] = {};
  glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
  glGetIntegerv(GL_SCISSOR_BOX, box);
  const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
  const Rows band = scissor ? Rows{box[1], box[1] + box[3]} : Rows{0, view.panoramaHeight};
  // The stretch puts each layer pixel back at the centre of the block it stands for.
  glBindFramebuffer(GL_READ_FRAMEBUFFER, skyLayer_.fbo);
  glBlitFramebuffer(0, 0, skyLayer_.width, skyLayer_.height, 0, 0, view.panoramaWidth, view.panoramaHeight,
                    GL_COLOR_BUFFER_BIT, GL_LINEAR);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ZERO, GL_ONE);
  glEnable(GL_SCISSOR_TEST);
  const SkyVariant variant = s.starBrightness > 0.0 ? kDiscsAndStarsUnderClouds : kDiscsUnderClouds;
  for (const Rows& r : DetailRowsIn(s, view, band)) {
    glScissor(box[0], r.first, box[2], r.last - r.first);
    DrawSkyPass(variant, s, view, {});
  }
  glDisable(GL_BLEND);
  glScissor(box[0], box[1], box[2], box[3]);
  if (!scissor) glDisable(GL_SCISSOR_TEST);
}

std::vector<std::pair<int, int>> SkyRenderer::PanoramaDetailRows(const SkyState& s, const SkyView& view) const {
  std::vector<std::pair<int, int>> rows;
  for (const Rows& r : DetailRowsIn(s, view, {0, view.panoramaHeight})) rows.emplace_back(r.first, r.last);
  return rows;
}

bool SkyRenderer::ReadSkyLayer(std::vector<float>& texels, int& width, int& height) const {
  if (!skyLayer_.fbo) return false;
  GLint framebuffer = 0;
  glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
  width = skyLayer_.width;
  height = skyLayer_.height;
  texels.resize(static_cast<size_t>(width) * height * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, skyLayer_.fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, texels.data());
  glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(framebuffer));
  return true;
}

bool SkyRenderer::Prepare(LayerTarget& target, int width, int height) {
  if (target.fbo && target.width == width && target.height == height) return true;
  Release(target);
  target.width = width;
  target.height = height;
  glGenTextures(1, &target.texture);
  glBindTexture(GL_TEXTURE_2D, target.texture);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, width, height);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Around the panorama the azimuth wraps; at the poles the rows end.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &target.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "Sky kit: cannot draw into a %d x %d layer.\n", width, height);
    Release(target);
    return false;
  }
  return true;
}

void SkyRenderer::Release(LayerTarget& target) {
  glDeleteFramebuffers(1, &target.fbo);
  glDeleteTextures(1, &target.texture);
  target = {};
}

void SkyRenderer::DrawClouds(const SkyState& s, const SkyView& view,
                             const std::vector<std::unique_ptr<CloudLayer>>& layers) {
  BlendClouds(s, view, layers, false);
}

void SkyRenderer::BlendClouds(const SkyState& s, const SkyView& view,
                              const std::vector<std::unique_ptr<CloudLayer>>& layers, bool ontoEmpty) {
  ForgetTexturesBeyondBound(layers);
  // Seen from below, the highest layer is the farthest: draw it first.
  std::vector<const CloudLayer*> order;
  for (const auto& layer : layers) order.push_back(layer.get());
  std::stable_sort(order.begin(), order.end(),
                   [](const CloudLayer* a, const CloudLayer* b) { return a->GetBaseAltitude() > b->GetBaseAltitude(); });

  glDisable(GL_DEPTH_TEST);
  glEnable(GL_BLEND);
  // The programs output colour already multiplied by coverage; the sky under the clouds stays
  // opaque, an empty layer gathers the coverage.
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, ontoEmpty ? GL_ONE : GL_ZERO,
                      ontoEmpty ? GL_ONE_MINUS_SRC_ALPHA : GL_ONE);
  glActiveTexture(GL_TEXTURE0 + kDetailUnit);
  glBindTexture(GL_TEXTURE_3D, detailNoise_);
  glActiveTexture(GL_TEXTURE0);
  for (const CloudLayer* layer : order) {
    if (layer->GetCloudMap().size == 0) continue;  // never seeded: nothing to draw
    const bool cirrus = layer->GetForm() == CloudForm::Cirriform;
    const GLuint program = cirrus ? cirrusProgram_ : cumulusProgram_;
    glUseProgram(program);
    glBindTexture(GL_TEXTURE_2D, CloudTexture(*layer));
    const Uniforms u(program);
    SetView(u, view);
    u.Set("uMap", kMapUnit);
    u.Set("uTile", static_cast<float>(std::max(layer->GetBaseLength(), 1.0)),
          static_cast<float>(std::max(layer->GetBaseWidth(), 1.0)));
    u.Set("uOffset", static_cast<float>(layer->GetLayerPositionX()), static_cast<float>(layer->GetLayerPositionZ()));
    u.Set("uInfinite", layer->GetIsInfinite());
    u.Set("uBase", layer->GetBaseAltitude());
    // A cumulus layer needs some depth to march through.
    u.Set("uThickness", std::max(layer->GetThickness(), 1.0));
    u.Set("uAlpha", std::clamp(layer->GetAlpha(), 0.0, 1.0));
    u.Set("uVisibility", kVisibility);
    u.Set("uLightDir", s.lightDirection);
    u.Set("uLightIrradiance", s.lightIrradiance);
    u.Set("uAmbientZenith", s.ambientZenith);
    u.Set("uAmbientHorizon", s.ambientHorizon);
    if (cirrus) {
      u.Set("uOpacity", kCirrusOpacity);
    } else {
      u.Set("uExtinction", kCumulusExtinction);
      u.Set("uMaxMarch", kCumulusMaxMarch);
      u.Set("uSteps", kCumulusSteps);
      u.Set("uStepLength", kStepLength);
      u.Set("uDetail", kDetailUnit);
    }
    DrawFullScreen(vertexArray_);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0 + kDetailUnit);
  glBindTexture(GL_TEXTURE_3D, 0);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  glDisable(GL_BLEND);
}

GLuint SkyRenderer::CloudTexture(const CloudLayer& layer) {
  const std::shared_ptr<const CloudMap>& map = layer.GetSharedCloudMap();
  if (!map || map->size == 0) return 0;
  auto found = std::find_if(maps_.begin(), maps_.end(), [&](const UploadedMap& m) { return m.map == map; });
  if (found != maps_.end()) {
    found->lastUse = ++mapUses_;
    return found->texture;
  }
  found = maps_.insert(maps_.end(), {map, 0, ++mapUses_});
  glGenTextures(1, &found->texture);
  glBindTexture(GL_TEXTURE_2D, found->texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R32F, map->size, map->size, 0, GL_RED, GL_FLOAT, map->values.data());
  // The mipmaps made here rather than by glGenerateMipmap: the software rasteriser compiles a
  // program for that at its first use, tens of milliseconds on the way to a preset's first
  // drawing, where these take a few.
  std::vector<float> level, smaller;
  const std::vector<float>* above = &map->values;
  for (int size = map->size, index = 1; size > 1; ++index) {
    size = HalveMapLevel(*above, size, smaller);
    glTexImage2D(GL_TEXTURE_2D, index, GL_R32F, size, size, 0, GL_RED, GL_FLOAT, smaller.data());
    level.swap(smaller);
    above = &level;
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // Whether the layer is infinite is part of what its map was seeded for, so one map has one
  // wrap mode.
  const GLint wrap = layer.GetIsInfinite() ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return found->texture;
}

void SkyRenderer::ForgetTexturesBeyondBound(const std::vector<std::unique_ptr<CloudLayer>>& layers) {
  const auto inUse = [&](const UploadedMap& m) {
    return std::any_of(layers.begin(), layers.end(), [&](const auto& layer) { return layer->GetSharedCloudMap() == m.map; });
  };
  while (maps_.size() > kKeptCloudTextures) {
    auto oldest = maps_.end();
    for (auto m = maps_.begin(); m != maps_.end(); ++m) {
      if (!inUse(*m) && (oldest == maps_.end() || m->lastUse < oldest->lastUse)) oldest = m;
    }
    if (oldest == maps_.end()) return;
    glDeleteTextures(1, &oldest->texture);
    maps_.erase(oldest);
  }
}

}  // namespace SilverLining
