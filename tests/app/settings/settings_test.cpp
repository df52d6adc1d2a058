// The settings block and its file.
#include "app/config_data.h"
#include "platform/core/files.h"
#include "tests/support/test_support.h"
#include "util/gne.h"
#include "util/settings_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Covers three layers of settings storage: CConfigControl loading a block from its file and
// writing it back, the fixed byte layout of ConfigData, and the song path stored beside a block.
// The keeper works directly on the caller's buffer and saves it when destroyed, so the file tests
// hold it in an inner scope and look at the file only after that scope ends. Messages to the user
// are collected in a shared sink, whose count is part of what the tests expect.
std::vector<uint8_t> Bytes(size_t n, uint8_t fill) { return std::vector<uint8_t>(n, fill); }

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::vector<uint8_t> out;
  plat::ReadWholeFile(p, out);
  return out;
}

// The keeper gets only pointers and a size, so 16 plain bytes can stand in for the real settings
// block.
class ConfigFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cantrel_test::Sink().Clear();
    path = cantrel_test::TempDir() / "setup_kv.ini";
    // Fill values differ so that a block left alone (0) cannot be mistaken for one given the
    // defaults (0xDD).
    defaults = Bytes(16, 0xDD);
    block = Bytes(16, 0);
  }
  fs::path path;
  std::vector<uint8_t> defaults, block;
};

TEST_F(ConfigFileTest, NoFileGivesTheDefaultsSilentlyAndCreatesTheFileAtTheEnd) {
  {
    CConfigControl keeper(path, block.data(), block.size(), defaults.data());
    EXPECT_FALSE(keeper.LoadedFromFile());
    EXPECT_EQ(block, defaults);
    // Changed after loading, so the file can only hold the 7 if the destructor writes the live
    // buffer and not a copy taken earlier.
    block[3] = 7;
  }
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
  std::vector<uint8_t> expected = defaults;
  expected[3] = 7;
  EXPECT_EQ(ReadAll(path), expected);
}

struct SizeCase {
  size_t fileSize;
  bool loads;
  // Kept apart from `loads` because a missing file also fails to load, but without a message.
  bool message;
};

// ConfigFileTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ConfigFileSizeTest : public ConfigFileTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ConfigFileSizeTest, ShortFilesGiveDefaultsWithTheMessageLongerOnesLoad) {
  const SizeCase& c = GetParam();
  std::vector<uint8_t> file(c.fileSize);
  // Counts up from 1, so the loaded bytes match neither the zeroed block nor the 0xDD defaults.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(plat::WriteFileAtomic(path, file));
  {
    CConfigControl keeper(path, block.data(), block.size(), defaults.data());
    EXPECT_EQ(keeper.LoadedFromFile(), c.loads);
    if (c.loads) {
      EXPECT_EQ(block, std::vector<uint8_t>(file.begin(), file.begin() + 16));
    } else {
      EXPECT_EQ(block, defaults);
    }
  }
  const auto texts = cantrel_test::Sink().Texts();
  EXPECT_EQ(texts.size(), c.message ? 1u : 0u);
  if (c.message) {
    EXPECT_EQ(texts[0], "iniファイルにエラーがあるため初期化しました。");
  }
  // A 40-byte file shrinks to 16, and one of 15 or 0 bytes grows to 16 holding the defaults.
  EXPECT_EQ(ReadAll(path).size(), 16u) << "written back whole, cut to the block";
}

// 15 is one byte short of the block. The empty file counts as damaged and is reported, unlike a
// file that does not exist.
INSTANTIATE_TEST_SUITE_P(Sizes, ConfigFileSizeTest,
                         ::testing::Values(SizeCase{16, true, false}, SizeCase{40, true, false},
                                           SizeCase{15, false, true}, SizeCase{0, false, true}));

TEST_F(ConfigFileTest, AFailedSaveIsReportedAndLeavesNoHalfFile) {
  const fs::path blocked = cantrel_test::TempDir() / "file" / "setup_kv.ini";
  // A plain file where the folder should be: the write cannot happen.
  ASSERT_TRUE(plat::WriteFileAtomic(cantrel_test::TempDir() / "file", std::string("x")));
  {
    CConfigControl keeper(blocked, block.data(), block.size(), defaults.data());
    EXPECT_FALSE(keeper.Save());
    // Without this the destructor would try the same impossible write again, and the count of one
    // message below would not hold.
    keeper.SetSaveOnDestroy(false);
  }
  ASSERT_EQ(cantrel_test::Sink().Count(), 1u);
  const std::string text = cantrel_test::Sink().Texts()[0];
  EXPECT_EQ(text.substr(0, 12), "GENE01000007");
  // The box says why: its last line is the reason in words.
  std::error_code error;
  // Repeats the failing write to obtain the system's own reason, so the expected last line needs
  // no fixed wording.
  ASSERT_FALSE(plat::WriteFileAtomic(blocked, std::string("x"), &error));
  const std::string why = plat::WriteFailureText(error);
  ASSERT_FALSE(why.empty());
  EXPECT_EQ(text.substr(text.rfind('\n') + 1), why);
}

