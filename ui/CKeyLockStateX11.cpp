#include "ui/CKeyLockState.h"

#include <QtGui/qguiapplication_platform.h>
#include <QGuiApplication>

// After every Qt header: Xlib defines macros (Bool, Status, None) that Qt's own names collide with.
#include <X11/XKBlib.h>

namespace {

// The indicator names every XKB keymap gives the three lights.
const char* IndicatorName(CKeyLockState::Lock lock) {
  switch (lock) {
    case CKeyLockState::Lock::Caps:
      return "Caps Lock";
    case CKeyLockState::Lock::Num:
      return "Num Lock";
    case CKeyLockState::Lock::Scroll:
      break;
  }
  return "Scroll Lock";
}

// The X display the application talks to; nullptr under any other platform plugin.
Display* X11Display() {
  auto* application = qGuiApp;
  if (application == nullptr) {
    return nullptr;
  }
  auto* x11 = application->nativeInterface<QNativeInterface::QX11Application>();
  return x11 == nullptr ? nullptr : x11->display();
}

}  // namespace

std::optional<bool> CKeyLockState::IsOn(Lock lock) const {
  Display* display = X11Display();
  if (display == nullptr) {
    return std::nullopt;
  }
  // Only looks the name up: a keymap without this indicator gives None, and the state is unknown.
  const Atom name = XInternAtom(display, IndicatorName(lock), True);
  Bool on = False;
  if (name == None || !XkbGetNamedIndicator(display, name, nullptr, &on, nullptr, nullptr)) {
    return std::nullopt;
  }
  return on != False;
}
