#include "programmer/CFlashProgrammer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "ProgrammerTables.h"  // private to this library
#include "platform/DefaultPassword.h"
#include "platform/HomeDirectory.h"
#include "platform/Paths.h"
#include "platform/SharedTexts.h"
#include "programmer/HexToWord.h"

using namespace programmer_tables;

namespace {

template <typename Row, std::size_t N>
const Row* FindByState(const Row (&rows)[N], int32_t state) {
  const auto found = std::find_if(std::begin(rows), std::end(rows),
                                  [&](const Row& row) { return row.state == state; });
  return found == std::end(rows) ? nullptr : &*found;
}

const DeviceRow* FindDevice(uint16_t din) {
  const uint16_t key = din & 0xFFF0;
  const auto found = std::find_if(std::begin(kDevices), std::end(kDevices),
                                  [&](const DeviceRow& row) { return row.key == key; });
  return found == std::end(kDevices) ? nullptr : &*found;
}

std::string AlgorithmPath(const DeviceRow& device, Algorithm algorithm) {
  const std::string name = kAlgorithmNames[static_cast<int>(algorithm)];
  return std::string("Algos\\") + device.folder + "\\" + name + "\\" + name + ".out";
}

}  // namespace

const std::array<CFlashProgrammer::Handler, PS_STOP + 1> CFlashProgrammer::kHandlers = [] {
  std::array<Handler, PS_STOP + 1> table{};
  table[PS_SYNC] = &CFlashProgrammer::Sync;
  table[PS_SEND_KERNEL] = &CFlashProgrammer::SendKernelState;
  table[PS_WAIT_KERNEL_ECHO] = &CFlashProgrammer::WaitKernelEcho;
  table[PS_CHECK_KERNEL_ECHO] = &CFlashProgrammer::CheckKernelEcho;
  table[PS_IDENTIFY] = &CFlashProgrammer::Identify;
  table[PS_CHECK_SECURITY_ECHO] = &CFlashProgrammer::CheckEcho;
  table[PS_SEND_CLEAR] = &CFlashProgrammer::SendAlgorithm;
  table[PS_CHECK_CLEAR_ECHO] = &CFlashProgrammer::CheckEcho;
  table[PS_CLEAR_STATUS] = &CFlashProgrammer::PhaseStatus;
  table[PS_SEND_ERASE] = &CFlashProgrammer::SendAlgorithm;
  table[PS_CHECK_ERASE_ECHO] = &CFlashProgrammer::CheckEcho;
  table[PS_ERASE_STATUS] = &CFlashProgrammer::PhaseStatus;
  table[PS_SEND_PROGRAM] = &CFlashProgrammer::SendAlgorithm;
  table[PS_CHECK_PROGRAM_ECHO] = &CFlashProgrammer::CheckEcho;
  table[PS_SEND_BLOCK] = &CFlashProgrammer::SendBlock;
  table[PS_CHECK_BLOCK_ECHO] = &CFlashProgrammer::CheckEcho;
  table[PS_BLOCK_STATUS] = &CFlashProgrammer::BlockStatus;
  table[PS_LAST_FLAG_ECHO] = &CFlashProgrammer::LastFlagEcho;
  table[PS_DONE] = &CFlashProgrammer::Done;
  table[PS_HOLD] = &CFlashProgrammer::Hold;
  table[PS_STOP] = &CFlashProgrammer::StopState;
  return table;
}();

CFlashProgrammer::CFlashProgrammer(IPrompts& prompts, ISettingsStore& settings)
    : m_prompts(prompts),
      m_settings(settings),
      m_kernelLoader(prompts),
      m_clearLoader(prompts),
      m_eraseLoader(prompts),
      m_programLoader(prompts),
      m_userLoader(prompts) {}

CFlashProgrammer::~CFlashProgrammer() = default;

// ---- Run control ----------------------------------------------------------------------------

const char* CFlashProgrammer::InterruptedAfterClear() {
  return kInterruptedAfterClear;
}

std::string CFlashProgrammer::KernelFile(const std::string& home) {
  return paths::UnderHome(home, kKernelPath);
}

