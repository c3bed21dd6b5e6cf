// The model of one engine as the host sent it (inches, Z up, raw pixels), and the path-tracer
// objects made from it when the rendering is prepared.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <Eigen/Core>

#include "engine/EngineTypes.h"
#include "engine/OspRef.h"
#include "engine/Surface.h"
#include "engine/TextureCache.h"

namespace engine {

class Scene;

// The engine's path-tracer objects that its scene's export reaches: the renderer takes the
// material list; the environment and sun lights lead the light list. Borrowed: the engine
// owns them and outlives its scene.
struct SceneTargets {
  OSPRenderer renderer = nullptr;
  OSPLight environmentLight = nullptr;
  OSPLight sunLight = nullptr;
};

struct Texture {
  std::string path;  // empty for a derived map
  bool transparent = false;
  std::vector<Surface> surfaces;  // at most one from scene building
};

struct Material {
  std::string name;  // "##CACHE##" stands for the material already exported under materialId
  float color1[3] = {0, 0, 0};
  float color2[3] = {0, 0, 0};  // base colour
  float color3[3] = {0, 0, 0};
  float diffuse = 0;
  float spareValue = 0;
  float reflection = 0;  // 0 to 1
  float glossiness = 0;  // > 0 means glossy
  float refractionIndex = 0;  // <= 0: not given
  float spareCount = 0;
  float opacity = 0;  // 1 opaque, 0 fully transparent
  bool hasTexture = false;
  Texture texture;  // colour texture
  float reliefStrength = 0;  // > 0 asks for a relief map derived from the colour texture
  Texture reliefTexture;
  float luminance = 0;  // > 0 means emissive
  bool spareFlag = false;
  std::string materialType;  // "Metallic" selects metal rendering
  uint64_t materialId = 0;
};

enum LightType : int32_t {
  LightType_Point = 0,
  LightType_Spot = 1,
  LightType_Directional = 2,
};

// Fields a light type does not use hold no meaning for it and are never read.
struct Light {
  int32_t type = LightType_Point;
  float color[3] = {0, 0, 0};  // the largest component is the intensity
  float position[3] = {0, 0, 0};   // inches, Z up
  float direction[3] = {0, 0, 0};  // Z up
  float innerConeAngle = 0;        // radians
  float outerConeAngle = 0;
  float cosInnerConeAngle = 0;
  float cosOuterConeAngle = 0;
  OspRef ospLight;  // made by the light export
};

// Geometry as the host sent it, staged raw until Init converts it. Held through shared
// references by the scene's mesh list and the current-mesh slot.
class Mesh {
 public:
  virtual ~Mesh() = default;

  // Empties geometry and staging lists; placements, identifiers and the cached flag stay.
  virtual void Clear();
  // Converts the raw staging lists into positions, normals, uvs, indices and face words.
  virtual void Init();
  // A hook for view-dependent geometry; nothing here changes with the viewer.
  virtual void Update(const Eigen::Vector3f& /*viewer*/) {}
  virtual bool IsStatic() const = 0;

  virtual std::vector<Eigen::Vector3f>& Positions() { return positions; }
  virtual std::vector<Eigen::Vector3f>& Normals() { return normals; }
  virtual std::vector<Eigen::Vector2f>& Uvs() { return uvs; }
  virtual std::vector<Eigen::Vector2f>& LmUvs() { return lmUvs; }
  virtual std::vector<Eigen::Vector3f>& VertexColors() { return vertexColors; }

