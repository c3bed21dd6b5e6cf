#include "client/ModelImport.h"

#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <assimp/Importer.hpp>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <set>

#include "client/EmbeddedTextures.h"
#include "client/Framing.h"
#include "client/LegacyText.h"
#include "client/MaterialConversion.h"
#include "client/ModelFiles.h"
#include "client/SceneStructure.h"
#include "client/SkinnedPose.h"
#include "client/TexturePaths.h"
#include "client/VertexColours.h"
#include "hostlink/Wire.h"

namespace hostclient {

namespace {

namespace fs = std::filesystem;

constexpr float kInchesPerMetre = 39.37008f;
// Generated normals are shared across an edge only where its faces meet at less than this
// (degrees): a finely divided curve turns smooth, a box keeps its hard edges.
constexpr float kSmoothingAngle = 30.0f;

constexpr std::string_view kAssimpsPlaceholderTexture = "$texture_dummy.bmp";

// Turns the file's axes into the host's: up to +Z, right to +X and the front to -Y, the side
// the camera looks from. Y up facing +Z: (x, y, z) -> (x, -z, y).
aiMatrix4x4 hostAxesFrom(const FileAxes& axes) {
  // The file's vector that becomes the host's unit vector along `direction`.
  const auto row = [](AxisDirection direction, bool flipped) {
    aiVector3D along(0, 0, 0);
    along[static_cast<unsigned>(direction.axis)] = direction.negative != flipped ? -1.0f : 1.0f;
    return along;
  };
  const aiVector3D x = row(axes.right, false), y = row(axes.front, true), z = row(axes.up, false);
  return aiMatrix4x4(x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, 0, 0, 0, 1);
}

std::array<float, 16> columnMajor(const aiMatrix4x4& m) {
  return {m.a1, m.b1, m.c1, m.d1, m.a2, m.b2, m.c2, m.d2, m.a3, m.b3, m.c3, m.d3, m.a4, m.b4, m.c4, m.d4};
}

std::string lowercaseExtension(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return extension;
}

// Resolves texture references and names each one that cannot be found once.
class TextureFinder {
 public:
  TextureFinder(const aiScene& scene, fs::path folder, const ImportOptions& options)
      : scene_(scene), folder_(std::move(folder)), options_(options) {}

  // A reference "*N" names a texture inside the file; another one is looked for beside the
  // model first, then among the file's own textures by its file name.
  std::string operator()(const std::string& reference) {
    // The name Assimp gives a model that names no texture of its own (an MD2 file without a
    // skin): no file, and nothing the user needs to hear about.
    if (reference == kAssimpsPlaceholderTexture) return {};
    if (reference.empty() || reference[0] != '*') {
      // The reference's own bytes name the file as the author's system wrote it; a Latin-1
      // name may also have been re-encoded as UTF-8 when the files were copied or unpacked.
      auto found = findTexture(folder_, reference);
      if (!found) found = findTexture(folder_, utf8FromLegacy(reference));
      if (found) return linkablePath(fs::absolute(*found).lexically_normal(), reference);
    }
    if (const aiTexture* embedded = scene_.GetEmbeddedTexture(reference.c_str())) return writeOut(*embedded, reference);
    tellOnce(reference, "texture \"" + utf8FromLegacy(reference) + "\" not found beside the model: its material keeps its colour");
    return {};
  }

  // `texture` written where the renderer reads the model's own textures; empty, and said once
  // under `reference`, where it cannot be.
  std::string writeOut(const aiTexture& texture, const std::string& reference) {
    if (!options_.embeddedTextureFolder.empty()) {
      if (auto written = writeEmbeddedTexture(texture, options_.embeddedTextureFolder)) return written->string();
    }
    tellOnce(reference, "texture \"" + utf8FromLegacy(reference) + "\" inside the model cannot be written out" +
                            (options_.embeddedTextureFolder.empty()
                                 ? std::string()
                                 : " to " + options_.embeddedTextureFolder.string()) +
                            ": its material keeps its colour");
    return {};
  }