// A run that does not start has failed: whatever stopped it has said why.
int CFlashProgrammer::Start(const RunRequest& request) {
  m_result.reset();
  m_lock = LockState::NoneSent;
  m_bRunning = false;
  if (Begin(request) == 1) {
    m_bRunning = true;
    return 1;
  }
  if (!m_result) {
    m_result = RunResult::Failed;
  }
  return 0;
}

int CFlashProgrammer::Begin(const RunRequest& request) {
  m_request = request;
  m_pPort = request.port;
  m_nPercentDone = 0;
  m_nState = PS_SYNC;
  m_nDin = 0;
  m_nDeviceRow = 0;
  m_bSectorMaskSent = false;
  m_bLockAppended = false;
  m_bPasswordPlaces = false;
  m_bClearSent = false;
  m_plan.reset();
  m_imageRead.reset();
  m_statusTexts.clear();
  m_pPort->m_nPortNumber = request.portNumber;
  m_pPort->SetName(request.portName);
  m_echoQueue.Init(kEchoQueueBytes);
  if (m_pPort->SetParams(request.portNumber, 38400, 0, 8, 1) != 1) {
    return Warn(kSetParamsFailed);
  }
  if (!ReadHomeDirectory() || !ReadDefaultPassword() || !LoadFiles()) {
    return 0;
  }
  m_nTotalWords = m_userImage.TotalWords();
  m_nWordsDone = 0;
  if (m_pPort->OpenPort() != 1) {
    return 0;
  }
  m_nFinished = 0;
  StartClock();
  SetStatus(kStarted);
  return 1;
}

void CFlashProgrammer::StartClock() {
  m_tickTime = m_request.clock ? m_request.clock() : Clock::now();
  m_nWaitingIn = PS_IDLE;
  m_nextSyncAt = m_tickTime;
  m_budgetDeadline = m_tickTime;
}

CFlashProgrammer::Clock::time_point CFlashProgrammer::Now() const {
  if (m_request.mode == StepMode::FixedTick) {
    return m_tickTime;
  }
  return m_request.clock ? m_request.clock() : Clock::now();
}

// A state that waits sleeps once it has looked at the port and asked it for news; until then
// it needs a step at once.
CFlashProgrammer::Clock::time_point CFlashProgrammer::NextStepAt() const {
  if (m_nFinished != 0 || m_nState == PS_IDLE || m_nState == PS_HOLD) {
    return Clock::time_point::max();
  }
  if (m_nWaitingIn != m_nState) {
    return Clock::time_point::min();
  }
  return m_nState == PS_SYNC ? m_nextSyncAt : m_budgetDeadline;
}

BoardProgress CFlashProgrammer::Progress() const {
  BoardProgress progress;
  progress.status.assign(m_szStatus, strnlen(m_szStatus, sizeof m_szStatus));
  progress.percent = m_nPercentDone;
  progress.state = m_nState;
  progress.din = m_nDin;
  progress.deviceRow = m_nDeviceRow;
  progress.statusTexts = m_statusTexts;
  return progress;
}

std::optional<uint16_t> CFlashProgrammer::SectorMaskSent() const {
  return m_bSectorMaskSent ? std::optional(static_cast<uint16_t>(m_nSectorMask)) : std::nullopt;
}

// A run stopped while it was still going was interrupted; one that had already ended keeps its
// result.
int CFlashProgrammer::Stop() {
  if (m_bRunning && !m_result) {
    m_result = RunResult::Interrupted;
  }
  m_bRunning = false;
  m_nState = PS_IDLE;
  if (m_pPort != nullptr && m_pPort->IsOpen() == 1) {
    m_pPort->ClosePort();
  }
  m_echoQueue.Release();
  return 1;
}

void CFlashProgrammer::Step() {
  if (m_request.mode == StepMode::FixedTick) {
    m_tickTime += kTick;
  }
  if (LineLost()) {
    FailLineLost();
    return;
  }
  if (m_nState < 0 || m_nState > PS_STOP || kHandlers[m_nState] == nullptr) {
    return;
  }
  const int32_t before = m_nState;
  (this->*kHandlers[m_nState])();
  if (m_nState != before) {
    m_nWaitingIn = PS_IDLE;  // the new state has not looked at the port yet
  }
}

int CFlashProgrammer::Warn(const std::string& text, const std::string& detail, MessageKind kind) {
  m_prompts.Message(text, kind, detail);
  return 0;
}

