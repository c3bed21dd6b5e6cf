// User-defaults keys of the application and its model windows; each constant's value is the
// bare key.
#pragma once

extern const char* const HalvixDefaultKey_ClosingLastWindowQuitsApp;
// Seconds a client may take to answer a call-back before its connection is closed.
extern const char* const HalvixDefaultKey_ClientReplyTimeout;
extern const char* const HalvixDefaultKey_ImageCaptureFormat;
extern const char* const HalvixDefaultKey_ImageCaptureSize;
extern const char* const HalvixDefaultKey_ImageCaptureWidth;
extern const char* const HalvixDefaultKey_ImageCaptureHeight;
extern const char* const HalvixDefaultKey_PanoramaImageCaptureWidth;
extern const char* const HalvixDefaultKey_PanoramaImageCaptureHeight;
extern const char* const HalvixDefaultKey_Antialias;
extern const char* const HalvixDefaultKey_MovieAntialias;
extern const char* const HalvixDefaultKey_ShowStatistics;
extern const char* const HalvixDefaultKey_ScreenCaptureFormat;
