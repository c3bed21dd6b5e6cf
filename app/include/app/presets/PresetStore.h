// The presets as the host's model keeps them: one buffer "preset_<GUID>" per preset holding
// its record, and the order list of GUIDs. Every change the window makes goes out at once.
//
// The buffer name is the GUID that counts. A record that cannot be read is left alone: it is
// not shown, its buffer is never rewritten, and its GUID keeps its place in the order list,
// so a later version (or a repaired model) still finds it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostlink/HXDocument.h"
#include "presets/Preset.h"

using PresetList = std::vector<std::shared_ptr<Preset>>;

class PresetStore {
 public:
  explicit PresetStore(HXDocument& document) : document_(document) {}

  // The readable presets in stored order. Each skipped record is logged; a GUID that the
  // order repeats is loaded once.
  PresetList load();

  // Bookkeeping of the list's changes, so that unreadable GUIDs stay where they were.
  void inserted(size_t listIndex);
  void removed(size_t listIndex);

  void saveRecord(const Preset& preset);
  void removeRecord(const Preset& preset);
  // Writes the order: `list` in its order, with the unreadable GUIDs kept in their places.
  void writeOrder(const PresetList& list);

  // The order that writeOrder would store for `list`.
  std::vector<std::string> orderFor(const PresetList& list) const;

 private:
  HXDocument& document_;
  // The stored order: an unreadable record's GUID, or an empty entry standing for the next
  // preset of the list.
  std::vector<std::string> slots_;
};

// "preset_" + GUID.
std::string PresetBufferName(const std::string& guid);
