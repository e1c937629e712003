/*
 * Tests the root package's contract. After Init, codecs can be found by name and by code. The
 * corrupted sentinel is one object shared by the root, fs and log packages. Every sentinel has its
 * expected text and its own identity. The CRC-32C table gives the expected checksums through both
 * the root and the log accessors.
 */
#include "felsward/felsward.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "felsward/encoding/encoding.h"
#include "felsward/fs/fs.h"
#include "felsward/fs/fsio/fsio.h"
#include "felsward/log/log.h"

namespace felsward {
namespace {

TEST(Init, RegistersTheCodecs) {
  Init();
  EXPECT_EQ(encoding::FromName("zstd"), encoding::Code(3));
  EXPECT_EQ(encoding::Code(1).String(), "gzip");
}

TEST(Errors, CorruptedIsOneValueAcrossPackages) {
  Init();
  const base::Error& root = ErrCorrupted();
  EXPECT_TRUE(root);
  EXPECT_TRUE(root == fs::ErrCorrupted());
  EXPECT_TRUE(root == log::ErrCorrupted());

  // A new error with the identical text is still a different value, because Is compares identity,
  // so matching text alone never counts as corruption.
  base::Error lookalike = base::New("corrupted");
  EXPECT_EQ(lookalike.Text(), root.Text());
  EXPECT_FALSE(lookalike.Is(root));
  EXPECT_FALSE(lookalike.Is(fs::ErrCorrupted()));
  EXPECT_FALSE(lookalike.Is(log::ErrCorrupted()));

  // A wrapped corruption is still recognised through its chain.
  base::Error wrapped = base::Errorf("reading block 7: {}", base::Wrap(log::ErrCorrupted()));
  EXPECT_TRUE(wrapped.Is(ErrCorrupted()));
}

TEST(Errors, TextsAndDistinctIdentities) {
  struct Case {
    const base::Error& err;
    const char* text;
  };
  const std::vector<Case> cases = {
      {fs::fsio::ErrInvalidWhence(), "Seek: invalid whence"},
      {fs::fsio::ErrInvalidOffset(), "Seek: invalid offset"},
      {fs::ErrCorrupted(), "corrupted"},
      {fs::ErrFull(), "full"},
      {log::ErrNotSealed(), "buffer is not sealed"},
      {log::ErrSealed(), "buffer is sealed"},
      {log::ErrPermission(), "permission denied"},
      {log::ErrMaxFileSize(), "the maximum file size of 4GB has been reached"},
      {ErrNotFound(), "not found"},
      {ErrClosed(), "the database has been closed"},
      {ErrUnlinked(), "the block has been unlinked"},
      {ErrScanToNonZero(), "felsward.Block.ScanTo: called with a non-zero iterator"},
      {ErrSliceToNonZero(), "felsward.Block.SliceTo: called with a non-zero slice"},
      {ErrBlockTooLarge(), "block exceeds the capacity of the file"},
      {ErrUnsupported(), "unsupported operation"},
      {ErrWriteHeaderFull(), "the write header is full"},
  };
  // Each case is compared only with the cases before it, so every pair is checked once: for these
  // 16 cases that is 120 comparisons.
  for (std::size_t i = 0; i < cases.size(); i++) {
    EXPECT_EQ(cases[i].err.Text(), cases[i].text);
    for (std::size_t j = 0; j < i; j++) {
      EXPECT_FALSE(cases[i].err == cases[j].err) << cases[i].text << " vs " << cases[j].text;
    }
  }
  // The same value on every call: made once.
  EXPECT_TRUE(ErrNotFound() == ErrNotFound());
}

// Builds n bytes that start at first and move by step, each truncated to char: Bytes(32, 31, -1)
// gives 31, 30, ..., 0.
std::string Bytes(int n, int first, int step) {
  std::string s;
  for (int i = 0; i < n; i++) s.push_back(static_cast<char>(first + i * step));
  return s;
}

TEST(Checksum, StandardCastagnoliValues) {
  struct Case {
    std::string data;
    std::uint32_t want;
  };
  // The inputs are empty (expected checksum 0), a nine-digit string, 32 zero bytes, 32 bytes of
  // 0xff, and 32-byte ascending and descending runs.
  const std::vector<Case> cases = {
      {"", 0},
      {"123456789", 0xE3069283},
      {std::string(32, '\0'), 0x8A9136AA},
      {std::string(32, '\xff'), 0x62A8AB43},
      {Bytes(32, 0, 1), 0x46DD794E},
      {Bytes(32, 31, -1), 0x113FDB5C},
  };
  // Every check runs on both accessors' tables, which are one object because the root forwards to
  // log.
  for (const auto* table : {&CastagnoliTable(), &log::CastagnoliTable()}) {
    EXPECT_EQ((*table)[1], 0xF26B8303u);
    EXPECT_EQ((*table)[128], 0x82F63B78u);
    for (const auto& c : cases) {
      EXPECT_EQ(base::crc32::Checksum(c.data, *table), c.want) << c.data.size() << " bytes";
    }
    // Continuing over a split gives the checksum of the whole.
    std::uint32_t part = base::crc32::Update(0, *table, "12345");
    EXPECT_EQ(base::crc32::Update(part, *table, "6789"), 0xE3069283u);
  }
  // The same table maker with the IEEE polynomial gives that check value.
  EXPECT_EQ(base::crc32::Checksum("123456789", base::crc32::MakeTable(base::crc32::kIEEE)), 0xCBF43926u);
}

}  // namespace
}  // namespace felsward
