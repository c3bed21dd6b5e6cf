// The wx views of a model window's panels, sheets and popovers, made over the window's
// HalvixFrame (see WxModelWindow.h).
#pragma once

#include "app/panels/PanelView.h"

PanelViewFactories WxPanelViewFactories();
