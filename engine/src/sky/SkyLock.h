// The process-wide sky mutex: serialises all work with the sky kit and the sky's OpenGL contexts
// across every engine. Lock order: Lock_ChangeParams before it, never the reverse.
#pragma once

#include <mutex>

namespace engine {

extern std::mutex l_mtxSilverLining;

}  // namespace engine