// ---------------------------------------------------------------------------- ConfigData

TEST(ConfigDataTest, DefaultsMatchTheTable) {
  SetDefaultScreenModeOverride(1);  // a 1920 x 1080 screen's mode is stored as 5
  ConfigData c;
  SetDefaultConfig(&c);
  // Put back straight after use, since the override is not tied to this test and would carry over
  // into later ones.
  SetDefaultScreenModeOverride(-1);
  const ConfigImage img = ConfigToImage(c);
  EXPECT_EQ(img.size(), 1340u);
  auto i32 = [&](size_t o) {
    // Assembles the bytes low one first, as the file stores them. The offsets are checked as
    // numbers because a field that moved would still survive a round trip.
    return static_cast<int32_t>(img[o] | img[o + 1] << 8 | img[o + 2] << 16 | img[o + 3] << 24);
  };
  auto i16 = [&](size_t o) { return static_cast<int16_t>(img[o] | img[o + 1] << 8); };
  EXPECT_EQ(img[0], 0) << "no song path";
  EXPECT_EQ(i32(268), 0);
  EXPECT_EQ(i32(272), 0);
  EXPECT_EQ(i32(276), 1);
  EXPECT_EQ(i16(280), -1);
  EXPECT_NE(img[282], 0) << "the default device's name";
  EXPECT_EQ(img[542], 48);
  EXPECT_EQ(img[543], 83);
  EXPECT_EQ(img[544], 40);
  EXPECT_EQ(img[545], 83);
  EXPECT_EQ(img[546], 0);
  EXPECT_EQ(i16(548), 0);
  EXPECT_EQ(i16(550), 1);
  EXPECT_EQ(img[552], 5);
  EXPECT_EQ(i32(556), 1);
  EXPECT_EQ(img[560], 2);
  EXPECT_EQ(img[561], 1);
  EXPECT_EQ(img[562], 64);
  EXPECT_EQ(img[563], 96);
  EXPECT_EQ(img[564], 0);
  EXPECT_EQ(img[565], 0);
  EXPECT_EQ(img[825], 0);
  EXPECT_EQ(img[826], 0);
  // The first byte of each reserved stretch, and the last byte of the block.
  for (size_t o : {size_t{260}, size_t{314}, size_t{547}, size_t{553}, size_t{827}, size_t{1339}}) {
    EXPECT_EQ(img[o], 0) << o;
  }
}

TEST(ConfigDataTest, EveryByteSurvivesARoundTrip) {
  ConfigImage in;
  // Neighbouring bytes differ, so swapped or shifted ones show. Many values are out of range on
  // purpose: conversion alone must not correct them. Bytes 280 and 281 are 0xAB and 0xB2, which
  // read as -19797.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<uint8_t>(i * 7 + 3);
  ConfigData c;
  ConfigFromBytes(in.data(), c);
  EXPECT_EQ(ConfigToImage(c), in);
  EXPECT_EQ(c.midiOutDevice, static_cast<int16_t>(in[280] | in[281] << 8));
  EXPECT_EQ(c.inputVelocity, in[562]);
}

}  // namespace

namespace {

// A song path kept beside the block comes back byte for byte with the image it was stored for,
// whatever bytes it holds (the key-value file is one line per value), and with no other image.
TEST(SongPathBesideBlockTest, ComesBackWholeOnlyWithItsImage) {
  ConfigData config;
  SetDefaultConfig(&config);
  const ConfigImage image = ConfigToImage(config);
  ConfigImage other = image;
  // One flipped bit, in a number unrelated to the song, is enough to make it another image.
  other[548] ^= 1;
  const fs::path folder = cantrel_test::TempDir();
  // If percent signs were not escaped themselves, "%41 stays" could come back as "A stays". The
  // last name alone is longer than the block's 260-byte path field.
  const std::string names[] = {
      u8"テスト 🎵.mwd", "100%.mwd", "%41 stays.mwd", "line\nbreak.mwd", "tab\there\r.mwd",
      std::string(300, 'd') + "/long.mwd",
  };
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const fs::path path = folder / name;
    // Each round stores under the same image, so the newest path must replace the one before it.
    ASSERT_TRUE(StoreSongPathBesideBlock(image, path));
    EXPECT_EQ(RecallSongPathBesideBlock(image), path);
    EXPECT_TRUE(RecallSongPathBesideBlock(other).empty());
  }
  // An empty path forgets it.
  ASSERT_TRUE(StoreSongPathBesideBlock(image, fs::path()));
  EXPECT_TRUE(RecallSongPathBesideBlock(image).empty());
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
}

}  // namespace
