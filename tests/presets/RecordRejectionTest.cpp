// Damaged records are refused with a reason: never a crash, a read past the end, or an
// allocation larger than the record could describe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <random>

#include "PresetTestSupport.h"
#include "presets/PresetRecord.h"

// Tracks the largest single allocation while a test asks for it, to show that no stored count
// or length makes the reader allocate beyond what the record's bytes can describe.
namespace {
std::atomic<bool> gTrackAllocations{false};
std::atomic<size_t> gLargestAllocation{0};

void NoteAllocation(size_t size) {
  if (!gTrackAllocations.load(std::memory_order_relaxed)) return;
  size_t seen = gLargestAllocation.load(std::memory_order_relaxed);
  while (size > seen && !gLargestAllocation.compare_exchange_weak(seen, size)) {
  }
}
}  // namespace

void* operator new(size_t size) {
  NoteAllocation(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }

namespace {

void Overwrite(std::vector<uint8_t>& bytes, size_t at, const std::vector<uint8_t>& with) {
  ASSERT_LE(at + with.size(), bytes.size());
  std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<uint8_t> LE32(uint32_t value) {
  return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
}

// Offsets in a view record whose name is "Hall" and whose extra text is empty.
constexpr size_t kGuidAt = 4;
constexpr size_t kNameAt = 4 + 40 + 4;
constexpr size_t kJulianDayAt = kNameAt + 8 + 4;
constexpr size_t kPositionAt = kJulianDayAt + 40 + 4 + 4 + 4;
// In a path record: the key-frame count and the first key frame's time.
constexpr size_t kKeyCountAt = kJulianDayAt + 40 + 4 + 4;

ViewPreset View() { return MakeView("Hall", Eigen::Vector3f(10, 20, 30), 45.0f); }

std::shared_ptr<CameraKeyAnimationPreset> KeyFramePreset() {
  const std::vector<ViewPreset> views = {MakeView("Hall", Eigen::Vector3f(0, 0, 0), 0.0f),
                                         MakeView("Hall", Eigen::Vector3f(500, 0, 0), 90.0f)};
  return std::make_shared<CameraKeyAnimationPreset>(views, 200.0f, "Hall", false, 2460000.0, 35.0,
                                                    139.0, 0.0f, -1, 1.0f, 1.0f);
}

struct Damage {
  const char* what;
  std::function<std::vector<uint8_t>()> record;
};

TEST(RecordRejection, DamagedRecordsAreRefusedWithAReason) {
  const std::vector<uint8_t> view = WritePresetRecord(View());
  const std::vector<uint8_t> keys = WritePresetRecord(*KeyFramePreset());
  const size_t firstNestedView = keys.size() - 2 * view.size();

  const Damage cases[] = {
      {"empty", [] { return std::vector<uint8_t>{}; }},
      {"shorter than a type code", [] { return HexBytes("00 00"); }},
      {"type code 4",
       [&] {
         auto b = view;
         Overwrite(b, 0, LE32(4));
         return b;
       }},
      {"type code -1",
       [&] {
         auto b = view;
         Overwrite(b, 0, LE32(0xFFFFFFFF));
         return b;
       }},
      {"string longer than the record",
       [&] {
         auto b = view;
         Overwrite(b, kNameAt, LE32(0x7FFFFFFF));
         return b;
       }},
      {"string length of 4 GiB",
       [&] {
         auto b = view;
         Overwrite(b, kNameAt, LE32(0xFFFFFFFF));
         return b;
       }},
      {"name that is not UTF-8",
       [&] {
         auto b = view;
         Overwrite(b, kNameAt + 4, HexBytes("C3 28 FF FE"));
         return b;
       }},
      {"identifier that could name another record",
       [&] {
         auto b = view;
         Overwrite(b, kGuidAt + 4, HexBytes("2E 2E 2F"));
         return b;
       }},
      {"infinite position (NaN is written as infinity)",
       [] {
         auto v = View();
         v.position.x() = std::numeric_limits<float>::quiet_NaN();
         return WritePresetRecord(v);
       }},
      {"infinite Julian day",
       [] {
         auto v = View();
         v.julianDay = std::numeric_limits<double>::infinity();
         return WritePresetRecord(v);
       }},
      {"real too large for a float field",
       [&] {
         auto b = view;
         Overwrite(b, kPositionAt, HexBytes("47 FF 80 00 00 00 00 00 00 00"));
         return b;
       }},
      {"key-frame count beyond the record",
       [&] {
         auto b = keys;
         Overwrite(b, kKeyCountAt, LE32(0xFFFFFFFF));
         return b;
       }},
      {"view count beyond the record",
       [&] {
         auto b = keys;
         Overwrite(b, firstNestedView - 4, LE32(0x10000000));
         return b;
       }},
      {"nested record that is not a view",
       [&] {
         auto b = keys;
         Overwrite(b, firstNestedView, LE32(PresetType_CameraPath));
         return b;
       }},
      {"infinite key-frame time",
       [] {
         auto p = KeyFramePreset();
         p->keyFrames[2].time = std::numeric_limits<double>::infinity();
         return WritePresetRecord(*p);
       }},
  };
  for (const Damage& damage : cases) {
    const std::vector<uint8_t> bytes = damage.record();
    const PresetReadResult result = ReadPresetRecord(bytes.data(), bytes.size());
    EXPECT_EQ(result.preset, nullptr) << damage.what;
    EXPECT_FALSE(result.error.empty()) << damage.what;
  }
}

TEST(RecordRejection, EveryTruncationOfEveryTypeIsRefused) {
  CameraAnimationPreset path("path", false, 2.0, 1.0, 1.0, 0.0f, -1);
  path.keyFrames = {MakeKey(0.0, Eigen::Vector3f(1, 2, 3), 0.8f),
                    MakeKey(1.0, Eigen::Vector3f(4, 5, 6), 0.8f)};
  const std::vector<ViewPreset> views = {View(), View(), View()};
  const TourAnimationPreset tour(views, "tour", true, 2.0, 1.0, 1.0, 0.0f, -1, 1, 1, 1, 1);
  const std::vector<std::vector<uint8_t>> records = {
      WritePresetRecord(View()), WritePresetRecord(path), WritePresetRecord(*KeyFramePreset()),
      WritePresetRecord(tour)};
  for (const auto& record : records) {
    ASSERT_TRUE(ReadPresetRecord(record.data(), record.size()).preset);
    for (size_t length = 0; length < record.size(); ++length) {
      // A copy of exactly `length` bytes, so a read past the end is a read past the buffer.
      const std::vector<uint8_t> cut(record.begin(),
                                     record.begin() + static_cast<std::ptrdiff_t>(length));
      const PresetReadResult result = ReadPresetRecord(cut.data(), cut.size());
      EXPECT_EQ(result.preset, nullptr) << "type " << record[0] << ", " << length << " bytes";
    }
  }
}

// Random damage to valid records of every type: whatever the bytes say, reading neither
// crashes nor allocates more than a small multiple of the record's size.
TEST(RecordRejection, RandomDamageNeverCrashesOrAllocatesBeyondTheRecord) {
  const std::vector<std::vector<uint8_t>> seeds = {WritePresetRecord(View()),
                                                   WritePresetRecord(*KeyFramePreset())};
  std::mt19937 random(20261212);
  int accepted = 0;
  size_t worstRatio = 0;
  for (int round = 0; round < 20000; ++round) {
    std::vector<uint8_t> bytes = seeds[static_cast<size_t>(round) % seeds.size()];
    const int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = random() % bytes.size();
      switch (random() % 3) {
        case 0:
          bytes[at] = static_cast<uint8_t>(random());
          break;
        case 1:
          bytes.resize(at);
          break;
        default:
          if (at + 4 <= bytes.size()) Overwrite(bytes, at, LE32(static_cast<uint32_t>(random())));
          break;
      }
      if (bytes.empty()) break;
    }
    gLargestAllocation = 0;
    gTrackAllocations = true;
    const PresetReadResult result = ReadPresetRecord(bytes.data(), bytes.size());
    gTrackAllocations = false;
    if (result.preset) ++accepted;
    // A wide string stores four bytes a character; a vector element outweighs its record.
    const size_t allowance = 8 * bytes.size() + 4096;
    if (gLargestAllocation > allowance)
      worstRatio = std::max(worstRatio, gLargestAllocation.load());
  }
  EXPECT_EQ(worstRatio, 0u) << "an allocation outgrew its record";
  EXPECT_GT(accepted, 0);  // the damage left some records valid: the reader is not refusing all
}

}  // namespace
