#pragma once

#include <optional>
#include <string>

// How a message is presented; the front end picks the icon or stream from it. Declared from the
// mildest to the gravest.
enum class MessageKind { Information, Warning, Error };

// The two mode inputs the identification step sets before it asks for sectors and passwords.
struct PassWordRequest {
  int m_bEnablePass = 0;                      // 1: password fields usable; 0: disabled
  int m_nSectorCount = 4;                     // 4: sectors 0 to 3 offered; 2: sectors 0 and 1
  std::string m_strDefaultPassword = "a5c3";  // what every password field starts with
};

// Where the words that would lock the device came from, so that a run can say which lock it
// writes without showing the words.
enum class PasswordOrigin {
  Typed,           // typed in the dialog or at the terminal
  PasswordsFile,   // a passwords file (or standard input that is not a terminal)
  DefaultSetting,  // the "Default Password" setting, left as it was
};

// What the sector and password dialog holds after OK. Pass0..3 are the unlock passwords for
// 40H..43H, Pass4..7 the lock passwords; each is the field's text, up to four hex digits.
struct PassWordAnswer {
  int m_bFlagS0 = 1;
  int m_bFlagS1 = 1;
  int m_bFlagS2 = 1;
  int m_bFlagS3 = 1;
  int m_bFlagSamePass = 0;
  int m_bSkipSeperatePass = 0;
  std::string m_strPass0, m_strPass1, m_strPass2, m_strPass3;
  std::string m_strPass4, m_strPass5, m_strPass6, m_strPass7;
  // Of the words the lock section would hold: Pass4..7, or Pass0..3 with m_bFlagSamePass.
  PasswordOrigin lockOrigin = PasswordOrigin::Typed;
};

// Everything the core asks of the user. The GUI answers with message boxes and the password
// dialog, the command line from its options and terminal, tests from a script.
//
// Message() may be called from the serial port's worker thread; an implementation must then
// deliver it on its own UI thread without waiting for the user, since the UI thread may be
// joining that worker at the time. Everything else is called on the thread that drives the
// programmer.
class IPrompts {
 public:
  virtual ~IPrompts() = default;

  // Shows text exactly as given, titled "Kestrin". detail carries platform facts (an OS error,
  // a hint) that must never be folded into text itself; it may be empty.
  virtual void Message(const std::string& text, MessageKind kind, const std::string& detail) = 0;

  // Asks which sectors and passwords to use. std::nullopt means the user cancelled.
  virtual std::optional<PassWordAnswer> AskSectorsAndPasswords(const PassWordRequest& request) = 0;
};
