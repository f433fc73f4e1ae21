#include "serial/CPosixTtyLine.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/PosixError.h"
#include "serial/TtyAccess.h"
#include "serial/TtyLatency.h"
#include "serial/UsbLatency.h"

namespace {

struct BaudRow {
  int baud;
  speed_t speed;
};

constexpr std::array kBaudTable{
    BaudRow{1200, B1200},     BaudRow{2400, B2400},     BaudRow{4800, B4800},
    BaudRow{9600, B9600},     BaudRow{19200, B19200},   BaudRow{38400, B38400},
    BaudRow{57600, B57600},   BaudRow{115200, B115200}, BaudRow{230400, B230400},
    BaudRow{460800, B460800}, BaudRow{921600, B921600},
};

bool SpeedOf(int baud, speed_t& speed) {
  for (const BaudRow& row : kBaudTable) {
    if (row.baud == baud) {
      speed = row.speed;
      return true;
    }
  }
  return false;
}

bool SizeFlagOf(int dataBits, tcflag_t& flag) {
  switch (dataBits) {
    case 5:
      flag = CS5;
      return true;
    case 6:
      flag = CS6;
      return true;
    case 7:
      flag = CS7;
      return true;
    case 8:
      flag = CS8;
      return true;
    default:
      return false;
  }
}

// Parity numbers as the port keeps them: 0 none, 1 odd, 2 even. Mark and space have no
// portable termios form.
bool ParityFlagsOf(int parity, tcflag_t& flags) {
  switch (parity) {
    case 0:
      flags = 0;
      return true;
    case 1:
      flags = PARENB | PARODD;
      return true;
    case 2:
      flags = PARENB;
      return true;
    default:
      return false;
  }
}

// A device with no node to look at (its folder may not be searched) gets no remedy.
std::string DeniedReason(const std::string& path) {
  tty_access::NodeOwnership node;
  return tty_access::OwnershipOf(path, node) ? tty_access::PermissionAdvice(path, node)
                                             : "permission denied on " + path;
}

// Names whoever holds the device, when that can be seen.
std::string InUseReason(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISCHR(info.st_mode)) {
    return tty_access::InUseReason(path, {});
  }
  return tty_access::InUseReason(path, tty_access::OtherHolders(info.st_rdev));
}

std::string OpenFailureReason(const std::string& path, int error) {
  switch (error) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return "no such device: " + path;
    case EACCES:
    case EPERM:
      return DeniedReason(path);
    case EBUSY:
      return InUseReason(path);
    default:
      return PosixError(path, error);
  }
}

// The terminal this program runs in (by /dev/tty or by its own name) is its user's, not a
// board's line: the run would take the user's keys and answers, and leave the terminal raw.
bool NotOwnTerminal(int fd, const std::string& path, std::string& reason) {
  if (::tcgetsid(fd) < 0) {
    return true;
  }
  reason = path + " is in use: it is the terminal this program runs in";
  return false;
}

// TIOCEXCL refuses later opens by anyone but root; the lock also stops root and any program
// that takes the same advisory lock.
bool TakeExclusiveUse(int fd, const std::string& path, std::string& reason) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    reason = errno == EWOULDBLOCK ? InUseReason(path) : PosixError(path, errno);
    return false;
  }
  if (::ioctl(fd, TIOCEXCL) != 0) {
    reason = PosixError(path, errno);
    return false;
  }
  return true;
}

// A program that opened the device before us without a lock (a terminal program, a modem
// probe) takes neither: it would read the board's answers away from the run, which would then
// fail as if the board were silent.
bool NobodyElseHolds(int fd, const std::string& path, std::string& reason) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
    return true;
  }
  const std::vector<tty_access::Holder> holders = tty_access::OtherHolders(info.st_rdev);
  if (holders.empty()) {
    return true;
  }
  reason = tty_access::InUseReason(path, holders);
  return false;
}

