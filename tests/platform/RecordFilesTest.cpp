/*
 * Checks the SHA-256 hasher and the append-only file that holds line-based records. The hash tests
 * send bytes through Add, Of and OfFile and compare hex digests, which must not depend on how the
 * input was cut. The file tests prepare a log with a plain ofstream, append through
 * CAppendOnlyFile, and read the whole file back to see that nothing earlier was lost.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CAppendOnlyFile.h"
#include "platform/Sha256.h"
#include "support/TempDir.h"

namespace {

// Goes through the incremental Add rather than the one-call Of, so both ways in are tested; the
// digest is taken after the last byte is in.
std::string Digest(const std::string& text) {
  CSha256 hash;
  hash.Add(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return hash.HexDigest();
}

// The published test vectors, and one that crosses several blocks in uneven pieces.
TEST(Sha256Test, GivesThePublishedDigests) {
  EXPECT_EQ(Digest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Digest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(Digest("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  CSha256 pieces;
  // 1000 bytes are 15 blocks of 64 and 40 bytes over, so successive pieces end at different places
  // in a block. A thousand of them make the well-known vector of one million 'a'.
  const std::string a(1000, 'a');
  for (int n = 0; n < 1000; ++n) {
    pieces.Add(reinterpret_cast<const uint8_t*>(a.data()), a.size());
  }
  EXPECT_EQ(pieces.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Bytes already in memory hash as one piece; the same bytes cut at every kind of place around
// the 64-byte block give the same digest.
TEST(Sha256Test, BytesInMemoryGiveTheSameDigestWholeOrInPieces) {
  std::vector<uint8_t> bytes(1000);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast keeps the low eight bits: i = 37 gives 259, stored as 3. Neighbouring 64-byte
    // blocks therefore differ, and a block skipped or hashed twice would change the digest.
    bytes[i] = static_cast<uint8_t>(i * 7);
  }
  const std::string whole = CSha256::Of(bytes);
  EXPECT_EQ(whole.size(), 64u);
  EXPECT_EQ(whole.find_first_not_of("0123456789abcdef"), std::string::npos) << whole;
  // 55 is the most a final block can hold beside SHA-256's padding byte and 8-byte length, as 55 +
  // 1 + 8 = 64; 999 leaves a last piece of a single byte.
  for (const std::size_t piece : {1u, 55u, 63u, 64u, 65u, 128u, 999u}) {
    CSha256 pieces;
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      // The last piece may be short: pieces of 128 reach 896 and leave 104 bytes, and without the
      // minimum the hash would read past the vector.
      pieces.Add(bytes.data() + at, std::min(piece, bytes.size() - at));
    }
    EXPECT_EQ(pieces.HexDigest(), whole) << "in pieces of " << piece;
  }
  const std::string abc = "abc";
  EXPECT_EQ(CSha256::Of({reinterpret_cast<const uint8_t*>(abc.data()), abc.size()}),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(CSha256::Of({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Sha256Test, OfAFileIsTheDigestOfItsBytesAndEmptyWhenItCannotBeRead) {
  TempDir dir;
  std::ofstream(dir.Path() + "abc.bin", std::ios::binary) << "abc";
  EXPECT_EQ(CSha256::OfFile(dir.Path() + "abc.bin"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // An empty string cannot be confused with the digest of an empty file, which has 64 digits like
  // any other.
  EXPECT_EQ(CSha256::OfFile(dir.Path() + "missing.bin"), "");
}

// A record log only ever grows: what was there stays, and each record is written whole.
TEST(AppendOnlyFileTest, AddsAtTheEndAndNeverTruncates) {
  TempDir dir;
  const std::string path = dir.Path() + "runs.jsonl";
  std::ofstream(path) << "{\"earlier\":1}\n";
  std::string reason;
  CAppendOnlyFile first;
  CAppendOnlyFile second;
  ASSERT_TRUE(first.Open(path, reason)) << reason;
  ASSERT_TRUE(second.Open(path, reason)) << reason;
  ASSERT_TRUE(first.Append("{\"board\":1}\n", reason)) << reason;
  ASSERT_TRUE(second.Append("{\"board\":2}\n", reason)) << reason;
  // The first object last wrote before the second one's record, so a position remembered from then
  // would overwrite {"board":2}. Each append has to go to the file's current end.
  ASSERT_TRUE(first.Append("{\"board\":3}\n", reason)) << reason;
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(), "{\"earlier\":1}\n{\"board\":1}\n{\"board\":2}\n{\"board\":3}\n");
}

TEST(AppendOnlyFileTest, ALogLeftWithoutItsLastNewlineGetsOneBeforeTheRecord) {
  TempDir dir;
  const std::string path = dir.Path() + "runs.jsonl";
  // Binary mode here and in the read below keeps the bytes exact; a text stream on Windows would
  // translate newlines, and the newline that was added is what this test looks at.
  std::ofstream(path, std::ios::binary) << "{\"earlier\":1}\n{\"cut\":";
  CAppendOnlyFile file;
  std::string reason;
  ASSERT_TRUE(file.Open(path, reason)) << reason;
  ASSERT_TRUE(file.Append("{\"board\":1}\n", reason)) << reason;
  // The cut line was closed by the append before, so this one must not put in another newline and
  // leave a blank line in the log.
  ASSERT_TRUE(file.Append("{\"board\":2}\n", reason)) << reason;
  std::stringstream text;
  text << std::ifstream(path, std::ios::binary).rdbuf();
  EXPECT_EQ(text.str(), "{\"earlier\":1}\n{\"cut\":\n{\"board\":1}\n{\"board\":2}\n");
}

TEST(AppendOnlyFileTest, AFileThatCannotBeOpenedSaysWhy) {
  TempDir dir;
  CAppendOnlyFile file;
  std::string reason;
  EXPECT_FALSE(file.Open(dir.Path() + "no/such/folder/runs.jsonl", reason));
  EXPECT_NE(reason.find("runs.jsonl"), std::string::npos) << reason;
  // After a failed Open the object has no file, and Append must report failure rather than seem to
  // have kept the record.
  EXPECT_FALSE(file.Append("x\n", reason));
}

}  // namespace
