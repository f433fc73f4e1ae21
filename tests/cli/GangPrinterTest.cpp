/*
 * Drives CGangPrinter with string streams for its two outputs and compares what it writes. Boards
 * are addressed by their index in the list of labels given to the constructor. The first test has
 * the terminal flag off and expects whole prefixed lines; the others have it on and expect a block
 * with one line per board, drawn with cursor escapes.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/CGangPrinter.h"

namespace {

const std::string kNotice = "The device will be locked with the default password.";

TEST(GangPrinter, PlainLinesArePrefixedWithTheBoardAndTheLockIsNamedOnce) {
  std::ostringstream out, err;
  CGangPrinter printer(out, err, false, 0, {"COM1", "/dev/ttyUSB0"}, PassWordAnswer{}, kNotice);
  printer.Update(0, "Initializing device", 0);
  printer.Update(1, "Initializing device", 0);
  printer.Update(0, "Initializing device", 40);  // only the percent: no new line
  printer.AskSectorsAndPasswords(1, PassWordRequest{1, 4, "a5c3"});
  printer.AskSectorsAndPasswords(0, PassWordRequest{1, 4, "a5c3"});
  // Each line of a message gets the board's prefix, and the last argument follows as one more line
  // marked kestrin-cli. The warning is expected on err, the information message on out.
  printer.BoardMessage(1, "Lost the connection.\nTerminating Programmer", MessageKind::Warning,
                       "the device hung up");
  printer.BoardMessage(0, "Programming completed succesfully !", MessageKind::Information, "");
  printer.Show(true);
  EXPECT_EQ(err.str(),
            "COM1: Initializing device\n"
            "/dev/ttyUSB0: Initializing device\n" +
                kNotice +
                "\n"
                "/dev/ttyUSB0: Lost the connection.\n"
                "/dev/ttyUSB0: Terminating Programmer\n"
                "/dev/ttyUSB0: kestrin-cli: the device hung up\n");
  EXPECT_EQ(out.str(), "COM1: Programming completed succesfully !\n");
}

// On a terminal the boards' lines are drawn once and then rewritten in place; a message is
// printed where they stood and they are drawn again below it.
TEST(GangPrinter, OnATerminalMessagesStandAboveTheLinesRedrawnInPlace) {
  std::ostringstream out, err;
  CGangPrinter printer(out, err, true, 60, {"COM1", "COM2"}, PassWordAnswer{}, "");
  printer.Update(0, "Identifying device", 0);
  printer.Update(1, "Initializing device", 3);
  printer.Show();
  const std::string first = err.str();
  EXPECT_EQ(first,
            "\rCOM1  Identifying device        [....................]   0%\x1b[K\n"
            "\rCOM2  Initializing device       [....................]   3%\x1b[K\n");
  err.str("");
  printer.Update(0, "Clearing device flash ...", 50);
  printer.Show();
  // The escape \x1b[2A climbs over the two lines drawn before. The text column is 24 characters
  // wide, so the 25 of "Clearing device flash ..." lose the last dot; of the bar's 20 cells, 50%
  // fills 10 and 3% none.
  EXPECT_EQ(err.str(),
            "\x1b[2A"
            "\rCOM1  Clearing device flash ..  [##########..........]  50%\x1b[K\n"
            "\rCOM2  Initializing device       [....................]   3%\x1b[K\n");
  err.str("");
  printer.BoardMessage(1, "Timed out", MessageKind::Warning, "");
  // BoardMessage redraws by itself, without a call to Show: it climbs, erases to the end of the
  // screen, prints the message and draws both lines again.
  EXPECT_EQ(err.str(),
            "\x1b[2A\r\x1b[J"
            "COM2: Timed out\n"
            "\rCOM1  Clearing device flash ..  [##########..........]  50%\x1b[K\n"
            "\rCOM2  Initializing device       [....................]   3%\x1b[K\n");
}

// A line that wrapped would make the next redraw climb too few lines.
TEST(GangPrinter, LinesAreCutToTheTerminalsWidth) {
  std::ostringstream out, err;
  const std::string device = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A1B2C3D4E5-if00-port0";
  // The path has 64 characters: alone it is too long for 20 and 40 columns, and at 80 it leaves
  // 16, fewer than the bar's 20 cells.
  for (const int columns : {20, 40, 80, 200}) {
    err.str("");
    CGangPrinter printer(out, err, true, columns, {device, "COM1"}, PassWordAnswer{}, "");
    printer.Update(0, "Device returned 0510 as the DIN Register contents", 100);
    printer.Show(true);
    std::istringstream lines(err.str());
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      const std::string shown = line.substr(1, line.size() - 4);  // without \r and \x1b[K
      EXPECT_LT(shown.size(), static_cast<std::size_t>(columns)) << shown;
    }
    EXPECT_EQ(count, 2);
  }
}

}  // namespace
