#include "HXBackground.h"

#include <EGL/eglext.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numbers>

#include "PanoramaStretch.h"
#include "skykit/Atmosphere.h"

namespace {

// One surfaceless display serves every view of the process; it stays initialised until exit.
EGLDisplay SurfacelessDisplay() {
  static const EGLDisplay display = [] {
    const auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return EGL_NO_DISPLAY;
    EGLDisplay d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d == EGL_NO_DISPLAY || !eglInitialize(d, nullptr, nullptr)) return EGL_NO_DISPLAY;
    return d;
  }();
  return display;
}

void ReportGLError(const char* during) {
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR) std::printf("OpenGL error %d (0x%08x) while %s\n", error, error, during);
}

void DiscardGLErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

// Rows of a panorama drawn at a time: a multiple of the rasteriser's tiles, small enough that
// a request to stop is heard within a fraction of the whole drawing.
constexpr int kPanoramaBandRows = 256;
// Large panoramas draw the dome and the clouds at reduced sizes first and stretch them over
// the panorama on the CPU (both are smooth at the scale of a pixel); only the rows of the sun
// and moon, or by night of the stars, are drawn and read back at the full size. From
// kLayeredFromWidth on the dome is reduced kLayerReduction times (the clouds twice that); from
// kCloudsReducedFromWidth on (a quick look) only clouds there are, at half the size, since
// marching through them is most of its cost. Smaller panoramas, and clear ones of that size, are
// cheap enough to draw whole.
constexpr int kLayeredFromWidth = 2048;
constexpr int kLayerReduction = 2;
constexpr int kCloudsReducedFromWidth = 512;

// How many times smaller a panorama's dome layer is drawn; 0 when it is drawn whole.
int LayerReductionFor(int width, const SilverLining::Atmosphere* atmosphere) {
  if (width >= kLayeredFromWidth) return kLayerReduction;
  const bool clouds = atmosphere && !atmosphere->GetConditions().GetCloudLayers().empty();
  return width >= kCloudsReducedFromWidth && clouds ? 1 : 0;
}
// A quick panorama and a full one are kept; a third size replaces the older.
constexpr size_t kKeptPanoramaTargets = 2;

}  // namespace

bool containsSubstring(const char* haystack, const char* needle) {
  return haystack && needle && *needle && std::strstr(haystack, needle) != nullptr;
}

HXBackground::HXBackground(double width, double height)
    : _size{width, height}, m_aspectRatio(static_cast<float>(width / height)) {
  prepareOpenGLIfNecessary();
}

HXBackground::~HXBackground() {
  m_atm = nullptr;
  if (_openGLContext == EGL_NO_CONTEXT) return;
  // The framebuffers, renderbuffers and panorama targets go with the context.
  EGLDisplay display = SurfacelessDisplay();
  // A context still current here would only be destroyed once released.
  if (eglGetCurrentContext() == _openGLContext) {
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
  eglDestroyContext(display, _openGLContext);
}

bool HXBackground::prepareOpenGLIfNecessary() { return _openGLContext != EGL_NO_CONTEXT || prepareOpenGL(); }

bool HXBackground::prepareOpenGL() {
  if (_openGLContext != EGL_NO_CONTEXT) {
    std::fprintf(stderr, "Offscreen sky view: the OpenGL context exists already.\n");
    return false;
  }
  EGLDisplay display = SurfacelessDisplay();
  if (display == EGL_NO_DISPLAY) {
    std::fprintf(stderr, "Offscreen sky view: no EGL display for offscreen rendering.\n");
    return false;
  }
  eglBindAPI(EGL_OPENGL_API);
  const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4,
                               EGL_CONTEXT_MINOR_VERSION, 5,
                               EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                               EGL_NONE};
  _openGLContext = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
  if (_openGLContext == EGL_NO_CONTEXT) {
    std::fprintf(stderr, "Offscreen sky view: cannot create an OpenGL 4.5 context (EGL error 0x%x).\n",
                 eglGetError());
    return false;
  }
  makeContextCurrent();

  const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  if (!containsSubstring(extensions, "GL_EXT_framebuffer_object")) {
    std::fprintf(stderr, "Offscreen sky view: OpenGL lacks framebuffer objects.\n");
    return false;
  }

  const auto w = static_cast<GLsizei>(static_cast<unsigned>(_size[0]));
  const auto h = static_cast<GLsizei>(static_cast<unsigned>(_size[1]));
  GLuint depthBuffer = 0, colorBuffer = 0;
  glGenRenderbuffers(1, &depthBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
  ReportGLError("creating depth render buffer");
  glGenRenderbuffers(1, &colorBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA32F, w, h);
  ReportGLError("creating color render buffer");
  glGenFramebuffers(1, &_fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  ReportGLError("binding framebuffer");
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
  ReportGLError("specifying color render buffer");

  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "Problem with OpenGL framebuffer after specifying color render buffer. %d (0x%x)\n",
                 status, status);
    return false;
  }
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  ReportGLError("specifying depth render buffer");
  status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "Problem with OpenGL framebuffer after specifying depth render buffer. %d (0x%x)\n",
                 status, status);
    return false;
  }
  glViewport(0, 0, w, h);
  return true;
}

