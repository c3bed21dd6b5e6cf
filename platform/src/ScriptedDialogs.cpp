/*
 * Answers dialogs from scripted queues. Each run call records its request, then pops the oldest
 * answer queued for that kind of dialog, and counts every call that finds none.
 */
#include "platform/ScriptedDialogs.h"

namespace platform {

namespace {

template <class Answer, class Fallback>
Answer takeAnswer(std::deque<Answer>& answers, size_t& unexpected, Fallback fallback) {
  // An empty queue counts as an unexpected call and yields the fallback: Cancel for alerts, no
  // result for panels.
  if (answers.empty()) {
    ++unexpected;
    return fallback;
  }
  Answer answer = std::move(answers.front());
  answers.pop_front();
  return answer;
}

}  // namespace

AlertResponse ScriptedDialogs::runAlert(const AlertRequest& request) {
  alerts_.push_back(request);
  return takeAnswer(alertAnswers_, unexpectedCalls_, AlertResponse::Cancel);
}

std::optional<SavePanelResult> ScriptedDialogs::runSavePanel(const SavePanelRequest& request) {
  savePanels_.push_back(request);
  return takeAnswer(saveAnswers_, unexpectedCalls_, std::optional<SavePanelResult>{});
}

std::optional<std::filesystem::path> ScriptedDialogs::runOpenPanel(const OpenPanelRequest& request) {
  openPanels_.push_back(request);
  return takeAnswer(openAnswers_, unexpectedCalls_, std::optional<std::filesystem::path>{});
}

}  // namespace platform