  std::vector<Eigen::Vector3f> positions;  // one per vertex plus one unfilled spare
  std::vector<Eigen::Vector3f> normals;
  std::vector<Eigen::Vector2f> uvs;  // two pairs per vertex, interleaved
  std::vector<Eigen::Vector2f> lmUvs;
  std::vector<Eigen::Vector3f> vertexColors;
  int32_t vertexCount = 0;
  int32_t triangleCount = 0;
  // Box of the raw positions as Init found them, in the mesh's own coordinates; inside out
  // (min above max) without vertices.
  Eigen::Vector3f boundsMin = Eigen::Vector3f::Constant(std::numeric_limits<float>::max());
  Eigen::Vector3f boundsMax = Eigen::Vector3f::Constant(-std::numeric_limits<float>::max());
  // HostGeometry::kFloatsPerVertex floats per vertex: position, normal, first uv pair, second uv pair.
  std::vector<float> rawVertices;
  std::vector<uint32_t> rawIndices;    // 3 per triangle, counted from the mesh's first vertex
  std::vector<uint32_t> rawFaceWords;  // 2 per triangle: material index, host's fifth word
  std::vector<uint32_t> indices;
  std::vector<uint32_t> faceWords;
  // Object-to-world matrices, column-major (row r, column c at 4c + r), inches, Z up.
  std::vector<std::array<float, 16>> objToWorld;
  std::vector<uint64_t> rootInstanceIds;
  // Refers by its single identifier to an instance exported before; no geometry, no matrix.
  bool isCachedReference = false;
};

class StaticMesh : public Mesh {
 public:
  bool IsStatic() const override { return true; }
};

class Billboard : public Mesh {
 public:
  bool IsStatic() const override { return false; }

  float origin[3] = {0, 0, 0};     // inches, Z up
  float direction[3] = {0, 0, 0};  // horizontal facing: z = 0, (x, y) unit or (0, 0)
};

class Scene {
 public:
  Scene() = default;
  ~Scene() = default;
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // Empties the model and every path-tracer object of the scene, the two caches included: it
  // runs when the engine starts and when it goes, and the engine shuts the path tracer down
  // right after, so nothing may still hold a handle then.
  void Clear();
  // Empties the model for a reload; the caches and the engine's objects stay so that the host
  // can refer to instances and materials exported before.
  void ClearModelData();
  // Builds the path-tracer scene from the model.
  void InitScene(const SceneTargets& engineObjects);

  // Exports every material in list order, reusing cached objects by identifier, then drops
  // the cache entries the list no longer names.
  void ExportMaterials();
  // May change the pixels of the material's colour surface (the lightness lift). Answers the
  // material's object, which the material cache keeps under its identifier.
  OspRef ExportOpaqueMaterial_Ospray(Material& material, bool isMetal);
  // Gives the materials waiting for a colour texture those that arrived since the last call.
  // Materials exported meanwhile (with their base colour) are exported again with their
  // texture; true when one was, and the rendering must start over. Main thread before the
  // rendering starts or while it is paused, or rendering thread before its parameter update.
  bool AttachArrivedTextures();
  // Exports again the materials at `indices`, which got their texture after their export.
  void ExportArrivedTextures(const std::vector<size_t>& indices);
  // Rendering thread, in its parameter update (the part prepared without the parameter lock).
  void UpdateMaterials(const LightFactors& factors);

  // Converts each mesh's staged lists (Mesh::Init), then makes one geometry, model and group
  // per mesh and one instance per placement; the instance transform alone converts host
  // inches, Z up, to metres, Y up. Leaves the world's commit to the light export.
  void ExportMeshes_Ospray();

  // Sets the world's lights and commits the world.
  void ExportLights();
  // Rendering thread, in its parameter update (the part prepared without the parameter lock).
  // The sun light's intensity before the physical factor comes from the engine's sky.
  void UpdateLights(const LightFactors& factors, float pointLightRadius,
                    float physicalLightDiameter, float sunLightIntensity);

  std::vector<Light> lights;
  std::vector<Material> materials;  // position = the material index faces refer to
  // Raw vertex positions of every mesh, placements not applied (a size hint for navigation
  // rather than the world's box); inside out without vertices. Set by InitScene.
  float boundsMin[3];
  float boundsMax[3];
  std::vector<std::shared_ptr<Mesh>> meshes;  // position = the mesh index the host refers to
  std::shared_ptr<Mesh> currentMesh;
  OspRef world;
  std::vector<OspRef> ospMaterials;  // one per entry of materials, same order
  std::vector<OspRef> ospLights;     // 0 environment, 1 sun, then the host's lights
  std::vector<OspRef> ospInstances;
  std::map<uint64_t, OspRef> materialCache;  // by Material::materialId
  std::unordered_map<uint64_t, OspRef> instanceCache;  // by root-instance identifier
  SceneTargets targets;  // set by InitScene, cleared by Clear
  TextureCache textures;  // the model's colour textures by path
};

}  // namespace engine
