// Switches for the end-to-end tests, off unless given on the command line: each model
// window's finished frame written to a folder, one reload after the first finished rendering,
// and closing a window once its rendering has finished.
#pragma once

#include <filesystem>
#include <memory>

#include "app/HalvixController.h"

class HalvixFrame;

struct TestHooks {
  std::filesystem::path frameFolder;  // --test-frame-dir DIR
  bool reloadOnce = false;            // --test-reload-once
  bool closeWhenFinished = false;     // --test-close-when-finished

  bool any() const { return !frameFolder.empty() || reloadOnce || closeWhenFinished; }
  // Wraps a window so that the hooks see its frames and its controller's status.
  std::unique_ptr<HalvixWindowView> wrap(std::unique_ptr<HalvixWindowView> window, HalvixController& controller,
                                         HalvixFrame& frame) const;
};
