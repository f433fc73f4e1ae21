/*
 * Simulates one board on a pseudo-terminal with a single thread that waits for requests, host
 * sessions, input and due output. Received bytes go through Feed to the engine, whose answers are
 * timed by the pacer, held by the adapter if one is set, and handed to the port by Deliver. The
 * same thread empties the slot and fills it again in a plug cycle. Public calls from other threads
 * read shared state under m_mutex or leave a request and wake the thread. Callbacks run after the
 * mutex is released.
 */
#include "sim/CBoardThread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sim/CSimCoffReader.h"
#include "sim/LineCheck.h"
#include "sim/SimNames.h"
#include "sim/Summary.h"

namespace sim {
namespace {

// Also bounds how many bytes Feed passes to the engine under one hold of m_mutex.
constexpr size_t kReadChunk = 4096;

}  // namespace

CBoardThread::CBoardThread(BoardConfig config)
    : m_config(std::move(config)),
      m_pacer(m_config.baud, m_config.latencyMs),
      m_adapter(m_config.latencyMs),
      m_flash(RowOf(m_config.din)),
      m_engine(m_config, m_flash) {}

CBoardThread::~CBoardThread() {
  Stop();
}

bool CBoardThread::Start(std::string& error) {
  if (m_thread.joinable() || m_port.IsOpen()) {
    error = "the board is already running";
    return false;
  }
  // The flash comes first, so an unreadable program fails before a terminal is opened.
  if (!SetUpFlash(error) || !m_port.Open(error)) {
    return false;
  }
  if (!PlaceLink(error)) {
    m_port.HangUp();
    return false;
  }
  {
    // Set before the thread exists, so DevicePath and Plugged are right as soon as Start returns.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_plugged = true;
    m_plugs = 1;
    m_devicePath = m_port.SlavePath();
  }
  m_thread = std::thread(&CBoardThread::Run, this);
  return true;
}

void CBoardThread::Stop() {
  if (m_thread.joinable()) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_stopping = true;
    }
    // The flag must be set before the wake, or the thread could look, find nothing to do and wait
    // again. The port is closed only after the join, because until then the thread uses it.
    m_port.Wake();
    m_thread.join();
  }
  m_port.HangUp();
  RemoveLink();
}

bool CBoardThread::SetUpFlash(std::string& error) {
  if (m_config.start == StartState::Programmed) {
    CSimCoffReader reader;
    if (!reader.Read(m_config.coffPath, error)) {
      return false;
    }
    for (const CSimCoffReader::Section& section : reader.Sections()) {
      // Summed in 64 bits so that it cannot wrap: address 0xFFFFFFFF with 2 words ends at
      // 0x100000001, not at 1, and is refused.
      uint64_t end = uint64_t{section.address} + section.words.size();
      if (end > m_flash.Size()) {
        error = "section " + section.name + " (0x" + Hex(section.address, 4) + ", " +
                std::to_string(section.words.size()) + " words) lies outside the flash";
        return false;
      }
      for (size_t i = 0; i < section.words.size(); ++i) {
        m_flash.Set(section.address + static_cast<uint32_t>(i), section.words[i]);
      }
    }
  }
  // Applied after the program, whose image may cover the same addresses.
  if (m_config.lockPasswords) {
    for (int i = 0; i < kPasswordWords; ++i) {
      m_flash.Set(kPasswordAddress + static_cast<uint32_t>(i), (*m_config.lockPasswords)[i]);
    }
  }
  return true;
}

// The link is replaced atomically, and only a link is ever replaced: a file or device at that
// path is somebody else's.
bool CBoardThread::PlaceLink(std::string& error) {
  const std::string& link = m_config.linkPath;
  if (link.empty()) {
    return true;
  }
  struct stat existing;
  // lstat looks at the link itself, so a link whose terminal is gone is still recognised and
  // replaced.
  if (::lstat(link.c_str(), &existing) == 0 && !S_ISLNK(existing.st_mode)) {
    error = link + " exists and is not a symbolic link";
    return false;
  }
  // A leftover of this name would make symlink fail, so it is removed first.
  const std::string temporary = link + ".new";
  ::unlink(temporary.c_str());
  if (::symlink(m_port.SlavePath().c_str(), temporary.c_str()) != 0 ||
      ::rename(temporary.c_str(), link.c_str()) != 0) {
    // The message is built before the unlink, which may change errno.
    error = "cannot place the link " + link + ": " + std::strerror(errno);
    ::unlink(temporary.c_str());
    return false;
  }
  m_linkPlaced = link;
  return true;
}