 private:
  // The link carries UTF-8 only: a file whose path is not goes to the renderer as a copy
  // named by its contents, where the model's own textures are written out.
  std::string linkablePath(const fs::path& found, const std::string& reference) {
    if (hostlink::wire::isValidUtf8(found.string())) return found.string();
    std::ifstream file(found, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    aiTexture copy;
    copy.mWidth = static_cast<unsigned>(bytes.size());
    copy.mHeight = 0;  // the file as it is, compressed
    const std::string extension = found.extension().string();
    std::snprintf(copy.achFormatHint, sizeof copy.achFormatHint, "%s", extension.empty() ? "" : extension.c_str() + 1);
    copy.pcData = new aiTexel[bytes.size() / sizeof(aiTexel) + 1];
    std::memcpy(copy.pcData, bytes.data(), bytes.size());
    return bytes.empty() ? std::string() : writeOut(copy, reference);
  }

  void tellOnce(const std::string& reference, const std::string& message) {
    if (reported_.insert(reference).second && options_.tell) options_.tell(message);
  }

  const aiScene& scene_;
  fs::path folder_;
  const ImportOptions& options_;
  std::set<std::string> reported_;
};

// A triangle the renderer can draw: finite corners that enclose some area.
bool drawable(const aiVector3D& a, const aiVector3D& b, const aiVector3D& c) {
  for (const aiVector3D* p : {&a, &b, &c})
    if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) return false;
  const aiVector3D area = (b - a) ^ (c - a);
  return std::isfinite(area.SquareLength()) && area.SquareLength() > 0.0f;
}

// The stand-in Assimp draws of a skeleton or of the nodes of a file without geometry, for
// importers that make one whatever they are asked: the scene is marked incomplete and the mesh
// wears Assimp's own skeleton material.
bool madeUpByAssimp(const aiScene& scene, const aiMesh& mesh) {
  if (!(scene.mFlags & AI_SCENE_FLAGS_INCOMPLETE) || mesh.mMaterialIndex >= scene.mNumMaterials) return false;
  aiString name;
  return scene.mMaterials[mesh.mMaterialIndex]->Get(AI_MATKEY_NAME, name) == AI_SUCCESS &&
         std::string_view(name.C_Str()) == "SkeletonMaterial";
}

// `dropped` counts the triangles left out because they are not drawable.
HostMesh convertMesh(const aiMesh& source, size_t& dropped) {
  HostMesh mesh;
  mesh.vertices.reserve(size_t(source.mNumVertices) * HostMesh::kVertexFloats);
  for (unsigned i = 0; i < source.mNumVertices; ++i) {
    const aiVector3D& p = source.mVertices[i];
    aiVector3D n = source.HasNormals() ? source.mNormals[i] : aiVector3D(0, 0, 1);
    aiVector3D t = source.HasTextureCoords(0) ? source.mTextureCoords[0][i] : aiVector3D();
    aiVector3D t2 = source.HasTextureCoords(1) ? source.mTextureCoords[1][i] : t;
    mesh.vertices.insert(mesh.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, t.x, t.y, t2.x, t2.y});
  }
  for (unsigned f = 0; f < source.mNumFaces; ++f) {
    const aiFace& face = source.mFaces[f];
    if (face.mNumIndices != 3) continue;  // points and lines left over after triangulation
    if (!drawable(source.mVertices[face.mIndices[0]], source.mVertices[face.mIndices[1]], source.mVertices[face.mIndices[2]])) {
      ++dropped;
      continue;
    }
    mesh.faces.insert(mesh.faces.end(), {face.mIndices[0], face.mIndices[1], face.mIndices[2], source.mMaterialIndex, 0});
  }
  return mesh;
}

void placeNodes(const aiNode& node, const aiMatrix4x4& parent, HostModel& model, uint64_t& nextId) {
  aiMatrix4x4 world = parent * node.mTransformation;
  for (unsigned i = 0; i < node.mNumMeshes; ++i) {
    HostMesh& mesh = model.meshes.at(node.mMeshes[i]);
    if (mesh.faceCount() > 0) mesh.placements.push_back({columnMajor(world), nextId++});
  }
  for (unsigned i = 0; i < node.mNumChildren; ++i) placeNodes(*node.mChildren[i], world, model, nextId);
}

aiMatrix4x4 nodeWorld(const aiScene& scene, const aiString& name, const aiMatrix4x4& toHost) {
  const aiNode* node = scene.mRootNode->FindNode(name);
  aiMatrix4x4 world;
  for (; node; node = node->mParent) world = node->mTransformation * world;
  return toHost * world;
}

HXSIVector3 toVector(const aiVector3D& v) { return HXSIVector3Make(v.x, v.y, v.z); }

void addLights(const aiScene& scene, const aiMatrix4x4& toHost, HostModel& model) {
  for (unsigned i = 0; i < scene.mNumLights; ++i) {
    const aiLight& source = *scene.mLights[i];
    if (source.mType != aiLightSource_POINT && source.mType != aiLightSource_SPOT) continue;
    aiMatrix4x4 world = nodeWorld(scene, source.mName, toHost);
    HostLight light;
    light.spot = source.mType == aiLightSource_SPOT;
    light.color = HXSIVector3Make(source.mColorDiffuse.r, source.mColorDiffuse.g, source.mColorDiffuse.b);
    light.position = toVector(world * source.mPosition);
    aiMatrix3x3 rotation(world);
    light.direction = toVector(rotation * source.mDirection);
    light.innerConeAngle = source.mAngleInnerCone;
    light.outerConeAngle = source.mAngleOuterCone;
    model.lights.push_back(light);
  }
}

// Formats whose colours per vertex are the surface's colour: a scan's (PLY, OFF), those OBJ
// writes after a vertex's position, glTF's (times its base colour), AMF's (Assimp gives its
// materials' and volumes' colours to the vertices). Elsewhere they are a tint
// or an exporter's leftover: LightWave mixes them into the surface's colour by an amount
// Assimp does not pass on, and 3ds Max and Maya write colour sets of white.
bool coloursPerVertexAreTheColour(const std::string& extension) {
  for (const char* format : {".ply", ".off", ".obj", ".gltf", ".glb", ".amf"})
    if (extension == format) return true;
  return false;
}

// A mesh with colours per vertex takes a material of its own: the colour, or a texture of
// the colours across its triangles. A mesh whose material has a texture keeps it.
void paintVertexColours(const aiScene& scene, const std::string& extension, TextureFinder& textures,
                        const ImportOptions& options, HostModel& model) {
  if (!coloursPerVertexAreTheColour(extension)) return;
  const bool tinted = extension == ".gltf" || extension == ".glb";
  for (unsigned i = 0; i < scene.mNumMeshes; ++i) {
    const aiMesh& source = *scene.mMeshes[i];
    HostMesh& mesh = model.meshes[i];
    if (!source.HasVertexColors(0) || mesh.faceCount() == 0 || source.mMaterialIndex >= model.materials.size()) continue;
    HostMaterial painted = model.materials[source.mMaterialIndex];
    if (!painted.texturePath.empty() || painted.record.luminance > 0) continue;
    std::vector<aiColor4D> colours(source.mColors[0], source.mColors[0] + source.mNumVertices);
    // Transparent black throughout is what Assimp gives an AMF file that declares no colours (an
    // alpha of 0 alone says nothing: Assimp leaves it so for glTF's colours of three channels).
    const auto unseen = [](const aiColor4D& c) { return c.IsBlack() && !(c.a > 0); };
    if (std::all_of(colours.begin(), colours.end(), unseen)) continue;
    if (tinted) {
      const HXSIVector3 tint = painted.record.color2;
      for (aiColor4D& c : colours) c = aiColor4D(c.r * tint.x, c.g * tint.y, c.b * tint.z, c.a);
    }
    const auto slot = static_cast<uint32_t>(model.materials.size());
    painted.name += " (vertex colours)";
    painted.record.materialId = 5000 + slot;
    if (const auto colour = uniformColour(colours)) {
      const HXSIVector3 rgb = HXSIVector3Make(colour->r, colour->g, colour->b);
      painted.record.color1 = painted.record.color2 = painted.record.color3 = rgb;
      for (size_t f = 0; f < mesh.faceCount(); ++f) mesh.faces[f * 5 + 3] = slot;
    } else {
      auto cells = colourCells(mesh, colours, slot);
      if (!cells) {
        if (options.tell)
          options.tell(std::to_string(mesh.faceCount()) +
                       " triangles are too many for their colours per vertex to show: they keep their material's colour");
        continue;
      }
      aiTexture texture;
      texture.mWidth = cells->width;
      texture.mHeight = cells->height;
      texture.pcData = new aiTexel[cells->texels.size()];
      std::copy(cells->texels.begin(), cells->texels.end(), texture.pcData);
      painted.texturePath = textures.writeOut(texture, "colours per vertex of " + utf8FromLegacy(source.mName.C_Str()));
      if (painted.texturePath.empty()) continue;
      mesh = std::move(cells->mesh);
    }
    model.materials.push_back(std::move(painted));
  }
}

size_t triangleCount(const HostModel& model) {
  size_t count = 0;
  for (const HostMesh& mesh : model.meshes) count += mesh.faceCount();
  return count;
}

float largestExtent(const Box& box) {
  return box.empty() ? 0.0f : std::max({box.hi.x - box.lo.x, box.hi.y - box.lo.y, box.hi.z - box.lo.z});
}

}  // namespace