// The home directory must be read afresh for every run: the user may have moved it since.
int CFlashProgrammer::ReadHomeDirectory() {
  const char* failure = shared_texts::kNoInstallPath;
  if (m_request.home) {
    m_strHomeDir = *m_request.home;
    return home_directory::Fits(m_strHomeDir) ? 1 : Warn(failure);
  }
  return home_directory::Read(m_settings, m_strHomeDir, failure) ? 1 : Warn(failure);
}

// Checked before the port opens: a broken setting must not surface only when a board is about
// to be locked with it.
int CFlashProgrammer::ReadDefaultPassword() {
  std::string problem;
  return default_password::Read(m_settings, m_strDefaultPassword, problem) ? 1 : Warn(problem);
}

// The user's file is not touched when the kernel cannot be loaded.
int CFlashProgrammer::LoadFiles() {
  m_kernelLoader.m_strPath = KernelFile(m_strHomeDir);
  return m_kernelLoader.Load() == 1 ? LoadUserImage() : 0;
}

// An image with nothing to program would take the board through Clear and Erase, wiping it,
// and then end without the board ever hearing that the run was over: it is refused before the
// port opens.
int CFlashProgrammer::LoadUserImage() {
  if (m_request.userImage) {
    m_userImage = m_request.userImage->words;
    m_imageRead = m_request.userImage->facts;
  } else if (LoadUserFile() != 1) {
    return 0;
  }
  return m_userImage.Empty() ? Warn(kNothingToProgram, kNothingToProgramDetail, MessageKind::Error)
                             : 1;
}

// Read once: the record names the very bytes that are loaded. A stop asked for while a large
// file is read ends the start at once.
int CFlashProgrammer::LoadUserFile() {
  const FileBytes file = FileBytes::Read(m_request.userFilePath, m_request.stopped);
  if (file.stopped) {
    m_result = RunResult::Interrupted;
    return 0;
  }
  if (m_userLoader.LoadBytes(file) != 1) {
    return 0;
  }
  m_userImage = m_userLoader.m_wordImage;
  m_imageRead = ImageFacts::Of(file);
  return 1;
}

// A failure after the lock went out, but before the board confirmed it, says so: the record
// calls the lock unknown, and the user must not be told nothing was locked.
int CFlashProgrammer::Fail(const std::string& text, const std::string& detail) {
  // The state goes first: ticks that arrive while the message is shown then end the run.
  m_nState = PS_STOP;
  if (!m_result) {
    m_result = RunResult::Failed;
  }
  if (m_lock != LockState::SentUnconfirmed) {
    return Warn(text, detail);
  }
  return Warn(text, detail.empty() ? kLockMayBeWritten : detail + "\n" + kLockMayBeWritten);
}

int CFlashProgrammer::FailWithCode(const char* format, uint8_t code) {
  char text[200];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(code));
  const auto known = std::find_if(
      std::begin(kStatusMeanings), std::end(kStatusMeanings),
      [&](const StatusMeaning& row) { return row.state == m_nState && row.code == code; });
  return Fail(text, known == std::end(kStatusMeanings) ? std::string() : known->meaning);
}

// The budget is counted from the step that sets it, as a tick counter set in that tick would
// be.
void CFlashProgrammer::Enter(int32_t state) {
  m_nState = state;
  const BudgetRow* budget = FindByState(kBudgets, state);
  if (budget != nullptr) {
    m_budgetDeadline = Now() + budget->ticks * kTick;
  }
}

// Looks at the port once. The budget covers the whole wait: bytes that trickle in do not renew
// it. Before giving up, the port's worker takes in what the line holds: when this thread was
// held up, the bytes may be there and only the worker may not have run yet.
CFlashProgrammer::Wait CFlashProgrammer::AwaitBytes(uint32_t needed, const char* timeout) {
  if (m_pPort->ReceivedCount() >= needed) {
    return Wait::Ready;
  }
  if (Now() < m_budgetDeadline) {
    m_pPort->WatchReceived(needed);
    m_nWaitingIn = m_nState;
    return Wait::Waiting;
  }
  m_pPort->CatchUp();
  if (m_pPort->ReceivedCount() >= needed) {
    return Wait::Ready;
  }
  // A line that some devices report dead only when asked (a pseudo-terminal under Wine) may
  // have died unseen; the bytes never came because it is gone, not because the board was slow.
  if (LineLost()) {
    FailLineLost();
  } else {
    Fail(timeout);
  }
  return Wait::Failed;
}

