// The application side of a wx test: AppFixture's main loop, run together with wx's.
#pragma once

#include <wx/app.h>

#include <chrono>
#include <functional>

#include "AppTestSupport.h"

namespace apptest {

struct WxAppFixture : AppFixture {
  // Runs wx's and the application's loops until `done` holds or a generous bound passes;
  // answers `done`.
  bool pumpUntil(const std::function<bool()>& done, double seconds = 30) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < until) {
      wxTheApp->Yield(true);
      loop.servePending(0.01);
    }
    return done();
  }
};

}  // namespace apptest
