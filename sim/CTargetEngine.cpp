/*
 * Plays the target's side of a flash download, one received byte at a time. A run goes from the
 * boot loader's sync through the kernel, the sector command with any passwords, and the clear,
 * erase and program algorithms, then alternates between data blocks and flag words until a flag of
 * 1 ends it. Receive is the entry point: it finds out which stream the byte belongs to, applies a
 * hang-up fault and passes the byte to the handler for the current state. Handlers append bytes,
 * pauses and hang-ups to the outbox in the order they are to happen, and note progress in the
 * run's report. BeginRun or BeginRunWithoutBoot has to come before each run.
 */
#include "sim/CTargetEngine.h"

#include <algorithm>

#include "sim/SimNames.h"

namespace sim {
namespace {

constexpr uint8_t kSync = 0x0D;
constexpr uint8_t kSyncAnswer = 0xAA;
constexpr uint16_t kTrue = 1;
constexpr size_t kSectorCommandBytes = 2;
constexpr size_t kBlockHeaderBytes = 4;

Outgoing ByteOut(uint8_t byte) {
  return {Outgoing::Kind::Byte, byte, {}};
}

Outgoing Pause(std::chrono::microseconds time) {
  return {Outgoing::Kind::Pause, 0, time};
}

std::string HexBytes(const std::vector<uint8_t>& bytes) {
  std::string text;
  for (uint8_t byte : bytes) {
    text.append(text.empty() ? "" : "+").append(Hex(byte, 2));
  }
  return text;
}

}  // namespace

CTargetEngine::CTargetEngine(const BoardConfig& config, CSimFlash& flash)
    : m_config(config), m_faults(config.faults), m_row(RowOf(config.din)), m_flash(flash) {}

// Puts the protocol state back to the start but leaves the flash alone, so what one run wrote is
// there for the next. The algorithm marker needs no reset: it is set in OnSecurity before the
// first algorithm byte can arrive.
void CTargetEngine::BeginRun(Report* report) {
  m_report = report;
  m_state = State::Boot;
  m_site = Site{};
  m_runBytes = 0;
  std::fill(std::begin(m_streamBytes), std::end(m_streamBytes), 0u);
  m_discardSync = false;
  m_expected.clear();
  m_position = 0;
  m_received.clear();
  m_sectorMask = 0;
  m_locked = false;
  m_unlocked = false;
  m_blockNumber = 0;
}

void CTargetEngine::BeginRunWithoutBoot(Report* report) {
  BeginRun(report);
  // Must follow BeginRun, which sets the state to Boot. In the Halted state bytes get no answer,
  // but they are still counted, so a hang-up at a byte of the run still takes effect.
  m_state = State::Halted;
}

void CTargetEngine::Receive(uint8_t byte, Outbox& out) {
  if (m_state == State::HungUp || m_report == nullptr) {
    return;
  }
  // Counted before the sync test below, so sync bytes that are dropped still have a place in the
  // run's count, though not in the kernel stream's.
  uint32_t run = m_runBytes++;
  // Further sync bytes are the host still knocking while the answer was on its way, and are
  // dropped rather than taken for the start of the kernel: by the lenient boot loader until the
  // kernel's first byte, by the strict one only until its answer has gone out.
  if (m_discardSync && byte == kSync) {
    return;
  }
  // The first byte that is not a sync ends the dropping; a 0x0D later in the kernel is then
  // treated as data.
  m_discardSync = false;
  // Called once for each byte that is kept, since it advances the stream's counter. The fault
  // tests here and in Echo rely on the position it leaves in m_site.
  Locate();
  m_site.run = run;
  if (m_faults.hangUpAt && At(*m_faults.hangUpAt)) {
    Fault("hang-up:" + ByteSiteName(*m_faults.hangUpAt));
    m_report->hungUp = true;
    m_state = State::HungUp;
    out.push_back({Outgoing::Kind::HangUp, 0, {}});
    return;
  }
  switch (m_state) {
    case State::Boot:
      OnBoot(byte, out);
      break;
    case State::Kernel:
    case State::Algorithm:
      OnStream(byte, out);
      break;
    case State::Security:
      OnSecurity(byte, out);
      break;
    case State::Block:
      OnBlock(byte, out);
      break;
    case State::Flag:
      OnFlag(byte, out);
      break;
    case State::Done:
    case State::Halted:
    case State::HungUp:
      break;
  }
}

// A real boot loader answers a sync byte as it comes in, so one that reaches this board before
// its answer has gone out was sent before any answer could have been on its way: the delay is
// the simulation's (a thread the system has not run yet), not the host's. Once the answer is
// out, the strict boot loader takes every byte for the kernel's, as the real one does.
void CTargetEngine::OnTheLine() {
  if (m_config.bootLoader == BootLoader::Strict) {
    m_discardSync = false;
  }
}

// Counters run on for the whole run and are not restarted for each block. If block 0 carries two
// words it takes 4 header and 4 data bytes, numbers 0 to 7, and block 1 starts at byte 8 of the
// block stream. Boot and flag bytes belong to no stream and can be reached by their place in the
// run alone.
void CTargetEngine::Locate() {
  m_site.inStream = true;
  switch (m_state) {
    case State::Kernel:
      m_site.stream = Stream::Kernel;
      break;
    case State::Security:
      m_site.stream = Stream::Security;
      break;
    case State::Algorithm:
      m_site.stream = m_algo == Algo::Clear   ? Stream::Clear
                      : m_algo == Algo::Erase ? Stream::Erase
                                              : Stream::Program;
      break;
    case State::Block:
      m_site.stream = Stream::Block;
      break;
    default:
      m_site.inStream = false;
      m_site.stream = Stream::Run;
      return;
  }
  m_site.index = m_streamBytes[static_cast<size_t>(m_site.stream)]++;
}

bool CTargetEngine::At(const ByteSite& site) const {
  if (site.stream == Stream::Run) {
    return site.index == m_site.run;
  }
  return m_site.inStream && site.stream == m_site.stream && site.index == m_site.index;
}

bool CTargetEngine::At(const StatusSite& site, const StatusSite& here) const {
  return site.of == here.of && (site.of != StatusOf::Block || site.block == here.block);
}

void CTargetEngine::Fault(const std::string& what) {
  m_report->faults.push_back(what);
}

void CTargetEngine::Echo(uint8_t byte, Outbox& out) {
  if (m_faults.echo && At(m_faults.echo->at)) {
    if (m_faults.echo->kind == EchoFaultKind::Drop) {
      Fault("echo-drop:" + ByteSiteName(m_faults.echo->at));
      return;
    }
    Fault("echo-alter:" + ByteSiteName(m_faults.echo->at));
    byte = static_cast<uint8_t>(~byte);
  }
  out.push_back(ByteOut(byte));
}

// The low byte goes first: 0x0510 is sent as 0x10, 0x05. WordAt reads words in the same order.
void CTargetEngine::SendWord(uint16_t word, Outbox& out) {
  out.push_back(ByteOut(static_cast<uint8_t>(word & 0xFF)));
  out.push_back(ByteOut(static_cast<uint8_t>(word >> 8)));
}

void CTargetEngine::SendStatus(const StatusSite& site, uint8_t status,
                               std::chrono::microseconds busy, Outbox& out) {
  // The flash's working time applies with real timing only, while a status delay fault adds its
  // pause under either timing. Both come before the status byte.
  if (m_config.flashTiming == FlashTiming::Real && busy.count() > 0) {
    out.push_back(Pause(busy));
  }
  if (m_faults.statusDelay && At(m_faults.statusDelay->at, site)) {
    Fault("status-delay:" + StatusSiteName(site) + ":" +
          std::to_string(m_faults.statusDelay->delayMs));
    out.push_back(Pause(std::chrono::milliseconds(m_faults.statusDelay->delayMs)));
  }
  out.push_back(ByteOut(status));
}

// The index counts words, not bytes, and the caller must make sure that both bytes have arrived.
uint16_t CTargetEngine::WordAt(const std::vector<uint8_t>& bytes, size_t word) const {
  return static_cast<uint16_t>(bytes[2 * word] | (bytes[2 * word + 1] << 8));
}

void CTargetEngine::OnBoot(uint8_t byte, Outbox& out) {
  if (byte != kSync) {
    return;  // line noise before the sync is not the boot loader's business
  }
  ++m_report->syncBytes;
  if (m_faults.noSyncAnswer) {
    // The host may repeat its sync many times; the fault is reported for the first one only, and
    // the state stays Boot.
    if (m_report->syncBytes == 1) {
      Fault("no-sync-answer");
    }
    return;
  }
  if (m_faults.syncAnswer.empty()) {
    out.push_back(ByteOut(kSyncAnswer));
  } else {
    Fault("sync-answer:" + HexBytes(m_faults.syncAnswer));
    for (uint8_t answer : m_faults.syncAnswer) {
      out.push_back(ByteOut(answer));
    }
  }
  m_report->reached = Phase::Kernel;
  m_report->answeredAt = std::chrono::steady_clock::now();
  // The kernel is expected from the moment the answer is queued, not when it has been sent. The
  // line that follows looks at the first expected byte, so the stream has to be set up before it.
  StartStream(KernelStream(KernelFile()), State::Kernel);
  // Only while that cannot be mistaken for the kernel's own first byte.
  m_discardSync = m_expected.empty() || m_expected.front() != kSync;
}

void CTargetEngine::OnStream(uint8_t byte, Outbox& out) {
  if (m_state == State::Kernel && m_position == 0) {
    m_report->kernelStartedAt = std::chrono::steady_clock::now();
  }
  // A wrong byte gets no echo, and the run halts there. The report gives the byte and word
  // position: byte 7 lies in word 3.
  if (byte != m_expected[m_position]) {
    m_report->streamMismatch = std::string(StreamName(m_site.stream)) + ":" +
                               std::to_string(m_position) + " (word " +
                               std::to_string(m_position / 2) + ") received 0x" + Hex(byte, 2) +
                               ", expected 0x" + Hex(m_expected[m_position], 2);
    m_state = State::Halted;
    return;
  }
  // The echo is queued before the completion step, so the last byte's echo goes out ahead of the
  // packet or status that follows it.
  Echo(byte, out);
  if (++m_position == m_expected.size()) {
    StreamComplete(out);
  }
}

void CTargetEngine::StartStream(std::vector<uint8_t> expected, State state) {
  m_expected = std::move(expected);
  m_position = 0;
  m_state = state;
}

// The kernel is answered with the identification packet. Clear and erase run as soon as they are
// complete, whereas the program algorithm sends nothing yet and waits for blocks.
void CTargetEngine::StreamComplete(Outbox& out) {
  if (m_state == State::Kernel) {
    SendPacket(out);
    m_report->reached = Phase::Identified;
    m_received.clear();
    m_state = State::Security;
  } else if (m_algo == Algo::Program) {
    m_report->reached = Phase::Program;
    m_received.clear();
    m_state = State::Block;
  } else {
    RunAlgorithm(out);
  }
}

void CTargetEngine::SendPacket(Outbox& out) {
  // Built separately so that cutting it short cannot remove the echo already waiting in the
  // outbox. With DIN 0x0510 and a limit of 3, the bytes 01 00 10 remain. Extra bytes are added
  // after the cut and are not subject to it.
  Outbox packet;
  SendWord(m_faults.firstTrueWord.value_or(kTrue), packet);
  SendWord(m_config.din, packet);
  SendWord(m_faults.secondTrueWord.value_or(kTrue), packet);
  if (m_faults.firstTrueWord) {
    Fault("first-true:" + Hex(*m_faults.firstTrueWord, 4));
  }
  if (m_faults.secondTrueWord) {
    Fault("second-true:" + Hex(*m_faults.secondTrueWord, 4));
  }
  if (m_faults.packetBytes && *m_faults.packetBytes < packet.size()) {
    Fault("packet-bytes:" + std::to_string(*m_faults.packetBytes));
    packet.resize(*m_faults.packetBytes);
  }
  out.insert(out.end(), packet.begin(), packet.end());
  if (!m_faults.packetExtra.empty()) {
    Fault("packet-extra:" + HexBytes(m_faults.packetExtra));
    for (uint8_t extra : m_faults.packetExtra) {
      out.push_back(ByteOut(extra));
    }
  }
}

void CTargetEngine::OnSecurity(uint8_t byte, Outbox& out) {
  Echo(byte, out);
  m_received.push_back(byte);
  // Two bytes of sector mask, followed by the password words when the device has code security.
  // The host gets the echoes but no status for this step.
  size_t expected = kSectorCommandBytes + (m_row.codeSecurity ? 2 * kPasswordWords : 0);
  if (m_received.size() == expected) {
    FinishSecurity();
    m_report->reached = Phase::Security;
    StartStream(AlgorithmStream(AlgoFile(m_row.folder, Algo::Clear)), State::Algorithm);
    m_algo = Algo::Clear;
  }
}

void CTargetEngine::FinishSecurity() {
  m_sectorMask = WordAt(m_received, 0);
  m_report->sectorCommand = m_sectorMask;
  if (!m_row.codeSecurity) {
    return;
  }
  std::array<uint16_t, kPasswordWords> unlock{};
  for (size_t i = 0; i < unlock.size(); ++i) {
    unlock[i] = WordAt(m_received, 1 + i);
  }
  m_report->unlockPasswords.assign(unlock.begin(), unlock.end());
  // The comparison is made once, here, because a clear that covers the password words overwrites
  // them with 0x0000 and a later comparison would no longer see the original ones. On a flash that
  // is not locked, m_unlocked stays false whatever the host sends.
  m_locked = m_flash.Locked();
  m_unlocked = m_locked && unlock == m_flash.Passwords();
  m_report->locked = m_locked;
  m_report->unlocked = m_unlocked;
}

void CTargetEngine::RunAlgorithm(Outbox& out) {
  bool clear = m_algo == Algo::Clear;
  StatusSite site{clear ? StatusOf::Clear : StatusOf::Erase, 0};
  uint8_t status = kStatusOk;
  std::chrono::microseconds busy{0};
  // An injected status takes precedence over the lock check and leaves the flash untouched.
  if (m_faults.status && At(m_faults.status->at, site)) {
    status = m_faults.status->code;
    Fault("status:" + StatusSiteName(site) + ":" + Hex(status, 2));
  } else if (Refused()) {
    status = kStatusLocked;
  } else {
    // Clear writes 0x0000 and erase 0xFFFF to the selected sectors. The busy time grows with the
    // number filled, so two sectors take twice the time for one.
    int sectors = m_flash.Fill(m_sectorMask, clear ? 0x0000 : 0xFFFF);
    busy = sectors * (clear ? kClearPerSector : kErasePerSector);
  }
  (clear ? m_report->clearStatus : m_report->eraseStatus) = status;
  m_report->reached = clear ? Phase::Clear : Phase::Erase;
  SendStatus(site, status, busy, out);
  if (status != kStatusOk) {
    m_state = State::Halted;
    return;
  }
  // The next algorithm is chosen first because the stream expected from the host is looked up by
  // it.
  m_algo = clear ? Algo::Erase : Algo::Program;
  StartStream(AlgorithmStream(AlgoFile(m_row.folder, m_algo)), State::Algorithm);
}

void CTargetEngine::OnBlock(uint8_t byte, Outbox& out) {
  Echo(byte, out);
  m_received.push_back(byte);
  if (m_received.size() < kBlockHeaderBytes) {
    return;
  }
  // The header is the address word and then the number of data words minus one. A second word of 7
  // means 8 words, so the block is complete at 4 + 16 = 20 bytes; even 0 means one word.
  size_t words = size_t{WordAt(m_received, 1)} + 1;
  if (m_received.size() == kBlockHeaderBytes + 2 * words) {
    ProgramBlock(out);
  }
}

void CTargetEngine::ProgramBlock(Outbox& out) {
  uint32_t address = WordAt(m_received, 0);
  std::vector<uint16_t> words;
  for (size_t i = 2; i < m_received.size() / 2; ++i) {
    words.push_back(WordAt(m_received, i));
  }
  // Emptied once the words are copied, because OnFlag collects its two bytes in the same buffer.
  m_received.clear();
  m_report->largestBlock = std::max(m_report->largestBlock, static_cast<unsigned>(words.size()));
  StatusSite site{StatusOf::Block, m_blockNumber};
  uint8_t status = kStatusOk;
  size_t tried = 0;
  if (m_faults.status && At(m_faults.status->at, site)) {
    status = m_faults.status->code;
    Fault("status:" + StatusSiteName(site) + ":" + Hex(status, 2));
  } else {
    status = WriteBlock(address, words, tried);
  }
  ++(status == kStatusOk ? m_report->blocksProgrammed : m_report->blocksFailed);
  m_report->lastBlockStatus = status;
  m_report->reached = Phase::Blocks;
  // The time covers the words tried, including one that failed. It is zero after an injected
  // status or a refusal, so no working time is added then.
  SendStatus(site, status, static_cast<long>(tried) * kProgramPerWord, out);
  m_state = status == kStatusOk ? State::Flag : State::Halted;
}

// Word by word, as the flash takes them: the words before a failing one stay written.
uint8_t CTargetEngine::WriteBlock(uint32_t address, const std::vector<uint16_t>& words,
                                  size_t& tried) {
  if (Refused()) {
    return kStatusLocked;
  }
  for (size_t i = 0; i < words.size(); ++i) {
    ++tried;
    // The address is counted in 32 bits, so a block that runs past 0xFFFF goes on to 0x10000 and
    // does not wrap round to the start of the flash.
    uint8_t status = m_flash.Program(address + static_cast<uint32_t>(i), words[i], m_sectorMask);
    if (status != kStatusOk) {
      return status;
    }
    ++m_report->wordsProgrammed;
  }
  return kStatusOk;
}

void CTargetEngine::OnFlag(uint8_t byte, Outbox& out) {
  m_received.push_back(byte);
  if (m_received.size() < 2) {
    return;
  }
  // Flag bytes are not echoed singly; the whole word is sent back once both are in.
  uint16_t flag = WordAt(m_received, 0);
  m_report->flagWords.push_back(flag);
  const std::optional<uint32_t>& silent = m_faults.noFlagAnswer;
  // Matches either the block just programmed or, for "last", the flag that ends the run.
  // Withholding the answer does not stop the engine: it moves to the next state all the same.
  if (silent && (*silent == m_blockNumber || (*silent == kFinalBlock && flag == 1))) {
    Fault("no-flag-answer:" +
          (*silent == kFinalBlock ? std::string("last") : std::to_string(*silent)));
  } else {
    SendWord(flag, out);
  }
  m_received.clear();
  if (flag == 1) {
    m_report->reached = Phase::Done;
    m_state = State::Done;
    return;
  }
  // The number goes up after the flag, so a block and the flag word that follows it share one
  // number in the fault settings.
  ++m_blockNumber;
  m_state = State::Block;
}

}  // namespace sim
