// The binary record of a preset as the host's model stores it, and the checked reader that
// every Deserialize goes through.
//
// Layout: wxWidgets data streams in little-endian order with UTF-8 strings. int32 and counts
// are 4 bytes; a bool is an int32 (true when above 0); a string is a 4-byte byte count and its
// UTF-8 bytes; every real, float fields too, is a 10-byte extended value, most significant
// byte first.
#pragma once

#include <wx/datstrm.h>
#include <wx/mstream.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class Preset;

// A record that cannot be a preset: it ends early, claims more than it holds, carries an
// unknown type code, a non-finite value or a malformed identifier.
class PresetRecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A record is outside input: every read first checks that the bytes are there, so nothing is
// read past the end and no count makes us allocate more than the record could describe.
class PresetRecordReader {
 public:
  // The bytes must outlive the reader.
  PresetRecordReader(const void* data, size_t size);
  PresetRecordReader(const PresetRecordReader&) = delete;
  PresetRecordReader& operator=(const PresetRecordReader&) = delete;

  int32_t ReadInt32();
  bool ReadBool();
  double ReadReal();      // finite only
  float ReadRealFloat();  // finite after narrowing to float
  wxString ReadString();
  wxString ReadGuid();
  // A list length, checked against the bytes left at `minBytesPerItem` each.
  size_t ReadCount(size_t minBytesPerItem, const char* what);

  size_t Remaining() const;

 private:
  void Require(size_t bytes, const char* what) const;

  wxMemoryInputStream stream;
  wxDataInputStream input;
};

// A fully read preset, or why the record was refused.
struct PresetReadResult {
  std::shared_ptr<Preset> preset;
  std::string error;
};

// Reads a whole stored record: the type code, then the preset of that type.
PresetReadResult ReadPresetRecord(const void* data, size_t size);

// Writes through wxDataOutputStream with UTF-8 strings, little-endian order and extended-precision
// reals, the settings every Serialize expects.
std::vector<uint8_t> WritePresetRecord(const Preset& preset);
