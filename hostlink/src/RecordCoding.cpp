#include "hostlink/RecordCoding.h"

#include <bit>
#include <cstring>

// Geometry blocks are read and written in place, which needs the wire's byte order.
static_assert(std::endian::native == std::endian::little, "the link's geometry blocks are little-endian");

HXSIVector3 HXSIVector3Make(float x, float y, float z) { return HXSIVector3{x, y, z}; }

namespace hostlink {

namespace {

// Every record as the ordered list of its scalar fields; packing and unpacking both walk it,
// so the two can never disagree about order or width.
template <class Visit>
void fields(HXSIVector3& r, Visit&& visit) {
  visit(r.x), visit(r.y), visit(r.z);
}
template <class Visit>
void fields(HXSIMaterial& r, Visit&& visit) {
  visit(r.index);
  fields(r.color1, visit), fields(r.color2, visit), fields(r.color3, visit);
  visit(r.diffuse), visit(r.spareValue), visit(r.reflection), visit(r.glossiness), visit(r.refractionIndex);
  visit(r.spareCount), visit(r.opacity), visit(r.reliefStrength), visit(r.luminance), visit(r.spareFlag);
  visit(r.materialId);
}
template <class Visit>
void fields(HXSICamera& r, Visit&& visit) {
  fields(r.eye, visit), fields(r.direction, visit), fields(r.up, visit);
  visit(r.fov);
  fields(r.target, visit);
}
template <class Visit>
void fields(HXSIBackgroundSettings& r, Visit&& visit) {
  visit(r.northAngle), visit(r.latitude), visit(r.longitude);
  visit(r.year), visit(r.month), visit(r.day), visit(r.hour), visit(r.min), visit(r.sec);
  visit(r.timeZone);
}
template <class Visit>
void fields(HXSIDateTime& r, Visit&& visit) {
  visit(r.year), visit(r.month), visit(r.day), visit(r.hour), visit(r.min), visit(r.sec);
}
template <class Visit>
void fields(HXSIToneMapParams& r, Visit&& visit) {
  visit(r.exposure), visit(r.gamma);
}
template <class Visit>
void fields(HXSILightFactors& r, Visit&& visit) {
  visit(r.physical), visit(r.ambient), visit(r.artificial), visit(r.lem);
}
template <class Visit>
void fields(HXSIPointLightRadius& r, Visit&& visit) {
  visit(r.radius);
}
template <class Visit>
void fields(HXSIPhysicalLightDiameter& r, Visit&& visit) {
  visit(r.diameter);
}

template <class Field>
auto asBits(Field field) {
  if constexpr (std::is_same_v<Field, float>) return std::bit_cast<uint32_t>(field);
  else return static_cast<std::make_unsigned_t<Field>>(field);
}

template <class Record>
RecordBytes pack(Record record) {
  RecordBytes out;
  out.kind = RecordTraits<Record>::kind;
  fields(record, [&](auto field) {
    auto bits = asBits(field);
    for (size_t i = 0; i < sizeof bits; ++i) out.bytes[out.size++] = static_cast<uint8_t>(bits >> (8 * i));
  });
  return out;
}

template <class Record>
Record unpack(const RecordBytes& in) {
  Record record{};
  size_t at = 0;
  fields(record, [&](auto& field) {
    using Field = std::decay_t<decltype(field)>;
    decltype(asBits(Field{})) bits = 0;
    for (size_t i = 0; i < sizeof bits; ++i) bits |= decltype(bits)(in.bytes[at++]) << (8 * i);
    if constexpr (std::is_same_v<Field, float>) field = std::bit_cast<float>(bits);
    else field = static_cast<Field>(bits);
  });
  return record;
}

template <class Element>
std::span<const Element> viewBlock(const Bytes& block, size_t count, const char* what) {
  if (block.size() != count * sizeof(Element))
    throw LinkError(std::string(what) + " block of " + std::to_string(block.size()) + " bytes does not hold " +
                    std::to_string(count) + " entries");
  if (reinterpret_cast<uintptr_t>(block.data()) % alignof(Element) != 0)
    throw LinkError(std::string(what) + " block is misaligned");
  return {reinterpret_cast<const Element*>(block.data()), count};
}

}  // namespace

#define HXIPC_CODING(Type)                                                                     \
  RecordBytes encodeRecord(const Type& record) { return pack(record); }                       \
  template <>                                                                                  \
  Type decodeRecord<Type>(const Value& value) {                                                \
    const auto& bytes = valueAs<RecordBytes>(value);                                           \
    if (bytes.kind != RecordTraits<Type>::kind || bytes.size != RecordTraits<Type>::size)     \
      throw LinkError(std::string("expected a record ") + RecordTraits<Type>::name);           \
    return unpack<Type>(bytes);                                                                \
  }
HXIPC_CODING(HXSIVector3)
HXIPC_CODING(HXSIMaterial)
HXIPC_CODING(HXSICamera)
HXIPC_CODING(HXSIBackgroundSettings)
HXIPC_CODING(HXSIDateTime)
HXIPC_CODING(HXSIToneMapParams)
HXIPC_CODING(HXSILightFactors)
HXIPC_CODING(HXSIPointLightRadius)
HXIPC_CODING(HXSIPhysicalLightDiameter)
#undef HXIPC_CODING

std::span<const float> vertexFloats(const Bytes& block, uint32_t vertexCount) {
  return viewBlock<float>(block, size_t(vertexCount) * HXIPCGeometry::kFloatsPerVertex, "vertex");
}

std::span<const uint32_t> faceWords(const Bytes& block, uint32_t faceCount) {
  return viewBlock<uint32_t>(block, size_t(faceCount) * HXIPCGeometry::kWordsPerFace, "face");
}

std::span<const float, 16> transformFloats(const Bytes& block) {
  return std::span<const float, 16>(viewBlock<float>(block, HXIPCGeometry::kFloatsPerTransform, "transform"));
}

Bytes vertexBlock(std::span<const float> floats) { return Bytes::view(floats.data(), floats.size_bytes()); }
Bytes faceBlock(std::span<const uint32_t> words) { return Bytes::view(words.data(), words.size_bytes()); }
Bytes transformBlock(std::span<const float, 16> matrix) { return Bytes::view(matrix.data(), matrix.size_bytes()); }

}  // namespace hostlink