// Every text is kept as well, so that a front end that draws less often than the status
// changes can still log each one.
void CFlashProgrammer::SetStatus(const char* text) {
  // A text that does not fit is left out rather than shown cut.
  if (std::snprintf(nullptr, 0, "%s", text) >= static_cast<int>(sizeof m_szStatus)) {
    return;
  }
  std::snprintf(m_szStatus, sizeof m_szStatus, "%s", text);
  if (m_statusTexts.empty() || m_statusTexts.back() != text) {
    m_statusTexts.emplace_back(text);
  }
}

void CFlashProgrammer::FailLineLost() {
  Fail(kLineLostHead + m_pPort->Name() + kLineLostTail, m_pPort->LineFailure());
}

// Only the states that use the line look at it; PS_HOLD runs nested inside the identification
// step, which must not be ended under its own feet.
bool CFlashProgrammer::LineLost() const {
  return m_nState >= PS_SYNC && m_nState <= PS_LAST_FLAG_ECHO && m_pPort != nullptr &&
         m_pPort->IsOpen() == 1 && m_pPort->LineFailed();
}

// A sync byte every knock interval until the boot loader answers; its answer must come alone.
int CFlashProgrammer::Sync() {
  if (!SyncAnswerCame()) {
    return Now() < m_nextSyncAt ? 1 : Knock();
  }
  if (m_pPort->ReceivedCount() > 1) {
    return Fail(kTooManyBytes);
  }
  uint8_t reply = 0;
  m_pPort->ReadByte(reply);
  if (reply != kSyncReply) {
    return Fail(kStrayByte);
  }
  m_nState = PS_SEND_KERNEL;
  return 1;
}

// Before the next knock the worker takes in what the line holds: an answer that came while this
// thread was held up would otherwise be knocked over, and the boot loader would take the knock
// for the kernel's first byte.
bool CFlashProgrammer::SyncAnswerCame() {
  if (m_pPort->ReceivedCount() == 0 && m_nPercentDone > 0 && Now() >= m_nextSyncAt) {
    m_pPort->CatchUp();
  }
  if (m_pPort->ReceivedCount() > 0) {
    return true;
  }
  m_pPort->WatchReceived(1);
  m_nWaitingIn = PS_SYNC;
  return false;
}

int CFlashProgrammer::Knock() {
  const bool waiting = m_request.waitForBoard > Clock::duration::zero();
  m_nextSyncAt = Now() + std::max<Clock::duration>(KnockInterval(), m_request.waitForBoard);
  // The sync byte is the one byte the boot loader does not echo.
  m_pPort->SendBytes(&kSyncByte, 1);
  if (++m_nPercentDone > kSyncPercentLimit) {
    m_nPercentDone = kSyncPercentLimit;
    return waiting ? 1 : Fail(kSyncFailed);
  }
  return 1;
}

// The boot loader answers the first sync byte it hears and takes any byte after its answer for
// the kernel's, so a knock is repeated only once the last one's answer would have been counted.
// The first platform knocked every 10 ms tick: the time it gave the boot loader, the line (both
// bytes take 0.52 ms at 38400 baud) and both machines to answer, which held on its built-in
// ports. An adapter or a backend that holds a received byte adds its delivery latency on top
// (a USB adapter's 16 ms timer outlasts the tick alone). Counted in whole ticks, as every budget
// of the run is, so that both step modes knock on the same ticks.
CFlashProgrammer::Clock::duration CFlashProgrammer::KnockInterval() const {
  const std::chrono::microseconds tick = kTick;
  const std::chrono::microseconds answer =
      std::max(tick, 2 * m_pPort->ByteTime()) + m_pPort->DeliveryLatency();
  return ((answer + tick - std::chrono::microseconds(1)) / tick) * kTick;
}

// Every block, the lock's included, has been answered with a good status and its flag word.
int CFlashProgrammer::Done() {
  m_nState = PS_STOP;
  m_result = RunResult::Succeeded;
  if (m_lock == LockState::SentUnconfirmed) {
    m_lock = LockState::SentConfirmed;
  }
  m_prompts.Message(kDone, MessageKind::Information, std::string());
  return 1;
}

