#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "programmer/LoadedImage.h"
#include "programmer/RunPlan.h"
#include "serial/CSerialCommPort.h"

// What wakes the programmer between two steps.
enum class StepMode {
  // A step when the port has news (bytes it waits for, the transmit ring drained) or the run's
  // next deadline passes. Every budget is a deadline on a steady clock: N ticks last N x 10 ms
  // of real time, however many steps fall in between.
  Event,
  // A step every 10 ms, each one tick of every budget, as the first platform's window timer
  // did; a late tick is not made up for, so a budget can only get longer under load.
  FixedTick,
};

// Everything one programming run is started from. The answers to the sectors and passwords
// question come from the programmer's prompts, which each front end supplies.
struct RunRequest {
  std::string userFilePath;  // the COFF file to program, loaded by Start...
  // ...unless the image is given: loaded once for several boards at the same time.
  std::shared_ptr<const LoadedImage> userImage;
  CSerialCommPort* port = nullptr;  // borrowed; must outlive the run
  int portNumber = 0;               // COMn that the port's opener opens
  std::string portName;             // the port as the user named it; empty: "COMn"
  std::optional<std::string> home;  // the folder that holds Algos/ (ends with a separator),
                                    // instead of the "Install Path" setting
  StepMode mode = StepMode::Event;
  // A station's slot waiting for its next board: above zero, the sync byte goes out at most
  // this often and keeps going until a board answers, with no failure while none does (a
  // board that has just been powered up announces itself by answering). Zero: a run's knock,
  // which gives up after 100.
  std::chrono::milliseconds waitForBoard{0};
  // Stop once the plan is made, before the sector command: nothing is written to the flash.
  bool dryRun = false;
  // Told the run's plan as soon as it is made, before a refusal's message (the stepping thread).
  std::function<void(const RunPlan&)> onPlan;
  // Asked between the pieces of a long read (the user's file): true ends the run's start at
  // once, as interrupted and without a message. Any thread may make it true. Null: never.
  std::function<bool()> stopped;
  // Where deadlines are read from; tests give their own. Null: the steady clock.
  std::function<std::chrono::steady_clock::time_point()> clock;
};