void CBoardThread::RemoveLink() {
  if (m_linkPlaced.empty()) {
    return;
  }
  char target[256];
  // readlink adds no terminator, so the string is built from the returned size. The link is
  // removed only if it still names this board's terminal; another process may have pointed it
  // elsewhere since.
  long size = ::readlink(m_linkPlaced.c_str(), target, sizeof target - 1);
  if (size > 0 && std::string(target, static_cast<size_t>(size)) == m_port.SlavePath()) {
    ::unlink(m_linkPlaced.c_str());
  }
  m_linkPlaced.clear();
}

void CBoardThread::Run() {
  for (;;) {
    CPtyPort::Ready ready = m_port.Wait(NextWake(), m_sessionOpen, m_writeBlocked);
    // Requests come first: one may close or open the port, and the test below must see the result.
    if (ready.woken && !TakeRequest()) {
      return;
    }
    if (!m_port.IsOpen()) {
      KeepTheCycle();
      continue;
    }
    // Sessions are settled before input is read, because they decide which run the bytes belong
    // to. m_sessionOpen is written only by this thread, so it is read here without the lock.
    if (ready.sessions) {
      HandleSessions();
    }
    if (ready.input && m_sessionOpen) {
      ReadInput();
    }
    if (ready.output) {
      m_writeBlocked = false;
    }
    // When WriteDue returns false the slot has just been emptied, and the next pass takes the
    // closed-port branch.
    if (!m_writeBlocked && WriteDue()) {
      KeepTheCycle();
    }
  }
}

// False when the thread is to end.
bool CBoardThread::TakeRequest() {
  Request request = Request::None;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) {
      return false;
    }
    // The swap leaves None behind, so a request is served once. There is room for one: a Pull
    // followed by a Plug before the thread wakes leaves only the Plug, which is dropped if a board
    // is still in the slot.
    std::swap(request, m_request);
  }
  if (request == Request::Pull && m_port.IsOpen()) {
    LeaveSlot(false);
  } else if (request == Request::Plug && !m_port.IsOpen()) {
    PlugNewBoard();
  }
  return true;
}

std::optional<CPacer::Clock::time_point> CBoardThread::NextWake() const {
  if (!m_port.IsOpen()) {
    // Without a time here the slot stays empty until a Plug request or Stop.
    return m_plugAt;
  }
  std::optional<CPacer::Clock::time_point> write = NextWrite();
  std::optional<CPacer::Clock::time_point> pull = PullDue();
  if (write && pull) {
    return std::min(*write, *pull);
  }
  return write ? write : pull;
}

// A board in a plug cycle leaves once its run is over: it answered, and has had nothing more
// to say for the idle time (a status still on its way keeps it).
std::optional<CPacer::Clock::time_point> CBoardThread::PullDue() const {
  if (!m_config.plugCycle || !m_answered || !m_pacer.Empty() || m_adapter.Holding()) {
    return std::nullopt;
  }
  // With idleMs 500 and the last byte taken at 10.0 s, the board leaves at 10.5 s. A further byte
  // moves that on.
  return m_lastSent + std::chrono::milliseconds(m_config.plugCycle->idleMs);
}

void CBoardThread::KeepTheCycle() {
  // The thread also wakes for other reasons, so both deadlines are checked against the clock.
  CPacer::Clock::time_point now = CPacer::Clock::now();
  if (m_port.IsOpen()) {
    std::optional<CPacer::Clock::time_point> pull = PullDue();
    if (pull && *pull <= now) {
      LeaveSlot(false);
    }
  } else if (m_plugAt && *m_plugAt <= now) {
    PlugNewBoard();
  }
}