// The identification step is inside a dialog; nested ticks must leave everything alone.
int CFlashProgrammer::Hold() {
  return 1;
}

int CFlashProgrammer::StopState() {
  Stop();
  m_nFinished = 1;
  return 1;
}

// ---- Word framing and downloads ---------------------------------------------------------------

// One burst of a step (a download, a block, the sector command, the flag word): the port's
// worker is woken once for all its bytes, and hears first what the next state waits for, the
// burst's echo, so that it sleeps until that has come.
int CFlashProgrammer::SendBurst(const std::function<int()>& send) {
  m_pPort->BeginBurst();
  const int sent = send();
  m_pPort->WatchReceived(m_echoQueue.Count());
  m_pPort->EndBurst();
  return sent;
}

int CFlashProgrammer::SendWord(int value) {
  const int low = SendByte(static_cast<uint8_t>(value & 0xFF));
  const int high = SendByte(static_cast<uint8_t>((value & 0xFF00) >> 8));
  return low == 1 && high == 1 ? 1 : 0;
}

// A password word is secret by its place in the protocol: a trace hides it, and its echo,
// while a data word that happens to equal it stays visible.
int CFlashProgrammer::SendSecretWord(int value) {
  m_pPort->MarkSecret(2, m_echoQueue.Count());
  return SendWord(value);
}

// The lock is written there, whether typed, a default or the image's own words.
bool CFlashProgrammer::IsPasswordPlace(int32_t address) const {
  return m_bPasswordPlaces && address >= kPasswordAddress &&
         address < kPasswordAddress + kPasswordWords;
}

// A byte the port refused is not awaited. A byte the echo queue cannot hold could never be
// checked, so the run ends (once) instead of waiting for an echo that nobody compares.
int CFlashProgrammer::SendByte(uint8_t byte) {
  if (m_pPort->SendBytes(&byte, 1) != 1) {
    return 0;
  }
  if (m_echoQueue.Push(byte) != 1 && m_nState != PS_STOP) {
    Fail(kEchoQueueTooSmall);
  }
  return 1;
}

int CFlashProgrammer::GetWord(int& word) {
  uint8_t low = 0;
  uint8_t high = 0;
  const int gotLow = m_pPort->ReadByte(low);
  const int gotHigh = m_pPort->ReadByte(high);
  word = low + 256 * high;
  return gotLow == 1 && gotHigh == 1 ? 1 : 0;
}

// A whole download goes out in one tick and every byte waits in the echo queue for its echo.
// A stream that cannot fit is refused before its first byte, so the target never sees half.
int CFlashProgrammer::StreamFits(const CWordImage& image, uint32_t wordsPerSection,
                                 uint32_t trailingWords) {
  uint64_t words = trailingWords;
  for (const CWordImage::Record& record : image) {
    words += wordsPerSection + record.words.size();
  }
  return 2 * words <= kEchoQueueBytes - m_echoQueue.Count() ? 1 : 0;
}

// One record as the link wants it: address, size minus 1, data. 0 at the first word refused.
int CFlashProgrammer::SendRecord(const CWordImage::Record& record) {
  if (SendWord(record.address) != 1 || SendWord(static_cast<int>(record.words.size()) - 1) != 1) {
    return 0;
  }
  for (const uint16_t word : record.words) {
    if (SendWord(word) != 1) {
      return 0;
    }
  }
  return 1;
}

int CFlashProgrammer::SendKernel() {
  if (StreamFits(m_kernelLoader.m_wordImage, 2, 0) != 1) {
    return Fail(kEchoQueueTooSmall);
  }
  for (const CWordImage::Record& record : m_kernelLoader.m_wordImage) {
    if (SendRecord(record) != 1) {
      return Fail(kKernelSendFailed);
    }
  }
  return 1;
}

int CFlashProgrammer::DownloadImage(const CCoffLoader& loader) {
  if (StreamFits(loader.m_wordImage, 3, 1) != 1) {
    return Fail(kEchoQueueTooSmall);
  }
  int32_t section = 0;
  for (const CWordImage::Record& record : loader.m_wordImage) {
    if (SendRecord(record) != 1) {
      return Fail(kImageSendFailed);
    }
    // A refused flag or entry word shows up as a missing echo.
    SendWord(++section == loader.m_wordImage.SectionCount() ? 1 : 0);
  }
  SendWord(static_cast<int>(loader.EntryPoint() & 0xFFFF));
  return 1;
}

