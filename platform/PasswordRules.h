#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/IPrompts.h"

// What a password text may be, wherever one is typed or read: the dialog's fields and its
// confirmation, the lines of a passwords file or typed at a terminal, the "Default Password"
// setting. One rule, so that the window and the command line can never lock a board
// differently.
//
// A password is one to four hexadecimal digits, and an empty field is refused. Read as a word,
// an empty text is 0x0000 and locks a board with a password nobody typed; taken as the default
// instead, one field cleared among typed ones would lock with a mix nobody remembers, and a
// field cleared by a slip would lock without a word said. Refusing costs one more keystroke;
// the default stays one plain step away and is said where it is taken: the dialog's fields are
// filled in with it and say so, and a passwords file or terminal answer without its line
// stands for it, which the run announces.
namespace password_rules {

// What a password is, in the words every message about one uses.
inline constexpr const char* kPasswordText = "one to four hexadecimal digits";

// What the dialog tells the user under its fields.
inline constexpr const char* kEmptyFieldNote =
    "An empty password field is refused: it is never taken as 0000 or as the default.";

inline constexpr std::size_t kFields = 8;

bool IsPasswordText(const std::string& text);

// The texts of an answer in the dialog's order: unlock 40H to 43H, then lock 40H to 43H.
std::array<std::string, kFields> Texts(const PassWordAnswer& answer);

// Whether a run takes a word from field of answer: on a device with passwords (withPasswords),
// always from the unlock fields, and from the lock fields unless "Use Same Unlock and Lock
// Password" or "Skip Password Programming" is chosen.
bool Uses(const PassWordAnswer& answer, bool withPasswords, std::size_t field);

// The first field the run takes a word from whose text is no password.
std::optional<std::size_t> FirstRefused(const PassWordAnswer& answer, bool withPasswords);

// The first of four texts (40H to 43H) that is no password.
std::optional<std::size_t> FirstRefused(const std::array<std::string, 4>& texts);

// "the lock password 41H", for field in the dialog's order.
std::string FieldName(std::size_t field);

// Why text, in the field called name, is refused ("the lock password 41H is empty"); never
// quotes the text, which may be a password.
std::string Problem(const std::string& name, const std::string& text);

// The message of a dialog that refuses text in the field called name, before anything is sent.
std::string Refusal(const std::string& name, const std::string& text);

}  // namespace password_rules
