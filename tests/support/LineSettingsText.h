#pragma once

#include <termios.h>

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