// The line closes under the host, as when a board is pulled with its cable; the link goes with
// it, as a by-path name does when the adapter is unplugged.
void CBoardThread::LeaveSlot(bool hangUpFault) {
  m_port.HangUp();
  RemoveLink();
  m_pacer.Clear();
  m_adapter.Clear();
  m_writeBlocked = false;
  std::string summary;
  SlotChange pulled;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // A board pulled between sessions leaves the last report as it was and gives no second
    // summary. hangUpFault is true when a queued hang-up came due, false for a request or the plug
    // cycle.
    if (m_sessionOpen || hangUpFault) {
      m_report.hungUp = true;
      summary = FormatSummary(m_report, m_config.din);
    }
    m_sessionOpen = false;
    m_plugged = false;
    // In a plug cycle another board follows, so the slot does not count as hung up.
    m_hungUp = hangUpFault && !m_config.plugCycle;
    pulled.plug = m_plugs;
    // Copied now, because PlugNewBoard erases the flash for the next board.
    pulled.flash = m_flash.Words();
  }
  m_changed.notify_all();
  if (!summary.empty()) {
    Tell(m_config.onRunEnd, summary);
  }
  TellSlot(pulled);
  if (m_config.plugCycle) {
    m_plugAt = CPacer::Clock::now() + std::chrono::milliseconds(m_config.plugCycle->awayMs);
  }
}

// A fresh board: its start state, a new pseudo-terminal behind the same link. When that cannot
// be, the slot stays empty for good.
void CBoardThread::PlugNewBoard() {
  // Cleared before anything can fail, so the cycle does not retry a board that could not be
  // plugged in.
  m_plugAt.reset();
  m_answered = false;
  std::string error;
  bool flashReady = false;
  {
    // Other threads may be reading the flash, so it is erased and refilled under one lock and they
    // never see it half done.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_flash.Erase();
    flashReady = SetUpFlash(error);
  }
  // The port may be open already when the link fails, hence the HangUp.
  if (!flashReady || !m_port.Open(error) || !PlaceLink(error)) {
    m_port.HangUp();
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_hungUp = true;
    }
    m_changed.notify_all();
    Tell(m_config.onProblem, "cannot plug in a new board: " + error);
    return;
  }
  SlotChange plugged;
  plugged.kind = SlotChange::Kind::Plugged;
  plugged.devicePath = m_port.SlavePath();
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Run numbers start again with each board, while plug numbers go on: Start gives 1, the next
    // board is 2.
    m_report = Report{};
    m_runs = 0;
    m_plugged = true;
    m_hungUp = false;
    plugged.plug = ++m_plugs;
    m_devicePath = plugged.devicePath;
  }
  m_changed.notify_all();
  TellSlot(plugged);
}

void CBoardThread::TellSlot(const SlotChange& change) const {
  if (m_config.onSlot) {
    m_config.onSlot(change);
  }
}

void CBoardThread::HandleSessions() {
  Apply(m_port.SessionEvents());
}

void CBoardThread::Apply(const std::vector<CPtyPort::SessionEvent>& events) {
  // A close followed by a begin drains nothing; a close that comes last drains the port into the
  // run before ending it.
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i] == CPtyPort::SessionEvent::Begin) {
      BeginSession();
      continue;
    }
    // What the host wrote before it closed still counts for its run, as it would on a wire;
    // with a new host already there the bytes may be the new host's, so they are left to it.
    bool reopened = i + 1 < events.size();
    if (!reopened) {
      DrainInput();
    }
    EndSession();
  }
}

void CBoardThread::BeginSession() {
  // Answers still queued for the previous host must not reach this one.
  m_pacer.Clear();
  m_adapter.Clear();
  m_writeBlocked = false;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_report = Report{};
  m_report.run = ++m_runs;
  // In a plug cycle a board that has already answered is not booted again when the host reopens
  // the line; otherwise each session starts with BeginRun.
  if (m_config.plugCycle && m_answered) {
    m_engine.BeginRunWithoutBoot(&m_report);
  } else {
    m_engine.BeginRun(&m_report);
  }
  m_sessionOpen = true;
}

