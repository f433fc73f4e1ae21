#pragma once

#include <chrono>

// What a USB serial adapter adds to the time a received byte takes to reach the host: it holds
// what the line brings until its latency timer runs out, and the packet that then carries the
// bytes waits for the host's next poll of the bus, one frame. Shared by the line backends of
// every platform; each finds out (or assumes) the timer its own way.
namespace usb_latency {

// The timer most adapters leave the factory with, for one whose setting cannot be read.
inline constexpr std::chrono::milliseconds kDefaultTimer{16};
inline constexpr std::chrono::milliseconds kFrame{1};

constexpr std::chrono::milliseconds OfAdapter(std::chrono::milliseconds timer = kDefaultTimer) {
  return timer + kFrame;
}

}  // namespace usb_latency
