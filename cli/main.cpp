/*
 * Parses the command line and hands it to one command, whose return value becomes the exit status.
 * Help and version print and end here; ports, home and job open the settings for a single call.
 * Program and station leave the switch to share the settings store and console set up after it.
 */
#include <iostream>
#include <memory>

#include "KestrinVersion.h"
#include "cli/CCliOptions.h"
#include "cli/CCliRun.h"
#include "cli/CHomeCommand.h"
#include "cli/CJobCommand.h"
#include "cli/CPortsCommand.h"
#include "cli/CStationCommand.h"
#include "cli/ExitStatus.h"
#include "cli/Terminal.h"
#include "platform/SystemSettings.h"

int main(int argc, char* argv[]) {
  terminal::IgnoreClosedOutput();
  terminal::UseUtf8Console();
  CliOptions options;
  std::string error;
  if (!CCliOptions::Parse(argc, argv, options, error)) {
    std::cerr << "kestrin-cli: " << error << "\n\n" << CCliOptions::Usage();
    return exit_status::kBadUsage;
  }
  if (options.helpFor) {
    std::cout << CCliOptions::CommandUsage(*options.helpFor);
    return 0;
  }
  switch (options.command) {
    case CliOptions::Command::Help:
      std::cout << CCliOptions::Usage();
      return 0;
    case CliOptions::Command::Version:
      std::cout << "kestrin-cli " << kestrin::kVersion << '\n';
      return 0;
    case CliOptions::Command::Ports:
      // The store is a temporary that lives to the end of the full expression, so through Execute.
      return CPortsCommand(*OpenSystemSettings(), std::cout, std::cerr).Execute(options);
    case CliOptions::Command::Home:
      return CHomeCommand(*OpenSystemSettings(), std::cout, std::cerr).Execute(options.homeDir);
    case CliOptions::Command::Job:
      return CJobCommand(*OpenSystemSettings(), std::cout, std::cerr).Check(options.jobFile);
    case CliOptions::Command::Program:
    case CliOptions::Command::Station:
      break;
  }
  // Kept in a variable because CStationCommand holds a reference to it while it runs.
  const std::unique_ptr<ISettingsStore> settings = OpenSystemSettings();
  // On Windows ErrorIsTerminal also changes the console's mode, so the commands that returned
  // above leave it alone.
  const CliConsole console{std::cin, std::cout, std::cerr, terminal::InputIsTerminal(),
                           terminal::ErrorIsTerminal()};
  if (options.command == CliOptions::Command::Station) {
    return CStationCommand(*settings, console).Execute(options.jobFile);
  }
  return CCliRun(options, *settings, console, settings->Files()).Execute();
}
