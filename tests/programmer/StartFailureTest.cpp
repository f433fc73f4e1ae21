/*
 * Checks that a start that fails reaches the operator as one message, however many parts said
 * something. The first test feeds lists of messages to CSingleBoardMessages and compares the
 * single one shown; the second loads a text file as an image and expects the same shape from
 * CRunGroup.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "programmer/CRunGroup.h"
#include "programmer/CSingleBoardMessages.h"
#include "support/RecordingPrompts.h"
#include "support/TempDir.h"

namespace {

const char kWrongMagic[] =
    "File contains the wrong magic number.\nIt's not in KORVAN Fix Point Assembly format\n"
    "Conversion aborted\n";

TEST(StartFailure, ToPlainPromptsIsOneMessageOfEverythingSaidInOrder) {
  struct Case {
    const char* what;
    std::vector<SaidMessage> said;
    SaidMessage one;
  };
  // A newline is put between two texts only where the first does not end with one, so no blank
  // line appears. Empty details are skipped: three messages with two details give "no such
  // device\nmore". In both cases the kind is that of the first message.
  const Case cases[] = {
      {"a text that ends its own line",
       {{"Conversion aborted\n", MessageKind::Error, ""},
        {"Could not start Programmer !", MessageKind::Warning, ""}},
       {"Conversion aborted\nCould not start Programmer !", MessageKind::Error, ""}},
      {"texts and details each on lines of their own",
       {{"Failed to open COM2", MessageKind::Warning, "no such device"},
        {"Could not start Programmer !", MessageKind::Warning, ""},
        {"later", MessageKind::Information, "more"}},
       {"Failed to open COM2\nCould not start Programmer !\nlater", MessageKind::Warning,
        "no such device\nmore"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingPrompts prompts;
    CSingleBoardMessages messages(prompts);
    messages.BoardStartFailed(0, c.said);
    // Fatal, because the lines below index the first message.
    ASSERT_EQ(prompts.Messages().size(), 1u);
    EXPECT_EQ(prompts.Messages()[0].text, c.one.text);
    EXPECT_EQ(prompts.Messages()[0].kind, c.one.kind);
    EXPECT_EQ(prompts.Messages()[0].detail, c.one.detail);
  }
}

// A picture or a text chosen by mistake: one box says what is wrong and that nothing started.
TEST(StartFailure, AFileThatIsNotAnImageIsOneMessage) {
  TempDir dir;
  const std::string path = dir.Path() + "notes.txt";
  std::ofstream(path) << "These are the release notes of the bench firmware, not an image.\n";
  RecordingPrompts prompts;
  EXPECT_EQ(CRunGroup::LoadImage(path, prompts), nullptr);
  ASSERT_EQ(prompts.Messages().size(), 1u);
  // The loader's own text ends its line, so the closing sentence follows directly.
  EXPECT_EQ(prompts.Messages()[0].text, std::string(kWrongMagic) + "Could not start Programmer !");
  EXPECT_EQ(prompts.Messages()[0].kind, MessageKind::Error);
}

}  // namespace
