// The stored record, byte for byte, and write-read round trips of every preset type.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PresetTestSupport.h"
#include "presets/PresetRecord.h"

namespace {

const char* const kGuid = "01234567-89AB-CDEF-0123-456789ABCDEF";
// The GUID's 36 ASCII characters, preceded by their count.
const char* const kGuidBytes =
    "24 00 00 00"
    "30 31 32 33 34 35 36 37 2D 38 39 41 42 2D 43 44 45 46 2D"
    "30 31 32 33 2D 34 35 36 37 38 39 41 42 43 44 45 46";

// Extended-precision reals, most significant byte first.
const char* const kZero = "00 00 00 00 00 00 00 00 00 00";
const char* const kOne = "3F FF 80 00 00 00 00 00 00 00";
const char* const kHalf = "3F FE 80 00 00 00 00 00 00 00";
const char* const kTwo = "40 00 80 00 00 00 00 00 00 00";
const char* const kMinusTwo = "C0 00 80 00 00 00 00 00 00 00";
const char* const kThree = "40 00 C0 00 00 00 00 00 00 00";
const char* const k200 = "40 06 C8 00 00 00 00 00 00 00";

std::string Join(std::initializer_list<const char*> parts) {
  std::string joined;
  for (const char* part : parts) joined += std::string(part) + " ";
  return joined;
}

ViewPreset SmallView() {
  ViewPreset view("Hall", Eigen::Vector3f(1.0f, 200.0f, -2.0f), Eigen::Quaternionf::Identity(),
                  0.5f, 7.9f, 3.0f, true, 2.0, 0.5, -2.0, 0.0f, -1);
  view.guid = kGuid;
  return view;
}

// Common part of SmallView, after its type code.
std::string SmallViewCommonPart() {
  return Join({kGuidBytes,
               "01 00 00 00",                  // isOwn
               "04 00 00 00 48 61 6C 6C",      // name "Hall"
               "01 00 00 00",                  // useTime
               kTwo, kHalf, kMinusTwo, kZero,  // julianDay, latitude, longitude, sunAzimuth
               "FF FF FF FF",                  // tag -1
               "00 00 00 00"});                // extraText ""
}

TEST(RecordFormat, ViewPresetIsExactToTheByte) {
  const std::vector<uint8_t> expected =
      HexBytes(Join({"00 00 00 00",  // type code
                     SmallViewCommonPart().c_str(),
                     "00 00 00 00",              // noCamera
                     kOne, k200, kMinusTwo,      // position
                     kZero, kZero, kZero, kOne,  // orientation x, y, z, w
                     kHalf,                      // fov
                     "07 00 00 00",              // viewTag: 7.9 truncated
                     kThree}));                  // eyeHeight
  ASSERT_EQ(expected.size(), 202u + 4u);         // 202 bytes plus the name's UTF-8 length
  EXPECT_EQ(WritePresetRecord(SmallView()), expected);
}

TEST(RecordFormat, CameraPathIsExactToTheByte) {
  CameraAnimationPreset path("Hall", true, 2.0, 0.5, -2.0, 0.0f, -1);
  path.guid = kGuid;
  path.type = PresetType_CameraPath;
  CameraKeyFrame key = MakeKey(1.0, Eigen::Vector3f(200.0f, 0.0f, 3.0f), 0.5f);
  key.julianDay = 2451546.0;  // the stored base: ten zero bytes
  key.latitude = 2.0;
  key.longitude = -2.0;
  key.sunAzimuth = 1.0f;
  key.tag = 5;
  path.keyFrames = {key};

  const std::vector<uint8_t> expected =
      HexBytes(Join({"01 00 00 00", SmallViewCommonPart().c_str(),
                     "01 00 00 00",              // one key frame
                     kOne,                       // time
                     k200, kZero, kThree,        // position
                     kZero, kZero, kZero, kOne,  // orientation
                     kHalf,                      // fov
                     kZero,                      // julianDay - 2451546
                     kTwo, kMinusTwo, kOne,      // latitude, longitude, sunAzimuth
                     "05 00 00 00"}));           // tag
  EXPECT_EQ(WritePresetRecord(path), expected);

  const PresetReadResult back = ReadPresetRecord(expected.data(), expected.size());
  ASSERT_TRUE(back.preset) << back.error;
  EXPECT_EQ(As<CameraAnimationPreset>(back.preset).keyFrames.at(0).julianDay, 2451546.0);
}

TEST(RecordFormat, EmptyPathEndsWithACountOfZeroAndPlaysNothing) {
  CameraAnimationPreset path("Hall", true, 2.0, 0.5, -2.0, 0.0f, -1);
  FakeEngine engine;
  path.guid = kGuid;
  EXPECT_EQ(WritePresetRecord(path),
            HexBytes(Join({"01 00 00 00", SmallViewCommonPart().c_str(), "00 00 00 00"})));
  EXPECT_EQ(path.CreateAnimation(&engine, [] { return 0.0; }), nullptr);
}

TEST(RecordFormat, KeyFrameAndTourRecordsNestCompleteViewRecords) {
  const ViewPreset view = SmallView();
  const std::vector<uint8_t> viewRecord = WritePresetRecord(view);
  for (const int32_t type : {PresetType_KeyFrameAnimation, PresetType_TourAnimation}) {
    std::shared_ptr<CameraKeyAnimationPreset> preset =
        type == PresetType_TourAnimation ? std::make_shared<TourAnimationPreset>()
                                         : std::make_shared<CameraKeyAnimationPreset>();
    preset->guid = kGuid;
    preset->name = "Hall";
    preset->useTime = true;
    preset->julianDay = 2.0;
    preset->latitude = 0.5;
    preset->longitude = -2.0;
    preset->tag = -1;
    preset->views = {view, view};

    std::vector<uint8_t> expected =
        HexBytes(Join({type == PresetType_TourAnimation ? "03 00 00 00" : "02 00 00 00",
                       SmallViewCommonPart().c_str(),
                       "00 00 00 00",     // no key frames
                       "02 00 00 00"}));  // two views
    expected.insert(expected.end(), viewRecord.begin(), viewRecord.end());
    expected.insert(expected.end(), viewRecord.begin(), viewRecord.end());
    EXPECT_EQ(WritePresetRecord(*preset), expected) << "type " << type;
  }
}

TEST(RecordFormat, StringCountIsTheUtf8ByteLength) {
  ViewPreset view = SmallView();
  view.name = wxString::FromUTF8("Caf\xC3\xA9 \xE2\x86\x92 \xF0\x9F\x8F\xA0");  // "Café → 🏠"
  const std::vector<uint8_t> bytes = WritePresetRecord(view);
  const size_t nameAt = 4 + 40 + 4;  // type, GUID, isOwn
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + nameAt, bytes.begin() + nameAt + 4),
            HexBytes("0E 00 00 00"));  // 14 bytes, 8 characters
  const PresetReadResult back = ReadPresetRecord(bytes.data(), bytes.size());
  ASSERT_TRUE(back.preset) << back.error;
  EXPECT_EQ(back.preset->name, view.name);
}