void CBoardThread::EndSession() {
  m_pacer.Clear();
  m_adapter.Clear();
  m_writeBlocked = false;
  std::string summary;
  {
    // The summary is formed under the lock but told after it, so the callback can call methods
    // that take the lock.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_report.hostClosed = true;
    m_report.closedAt = std::chrono::steady_clock::now();
    m_sessionOpen = false;
    ++m_ended;
    summary = FormatSummary(m_report, m_config.din);
  }
  m_changed.notify_all();
  Tell(m_config.onRunEnd, summary);
}

void CBoardThread::DrainInput() {
  unsigned char buffer[kReadChunk];
  long count = 0;
  // The answers these bytes cause are queued and then dropped by EndSession; their effect on the
  // report remains.
  while ((count = m_port.Read(buffer, sizeof buffer)) > 0) {
    Feed(buffer, static_cast<size_t>(count));
  }
}

void CBoardThread::ReadInput() {
  unsigned char buffer[kReadChunk];
  // The read must come before the session events are fetched, or a close could not be placed after
  // these bytes. If 100 bytes are read and the events show a close and a begin, Apply switches
  // runs first and the 100 bytes go to the new one.
  long count = m_port.Read(buffer, sizeof buffer);
  // A close seen only now came after these bytes, unless a new host has opened since: then
  // they are the new host's.
  std::vector<CPtyPort::SessionEvent> events = m_port.SessionEvents();
  bool reopened =
      std::find(events.begin(), events.end(), CPtyPort::SessionEvent::Begin) != events.end();
  if (count > 0 && !reopened) {
    Feed(buffer, static_cast<size_t>(count));
  }
  Apply(events);
  if (count > 0 && reopened && m_sessionOpen) {
    Feed(buffer, static_cast<size_t>(count));
  }
}

void CBoardThread::Feed(const unsigned char* bytes, size_t count) {
  Outbox out;
  std::string lineProblem;
  std::string mismatch;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    termios settings;
    // Checked once per run, at the first chunk for which the settings can be read; a failed read
    // is tried again with the next chunk.
    if (!m_report.lineChecked && m_port.HostSettings(settings)) {
      m_report.lineChecked = true;
      m_report.lineProblems = LineProblems(settings);
      lineProblem = m_report.lineProblems;
    }
    // Only the change from empty to filled is told, so a mismatch gives one problem line per run.
    bool hadMismatch = !m_report.streamMismatch.empty();
    for (size_t i = 0; i < count; ++i) {
      m_engine.Receive(bytes[i], out);
    }
    // Counts what the engine answered, whether or not the host takes it; pauses and hang-ups are
    // left out.
    m_report.bytesSent +=
        static_cast<unsigned>(std::count_if(out.begin(), out.end(), [](const Outgoing& item) {
          return item.kind == Outgoing::Kind::Byte;
        }));
    if (!hadMismatch && !m_report.streamMismatch.empty()) {
      mismatch = m_report.streamMismatch;
    }
  }
  // Queued before the callbacks run, so a slow one does not push back the bytes' due times.
  m_pacer.Queue(out, CPacer::Clock::now());
  if (!lineProblem.empty()) {
    Tell(m_config.onProblem,
         "the host's line is not 38400 8N1 raw without flow control: " + lineProblem);
  }
  if (!mismatch.empty()) {
    Tell(m_config.onProblem, "the host's stream differs from the board's images: " + mismatch +
                                 "; the board stops answering");
  }
}

// While bytes wait in the adapter, the bytes that come due before its burst join them then.
std::optional<CPacer::Clock::time_point> CBoardThread::NextWrite() const {
  // No deadline helps while the host's queue is full; Run clears the flag when the port reports it
  // can take output.
  if (m_writeBlocked) {
    return std::nullopt;
  }
  if (m_adapter.Holding()) {
    return m_adapter.NextBurst();
  }
  if (!m_pacer.Empty()) {
    return m_pacer.NextDue();
  }
  return std::nullopt;
}

// False once the board has left its slot.
bool CBoardThread::WriteDue() {
  CPacer::Clock::time_point now = CPacer::Clock::now();
  if (m_adapter.On()) {
    return WriteThroughAdapter(now);
  }
  if (m_pacer.Empty() || m_pacer.NextDue() > now) {
    return true;
  }
  bool hangUp = false;
  std::vector<uint8_t> bytes = m_pacer.Due(now, hangUp);
  if (hangUp) {
    LeaveSlot(true);
    return false;
  }
  // Only what the host took leaves the queue: if 8 bytes are due and 5 are taken, the other 3 stay
  // at the front.
  m_pacer.Sent(Deliver(bytes));
  NoteLineCarried();
  return true;
}

