#pragma once

#include "platform/IPrompts.h"

// A dialog answer with every sector ticked and eight different passwords (unlock 1111..4444,
// lock 5555..8888), so a test can tell on the wire and in flash which one went where.
inline PassWordAnswer DistinctPasswords() {
  PassWordAnswer answer;
  answer.m_strPass0 = "1111";
  answer.m_strPass1 = "2222";
  answer.m_strPass2 = "3333";
  answer.m_strPass3 = "4444";
  answer.m_strPass4 = "5555";
  answer.m_strPass5 = "6666";
  answer.m_strPass6 = "7777";
  answer.m_strPass7 = "8888";
  return answer;
}