int CFlashProgrammer::SendKernelState() {
  if (SendBurst([this] { return SendKernel(); }) != 1) {
    return 0;
  }
  Enter(PS_WAIT_KERNEL_ECHO);
  return 1;
}

int CFlashProgrammer::WaitKernelEcho() {
  const EchoRow* row = FindByState(kEchoRows, PS_CHECK_KERNEL_ECHO);
  const Wait wait = AwaitBytes(m_echoQueue.Count(), row->timeout);
  if (wait == Wait::Ready) {
    m_nState = PS_CHECK_KERNEL_ECHO;
  }
  return wait == Wait::Failed ? 0 : 1;
}

int CFlashProgrammer::CheckKernelEcho() {
  const EchoRow* row = FindByState(kEchoRows, PS_CHECK_KERNEL_ECHO);
  if (!EchoMatches(row->mismatch)) {
    return 0;
  }
  Enter(row->next);
  return 1;
}

// ---- The echo check --------------------------------------------------------------------------

int CFlashProgrammer::CheckEcho() {
  const EchoRow* row = FindByState(kEchoRows, m_nState);
  const Wait wait = AwaitBytes(m_echoQueue.Count(), row->timeout);
  if (wait != Wait::Ready) {
    return wait == Wait::Failed ? 0 : 1;
  }
  if (!EchoMatches(row->mismatch)) {
    return 0;
  }
  if (row->setsUpCursor) {
    SetUpCursor();
  }
  Enter(row->next);
  return 1;
}

// Takes exactly as many bytes as the burst had; anything the target sent behind its echo (the
// identification packet, a status byte) stays in the port for the next state.
bool CFlashProgrammer::EchoMatches(const char* mismatch) {
  const uint32_t sent = m_echoQueue.Count();
  for (uint32_t n = 0; n < sent; ++n) {
    uint8_t expected = 0;
    uint8_t echoed = 0;
    m_echoQueue.Pop(expected);
    m_pPort->ReadByte(echoed);
    if (expected != echoed) {
      Fail(mismatch);
      return false;
    }
  }
  return true;
}

// ---- Identification -------------------------------------------------------------------------

int CFlashProgrammer::Identify() {
  SetStatus(kIdentifying);
  const Wait wait = AwaitBytes(kDinPacketBytes, kDinTimeout);
  if (wait != Wait::Ready) {
    return wait == Wait::Failed ? 0 : 1;
  }
  uint16_t din = 0;
  if (ReadDinPacket(din) != 1) {
    return 0;
  }
  char status[sizeof m_szStatus];
  std::snprintf(status, sizeof status, kDinReported, static_cast<unsigned>(din));
  SetStatus(status);
  m_nPercentDone = 100;
  m_nDin = din;
  const DeviceRow* device = FindDevice(din);
  if (device == nullptr) {
    return Fail(kUnknownDin);
  }
  m_nDeviceRow = device->key;
  // Loader messages and the dialog run nested loops; their ticks must find nothing to do.
  m_nState = PS_HOLD;
  if (LoadAlgorithms(*device) != 1) {
    return Fail(device->loadFailure);
  }
  const std::optional<PassWordAnswer> answer = m_prompts.AskSectorsAndPasswords(
      PassWordRequest{device->enablePass, device->sectorCount, m_strDefaultPassword});
  if (m_nState != PS_HOLD) {
    return 0;  // the owner stopped the run while the user was answering
  }
  if (!answer) {
    m_nState = PS_STOP;
    m_result = RunResult::Cancelled;
    return 1;
  }
  if (MakePlan(*device, *answer) != 1) {
    return 0;
  }
  if (m_request.dryRun) {
    m_nState = PS_STOP;
    m_result = RunResult::Planned;
    return 1;
  }
  SendBurst([&] {
    SendSecurity(*device, *answer);
    return 1;
  });
  Enter(PS_CHECK_SECURITY_ECHO);
  return 1;
}

