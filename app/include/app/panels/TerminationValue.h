// A termination time or sample count as stored, in the user defaults or the settings file. One
// that is not positive (written by an older build, or by hand) would end every rendering after
// a pass or two, and the Preferences sheet would refuse it as it stands: it reads as the
// default instead, and the log says so.
#pragma once

#include <cstdint>
#include <string>

// `stored`, when positive; else `fallback`, logged with `where` (the key and where it is kept).
int64_t PositiveTerminationValue(int64_t stored, int64_t fallback, const std::string& where);