void HXBackground::makeContextCurrent() {
  if (_openGLContext == EGL_NO_CONTEXT) return;
  // The bound client API is per thread.
  eglBindAPI(EGL_OPENGL_API);
  eglMakeCurrent(SurfacelessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, _openGLContext);
}

void HXBackground::releaseContext() {
  if (_openGLContext != EGL_NO_CONTEXT && eglGetCurrentContext() == _openGLContext) {
    eglMakeCurrent(SurfacelessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  }
}

void HXBackground::draw() {
  if (_openGLContext == EGL_NO_CONTEXT) return;
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  ReportGLError("binding framebuffer");
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "Problem with OpenGL framebuffer in draw. %d (0x%x)\n", status, status);
    return;
  }
  DiscardGLErrors();
  // Opaque green marks a face the kit did not draw.
  glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  DiscardGLErrors();
  if (!m_atm) {
    glClear(GL_COLOR_BUFFER_BIT);
    return;
  }

  constexpr double kNear = 2.0, kFar = 200000.0;
  // A 90-degree vertical field of view: the near plane's half height equals its distance.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-kNear * m_aspectRatio, kNear * m_aspectRatio, -kNear, kNear, kNear, kFar);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotated(m_pitch * 180.0 / std::numbers::pi, 1.0, 0.0, 0.0);
  glRotated(m_yaw * 180.0 / std::numbers::pi, 0.0, 1.0, 0.0);

  double modelView[16], projection[16];
  glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  m_atm->SetCameraMatrix(modelView);
  m_atm->SetProjectionMatrix(projection);
  m_atm->DrawSky(true, false, 0.0, true, true, true);
  m_atm->DrawObjects(true, true, true, 0.0);
  glFlush();
}

std::unique_ptr<float[]> HXBackground::getBytes() {
  const auto w = static_cast<size_t>(static_cast<unsigned>(_size[0]));
  const auto h = static_cast<size_t>(static_cast<unsigned>(_size[1]));
  const size_t rowFloats = w * 4;
  // Without a context there is nothing to read: black.
  if (_openGLContext == EGL_NO_CONTEXT) return std::make_unique<float[]>(rowFloats * h);
  // The read fills every float; clearing 64 MiB first would only cost time.
  std::unique_ptr<float[]> pixels(new float[rowFloats * h]);
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, static_cast<GLsizei>(w), static_cast<GLsizei>(h), GL_RGBA, GL_FLOAT, pixels.get());
  // OpenGL reads bottom row first; the caller wants the top row first. Swapping rows in place
  // spares a second 64 MiB block per face.
  auto row = std::make_unique<float[]>(rowFloats);
  for (size_t top = 0, bottom = h - 1; top < bottom; ++top, --bottom) {
    float* a = pixels.get() + top * rowFloats;
    float* b = pixels.get() + bottom * rowFloats;
    std::memcpy(row.get(), a, rowFloats * sizeof(float));
    std::memcpy(a, b, rowFloats * sizeof(float));
    std::memcpy(b, row.get(), rowFloats * sizeof(float));
  }
  return pixels;
}