// Decided before a byte that changes the flash is sent: what the host knows is wrong stops the
// run with the board as it was.
int CFlashProgrammer::MakePlan(const DeviceRow& device, const PassWordAnswer& answer) {
  m_plan = PlanRun(m_userImage, PlanDevice{device.sectorBits, device.appendsPasswords}, answer);
  if (m_request.onPlan) {
    m_request.onPlan(*m_plan);
  }
  return m_plan->Sound() ? 1 : Fail(m_plan->refusal);
}

int CFlashProgrammer::ReadDinPacket(uint16_t& din) {
  int first = 0;
  int word = 0;
  int third = 0;
  if (GetWord(first) != 1) {
    return Fail(kGetWordFailed);
  }
  if (first != 1) {
    return Fail(kFirstTrueWrong);
  }
  if (GetWord(word) != 1 || GetWord(third) != 1) {
    return Fail(kGetWordFailed);
  }
  if (third != 1) {
    return Fail(kSecondTrueWrong);
  }
  din = static_cast<uint16_t>(word);
  return 1;
}

// Stops at the first file that fails: its loader has said why.
int CFlashProgrammer::LoadAlgorithms(const DeviceRow& device) {
  for (const Algorithm algorithm : {Algorithm::Clear, Algorithm::Erase, Algorithm::Program}) {
    CCoffLoader& loader = AlgorithmLoader(algorithm);
    loader.m_strPath = paths::UnderHome(m_strHomeDir, AlgorithmPath(device, algorithm));
    if (loader.Load() != 1) {
      return 0;
    }
  }
  return 1;
}

// The unlock passwords open a secured device whatever the user chose about the lock ones. The
// sectors are the plan's.
void CFlashProgrammer::SendSecurity(const DeviceRow& device, const PassWordAnswer& answer) {
  m_nSectorMask = m_plan->sectorMask;
  SendWord(m_nSectorMask);
  m_bSectorMaskSent = true;
  m_bPasswordPlaces = device.appendsPasswords;
  if (!device.sendsUnlock) {
    return;
  }
  const std::array<uint16_t, 4> unlock = {
      PasswordWord(answer.m_strPass0), PasswordWord(answer.m_strPass1),
      PasswordWord(answer.m_strPass2), PasswordWord(answer.m_strPass3)};
  const std::array<uint16_t, 4> lock = {
      PasswordWord(answer.m_strPass4), PasswordWord(answer.m_strPass5),
      PasswordWord(answer.m_strPass6), PasswordWord(answer.m_strPass7)};
  for (const uint16_t word : unlock) {
    SendSecretWord(word);
  }
  if (device.appendsPasswords && answer.m_bSkipSeperatePass == 0) {
    AppendPasswordSection(answer.m_bFlagSamePass == 1 ? unlock : lock);
  }
}

// Last in the image, so the device locks only after all of the user's words are in flash.
void CFlashProgrammer::AppendPasswordSection(const std::array<uint16_t, 4>& words) {
  m_userImage.Append(kPasswordAddress, words);
  m_nTotalWords += kPasswordWords;
  m_bLockAppended = true;
}

// ---- Algorithm phases ------------------------------------------------------------------------

int CFlashProgrammer::SendAlgorithm() {
  const SendRow* row = FindByState(kSendRows, m_nState);
  m_bClearSent = m_bClearSent || row->algorithm == Algorithm::Clear;
  if (SendBurst([&] { return DownloadImage(AlgorithmLoader(row->algorithm)); }) != 1) {
    return 0;
  }
  SetStatus(row->statusText);
  m_nPercentDone = 0;
  Enter(row->echoState);
  return 1;
}

// Ready once a status of 0 has been taken; only that one byte is read.
CFlashProgrammer::Wait CFlashProgrammer::AwaitGoodStatus(const StatusRow& row) {
  const Wait wait = AwaitBytes(1, row.timeout);
  if (wait != Wait::Ready) {
    return wait;
  }
  uint8_t status = 0;
  m_pPort->ReadByte(status);
  if (status == 0) {
    return Wait::Ready;
  }
  FailWithCode(row.failure, status);
  return Wait::Failed;
}

