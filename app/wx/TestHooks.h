// Switches for the end-to-end tests, off unless given on the command line: each model
// window's finished frame written to a folder, one reload after the first finished rendering,
// closing a window once its rendering has finished, windows that open with the camera link on
// (a test cannot rely on which control holds the focus to press the link button), and windows
// that show their presets window as they open, and a scripted run of the captures with their
// panels answered (CaptureScript.h). Beside each finished frame goes the camera it
// was rendered from, so a test can tell where the camera is.
#pragma once

#include <filesystem>
#include <memory>

#include "app/HalvixController.h"
#include "platform/ScriptedDialogs.h"

class HalvixFrame;

struct TestHooks {
  std::filesystem::path frameFolder;  // --test-frame-dir DIR
  bool reloadOnce = false;            // --test-reload-once
  bool closeWhenFinished = false;     // --test-close-when-finished
  bool cameraLinked = false;          // --test-camera-linked
  bool showPresets = false;           // --test-show-presets
  std::filesystem::path captureFolder;  // --test-capture-dir DIR
  // --test-timeline FILE: a line "opened <microseconds>" when a window is made, "shown ..." when
  // it shows its first frame and "finished ..." at its first finished rendering, on the system
  // clock, so that a benchmark in another process can time the window's start.
  std::filesystem::path timelineFile;
  // --test-sky-changes: after the first finished rendering the window changes its sky preset
  // (ClearSky and Cloudy2 swapped, as the background sheet's OK does), after the next one the
  // time of day (four hours on, as the host's sun settings do), noting "preset-changed",
  // "preset-shown", "time-changed" and "time-shown" in the timeline: when each change was made
  // and when the next frame was shown. With --test-close-when-finished the window closes
  // after the third finished rendering.
  bool skyChanges = false;
  // What answers the windows' panels while the capture script runs.
  std::unique_ptr<platform::ScriptedDialogs> captureDialogs = std::make_unique<platform::ScriptedDialogs>();

  bool any() const {
    return !frameFolder.empty() || reloadOnce || closeWhenFinished || cameraLinked || showPresets ||
           !captureFolder.empty() || !timelineFile.empty() || skyChanges;
  }
  // Wraps a window so that the hooks see its frames and its controller's status.
  std::unique_ptr<HalvixWindowView> wrap(std::unique_ptr<HalvixWindowView> window, HalvixController& controller,
                                         HalvixFrame& frame) const;
};
