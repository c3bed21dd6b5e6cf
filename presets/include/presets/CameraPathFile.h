// Camera-path files: text with one eye point and one target point per line, read into the key
// frames of a camera path half a second apart. A pure function of the file's bytes, so the
// window only shows what it answers.
//
// Text: a byte-order mark selects UTF-8, UTF-16 or UTF-32 (either order); without one the
// bytes are UTF-8, or ISO-8859-1 when they are not valid UTF-8. Only ASCII carries meaning.
// Lines end at LF, CR or CR LF and are numbered from 1, every line counted. Trailing white
// space is dropped; a line that is then empty, or starts with "#", is skipped. Fields are cut
// at tab and comma: every piece counts, empty ones too, except empty pieces after the last
// character that is not a delimiter. Fields 1-3 are the eye, 4-6 the target, the rest is
// ignored; each is a number as C-locale strtod reads it (leading white space allowed,
// nothing after it), finite and within float range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "presets/CameraKeyFrame.h"

enum class CameraPathProblemKind {
  InvalidFormat,    // fewer than six fields
  BadPosition,      // one of fields 1-3 is not a number
  BadTarget,        // one of fields 4-6 is not a number
  NoViewDirection,  // the eye is the target
  NotText,          // NUL characters, or a truncated UTF-16/32 text
};

struct CameraPathProblem {
  CameraPathProblemKind kind;
  size_t line = 0;  // 1-based; 0 for the whole file
  // The message the window shows, e.g. "Cannot read a target at line 4."
  std::string message() const;
};

struct CameraPathReadResult {
  // The key frames of the lines read before any problem: times 0, 0.5, 1.0, ...
  std::vector<CameraKeyFrame> keyFrames;
  std::optional<CameraPathProblem> problem;
};

// `fov` (radians) is given to every key frame: the file carries none.
CameraPathReadResult ReadCameraPath(std::span<const uint8_t> bytes, float fov);
