#pragma once

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Every field of a tty's settings in one line of text, so that two settings compare field by
// field and a difference shows which field it is in. POSIX only.
inline std::string LineSettingsText(const termios& settings) {
  char text[160];
  std::snprintf(text, sizeof text, "iflag=%#o oflag=%#o cflag=%#o lflag=%#o line=%u speed=%u/%u",
                static_cast<unsigned>(settings.c_iflag), static_cast<unsigned>(settings.c_oflag),
                static_cast<unsigned>(settings.c_cflag), static_cast<unsigned>(settings.c_lflag),
                static_cast<unsigned>(settings.c_line),
                static_cast<unsigned>(::cfgetispeed(&settings)),
                static_cast<unsigned>(::cfgetospeed(&settings)));
  std::string all = text;
  all += " cc=";
  for (const cc_t c : settings.c_cc) {
    std::snprintf(text, sizeof text, "%02x", static_cast<unsigned>(c));
    all += text;
  }
  return all;
}

// Settings no program that talks to a board would choose, on top of a fresh tty's cooked
// ones: a line given back as some default, instead of as it was found, differs from them.
inline void MakeDistinctive(termios& settings) {
  ::cfsetispeed(&settings, B4800);
  ::cfsetospeed(&settings, B4800);
  settings.c_cflag |= CSTOPB;
  settings.c_iflag |= IXANY;
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  settings.c_cc[VMIN] = 7;
  settings.c_cc[VTIME] = 3;
}

// The settings of the tty at path as the next program to open it finds them (read through a
// descriptor of its own, closed again); false when it cannot be opened or is no tty.
inline bool LineSettingsAt(const std::string& path, termios& settings) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const bool read = fd >= 0 && ::tcgetattr(fd, &settings) == 0;
  if (fd >= 0) {
    ::close(fd);
  }
  return read;
}

// Gives the tty at path the settings, as a program that used it before would leave them.
inline bool SetLineSettingsAt(const std::string& path, const termios& settings) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  const bool set = fd >= 0 && ::tcsetattr(fd, TCSANOW, &settings) == 0;
  if (fd >= 0) {
    ::close(fd);
  }
  return set;
}