int CFlashProgrammer::PhaseStatus() {
  const StatusRow* row = FindByState(kStatusRows, m_nState);
  const Wait wait = AwaitGoodStatus(*row);
  if (wait == Wait::Ready) {
    m_nPercentDone = 100;
    Enter(row->next);
  }
  return wait == Wait::Failed ? 0 : 1;
}

CCoffLoader& CFlashProgrammer::AlgorithmLoader(Algorithm algorithm) {
  switch (algorithm) {
    case Algorithm::Clear:
      return m_clearLoader;
    case Algorithm::Erase:
      return m_eraseLoader;
    case Algorithm::Program:
      break;
  }
  return m_programLoader;
}

// ---- Data blocks ------------------------------------------------------------------------------

void CFlashProgrammer::SetUpCursor() {
  m_nSectionCounter = 1;
  m_section = m_userImage.begin();
  m_nWordIndexInSection = 0;
  if (m_userImage.SectionCount() >= 1) {
    ReadSectionHeader();
  }
}

void CFlashProgrammer::ReadSectionHeader() {
  m_nSectionSize = static_cast<int32_t>(m_section->words.size());
  m_nSectionAddress = m_section->address;
}

int CFlashProgrammer::SendBlock() {
  if (m_nSectionCounter > m_userImage.SectionCount()) {
    m_nState = PS_DONE;
    return 1;
  }
  m_nWordsRemaining = m_nSectionSize - m_nWordIndexInSection;
  m_nBlockSize = std::min(kMaxBlockWords, m_nWordsRemaining);
  m_nBlockAddress = m_nSectionAddress + m_nWordIndexInSection;
  NoteLockSent();
  SendBurst([this] { return SendBlockWords(); });
  m_nWordsDone += m_nWordsSentInBlock;
  m_nPercentDone = static_cast<int32_t>(int64_t{m_nWordsDone} * 100 / m_nTotalWords);
  Enter(PS_CHECK_BLOCK_ECHO);
  if (m_nWordIndexInSection >= m_nSectionSize) {
    ++m_nSectionCounter;
    ++m_section;
    m_nWordIndexInSection = 0;
    if (m_nSectionCounter <= m_userImage.SectionCount()) {
      ReadSectionHeader();
    }
  }
  return 1;
}

// The lock passwords are the image's last section, appended by identification.
void CFlashProgrammer::NoteLockSent() {
  if (m_bLockAppended && m_nSectionCounter == m_userImage.SectionCount()) {
    m_lock = LockState::SentUnconfirmed;
  }
}

// Refused bytes are missing from the echo queue too; the status or a timeout reports them.
int CFlashProgrammer::SendBlockWords() {
  SendWord(m_nBlockAddress);
  SendWord(m_nBlockSize - 1);
  m_nWordsSentInBlock = 0;
  for (int32_t n = 0; n < m_nBlockSize; ++n) {
    m_nCurrentWord = m_section->words[static_cast<std::size_t>(m_nWordIndexInSection)];
    const bool secret = IsPasswordPlace(m_nBlockAddress + m_nWordsSentInBlock);
    ++m_nWordIndexInSection;
    ++m_nWordsSentInBlock;
    secret ? SendSecretWord(m_nCurrentWord) : SendWord(m_nCurrentWord);
  }
  return 1;
}

int CFlashProgrammer::BlockStatus() {
  const StatusRow* row = FindByState(kStatusRows, PS_BLOCK_STATUS);
  const Wait wait = AwaitGoodStatus(*row);
  if (wait == Wait::Ready) {
    // Tells the algorithm whether the block it just wrote was the last one of the image.
    SendBurst([this] { return SendWord(m_nSectionCounter > m_userImage.SectionCount() ? 1 : 0); });
    Enter(row->next);
  }
  return wait == Wait::Failed ? 0 : 1;
}

// Whatever the algorithm answers to the flag word is accepted.
int CFlashProgrammer::LastFlagEcho() {
  const Wait wait = AwaitBytes(kFlagReplyBytes, kFlagReplyTimeout);
  if (wait != Wait::Ready) {
    return wait == Wait::Failed ? 0 : 1;
  }
  for (uint32_t n = 0; n < kFlagReplyBytes; ++n) {
    uint8_t byte = 0;
    m_pPort->ReadByte(byte);
    m_echoQueue.Pop(byte);
  }
  m_nState = PS_SEND_BLOCK;
  return 1;
}