// What the line has carried goes into the adapter at once; the host sees it at the burst.
// A hang-up waits until the adapter has handed on what it holds.
bool CBoardThread::WriteThroughAdapter(CPacer::Clock::time_point now) {
  if (!m_pacer.Empty()) {
    bool hangUp = false;
    std::vector<uint8_t> bytes = m_pacer.Due(now, hangUp);
    // When the hang-up is due but bytes are held, the list is empty and the steps below change
    // nothing until the burst has gone.
    if (hangUp && !m_adapter.Holding()) {
      LeaveSlot(true);
      return false;
    }
    // All of them leave the pacer, because the line has carried them; what the host does not take
    // waits in the adapter.
    m_pacer.Sent(bytes.size());
    m_adapter.Hold(bytes, now);
    NoteLineCarried();
  }
  if (m_adapter.Holding() && m_adapter.NextBurst() <= now) {
    // After a partial delivery the burst time stays in the past, so the rest goes as soon as the
    // host makes room.
    m_adapter.Delivered(Deliver(m_adapter.Held()), !m_pacer.Empty());
  }
  return true;
}

void CBoardThread::NoteLineCarried() {
  // The engine is told only when no answer is left in the pacer. With an adapter that is before
  // the host sees the bytes.
  if (m_pacer.Empty()) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.OnTheLine();
  }
}

// The bytes the host's end took.
size_t CBoardThread::Deliver(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) {
    return 0;
  }
  long written = m_port.Write(bytes.data(), bytes.size());
  // A short write and EAGAIN both mean a full queue: the bytes not taken stay with the caller for
  // a later try.
  if (written >= 0 && static_cast<size_t>(written) < bytes.size()) {
    m_writeBlocked = true;
  } else if (written < 0 && errno == EAGAIN) {
    m_writeBlocked = true;
  } else if (written < 0) {
    m_pacer.Clear();  // the host has gone; its close is on the way
    m_adapter.Clear();
    return 0;
  }
  // Only bytes the host's end took count as an answer and restart the idle time for PullDue.
  if (written > 0) {
    m_answered = true;
    m_lastSent = CPacer::Clock::now();
  }
  return written > 0 ? static_cast<size_t>(written) : 0;
}

void CBoardThread::Tell(const std::function<void(const std::string&)>& to,
                        const std::string& line) const {
  if (to) {
    to(line);
  }
}

uint16_t CBoardThread::FlashWord(uint32_t address) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_flash.Word(address);
}

bool CBoardThread::WriteFlashFile(const std::string& path, std::string& error) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_flash.WriteFile(path, error);
}

std::string CBoardThread::Summary() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return FormatSummary(m_report, m_config.din);
}

Report CBoardThread::LastRun() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Returns a copy, so the caller's report does not change while a run goes on.
  return m_report;
}

int CBoardThread::Runs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_runs;
}

bool CBoardThread::WaitIdle(int timeoutMs) const {
  std::unique_lock<std::mutex> lock(m_mutex);
  // The condition is tested before waiting, so a run that ended earlier is not missed. m_ended is
  // never reset: after one ended run this returns true at once whenever no session is open. False
  // means the time ran out.
  return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [this] { return m_hungUp || (!m_sessionOpen && m_ended > 0); });
}

bool CBoardThread::HungUp() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hungUp;
}

std::string CBoardThread::DevicePath() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Keeps the last board's path while the slot is empty.
  return m_devicePath;
}

void CBoardThread::Pull() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only leaves the request; the board may still be in its slot when this returns, and Plugged
    // tells when it has gone.
    m_request = Request::Pull;
  }
  m_port.Wake();
}

void CBoardThread::Plug() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_request = Request::Plug;
  }
  m_port.Wake();
}

bool CBoardThread::Plugged() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_plugged;
}

int CBoardThread::Plugs() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_plugs;
}

}  // namespace sim
