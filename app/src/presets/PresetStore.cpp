#include "app/presets/PresetStore.h"

#include <set>

#include "platform/SystemLog.h"
#include "presets/PresetRecord.h"
#include "presets/PresetText.h"

std::string PresetBufferName(const std::string& guid) { return "preset_" + guid; }

PresetList PresetStore::load() {
  slots_.clear();
  PresetList list;
  const auto order = document_.presetOrder();
  if (!order) return list;
  std::set<std::string> seen;
  for (const std::string& guid : *order) {
    if (!seen.insert(guid).second) {
      platform::systemLog("Presets: the model's order lists " + guid + " more than once; it is shown once.");
      continue;
    }
    const auto bytes = document_.loadBufferWithName(PresetBufferName(guid));
    PresetReadResult read;
    if (bytes) read = ReadPresetRecord(bytes->data(), bytes->size());
    else read.error = "the model holds no such record";
    if (!read.preset) {
      // Kept in the order: the record may be readable to another version, or come back.
      platform::systemLog("Presets: skipped the record " + guid + ": " + read.error + ".");
      slots_.push_back(guid);
      continue;
    }
    if (Utf8Of(read.preset->guid) != guid) {
      platform::systemLog("Presets: the record " + guid + " carries the identifier " + Utf8Of(read.preset->guid) +
                          "; it keeps the name it is stored under.");
      read.preset->guid = FromUtf8(guid);
    }
    slots_.emplace_back();
    list.push_back(std::move(read.preset));
  }
  return list;
}

namespace {

// The slot of the list's element `listIndex`, or the end when the list is shorter.
std::vector<std::string>::iterator readableSlot(std::vector<std::string>& slots, size_t listIndex) {
  for (auto slot = slots.begin(); slot != slots.end(); ++slot)
    if (slot->empty() && listIndex-- == 0) return slot;
  return slots.end();
}

}  // namespace

void PresetStore::inserted(size_t listIndex) { slots_.emplace(readableSlot(slots_, listIndex)); }

void PresetStore::removed(size_t listIndex) {
  auto slot = readableSlot(slots_, listIndex);
  if (slot != slots_.end()) slots_.erase(slot);
}

void PresetStore::saveRecord(const Preset& preset) {
  document_.saveBuffer(WritePresetRecord(preset), PresetBufferName(Utf8Of(preset.guid)));
}

void PresetStore::removeRecord(const Preset& preset) {
  document_.removeAttributeWithName(PresetBufferName(Utf8Of(preset.guid)));
}

std::vector<std::string> PresetStore::orderFor(const PresetList& list) const {
  std::vector<std::string> order;
  order.reserve(slots_.size() + list.size());
  size_t next = 0;
  for (const std::string& slot : slots_) {
    if (!slot.empty()) order.push_back(slot);
    else if (next < list.size()) order.push_back(Utf8Of(list[next++]->guid));
  }
  for (; next < list.size(); ++next) order.push_back(Utf8Of(list[next]->guid));
  return order;
}

void PresetStore::writeOrder(const PresetList& list) { document_.setPresetOrder(orderFor(list)); }
