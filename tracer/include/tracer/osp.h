// The path tracer's public API: the subset of the OSPRay 3 C API that the engine uses, with the
// same function, enum and parameter names and the documented meanings. Everything here is
// implemented by this library on Embree and oneTBB.
//
// Objects and their parameters:
//   camera "perspective": position, direction, up, aspect, fovy (degrees), apertureRadius,
//     focusDistance, imageStart, imageEnd (vec2f screen window, 0..1, y from the bottom)
//   camera "panoramic": position, direction, up, imageStart, imageEnd; 360 x 180 degrees
//     equirectangular, the image centre along direction, the bottom row looking down
//   geometry "mesh": vertex.position, vertex.normal, vertex.texcoord (vec2f), vertex.color
//     (vec3f or vec4f), index (vec3ui); triangles with an index out of range are ignored
//   geometric model: material (one material, an array of materials with one entry or one per
//     primitive, or a uint array of indices into the renderer's "material" list)
//   group: geometry (array of geometric models); instance: group, transform (affine3f: the
//     three columns of the linear part, then the translation); world: instance, light (arrays)
//   renderer "pathtracer": lightSamples (negative: every light), roulettePathLength,
//     maxPathLength, pixelFilter (0 point, 1 box, others Gaussian), backgroundColor (vec4f or
//     vec3f), mipMapBias, material (array); extension: primaryOnly (bool, camera rays shaded by
//     base colour x cosine, for benchmarks)
//   material "principled": baseColor (Lambertian for now)
//   texture "texture2d": format (OSPTextureFormat), filter (OSPTextureFilter), data (2-D array of
//     vec4uc or vec4f, first row at v = 0); lookups wrap around
//   light "hdri": map (texture2d), up, direction, color, intensity, visible. The map is
//     latitude/longitude around up: u = 0.5 along direction, u growing to the right of a viewer
//     looking along direction (the panoramic camera with the same frame shows it unmirrored),
//     v = 0 straight down
//   light "distant": direction (of travel), color, intensity (irradiance; radiance with
//     intensityQuantity OSP_INTENSITY_QUANTITY_RADIANCE), angularDiameter (degrees), visible
//   image operations "tonemapper" (exposure, contrast, shoulder, midIn, midOut, hdrMax,
//     acesColor) and "denoiser"; a frame buffer's "imageOperation" array runs in order after
//     every frame on a copy of the accumulated colour
//
// Frame buffer channels (row 0 is the bottom row in every channel):
//   OSP_FB_COLOR     RGBA32F: 4 floats per pixel (RGBA8, SRGBA: 4 bytes), after image operations
//   OSP_FB_ACCUM     4 floats per pixel, the running mean since the last reset
//   OSP_FB_VARIANCE  4 floats per pixel, the running mean of every second frame
//   OSP_FB_DEPTH     1 float per pixel, distance along the camera ray to the first hit of the
//                    latest frame, infinity where nothing is hit
//   OSP_FB_NORMAL    3 floats per pixel (vec3f), mean world-space shading normal of the first hit
//   OSP_FB_ALBEDO    3 floats per pixel (vec3f), mean albedo of the first hit (the background
//                    where nothing is hit)
//   OSP_FB_VISIBILITY 1 float per pixel, mean share of the direct light sampled at the first hit
//                    that its shadow rays let through (0 where none was sampled)
// Rendering is deterministic: a pixel's random numbers depend on the pixel and the frame index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

