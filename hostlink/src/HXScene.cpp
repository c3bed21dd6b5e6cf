#include "hostlink/HXScene.h"

namespace {

// The archive keys in the record's order; encoding and decoding walk the same list.
template <class Scene, class Visit>
void sceneFields(Scene& scene, Visit&& visit) {
  visit(scene.eye.x, "eye.x"), visit(scene.eye.y, "eye.y"), visit(scene.eye.z, "eye.z");
  visit(scene.direction.x, "direction.x"), visit(scene.direction.y, "direction.y");
  visit(scene.direction.z, "direction.z");
  visit(scene.up.x, "up.x"), visit(scene.up.y, "up.y"), visit(scene.up.z, "up.z");
  visit(scene.fovY, "fovY");
  visit(scene.useTime, "useTime");
  visit(scene.year, "year"), visit(scene.month, "month"), visit(scene.day, "day");
  visit(scene.hour, "hour"), visit(scene.min, "min"), visit(scene.sec, "sec");
  visit(scene.latitude, "latitude"), visit(scene.longitude, "longitude"), visit(scene.sunAzimuth, "sunAzimuth");
}

}  // namespace

void HXScene::encodeWithCoder(hostlink::KeyedEncoder& coder) const {
  coder.encodeObject(name, "name");
  sceneFields(*this, [&](const auto& field, const char* key) {
    using Field = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, float>) coder.encodeFloat(field, key);
    else if constexpr (std::is_same_v<Field, bool>) coder.encodeBool(field, key);
    else coder.encodeInt32(field, key);
  });
}

HXScene HXScene::initWithCoder(const hostlink::KeyedDecoder& coder) {
  HXScene scene;
  scene.name = coder.decodeString("name");
  sceneFields(scene, [&](auto& field, const char* key) {
    using Field = std::decay_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, float>) field = coder.decodeFloat(key);
    else if constexpr (std::is_same_v<Field, bool>) field = coder.decodeBool(key);
    else field = coder.decodeInt32(key);
  });
  return scene;
}

std::vector<uint8_t> HXSceneArchive(const std::vector<HXScene>& scenes) {
  return hostlink::archiveArray("HXScene", scenes.size(),
                                [&](size_t index, hostlink::KeyedEncoder& coder) { scenes[index].encodeWithCoder(coder); });
}

std::vector<HXScene> HXSceneUnarchive(std::span<const uint8_t> archive) {
  std::vector<HXScene> scenes;
  hostlink::unarchiveArray(archive, "HXScene",
                           [&](const hostlink::KeyedDecoder& coder) { scenes.push_back(HXScene::initWithCoder(coder)); });
  return scenes;
}
