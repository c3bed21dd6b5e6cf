// The settings of a movie export of camera paths: the user-defaults keys with their
// fallbacks and the choices the presets window offers. No movie is written yet; the keys and
// lists exist so that the settings a user picks survive until an export does.
#pragma once

#include <string>
#include <vector>

#include "platform/UserDefaults.h"

extern const char* const HalvixDefaultKey_MovieType;
extern const char* const HalvixDefaultKey_MovieWidth;
extern const char* const HalvixDefaultKey_MovieHeight;
extern const char* const HalvixDefaultKey_MovieBitRate;
extern const char* const HalvixDefaultKey_MovieShouldUseDefaultBitRate;
extern const char* const HalvixDefaultKey_MovieFrameRate;
extern const char* const HalvixDefaultKey_MovieCameraSpeed;
extern const char* const HalvixDefaultKey_MovieShouldPreview;

// A container type, named by its MIME type (the type identifier on Linux).
struct MovieType {
  std::string uti;
  std::string title;
};

struct AntialiasMode {
  std::string value;
  std::string title;
};

// iTunes (.m4v), MPEG-4 (.mp4) and QuickTime (.mov), in this order.
const std::vector<MovieType>& movieTypes();
// "4x", "16x", "64x".
const std::vector<AntialiasMode>& antialiasModes();

// Registered once at start-up, after the window and capture settings; never written.
void registerMovieDefaults(platform::UserDefaults& defaults);