TEST(RecordFormat, StoredBooleanIsTrueOnlyAboveZero) {
  std::vector<uint8_t> bytes = WritePresetRecord(SmallView());
  const size_t isOwnAt = 4 + 40;
  const struct {
    const char* stored;
    bool expected;
  } cases[] = {{"02 00 00 00", true},
               {"FF FF FF FF", false},
               {"00 00 00 80", false},
               {"01 00 00 00", true},
               {"00 00 00 00", false}};
  for (const auto& c : cases) {
    const std::vector<uint8_t> stored = HexBytes(c.stored);
    std::copy(stored.begin(), stored.end(), bytes.begin() + isOwnAt);
    const PresetReadResult back = ReadPresetRecord(bytes.data(), bytes.size());
    ASSERT_TRUE(back.preset) << back.error;
    EXPECT_EQ(back.preset->isOwn, c.expected) << c.stored;
  }
}

TEST(RecordFormat, NegativeZeroIsStoredAsZero) {
  ViewPreset view = SmallView();
  view.position = Eigen::Vector3f(-0.0f, 0.0f, 0.0f);
  const std::vector<uint8_t> bytes = WritePresetRecord(view);
  const size_t positionAt = 4 + 40 + 4 + 8 + 4 + 40 + 4 + 4 + 4;
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + positionAt, bytes.begin() + positionAt + 10),
            HexBytes(kZero));
}

