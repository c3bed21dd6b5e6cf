// libFuzzer target: any bytes as a scene archive. Seeds start from a real archive so the
// mutations explore the keyed-archive structure, not only the plist header.
#include "hostlink/HXScene.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    HXSceneUnarchive(std::span<const uint8_t>(data, size));
  } catch (const hostlink::ArchiveError&) {
  }
  return 0;
}

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed);
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

// An empty input is replaced by a valid archive once, so mutation starts from the structure.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  if (size == 0 || seed % 16 == 0) {
    HXScene view;
    view.name = "seed";
    view.useTime = true;
    view.year = 2020;
    auto archive = HXSceneArchive({view, HXScene{}});
    if (archive.size() <= maxSize) {
      std::copy(archive.begin(), archive.end(), data);
      size = archive.size();
    }
  }
  return LLVMFuzzerMutate(data, size, maxSize);
}
