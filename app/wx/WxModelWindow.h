// A model window on wx as its controller holds it, however the application wraps it: the
// frame behind it, for the views that open over that frame.
#pragma once

class wxFrame;

class WxModelWindow {
 public:
  virtual ~WxModelWindow() = default;
  virtual wxFrame* topLevel() const = 0;
};