extern "C" {

// ---- handles --------------------------------------------------------------------------------

struct OSPManagedObject_t;
using OSPObject = OSPManagedObject_t*;
using OSPDevice = OSPObject;
using OSPData = OSPObject;
using OSPCamera = OSPObject;
using OSPFrameBuffer = OSPObject;
using OSPFuture = OSPObject;
using OSPGeometry = OSPObject;
using OSPGeometricModel = OSPObject;
using OSPGroup = OSPObject;
using OSPInstance = OSPObject;
using OSPWorld = OSPObject;
using OSPLight = OSPObject;
using OSPMaterial = OSPObject;
using OSPTexture = OSPObject;
using OSPRenderer = OSPObject;
using OSPImageOperation = OSPObject;

// ---- enums ----------------------------------------------------------------------------------

typedef enum {
  OSP_NO_ERROR = 0,
  OSP_UNKNOWN_ERROR = 1,
  OSP_INVALID_ARGUMENT = 2,
  OSP_INVALID_OPERATION = 3,
  OSP_OUT_OF_MEMORY = 4,
  OSP_UNSUPPORTED_CPU = 5,
  OSP_VERSION_MISMATCH = 6,
} OSPError;

typedef enum {
  OSP_UNKNOWN = 9999999,
  OSP_DEVICE = 100,
  OSP_VOID_PTR = 200,
  OSP_BOOL = 250,
  OSP_OBJECT = 1000,
  OSP_DATA,
  OSP_CAMERA,
  OSP_FRAMEBUFFER,
  OSP_FUTURE,
  OSP_GEOMETRIC_MODEL,
  OSP_GEOMETRY,
  OSP_GROUP,
  OSP_IMAGE_OPERATION,
  OSP_INSTANCE,
  OSP_LIGHT,
  OSP_MATERIAL,
  OSP_RENDERER,
  OSP_TEXTURE,
  OSP_TRANSFER_FUNCTION,
  OSP_VOLUME,
  OSP_VOLUMETRIC_MODEL,
  OSP_WORLD,
  OSP_STRING = 1500,
  OSP_CHAR = 2000,
  OSP_UCHAR = 2500,
  OSP_VEC2UC,
  OSP_VEC3UC,
  OSP_VEC4UC,
  OSP_INT = 4000,
  OSP_VEC2I,
  OSP_VEC3I,
  OSP_VEC4I,
  OSP_UINT = 4500,
  OSP_VEC2UI,
  OSP_VEC3UI,
  OSP_VEC4UI,
  OSP_LONG = 5000,
  OSP_ULONG = 5550,
  OSP_FLOAT = 6000,
  OSP_VEC2F,
  OSP_VEC3F,
  OSP_VEC4F,
  OSP_DOUBLE = 7000,
  OSP_BOX1F = 10500,
  OSP_LINEAR3F = 12000,
  OSP_AFFINE3F = 12500,
} OSPDataType;

typedef enum {
  OSP_FB_NONE = 0,
  OSP_FB_RGBA8 = 1,
  OSP_FB_SRGBA = 2,
  OSP_FB_RGBA32F = 3,
} OSPFrameBufferFormat;

typedef enum {
  OSP_FB_COLOR = 1 << 0,
  OSP_FB_DEPTH = 1 << 1,
  OSP_FB_ACCUM = 1 << 2,
  OSP_FB_VARIANCE = 1 << 3,
  OSP_FB_NORMAL = 1 << 4,
  OSP_FB_ALBEDO = 1 << 5,
  OSP_FB_VISIBILITY = 1 << 6,
} OSPFrameBufferChannel;

typedef enum {
  OSP_TEXTURE_RGBA8 = 0,
  OSP_TEXTURE_SRGBA = 1,
  OSP_TEXTURE_RGBA32F = 2,
} OSPTextureFormat;

typedef enum {
  OSP_TEXTURE_FILTER_LINEAR = 0,
  OSP_TEXTURE_FILTER_NEAREST = 1,
} OSPTextureFilter;

typedef enum {
  OSP_INTENSITY_QUANTITY_RADIANCE = 0,
  OSP_INTENSITY_QUANTITY_IRRADIANCE = 1,
  OSP_INTENSITY_QUANTITY_INTENSITY = 2,
  OSP_INTENSITY_QUANTITY_POWER = 3,
  OSP_INTENSITY_QUANTITY_SCALE = 4,
} OSPIntensityQuantity;

typedef enum {
  OSP_NONE_FINISHED = 0,
  OSP_WORLD_RENDERED = 10,
  OSP_WORLD_COMMITTED = 20,
  OSP_FRAME_FINISHED = 30,
  OSP_TASK_FINISHED = 100000,
} OSPSyncEvent;

typedef struct {
  int hasHit;
  float worldPosition[3];
  OSPInstance instance;
  OSPGeometricModel model;
  uint32_t primID;
} OSPPickResult;

// ---- library life ---------------------------------------------------------------------------

OSPError ospInit(int* argc = nullptr, const char** argv = nullptr);
void ospShutdown();
OSPDevice ospNewDevice(const char* type = "default");
void ospSetCurrentDevice(OSPDevice device);
OSPDevice ospGetCurrentDevice();
void ospDeviceCommit(OSPDevice device);
void ospDeviceRelease(OSPDevice device);
OSPError ospLoadModule(const char* name);

// ---- objects and parameters -----------------------------------------------------------------

void ospRetain(OSPObject object);
void ospRelease(OSPObject object);
void ospCommit(OSPObject object);
void ospSetParam(OSPObject object, const char* name, OSPDataType type, const void* value);
void ospRemoveParam(OSPObject object, const char* name);

// ---- data arrays ----------------------------------------------------------------------------

typedef void (*OSPDeleterCallback)(const void* userData, const void* sharedData);

// Wraps caller memory without copying; the caller keeps it alive while the array is in use.
OSPData ospNewSharedData(const void* sharedData, OSPDataType type, uint64_t numItems1,
                         int64_t byteStride1 = 0, uint64_t numItems2 = 1, int64_t byteStride2 = 0,
                         uint64_t numItems3 = 1, int64_t byteStride3 = 0,
                         OSPDeleterCallback deleter = nullptr, const void* userData = nullptr);
// An array owned by the library, filled with ospCopyData.
OSPData ospNewData(OSPDataType type, uint64_t numItems1, uint64_t numItems2 = 1,
                   uint64_t numItems3 = 1);
void ospCopyData(OSPData source, OSPData destination, uint64_t destinationIndex1 = 0,
                 uint64_t destinationIndex2 = 0, uint64_t destinationIndex3 = 0);

// ---- object factories -----------------------------------------------------------------------

OSPCamera ospNewCamera(const char* type);
OSPGeometry ospNewGeometry(const char* type);
OSPGeometricModel ospNewGeometricModel(OSPGeometry geometry = nullptr);
OSPGroup ospNewGroup();
OSPInstance ospNewInstance(OSPGroup group = nullptr);
OSPWorld ospNewWorld();
OSPLight ospNewLight(const char* type);
OSPMaterial ospNewMaterial(const char* materialType);
OSPTexture ospNewTexture(const char* type);
OSPRenderer ospNewRenderer(const char* type);
OSPImageOperation ospNewImageOperation(const char* type);

// ---- frame buffers and rendering ------------------------------------------------------------

// Memory running out raises std::bad_alloc to the caller: here, and from ospWait for a frame
// that could not get what it needed, so the caller decides what a failed frame means.
// A frame whose world's BVH could not be built says so by raising OSPSceneOutOfMemory, a
// std::bad_alloc of its own: the scene, not the frame, is too large for the memory there is.
struct OSPSceneOutOfMemory : std::bad_alloc {
  const char* what() const noexcept override { return "the scene's BVH cannot be built: not enough memory"; }
};
OSPFrameBuffer ospNewFrameBuffer(int sizeX, int sizeY, OSPFrameBufferFormat format = OSP_FB_SRGBA,
                                 uint32_t channels = OSP_FB_COLOR);
const void* ospMapFrameBuffer(OSPFrameBuffer frameBuffer,
                              OSPFrameBufferChannel channel = OSP_FB_COLOR);
void ospUnmapFrameBuffer(const void* mapped, OSPFrameBuffer frameBuffer);
// Mean over tiles of the difference between the full mean and the every-second-frame mean,
// relative to brightness; infinity before two frames (needs OSP_FB_VARIANCE).
float ospGetVariance(OSPFrameBuffer frameBuffer);
void ospResetAccumulation(OSPFrameBuffer frameBuffer);

// Starts one frame (one sample per pixel) on the worker pool and returns at once. The future
// keeps every object of the frame alive; releasing an unfinished future waits for the frame.
OSPFuture ospRenderFrame(OSPFrameBuffer frameBuffer, OSPRenderer renderer, OSPCamera camera,
                         OSPWorld world);
float ospRenderFrameBlocking(OSPFrameBuffer frameBuffer, OSPRenderer renderer, OSPCamera camera,
                             OSPWorld world);
int ospIsReady(OSPFuture future, OSPSyncEvent event = OSP_TASK_FINISHED);
void ospWait(OSPFuture future, OSPSyncEvent event = OSP_TASK_FINISHED);
void ospCancel(OSPFuture future);
float ospGetProgress(OSPFuture future);
float ospGetTaskDuration(OSPFuture future);

// screenX from the left edge, screenY from the bottom edge, both 0..1. The instance and model in
// the result are borrowed from the world: not retained, so the caller does not release them.
void ospPick(OSPPickResult* result, OSPFrameBuffer frameBuffer, OSPRenderer renderer,
             OSPCamera camera, OSPWorld world, float screenX, float screenY);

// ---- typed parameter helpers ----------------------------------------------------------------

void ospSetString(OSPObject object, const char* name, const char* value);
void ospSetObject(OSPObject object, const char* name, OSPObject value);
void ospSetBool(OSPObject object, const char* name, int value);
void ospSetFloat(OSPObject object, const char* name, float value);
void ospSetInt(OSPObject object, const char* name, int value);
void ospSetUInt(OSPObject object, const char* name, uint32_t value);
void ospSetVec2f(OSPObject object, const char* name, float x, float y);
void ospSetVec3f(OSPObject object, const char* name, float x, float y, float z);
void ospSetVec4f(OSPObject object, const char* name, float x, float y, float z, float w);
void ospSetVec3i(OSPObject object, const char* name, int x, int y, int z);
// Wraps one object in a one-element array parameter.
void ospSetObjectAsData(OSPObject object, const char* name, OSPDataType type, OSPObject value);

}  // extern "C"
