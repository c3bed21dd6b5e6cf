// The link records as link values: each record has a kind number and a fixed wire size, and
// is packed field by field, little-endian. Decoding checks the kind and the size.
#pragma once

#include "hostlink/HXIPC.h"
#include "hostlink/Protocol.h"

#include <span>

namespace hostlink {

template <class Record>
struct RecordTraits;

#define HXIPC_RECORD(Type, kindNumber, wireSize)        \
  template <>                                           \
  struct RecordTraits<Type> {                           \
    static constexpr uint8_t kind = kindNumber;         \
    static constexpr uint8_t size = wireSize;           \
    static constexpr const char* name = #Type;          \
  };
HXIPC_RECORD(HXSIVector3, 1, 12)
HXIPC_RECORD(HXSIMaterial, 2, 88)
HXIPC_RECORD(HXSICamera, 3, 52)
HXIPC_RECORD(HXSIBackgroundSettings, 4, 40)
HXIPC_RECORD(HXSIDateTime, 5, 24)
HXIPC_RECORD(HXSIToneMapParams, 6, 8)
HXIPC_RECORD(HXSILightFactors, 7, 16)
HXIPC_RECORD(HXSIPointLightRadius, 8, 4)
HXIPC_RECORD(HXSIPhysicalLightDiameter, 9, 4)
#undef HXIPC_RECORD

template <class Record>
constexpr TypeSpec recordType() {
  return types::record(RecordTraits<Record>::kind, RecordTraits<Record>::size);
}

RecordBytes encodeRecord(const HXSIVector3& record);
RecordBytes encodeRecord(const HXSIMaterial& record);
RecordBytes encodeRecord(const HXSICamera& record);
RecordBytes encodeRecord(const HXSIBackgroundSettings& record);
RecordBytes encodeRecord(const HXSIDateTime& record);
RecordBytes encodeRecord(const HXSIToneMapParams& record);
RecordBytes encodeRecord(const HXSILightFactors& record);
RecordBytes encodeRecord(const HXSIPointLightRadius& record);
RecordBytes encodeRecord(const HXSIPhysicalLightDiameter& record);

// Throws LinkError when the value is not a record of this kind and size.
template <class Record>
Record decodeRecord(const Value& value);
template <> HXSIVector3 decodeRecord<HXSIVector3>(const Value&);
template <> HXSIMaterial decodeRecord<HXSIMaterial>(const Value&);
template <> HXSICamera decodeRecord<HXSICamera>(const Value&);
template <> HXSIBackgroundSettings decodeRecord<HXSIBackgroundSettings>(const Value&);
template <> HXSIDateTime decodeRecord<HXSIDateTime>(const Value&);
template <> HXSIToneMapParams decodeRecord<HXSIToneMapParams>(const Value&);
template <> HXSILightFactors decodeRecord<HXSILightFactors>(const Value&);
template <> HXSIPointLightRadius decodeRecord<HXSIPointLightRadius>(const Value&);
template <> HXSIPhysicalLightDiameter decodeRecord<HXSIPhysicalLightDiameter>(const Value&);

// Geometry blocks viewed in place; throws LinkError when the block's size does not match the
// count that came with it (or a transform is not 64 bytes).
std::span<const float> vertexFloats(const Bytes& block, uint32_t vertexCount);
std::span<const uint32_t> faceWords(const Bytes& block, uint32_t faceCount);
std::span<const float, 16> transformFloats(const Bytes& block);

// Packing on the sending side: the caller's arrays, viewed without a copy (they must outlive
// the call, which they do since calls are synchronous).
Bytes vertexBlock(std::span<const float> floats);
Bytes faceBlock(std::span<const uint32_t> words);
Bytes transformBlock(std::span<const float, 16> matrix);

}  // namespace hostlink
