#include "hostlink/RecordCoding.h"

#include <gtest/gtest.h>

#include <cstring>

namespace hostlink {
namespace {

TEST(Records, Vector3MakeKeepsTheOrder) {
  HXSIVector3 v = HXSIVector3Make(1, 2, 3);
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(v.z, 3);
}

// Fills a record with distinct bytes so a swapped or skipped field shows up.
template <class Record>
Record patterned() {
  Record record;
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  return record;
}

template <class Record>
void expectRoundTripAndLayout() {
  SCOPED_TRACE(RecordTraits<Record>::name);
  Record original = patterned<Record>();
  RecordBytes wire = encodeRecord(original);
  EXPECT_EQ(wire.kind, RecordTraits<Record>::kind);
  ASSERT_EQ(wire.size, RecordTraits<Record>::size);
  // Field by field little-endian without padding is exactly the in-memory layout here.
  EXPECT_EQ(std::memcmp(wire.bytes.data(), &original, sizeof original), 0);
  Record decoded = decodeRecord<Record>(wire);
  EXPECT_EQ(std::memcmp(&decoded, &original, sizeof original), 0);
}

TEST(Records, EveryRecordRoundTripsFieldByFieldInItsLayout) {
  expectRoundTripAndLayout<HXSIVector3>();
  expectRoundTripAndLayout<HXSIMaterial>();
  expectRoundTripAndLayout<HXSICamera>();
  expectRoundTripAndLayout<HXSIBackgroundSettings>();
  expectRoundTripAndLayout<HXSIDateTime>();
  expectRoundTripAndLayout<HXSIToneMapParams>();
  expectRoundTripAndLayout<HXSILightFactors>();
  expectRoundTripAndLayout<HXSIPointLightRadius>();
  expectRoundTripAndLayout<HXSIPhysicalLightDiameter>();
}

TEST(Records, MaterialFieldsSitAtTheirOffsets) {
  HXSIMaterial material{};
  material.index = -1;
  material.spareFlag = 2;
  material.materialId = 0x0102030405060708ull;
  material.luminance = 1.5f;
  RecordBytes wire = encodeRecord(material);
  int32_t index;
  std::memcpy(&index, &wire.bytes[0], 4);
  EXPECT_EQ(index, -1);
  float luminance;
  std::memcpy(&luminance, &wire.bytes[72], 4);
  EXPECT_EQ(luminance, 1.5f);
  EXPECT_EQ(wire.bytes[76], 2);
  EXPECT_EQ(wire.bytes[80], 0x08);  // least significant byte first
  EXPECT_EQ(wire.bytes[87], 0x01);
}

TEST(Records, DecodingRefusesOtherKindsSizesAndValues) {
  RecordBytes camera = encodeRecord(HXSICamera{});
  EXPECT_THROW(decodeRecord<HXSIDateTime>(camera), LinkError);
  RecordBytes shortened = camera;
  shortened.size = 48;
  EXPECT_THROW(decodeRecord<HXSICamera>(shortened), LinkError);
  EXPECT_THROW(decodeRecord<HXSICamera>(Value(int32_t{3})), LinkError);
}

TEST(GeometryBlocks, SizesMustMatchTheirCounts) {
  std::vector<float> vertices(3 * 10, 1.0f);
  std::vector<uint32_t> faces = {0, 1, 2, 0, 0};
  std::vector<float> transform(16, 0.0f);
  Bytes vertexBytes = vertexBlock(vertices);
  Bytes faceBytes = faceBlock(faces);
  EXPECT_EQ(vertexFloats(vertexBytes, 3).size(), 30u);
  EXPECT_EQ(faceWords(faceBytes, 1)[2], 2u);
  EXPECT_EQ(transformFloats(Bytes::view(transform.data(), 64)).size(), 16u);
  EXPECT_THROW(vertexFloats(vertexBytes, 4), LinkError);
  EXPECT_THROW(faceWords(faceBytes, 2), LinkError);
  EXPECT_THROW(transformFloats(Bytes::view(transform.data(), 60)), LinkError);
  // A count so large that count * size wraps in 32 bits must still be refused.
  EXPECT_THROW(faceWords(faceBytes, 0x40000000u), LinkError);
}

}  // namespace
}  // namespace hostlink
