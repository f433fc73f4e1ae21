/*
 * Relays one board's messages, question and plan to the front end under the board's number, and
 * remembers the text its outcome will carry. Between HoldForStart and StartPassed or StartFailed,
 * messages collect in a list instead of going out. One mutex guards the remembered text, both
 * flags and the list; it is released before the front end is called.
 */
#include "programmer/CBoardPrompts.h"

#include <utility>

#include "platform/SharedTexts.h"

CBoardPrompts::CBoardPrompts(int board, IBoardMessages& messages)
    : m_nBoard(board), m_messages(messages) {}

// The first failure is what went wrong; what follows it only says that the run is over.
void CBoardPrompts::Message(const std::string& text, MessageKind kind, const std::string& detail) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_bFailureSaid) {
      // Until a failure comes, each message replaces the one before; after it, later texts are
      // still relayed but no longer remembered.
      m_bFailureSaid = kind != MessageKind::Information;
      m_strSaid = text;
      m_strDetail = detail;
    }
    if (m_bHolding) {
      m_held.push_back({text, kind, detail});
      return;
    }
  }
  m_messages.BoardMessage(m_nBoard, text, kind, detail);
}

void CBoardPrompts::HoldForStart() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bHolding = true;
}

void CBoardPrompts::StartPassed() {
  for (const SaidMessage& message : TakeHeld()) {
    m_messages.BoardMessage(m_nBoard, message.text, message.kind, message.detail);
  }
}

// "Could not start Programmer !" only says that the start is over: it never becomes the
// board's message.
void CBoardPrompts::StartFailed() {
  std::vector<SaidMessage> said = TakeHeld();
  // Added straight to the list, past Message(), so Said() still gives the earlier cause.
  said.push_back({shared_texts::kCouldNotStart, MessageKind::Warning, {}});
  m_messages.BoardStartFailed(m_nBoard, said);
}

std::vector<SaidMessage> CBoardPrompts::TakeHeld() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_bHolding = false;
  // Emptying the list and ending the hold under one lock means no message can join a list already
  // taken.
  return std::exchange(m_held, {});
}

std::optional<PassWordAnswer> CBoardPrompts::AskSectorsAndPasswords(
    const PassWordRequest& request) {
  return m_messages.AskSectorsAndPasswords(m_nBoard, request);
}

void CBoardPrompts::Planned(const RunPlan& plan) {
  m_messages.BoardPlanned(m_nBoard, plan);
}

std::string CBoardPrompts::Said() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strSaid;
}

std::string CBoardPrompts::SaidDetail() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_strDetail;
}
