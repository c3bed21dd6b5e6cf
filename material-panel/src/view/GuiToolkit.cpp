#include "material_panel/GuiToolkit.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

namespace ostrel::panel::gui {
namespace {

// The toolkit's application object when we start it ourselves: no command line, and no
// quitting when the panel, the only window we own, is hidden.
class PanelApp : public wxApp {
 public:
  bool OnInit() override {
    SetExitOnFrameDelete(false);
    return true;
  }
};

void reportAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                     const wxString& message) {
  std::fprintf(stderr, "MaterialProperties_Qen: toolkit assertion %s failed in %s (%s:%d) %s\n",
               static_cast<const char*>(condition.utf8_str()), static_cast<const char*>(function.utf8_str()),
               static_cast<const char*>(file.utf8_str()), line, static_cast<const char*>(message.utf8_str()));
}

// A wx host may have loaded the image handlers already; adding them twice makes wx complain.
void addImageHandlers() {
  if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxInitAllImageHandlers();
}

enum class Status { NotStarted, Running, Failed };
Status status = Status::NotStarted;
std::thread::id guiThread;
bool dispatching = false;

}  // namespace

const char* start() {
  static const char* const noDisplay = "cannot start the GUI toolkit (is DISPLAY set?)";
  if (status == Status::Running) return nullptr;
  if (status == Status::Failed) return noDisplay;
  guiThread = std::this_thread::get_id();
  if (wxTheApp != nullptr) {
    // The host is a wx application itself: its loop serves our panel.
    status = Status::Running;
    addImageHandlers();
    return nullptr;
  }
  // GTK sets the process locale from the environment when it starts; the host's numbers
  // must not start being printed with a decimal comma because a panel opened.
  const std::string hostLocale = std::setlocale(LC_ALL, nullptr);
  wxApp::SetInstance(new PanelApp);
  static char programName[] = "MaterialProperties_Qen";
  static char* argv[] = {programName, nullptr};
  int argc = 1;
  const bool started = wxEntryStart(argc, argv) && wxTheApp->CallOnInit();
  std::setlocale(LC_ALL, hostLocale.c_str());
  if (!started) {
    // A toolkit that failed half-way is not started again.
    status = Status::Failed;
    return noDisplay;
  }
  // A failed toolkit assertion would otherwise open a modal dialog inside the host.
  wxSetAssertHandler(reportAssertion);
  addImageHandlers();
  status = Status::Running;
  return nullptr;
}

bool onGuiThread() { return status == Status::NotStarted || std::this_thread::get_id() == guiThread; }

void servePendingEvents() {
  if (status != Status::Running || dispatching) return;
  struct Dispatching {
    Dispatching() { dispatching = true; }
    ~Dispatching() { dispatching = false; }
  } guard;
  if (wxEventLoopBase* active = wxEventLoopBase::GetActive()) {
    active->YieldFor(wxEVT_CATEGORY_ALL);
  } else {
    // Kept for the life of the process, like the panel it serves.
    static wxGUIEventLoop* loop = new wxGUIEventLoop;
    wxEventLoopActivator activate(loop);
    loop->YieldFor(wxEVT_CATEGORY_ALL);
    wxTheApp->ProcessIdle();
  }
}

}  // namespace ostrel::panel::gui
