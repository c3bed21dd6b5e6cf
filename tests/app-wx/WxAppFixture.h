// The application side of a wx test: AppFixture's main loop, run together with wx's.
#pragma once

#include <wx/app.h>

#include <chrono>
#include <functional>

#include "AppTestSupport.h"

namespace apptest {

// Runs wx's loop and the application's `loop` until `done` holds or `seconds` pass; answers
// `done`.
inline bool pumpWxUntil(platform::PlainMainLoop& loop, const std::function<bool()>& done, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done() && std::chrono::steady_clock::now() < until) {
    wxTheApp->Yield(true);
    loop.servePending(0.01);
  }
  return done();
}

struct WxAppFixture : AppFixture {
  // A generous bound by default.
  bool pumpUntil(const std::function<bool()>& done, double seconds = 30) { return pumpWxUntil(loop, done, seconds); }
};

}  // namespace apptest