const HXBackground::PanoramaTarget* HXBackground::panoramaTarget(int width, int height) {
  for (const PanoramaTarget& target : _panoramaTargets) {
    if (target.width == width && target.height == height) return &target;
  }
  if (_panoramaTargets.size() >= kKeptPanoramaTargets) {
    glDeleteFramebuffers(1, &_panoramaTargets.front().fbo);
    glDeleteTextures(1, &_panoramaTargets.front().texture);
    _panoramaTargets.erase(_panoramaTargets.begin());
  }
  PanoramaTarget target{width, height, 0, 0};
  glGenTextures(1, &target.texture);
  glBindTexture(GL_TEXTURE_2D, target.texture);
  glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, width, height);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &target.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, target.fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
  ReportGLError("creating the panorama target");
  const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "Problem with the OpenGL panorama framebuffer. %d (0x%x)\n", status, status);
    glDeleteFramebuffers(1, &target.fbo);
    glDeleteTextures(1, &target.texture);
    return nullptr;
  }
  _panoramaTargets.push_back(target);
  return &_panoramaTargets.back();
}

bool HXBackground::drawPanorama(float* pixels, int width, int height, const Eigen::Matrix3d& panoramaToKit,
                                double scale, const std::function<bool()>& keepGoing) {
  if (_openGLContext == EGL_NO_CONTEXT || width <= 0 || height <= 0) return false;
  const PanoramaTarget* target = panoramaTarget(width, height);
  if (!target) return false;
  glBindFramebuffer(GL_FRAMEBUFFER, target->fbo);
  glViewport(0, 0, width, height);
  glEnable(GL_SCISSOR_TEST);
  if (m_atm) {
    m_atm->SetPanoramicView(width, height, panoramaToKit);
    m_atm->SetDrawScale(scale);
  }
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  const int reduction = LayerReductionFor(width, m_atm);
  const bool complete = reduction > 0 ? drawLayeredBands(pixels, width, height, reduction, scale, keepGoing)
                                      : drawWholeBands(pixels, width, height, scale, keepGoing);
  glDisable(GL_SCISSOR_TEST);
  if (m_atm) m_atm->SetDrawScale(1.0);
  // Back to the faces' framebuffer and size.
  glBindFramebuffer(GL_FRAMEBUFFER, _fbo);
  glViewport(0, 0, static_cast<GLsizei>(_size[0]), static_cast<GLsizei>(_size[1]));
  return complete;
}

bool HXBackground::drawWholeBands(float* pixels, int width, int height, double scale,
                                  const std::function<bool()>& keepGoing) {
  for (int row = 0; row < height; row += kPanoramaBandRows) {
    if (!keepGoing()) return false;
    const int rows = std::min(kPanoramaBandRows, height - row);
    glScissor(0, row, width, rows);
    // The sky covers every pixel; the clear colour shows only where the kit draws nothing.
    if (!m_atm || !m_atm->DrawSky(true, false, 0.0, true, true, true)) {
      glClearColor(0.0f, static_cast<float>(scale), 0.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
    } else {
      m_atm->DrawObjects(true, true, true, 0.0);
    }
    glReadPixels(0, row, width, rows, GL_RGBA, GL_FLOAT, pixels + static_cast<size_t>(row) * width * 4);
  }
  return true;
}

bool HXBackground::drawLayeredBands(float* pixels, int width, int height, int reduction, double scale,
                                    const std::function<bool()>& keepGoing) {
  std::vector<float> layer;
  int layerWidth = 0, layerHeight = 0;
  std::vector<std::pair<int, int>> detailRows;
  if (m_atm) {
    if (!m_atm->DrawPanoramaLayers(reduction, keepGoing) ||
        !m_atm->ReadPanoramaLayer(layer, layerWidth, layerHeight)) {
      return false;
    }
    detailRows = m_atm->PanoramaDetailRows();
  }
  // Without an atmosphere, the clear colour everywhere.
  const float clear[4] = {0.0f, static_cast<float>(scale), 0.0f, 1.0f};
  for (int row = 0; row < height; row += kPanoramaBandRows) {
    if (!keepGoing()) return false;
    const int last = std::min(row + kPanoramaBandRows, height);
    if (!m_atm) {
      SilverLining::FillRows(clear, pixels, width, row, last);
      continue;
    }
    SilverLining::StretchLayerRows(layer.data(), layerWidth, layerHeight, reduction, pixels, width, row, last);
    // Only the sun's and moon's rows, or by night the stars', are drawn per pixel and read back.
    for (const auto& [first, end] : detailRows) {
      const int from = std::max(first, row), to = std::min(end, last);
      if (from >= to) continue;
      glScissor(0, from, width, to - from);
      m_atm->DrawPanoramaFromLayers();
      glReadPixels(0, from, width, to - from, GL_RGBA, GL_FLOAT, pixels + static_cast<size_t>(from) * width * 4);
    }
  }
  return true;
}
