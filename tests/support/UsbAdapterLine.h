#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "serial/ISerialLine.h"
#include "serial/UsbLatency.h"

// A pseudo-terminal standing for a USB serial adapter: the line as the host would have it on
// one, whose latency timer the system shows (a pseudo-terminal shows none). Tests put it in
// front of the line to a simulated board that holds its bytes for the same timer.
class UsbAdapterLine : public ISerialLine {
 public:
  UsbAdapterLine(std::unique_ptr<ISerialLine> line, std::chrono::milliseconds timer)
      : m_line(std::move(line)), m_timer(timer) {}

  Result Configure(const LineSettings& settings) override { return m_line->Configure(settings); }
  std::string ConfigureNote() const override { return m_line->ConfigureNote(); }
  void Purge() override { m_line->Purge(); }
  std::chrono::milliseconds DeliveryLatency() const override {
    return m_line->DeliveryLatency() + usb_latency::OfAdapter(m_timer);
  }
  void Raise(LineSignal signal) override { m_line->Raise(signal); }
  LineWaitResult Wait(const LineInterest& interest,
                      std::optional<std::chrono::milliseconds> timeout) override {
    return m_line->Wait(interest, timeout);
  }
  LineIo Read(uint8_t* buffer, std::size_t size) override { return m_line->Read(buffer, size); }
  LineIo Write(const uint8_t* buffer, std::size_t size) override {
    return m_line->Write(buffer, size);
  }

 private:
  std::unique_ptr<ISerialLine> m_line;
  std::chrono::milliseconds m_timer;
};
