#pragma once

#include <string>
#include <utility>

// What a call at a platform seam (a serial line, a system object) gives back: done, or failed
// with the reason in words for the user, the system's detail within it (PosixError,
// SystemErrorText). Only people read the reason; a caller that must tell failures apart is
// given more than this (LineIo, SettingsStatus).
class [[nodiscard]] Result {
 public:
  static Result Done() { return Result(); }
  static Result Failed(std::string reason) { return Result(std::move(reason)); }

  bool Ok() const { return !m_bFailed; }
  const std::string& Reason() const { return m_strReason; }  // empty when Ok

 private:
  Result() = default;
  explicit Result(std::string reason) : m_bFailed(true), m_strReason(std::move(reason)) {}

  bool m_bFailed = false;
  std::string m_strReason;
};
