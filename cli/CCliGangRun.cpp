/*
 * Runs several boards together and turns their results into one exit status. Execute loads the
 * image once, starts a CBoardRun per line, steps them through the shared CStepLoop until Step
 * returns false or an interrupt arrives, then writes the records and the table. One index names
 * the same board in m_lines, in the printer's labels and in m_boards.
 */
#include "cli/CCliGangRun.h"

#include "cli/CCliRun.h"
#include "cli/CInterruptWatch.h"
#include "cli/ExitStatus.h"
#include "cli/Terminal.h"
#include "programmer/CBoardPrompts.h"
#include "serial/DeviceLine.h"

CCliGangRun::CCliGangRun(std::vector<BoardLine> lines, RunRequest request, ISettingsStore& settings,
                         const CliConsole& console, const CCliAnswer& answer, CRunRecordLog* log)
    : m_lines(std::move(lines)),
      m_request(std::move(request)),
      m_settings(settings),
      m_console(console),
      m_answer(answer),
      m_log(log) {}

int CCliGangRun::Execute() {
  std::vector<std::string> labels;
  for (const BoardLine& line : m_lines) {
    labels.push_back(line.name);
  }
  CGangPrinter printer(m_console.out, m_console.err, m_console.errIsTerminal,
                       m_console.errIsTerminal ? terminal::ErrorColumns() : 0, labels,
                       m_answer.LockNotice());
  if (!LoadImage(printer)) {
    return exit_status::kFailed;
  }
  // Before any port's worker starts: only the watcher may take the signals.
  CStepLoop loop(m_request.mode);
  // Declared after loop so that it is destroyed first: its callback holds a reference to loop.
  const CInterruptWatch interrupts([&loop] { loop.Interrupt(); });
  StartBoards(loop, printer);
  const int driven = Drive(loop, printer);
  Finish(printer);
  // An interrupt outranks the boards' own results, though their records and table have been
  // written by then.
  return driven == exit_status::kInterrupted ? driven : Status();
}

// Once for every board: a file that cannot be loaded stops the run before any port opens.
bool CCliGangRun::LoadImage(CGangPrinter& printer) {
  CBoardPrompts prompts(IBoardMessages::kWholeRun, std::nullopt, printer);
  m_request.userImage = CBoardRun::LoadImage(m_request.userFilePath, prompts);
  if (!m_request.userImage) {
    return false;
  }
  // The digest names what was loaded; only a log shows it.
  if (m_log != nullptr) {
    m_context = RecordContext::Of(m_request.userFilePath);
  }
  return true;
}

void CCliGangRun::StartBoards(CStepLoop& loop, CGangPrinter& printer) {
  for (std::size_t index = 0; index < m_lines.size(); ++index) {
    // The opener keeps its own copy of the path and ignores the number it is passed.
    const std::string device = m_lines[index].devicePath;
    auto board = std::make_unique<CBoardRun>(
        static_cast<int>(index), m_lines[index], DeviceLineOpener([device](int) { return device; }),
        m_settings, m_answer.Answer(), printer, loop.NewsHandler());
    // A board for which Start does not return 1 is not stepped, but it still goes into m_boards,
    // which keeps the indexes aligned and gives it a status line and a record.
    if (board->Start(m_request) == 1) {
      loop.Add(board->Programmer());
    }
    m_boards.push_back(std::move(board));
  }
}

int CCliGangRun::Drive(CStepLoop& loop, CGangPrinter& printer) {
  while (loop.Step()) {
    Show(printer, false);
    loop.Wait();
    if (loop.Interrupted()) {
      for (const auto& board : m_boards) {
        board->Interrupt();
      }
      Show(printer, true);
      printer.Note("Interrupted; every port is closed.");
      return exit_status::kInterrupted;
    }
  }
  Show(printer, true);
  return exit_status::kSucceeded;
}

void CCliGangRun::Show(CGangPrinter& printer, bool final) {
  for (std::size_t index = 0; index < m_boards.size(); ++index) {
    CBoardRun& board = *m_boards[index];
    // Runs before Ended and the status are read, so the printer is given what holds after the
    // step.
    board.AfterStep();
    printer.Update(static_cast<int>(index),
                   board.Ended() ? board.EndText() : board.Programmer().m_szStatus,
                   board.Programmer().m_nPercentDone);
  }
  printer.Show(final);
}

void CCliGangRun::Finish(CGangPrinter& printer) {
  std::vector<RunRecord> records;
  for (const auto& board : m_boards) {
    // Without a log m_context is still as constructed, since LoadImage fills it only for a log.
    records.push_back(board->Record(m_context));
    if (m_log != nullptr) {
      m_log->Write(records.back());
    }
  }
  printer.Table(records);
}

// Any failure fails the run; a run whose boards all stopped at the question was cancelled.
int CCliGangRun::Status() const {
  int status = exit_status::kSucceeded;
  for (const auto& board : m_boards) {
    const int own = exit_status::Of(board->Result());
    if (own == exit_status::kFailed) {
      return own;
    }
    // Cancelled sticks: cancelled then succeeded gives kCancelled, while a failed board ends the
    // search at once.
    status = own == exit_status::kCancelled ? own : status;
  }
  return status;
}