// --- Round trips ---

TEST(RecordRoundTrip, ViewKeepsEveryFieldButJump) {
  ViewPreset view = MakeView(wxString::FromUTF8("Gr\xC3\xBCn"),
                             Eigen::Vector3f(1.25f, -3e5f, 7e-4f), 33.0f, -12.0f);
  view.isOwn = false;
  view.noCamera = true;
  view.extraText = "carried along";
  view.viewTag = -42;
  view.jump = true;
  const std::vector<uint8_t> bytes = WritePresetRecord(view);
  const PresetReadResult back = ReadPresetRecord(bytes.data(), bytes.size());
  ASSERT_TRUE(back.preset) << back.error;
  const ViewPreset& read = As<ViewPreset>(back.preset);
  ExpectSameView(view, read);
  EXPECT_FALSE(read.jump);
}

TEST(RecordRoundTrip, EveryPathTypeKeepsKeyFramesAndViewsWithTheirGuids) {
  const std::vector<ViewPreset> views = {MakeView("a", Eigen::Vector3f(0, 0, 60), 10.0f),
                                         MakeView("b", Eigen::Vector3f(400, 0, 60), 80.0f),
                                         MakeView("c", Eigen::Vector3f(400, 300, 60), 170.0f)};
  std::vector<std::shared_ptr<CameraAnimationPreset>> presets = {
      std::make_shared<CameraKeyAnimationPreset>(views, 200.0f, "keys", true, 2460001.75, 35.0,
                                                 139.0, 4.5f, -1, 1.0f, 2.0f),
      std::make_shared<TourAnimationPreset>(views, "tour", false, 2460001.75, 35.0, 139.0, 0.0f, -1,
                                            1.0f, 1.0f, 2.0f, 3.0f)};
  auto recorded = std::make_shared<CameraAnimationPreset>("path", false, 2.5, 1.0, 2.0, 0.0f, -1);
  for (int i = 0; i < 5; ++i) {
    recorded->keyFrames.push_back(MakeKey(0.25 * i, Eigen::Vector3f(i, -i, 0.5f * i), 0.7f));
  }
  presets.push_back(recorded);

  for (const auto& preset : presets) {
    SCOPED_TRACE(preset->name.ToStdString());
    const std::vector<uint8_t> bytes = WritePresetRecord(*preset);
    const PresetReadResult back = ReadPresetRecord(bytes.data(), bytes.size());
    ASSERT_TRUE(back.preset) << back.error;
    EXPECT_EQ(typeid(*back.preset), typeid(*preset));
    ExpectSameCommonFields(*preset, *back.preset);
    ExpectSameKeyFrames(preset->keyFrames, As<CameraAnimationPreset>(back.preset).keyFrames);
    if (auto* withViews = dynamic_cast<const CameraKeyAnimationPreset*>(preset.get())) {
      const auto& readViews = As<CameraKeyAnimationPreset>(back.preset).views;
      ASSERT_EQ(readViews.size(), withViews->views.size());
      for (size_t v = 0; v < readViews.size(); ++v)
        ExpectSameView(withViews->views[v], readViews[v]);
    }
  }
}

// --- Identity ---

TEST(PresetIdentity, NewPresetsGetDistinctGuidsAndCopiesKeepThem) {
  const ViewPreset first = MakeView("a", Eigen::Vector3f::Zero(), 0.0f);
  const ViewPreset second = MakeView("a", Eigen::Vector3f::Zero(), 0.0f);
  EXPECT_EQ(first.guid.length(), 36u);
  EXPECT_NE(first.guid, second.guid);
  const ViewPreset copy(first);
  EXPECT_EQ(copy.guid, first.guid);
  EXPECT_TRUE(first.isOwn);
  EXPECT_FALSE(first.jump);
}

TEST(PresetIdentity, DefaultObjectsCarryTheirTypeCode) {
  EXPECT_EQ(ViewPreset().type, PresetType_View);
  EXPECT_EQ(CameraAnimationPreset().type, PresetType_CameraPath);
  EXPECT_EQ(CameraKeyAnimationPreset().type, PresetType_KeyFrameAnimation);
  EXPECT_EQ(TourAnimationPreset().type, PresetType_TourAnimation);
  EXPECT_EQ(Preset().type, 0);
}

}  // namespace