HostModel importModel(const std::string& path, const ImportOptions& options) {
  Assimp::Importer importer;
  readModelFiles(importer);
  importer.SetPropertyFloat(AI_CONFIG_PP_GSN_MAX_SMOOTHING_ANGLE, kSmoothingAngle);
  // A file without geometry (lights, cameras, a skeleton) would otherwise get a mesh Assimp
  // draws of its nodes, black in a rendered picture.
  importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
  // Read first, post-process only a scene without holes: Assimp's own steps follow them into
  // a crash (its full validation would also refuse files that render well).
  std::error_code error;
  if (fs::is_directory(path, error)) throw ModelError(path + " is a folder, not a model file");
  const aiScene* raw = importer.ReadFile(path, 0);
  if (!raw || !raw->mRootNode) {
    // Assimp catches an allocation that failed and keeps only its text.
    if (std::string_view(importer.GetErrorString()) == std::bad_alloc().what()) throw std::bad_alloc();
    throw ModelError("cannot read " + path + ": " + importer.GetErrorString());
  }
  if (auto fault = sceneStructureFault(*raw)) throw ModelError("cannot read " + path + ": " + *fault);
  // The importer's scene, which post-processing changes in place as well.
  typeFacelessMeshes(*const_cast<aiScene*>(raw));
  poseSkinnedMeshes(*const_cast<aiScene*>(raw));
  // A texture projected onto its surface (LightWave's and NFF's spherical, cylindrical or
  // planar mappings) comes without texture coordinates: Assimp works them out from the projection.
  const aiScene* scene = importer.ApplyPostProcessing(aiProcess_Triangulate | aiProcess_GenSmoothNormals |
                                                      aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                                                      aiProcess_GenUVCoords | aiProcess_TransformUVCoords);
  if (!scene) throw ModelError("cannot read " + path + ": " + importer.GetErrorString());

  HostModel model = sampleScene();  // the sample's sun and date
  model.name = utf8FromLegacy(fs::path(path).stem().string());
  model.materials.clear();
  model.meshes.clear();
  model.lights.clear();
  TextureFinder textures(*scene, fs::absolute(path).parent_path(), options);
  for (unsigned i = 0; i < scene->mNumMaterials; ++i)
    model.materials.push_back(convertMaterial(*scene->mMaterials[i], i, std::ref(textures)));
  size_t dropped = 0;
  for (unsigned i = 0; i < scene->mNumMeshes; ++i)
    model.meshes.push_back(madeUpByAssimp(*scene, *scene->mMeshes[i]) ? HostMesh() : convertMesh(*scene->mMeshes[i], dropped));
  const std::string undrawable = std::to_string(dropped) + " triangle" + (dropped == 1 ? "" : "s") +
                                 " with corners that are not finite numbers or that enclose no area";
  if (triangleCount(model) == 0) {
    if (model.meshes.empty() || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE))
      throw ModelError(path + " holds no geometry (only lights, cameras or a skeleton, or nothing): there is no surface to render");
    if (dropped > 0) throw ModelError(path + " holds no drawable triangles, only " + undrawable + ": there is no surface to render");
    throw ModelError(path + " holds no triangles (only points or lines, or nothing): there is no surface to render");
  }
  if (dropped > 0 && options.tell) options.tell("left out " + undrawable);
  const std::string extension = lowercaseExtension(path);
  paintVertexColours(*scene, extension, textures, options, model);

  // First in file units turned Z up: the size tells the unit where the file does not.
  const aiMatrix4x4 axes = hostAxesFrom(fileAxes(*scene, extension, options.up));
  const std::string upNote = upDirectionNote(*scene, extension, options.up);
  if (!upNote.empty() && options.tell) options.tell(upNote);
  uint64_t nextId = 1;
  placeNodes(*scene->mRootNode, axes, model, nextId);
  const UnitChoice unit = fileUnit(*scene, extension, largestExtent(placedBounds(model)), options.metresPerUnit);
  if (!unit.reason.empty() && options.tell) options.tell(unit.reason);

  aiMatrix4x4 toHost;
  aiMatrix4x4::Scaling(aiVector3D(static_cast<float>(unit.metresPerUnit) * kInchesPerMetre), toHost);
  toHost = toHost * axes;
  for (HostMesh& mesh : model.meshes) mesh.placements.clear();
  nextId = 1;
  placeNodes(*scene->mRootNode, toHost, model, nextId);
  addLights(*scene, toHost, model);

  standOnGround(model, placedBounds(model));
  model.camera = frameModel(model);
  return model;
}

}  // namespace hostclient
