#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/IPrompts.h"

// Prompts for tests: records every message (from any thread) and answers the sectors and
// passwords question from a script. With no scripted answer it cancels.
class RecordingPrompts : public IPrompts {
 public:
  struct Shown {
    std::string text;
    MessageKind kind;
    std::string detail;
  };

  void Message(const std::string& text, MessageKind kind, const std::string& detail) override {
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_messages.push_back({text, kind, detail});
      hook = m_onMessage;
    }
    if (hook) {
      hook();
    }
  }

  std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest& request) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back(request);
    if (m_answers.empty()) {
      return std::nullopt;
    }
    std::optional<PassWordAnswer> answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }

  // Queues the answer to the next question; std::nullopt answers with Cancel.
  void Answer(std::optional<PassWordAnswer> answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers.push_back(std::move(answer));
  }

  // Runs inside every Message() call, after it is recorded (for instance to step the
  // programmer the way a message box's nested loop does).
  void OnMessage(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_onMessage = std::move(hook);
  }

  std::vector<Shown> Messages() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
  }

  std::vector<std::string> Texts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> texts;
    for (const Shown& shown : m_messages) {
      texts.push_back(shown.text);
    }
    return texts;
  }

  std::vector<PassWordRequest> Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
  }

  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_messages.clear();
    m_requests.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<Shown> m_messages;
  std::vector<PassWordRequest> m_requests;
  std::deque<std::optional<PassWordAnswer>> m_answers;
  std::function<void()> m_onMessage;
};
