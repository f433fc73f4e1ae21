#include <unistd.h>

#include <iostream>

#include "KestrinVersion.h"
#include "cli/CCliOptions.h"
#include "cli/CCliRun.h"
#include "cli/CHomeCommand.h"
#include "cli/CPortsCommand.h"
#include "platform/CIniSettingsStore.h"

int main(int argc, char* argv[]) {
  CliOptions options;
  std::string error;
  if (!CCliOptions::Parse(argc, argv, options, error)) {
    std::cerr << "kestrin-cli: " << error << "\n\n" << CCliOptions::Usage();
    return CCliRun::kBadUsage;
  }
  switch (options.command) {
    case CliOptions::Command::Help:
      std::cout << CCliOptions::Usage();
      return 0;
    case CliOptions::Command::Version:
      std::cout << "kestrin-cli " << kestrin::kVersion << '\n';
      return 0;
    case CliOptions::Command::Ports: {
      CIniSettingsStore settings;
      return CPortsCommand(settings, std::cout, std::cerr).Execute(options);
    }
    case CliOptions::Command::Home: {
      CIniSettingsStore settings;
      return CHomeCommand(settings, std::cout, std::cerr).Execute(options.homeDir);
    }
    case CliOptions::Command::Program:
      break;
  }
  CIniSettingsStore settings;
  return CCliRun(options, settings, std::cin, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1)
      .Execute();
}
