/*
 * Forwards each call to the one CBoardThread it owns, which is built from the config handed to the
 * constructor. It keeps no other state and takes no lock itself, so thread safety and the order of
 * Start and Stop rest on CBoardThread.
 */
#include "sim/CSimBoard.h"

#include "sim/CBoardThread.h"

namespace sim {

CSimBoard::CSimBoard(BoardConfig config)
    : m_thread(std::make_unique<CBoardThread>(std::move(config))) {}

// Defaulted here, where CBoardThread is a complete type, because unique_ptr needs that to delete
// it.
CSimBoard::~CSimBoard() = default;

bool CSimBoard::Start(std::string& error) {
  return m_thread->Start(error);
}
void CSimBoard::Stop() {
  m_thread->Stop();
}
std::string CSimBoard::DevicePath() const {
  return m_thread->DevicePath();
}
uint16_t CSimBoard::FlashWord(uint32_t address) const {
  return m_thread->FlashWord(address);
}

bool CSimBoard::WriteFlashFile(const std::string& path, std::string& error) const {
  return m_thread->WriteFlashFile(path, error);
}

std::string CSimBoard::Summary() const {
  return m_thread->Summary();
}
Report CSimBoard::LastRun() const {
  return m_thread->LastRun();
}
int CSimBoard::Runs() const {
  return m_thread->Runs();
}
bool CSimBoard::WaitIdle(int timeoutMs) const {
  return m_thread->WaitIdle(timeoutMs);
}
bool CSimBoard::HungUp() const {
  return m_thread->HungUp();
}

void CSimBoard::Pull() {
  m_thread->Pull();
}
void CSimBoard::Plug() {
  m_thread->Plug();
}
bool CSimBoard::Plugged() const {
  return m_thread->Plugged();
}
int CSimBoard::Plugs() const {
  return m_thread->Plugs();
}

}  // namespace sim
