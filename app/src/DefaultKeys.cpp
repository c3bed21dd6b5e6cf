#include "app/DefaultKeys.h"

const char* const HalvixDefaultKey_ClosingLastWindowQuitsApp = "ClosingLastWindowQuitsApp";
const char* const HalvixDefaultKey_ClientReplyTimeout = "ClientReplyTimeout";
const char* const HalvixDefaultKey_ImageCaptureFormat = "ImageCaptureFormat";
const char* const HalvixDefaultKey_ImageCaptureSize = "ImageCaptureSize";
const char* const HalvixDefaultKey_ImageCaptureWidth = "ImageCaptureWidth";
const char* const HalvixDefaultKey_ImageCaptureHeight = "ImageCaptureHeight";
const char* const HalvixDefaultKey_PanoramaImageCaptureWidth = "PanoramaImageCaptureWidth";
const char* const HalvixDefaultKey_PanoramaImageCaptureHeight = "PanoramaImageCaptureHeight";
const char* const HalvixDefaultKey_Antialias = "Antialias";
const char* const HalvixDefaultKey_MovieAntialias = "MovieAntialias";
const char* const HalvixDefaultKey_ShowStatistics = "ShowStatistics";
const char* const HalvixDefaultKey_ScreenCaptureFormat = "ScreenCaptureFormat";