std::string HangUpReason(short revents) {
  if ((revents & POLLNVAL) != 0) {
    return "the device is no longer open";
  }
  if ((revents & POLLERR) != 0) {
    return "the device reported an error (it may have been unplugged)";
  }
  return "the device hung up (it was unplugged or its other end was closed)";
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

std::unique_ptr<CPosixTtyLine> CPosixTtyLine::Open(const std::string& path, std::string& reason) {
  CFileDescriptor fd(::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.IsValid()) {
    reason = OpenFailureReason(path, errno);
    return nullptr;
  }
  // Only a tty has line settings (isatty asks the same); they are what the line gives back.
  termios found{};
  if (::tcgetattr(fd.Get(), &found) != 0) {
    reason = path + " is not a serial device";
    return nullptr;
  }
  // Looked at before the exclusive flag is set: refused, we must leave the other program's
  // tty as we found it.
  if (!NotOwnTerminal(fd.Get(), path, reason) || !NobodyElseHolds(fd.Get(), path, reason) ||
      !TakeExclusiveUse(fd.Get(), path, reason)) {
    return nullptr;
  }
  std::unique_ptr<CPosixTtyLine> line(new CPosixTtyLine(std::move(fd), path, found));
  const Result signals = line->CreateSignals();
  if (!signals.Ok()) {
    reason = signals.Reason();
    return nullptr;
  }
  return line;
}

SerialLineOpener CPosixTtyLine::OpenerFor(std::function<std::string(int)> pathOfPort) {
  return [pathOfPort = std::move(pathOfPort)](int portNumber,
                                              std::string& reason) -> std::unique_ptr<ISerialLine> {
    const std::string path = pathOfPort(portNumber);
    if (path.empty()) {
      reason = "no device is mapped to COM" + std::to_string(portNumber);
      return nullptr;
    }
    return Open(path, reason);
  };
}

CPosixTtyLine::CPosixTtyLine(CFileDescriptor fd, std::string path, const termios& found)
    : m_fd(std::move(fd)), m_strPath(std::move(path)), m_found(found) {}

// The settings outlive the descriptor: a raw line left behind breaks the next program that
// opens the device. A device that has gone refuses at once (EIO), and there is nothing to give
// back then.
CPosixTtyLine::~CPosixTtyLine() {
  GiveBackLowLatency();
  RestoreFound();
  // The exclusive flag belongs to the tty, not to this descriptor: it would outlive us on a
  // device that someone else keeps open (a pseudo-terminal's other end) and refuse our reopen.
  ::ioctl(m_fd.Get(), TIOCNXCL);
}

// Flow control that the found settings bring back (CTS, or XON/XOFF, where any 0x13 the board
// sends stops the output) may hold what the run left queued, and closing would wait for it up
// to the driver's closing wait (30 s by default). The run is over: those bytes are dropped
// instead. TCSANOW, since waiting for the output to drain is what must not happen.
void CPosixTtyLine::RestoreFound() {
  int queued = 0;
  const bool flowControl = (m_found.c_cflag & CRTSCTS) != 0 || (m_found.c_iflag & IXON) != 0;
  if (flowControl && ::ioctl(m_fd.Get(), TIOCOUTQ, &queued) == 0 && queued > 0) {
    ::tcflush(m_fd.Get(), TCOFLUSH);
  }
  ::tcsetattr(m_fd.Get(), TCSANOW, &m_found);
}

void CPosixTtyLine::GiveBackLowLatency() {
  serial_struct serial{};
  if (!m_bLowLatencyTurnedOn || ::ioctl(m_fd.Get(), TIOCGSERIAL, &serial) != 0) {
    return;
  }
  serial.flags &= ~ASYNC_LOW_LATENCY;
  ::ioctl(m_fd.Get(), TIOCSSERIAL, &serial);
}

Result CPosixTtyLine::Configure(const LineSettings& settings) {
  termios tio{};
  if (::tcgetattr(m_fd.Get(), &tio) != 0) {
    return Result::Failed(PosixError(m_strPath, errno));
  }
  if (Result built = BuildTermios(settings, tio); !built.Ok()) {
    return built;
  }
  if (::tcsetattr(m_fd.Get(), TCSANOW, &tio) != 0) {
    return Result::Failed(PosixError(m_strPath, errno));
  }
  if (Result took = Took(tio); !took.Ok()) {
    return took;
  }
  if (Result dropped = DropModemLines(); !dropped.Ok()) {
    return dropped;
  }
  m_applied = tio;
  AskForLowLatency();
  return Result::Done();
}

// A USB serial adapter holds received bytes for its latency timer (often 16 ms) before the host
// sees them, and every echo and status of a run waits for that; the driver's low-latency flag
// makes it hand them over at once. Best effort: a device whose driver has no such setting (a
// pseudo-terminal) is left as it is without a word, and a refusal only costs speed.
void CPosixTtyLine::AskForLowLatency() {
  serial_struct serial{};
  m_strConfigureNote.clear();
  if (::ioctl(m_fd.Get(), TIOCGSERIAL, &serial) != 0) {
    return;
  }
  if ((serial.flags & ASYNC_LOW_LATENCY) != 0) {
    m_strConfigureNote = "low latency: already on";
    return;
  }
  serial.flags |= ASYNC_LOW_LATENCY;
  serial_struct now{};
  if (::ioctl(m_fd.Get(), TIOCSSERIAL, &serial) != 0) {
    m_strConfigureNote = "low latency: the driver refused it (" + PosixError("", errno) + ")";
    return;
  }
  const bool took =
      ::ioctl(m_fd.Get(), TIOCGSERIAL, &now) == 0 && (now.flags & ASYNC_LOW_LATENCY) != 0;
  m_bLowLatencyTurnedOn = took;
  m_strConfigureNote = took ? "low latency: on" : "low latency: the driver did not take it";
}

// tcsetattr succeeds when any part of the request was applied; a device that cannot do the
// rate or framing would otherwise talk garbage without a word.
Result CPosixTtyLine::Took(const termios& wanted) const {
  termios now{};
  constexpr tcflag_t kFraming = CSIZE | PARENB | PARODD | CSTOPB;
  if (::tcgetattr(m_fd.Get(), &now) != 0 || ::cfgetospeed(&now) != ::cfgetospeed(&wanted) ||
      ::cfgetispeed(&now) != ::cfgetispeed(&wanted) ||
      (now.c_cflag & kFraming) != (wanted.c_cflag & kFraming)) {
    return Result::Failed(m_strPath + ": the device did not take the line settings");
  }
  return Result::Done();
}

Result CPosixTtyLine::BuildTermios(const LineSettings& settings, termios& tio) const {
  speed_t speed = B0;
  tcflag_t size = 0;
  tcflag_t parity = 0;
  if (!SpeedOf(settings.baud, speed)) {
    return Result::Failed("the baud rate " + std::to_string(settings.baud) + " is not supported");
  }
  if (!SizeFlagOf(settings.dataBits, size) || !ParityFlagsOf(settings.parity, parity) ||
      (settings.stopBits != 1 && settings.stopBits != 2)) {
    return Result::Failed("the data bits, parity or stop bits are not supported");
  }
  ::cfmakeraw(&tio);
  tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
  tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= size | parity | CLOCAL | CREAD | (settings.stopBits == 2 ? CSTOPB : 0);
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  return Result::Done();
}

Result CPosixTtyLine::DropModemLines() const {
  int lines = TIOCM_DTR | TIOCM_RTS;
  // A pseudo-terminal has no modem lines to drop.
  if (::ioctl(m_fd.Get(), TIOCMBIC, &lines) == 0 || errno == ENOTTY || errno == EINVAL) {
    return Result::Done();
  }
  return Result::Failed(PosixError(m_strPath + ": could not drop DTR and RTS", errno));
}

void CPosixTtyLine::Purge() {
  ::tcflush(m_fd.Get(), TCIOFLUSH);
}

// poll wakes the worker as the driver takes a byte in, so only the device (or the program at a
// pseudo-terminal's other end) adds to it. Asked after Configure: the low-latency flag it asks
// for may have shortened a USB adapter's timer.
std::chrono::milliseconds CPosixTtyLine::DeliveryLatency() const {
  struct stat info {};
  if (::fstat(m_fd.Get(), &info) != 0) {
    return usb_latency::OfAdapter();  // nothing known: the adapter most lines are on
  }
  return tty_latency::OfDevice(info.st_rdev);
}

Result CPosixTtyLine::CreateSignals() {
  const Result stop = m_stop.Create();
  return stop.Ok() ? m_send.Create() : stop;
}

CWakeEvent& CPosixTtyLine::SignalEvent(LineSignal signal) {
  return signal == LineSignal::Stop ? m_stop : m_send;
}

void CPosixTtyLine::Raise(LineSignal signal) {
  SignalEvent(signal).Raise();
}

// A raw tty reports itself readable only once VMIN bytes have come (VTIME 0), so the wait can
// sleep through bytes that are not yet worth taking. At most 255 fit the setting.
void CPosixTtyLine::WakeForBytes(std::size_t count) {
  const cc_t wanted = static_cast<cc_t>(std::clamp<std::size_t>(count, 1, 255));
  if (wanted == m_applied.c_cc[VMIN]) {
    return;
  }
  termios tio = m_applied;
  tio.c_cc[VMIN] = wanted;
  if (::tcsetattr(m_fd.Get(), TCSANOW, &tio) == 0) {
    m_applied = tio;
  }
}

LineWaitResult CPosixTtyLine::Wait(const LineInterest& interest,
                                   std::optional<std::chrono::milliseconds> timeout) {
  if (interest.read) {
    WakeForBytes(interest.readAtLeast);
  }
  // poll reports a hang-up whatever it is asked, so a device nobody wants to hear from is left
  // out altogether; otherwise a dead line would wake the worker without end.
  const short events =
      static_cast<short>((interest.read ? POLLIN : 0) | (interest.write ? POLLOUT : 0));
  pollfd waitSet[3] = {{m_stop.Fd(), POLLIN, 0},
                       {m_send.Fd(), POLLIN, 0},
                       {interest.line ? m_fd.Get() : -1, events, 0}};
  const int limit =
      timeout ? static_cast<int>(std::clamp<long long>(timeout->count(), 0, 60000)) : -1;
  LineWaitResult result;
  if (::poll(waitSet, 3, limit) < 0) {
    if (errno != EINTR) {
      result.error = errno;
      result.retryable = errno == EAGAIN || errno == ENOMEM;
      result.reason = PosixError("the port could not be watched", errno);
    }
    return result;
  }
  for (const LineSignal signal : {LineSignal::Stop, LineSignal::Send}) {
    const bool raised = (waitSet[signal == LineSignal::Stop ? 0 : 1].revents & POLLIN) != 0;
    if (raised) {
      SignalEvent(signal).Lower();
    }
    (signal == LineSignal::Stop ? result.stop : result.send) = raised;
  }
  const short revents = waitSet[2].revents;
  result.readable = (revents & POLLIN) != 0;
  result.writable = (revents & POLLOUT) != 0;
  result.hungUp = (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
  if (result.hungUp) {
    result.reason = HangUpReason(revents);
  }
  return result;
}

LineIo CPosixTtyLine::Outcome(ssize_t moved, const char* what) const {
  LineIo io;
  if (moved > 0) {
    io.count = static_cast<std::size_t>(moved);
    return io;
  }
  if (moved < 0 && WouldBlock(errno)) {
    io.status = LineIo::Status::WouldBlock;
    return io;
  }
  // A pseudo-terminal whose other end closed reads as end of file, or EIO on Linux.
  if (moved == 0 || errno == EIO || errno == ENXIO || errno == ENODEV) {
    io.status = LineIo::Status::HungUp;
    io.reason = "the device hung up (it was unplugged or its other end was closed)";
    return io;
  }
  io.status = LineIo::Status::Failed;
  io.reason = PosixError(std::string(what) + " the device failed", errno);
  return io;
}

LineIo CPosixTtyLine::Read(uint8_t* buffer, std::size_t size) {
  return Outcome(::read(m_fd.Get(), buffer, size), "reading from");
}

LineIo CPosixTtyLine::Write(const uint8_t* buffer, std::size_t size) {
  return Outcome(::write(m_fd.Get(), buffer, size), "writing to");
}
