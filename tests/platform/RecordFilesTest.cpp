#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/CAppendOnlyFile.h"
#include "platform/Sha256.h"
#include "support/TempDir.h"

namespace {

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
  const std::string a(1000, 'a');
  for (int n = 0; n < 1000; ++n) {
    pieces.Add(reinterpret_cast<const uint8_t*>(a.data()), a.size());
  }
  EXPECT_EQ(pieces.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(Sha256Test, OfAFileIsTheDigestOfItsBytesAndEmptyWhenItCannotBeRead) {
  TempDir dir;
  std::ofstream(dir.Path() + "abc.bin", std::ios::binary) << "abc";
  EXPECT_EQ(CSha256::OfFile(dir.Path() + "abc.bin"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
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
  ASSERT_TRUE(first.Append("{\"board\":3}\n", reason)) << reason;
  std::stringstream text;
  text << std::ifstream(path).rdbuf();
  EXPECT_EQ(text.str(), "{\"earlier\":1}\n{\"board\":1}\n{\"board\":2}\n{\"board\":3}\n");
}

TEST(AppendOnlyFileTest, AFileThatCannotBeOpenedSaysWhy) {
  TempDir dir;
  CAppendOnlyFile file;
  std::string reason;
  EXPECT_FALSE(file.Open(dir.Path() + "no/such/folder/runs.jsonl", reason));
  EXPECT_NE(reason.find("runs.jsonl"), std::string::npos) << reason;
  EXPECT_FALSE(file.Append("x\n", reason));
}

}  // namespace
