#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>

// How long a tty device can hold a received byte before a read sees it, as far as the system
// tells (sysfs, mounted at sysfs): the part of CPosixTtyLine's delivery latency that the device
// adds.
namespace tty_latency {

// For the character device with this number: a USB serial adapter's latency timer as its driver
// shows it (latency_timer, as FTDI's has) or the common default where the driver shows none,
// plus a USB frame; nothing for a built-in UART, which hands a byte over within a few of its
// own times. A device that sysfs does not list is a pseudo-terminal (kPseudoTerminal).
std::chrono::milliseconds OfDevice(dev_t device, const std::string& sysfs = "/sys");

// A pseudo-terminal's other end is a program (a simulator, a bridge to a port elsewhere): its
// answer waits for the system to run that program, and the kernel hands the bytes between the
// two ends in a work queue each way. Each of those waits for a processor: on a busy two-core
// machine (a load of 12) the chain was seen to take over 20 ms.
inline constexpr std::chrono::milliseconds kPseudoTerminal{20};

}  // namespace tty_latency
