// Dialogs for tests: each call is recorded and answered from the script given in advance, in
// order. A call with no scripted answer left is recorded as unexpected and answered as a
// cancel, so a test sees it instead of hanging on a real dialog.
#pragma once

#include "platform/Dialogs.h"

#include <deque>
#include <optional>
#include <vector>

namespace platform {

class ScriptedDialogs final : public Dialogs {
 public:
  void answerAlert(AlertResponse response) { alertAnswers_.push_back(response); }
  void answerSavePanel(std::optional<SavePanelResult> result) { saveAnswers_.push_back(std::move(result)); }
  void answerOpenPanel(std::optional<std::filesystem::path> path) { openAnswers_.push_back(std::move(path)); }

  AlertResponse runAlert(const AlertRequest& request) override;
  std::optional<SavePanelResult> runSavePanel(const SavePanelRequest& request) override;
  std::optional<std::filesystem::path> runOpenPanel(const OpenPanelRequest& request) override;

  const std::vector<AlertRequest>& alerts() const { return alerts_; }
  const std::vector<SavePanelRequest>& savePanels() const { return savePanels_; }
  const std::vector<OpenPanelRequest>& openPanels() const { return openPanels_; }
  size_t unexpectedCalls() const { return unexpectedCalls_; }
  // Scripted answers nobody asked for.
  size_t unusedAnswers() const { return alertAnswers_.size() + saveAnswers_.size() + openAnswers_.size(); }

 private:
  std::deque<AlertResponse> alertAnswers_;
  std::deque<std::optional<SavePanelResult>> saveAnswers_;
  std::deque<std::optional<std::filesystem::path>> openAnswers_;
  std::vector<AlertRequest> alerts_;
  std::vector<SavePanelRequest> savePanels_;
  std::vector<OpenPanelRequest> openPanels_;
  size_t unexpectedCalls_ = 0;
};

}  // namespace platform
