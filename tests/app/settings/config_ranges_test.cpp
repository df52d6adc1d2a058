// What a start makes of the settings block it reads: fields outside what the program stores take
// their defaults, everything else stays byte for byte.
#include "app/config_data.h"
#include "tests/app/settings/config_cases.h"
#include "platform/core/encoding.h"
#include "tests/support/test_support.h"
#include "util/gne.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;
using config_cases::FieldCase;

// Puts SanitizeConfig through three kinds of settings blocks: single fields changed per the shared
// case table, blocks the program could hold itself, and blocks filled from seeded random bytes.
// Blocks are compared as images from ConfigToImage, so a change in a reserved byte counts as much
// as one in a field. The song path tests then check IsUsableSongPath and DropUnusableSongPath on
// native paths, where the block's length and CP932 limits do not apply.
class ConfigRangeTest : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ConfigRangeTest, AFieldOutsideItsRangeTakesItsDefaultAndNothingElseChanges) {
  const FieldCase& f = GetParam();
  ConfigData defaults;
  SetDefaultConfig(&defaults);
  ConfigData c = config_cases::CaseBlock(f);
  // `back` is empty for a kept value, so its presence is the expected return value as well as the
  // recipe for the expected block. A leadInBars of 8 has none and must give false; 9 has one and
  // must give true.
  EXPECT_EQ(SanitizeConfig(c, defaults), static_cast<bool>(f.back));
  // The other fields start away from their defaults, so resetting a neighbour by mistake shows
  // here. With keyboardLow set to 47, only that end goes back to 48; the high end stays at 90.
  EXPECT_EQ(ConfigToImage(c), ConfigToImage(config_cases::ExpectedBlock(f, defaults)));
}

// The case name becomes part of the test name, so names in the table must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fields, ConfigRangeTest, ::testing::ValuesIn(config_cases::Cases()),
                         [](const ::testing::TestParamInfo<FieldCase>& info) { return info.param.name; });

TEST(ConfigDataTest, BlocksTheProgramWritesPassUntouched) {
  ConfigData defaults;
  SetDefaultConfig(&defaults);
  for (const ConfigData& block : {defaults, config_cases::DialogBlock()}) {
    ConfigData c = block;
    EXPECT_FALSE(SanitizeConfig(c, defaults));
    EXPECT_EQ(ConfigToImage(c), ConfigToImage(block));
  }
}

// Any 1340 bytes become a block the program could have written: each field is what was read or
// its default, and checking it again changes nothing.
TEST(ConfigDataTest, AnyBytesBecomeABlockTheProgramCouldWrite) {
  ConfigData defaults;
  SetDefaultConfig(&defaults);
  const ConfigImage defaultImage = ConfigToImage(defaults);
  // Byte ranges of the fields, in file order; the gaps are the reserved bytes.
  struct Span {
    size_t start, size;
  };
  // Keep these in ascending order without overlaps: the walk below only moves forward and takes
  // whatever lies between two spans as reserved. The gaps are 260-267, 314-541, 547 and 553-555,
  // then 827 to the end.
  const Span fields[] = {{0, 260},  {268, 4}, {272, 4}, {276, 4}, {280, 2}, {282, 32}, {542, 1},
                         {543, 1},  {544, 1}, {545, 1}, {546, 1}, {548, 2}, {550, 2},  {552, 1},
                         {556, 4},  {560, 1}, {561, 1}, {562, 1}, {563, 1}, {564, 1},  {565, 260},
                         {825, 1},  {826, 1}};
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    // Seeding anew in each round lets a failing block be rebuilt from the traced seed alone.
    GneSeedRandomWith(seed);
    ConfigImage raw;
    for (uint8_t& b : raw) b = static_cast<uint8_t>(GneRandomRange(0, 255));
    ConfigData c;
    ConfigFromBytes(raw.data(), c);
    SanitizeConfig(c, defaults);
    const ConfigImage out = ConfigToImage(c);
    SCOPED_TRACE(seed);

    size_t next = 0;
    for (const Span& f : fields) {
      for (; next < f.start; ++next) ASSERT_EQ(out[next], raw[next]) << "reserved byte " << next;
      const auto at = [&](const ConfigImage& image) { return image.begin() + f.start; };
      // Compared as a whole field, so a number with only some of its bytes reset does not pass by
      // mixing both sources. This accepts a needless reset too; the table cases catch that.
      ASSERT_TRUE(std::equal(at(out), at(out) + f.size, at(raw)) ||
                  std::equal(at(out), at(out) + f.size, at(defaultImage)))
          << "field at " << f.start << " is neither what was read nor its default";
      next = f.start + f.size;
    }
    for (; next < out.size(); ++next) ASSERT_EQ(out[next], raw[next]) << "reserved byte " << next;
    ConfigData again = c;
    // A second pass must find nothing, which also shows that a default put in by the first pass is
    // itself acceptable beside the values that were kept.
    ASSERT_FALSE(SanitizeConfig(again, defaults));
    // Has to come before the conversion below, which reads songPath as a C string and relies on a
    // terminator inside the field.
    ASSERT_NE(std::memchr(c.songPath, 0, sizeof c.songPath), nullptr);
    ASSERT_NE(std::memchr(c.midiOutName, 0, sizeof c.midiOutName), nullptr);
    ASSERT_NE(std::memchr(c.encoderPath, 0, sizeof c.encoderPath), nullptr);
    const fs::path song = plat::Cp932ToUtf8(c.songPath);  // the text read, as a path
    ASSERT_TRUE(song.empty() || IsUsableSongPath(song)) << song;
    ASSERT_TRUE(c.guideShown == 0 || c.guideShown == 1);
    ASSERT_TRUE(c.midiInDevice >= -1);
    ASSERT_TRUE(c.inputMode == 0 || c.inputMode == 1);
    ASSERT_GE(c.midiOutDevice, -1);
    // The distance of 24 also bounds the inner ends: low can be at most 71 (95 - 24) and high at
    // least 72 (48 + 24).
    ASSERT_TRUE(c.keyboardLow >= 48 && c.keyboardHigh <= 95 && c.keyboardHigh - c.keyboardLow >= 24);
    ASSERT_TRUE(c.scoreLow >= 40 && c.scoreLow <= 46 && c.scoreHigh >= 78 && c.scoreHigh <= 95);
    ASSERT_LE(c.leadInBars, 8);
    ASSERT_TRUE(c.commandInterval >= 0 && c.commandInterval <= 99);
    ASSERT_TRUE(c.sendExclusive == 0 || c.sendExclusive == 1);
    ASSERT_TRUE(c.screenLayout >= 0 && c.screenLayout <= 6);
    ASSERT_TRUE(c.adviceShown == 0 || c.adviceShown == 1);
    ASSERT_TRUE(c.archiveFilter >= 0 && c.archiveFilter <= 3);
    ASSERT_LE(c.thickenForMobile, 1);
    ASSERT_LE(c.inputVelocity, 127);
    ASSERT_TRUE(c.scoreRowHeight == 96 || c.scoreRowHeight == 120);
    ASSERT_TRUE(c.audioQuality == 0 || c.audioQuality == 1);
    ASSERT_LE(c.hideWebLibrary, 1);
    ASSERT_LE(c.lyricEventMode, 3);
  }
}

}  // namespace

namespace {

// The song path a window may keep, as the key-value file beside the block holds it (native, any
// length, not only CP932).
struct PathCase {
  const char* name;
  std::string path;
  // Expected answer of IsUsableSongPath; DropUnusableSongPath must return the opposite.
  bool usable;
};

void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }

// A path of exactly `size` bytes, in folders of 200 bytes.
std::string PathOfSize(size_t size) {
  // For 4095 the loop adds 20 folders of 201 bytes with their slashes, 4020 in all, and the last
  // name gets 74 bytes. `size` must be at least 1, or the subtraction wraps; one more than a
  // multiple of 201 would end in a bare slash.
  std::string path;
  while (path.size() + 201 < size) path += "/" + std::string(200, 'd');
  path += "/" + std::string(size - path.size() - 1, 'f');
  return path;
}

class SongPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(SongPathTest, OnlyAnAbsolutePathToAFileWithoutControlCharactersIsKept) {
  const PathCase& c = GetParam();
  fs::path path(c.path);
  EXPECT_EQ(IsUsableSongPath(path), c.usable);
  // Asked after IsUsableSongPath because this call changes `path` itself, emptying it when it is
  // refused.
  EXPECT_EQ(DropUnusableSongPath(path), !c.usable);
  EXPECT_EQ(path, c.usable ? fs::path(c.path) : fs::path());
}

// The Nul case passes its length of 18, since a plain literal would end at the zero byte and look
// like a usable path. 4095 and 4096 sit on either side of the Linux path limit, which counts the
// terminator.
INSTANTIATE_TEST_SUITE_P(
    Paths, SongPathTest,
    ::testing::Values(PathCase{"Japanese", u8"/home/user/曲/表計算.mwd", true},
                      PathCase{"NotCp932", u8"/home/user/🎵 テスト.mwd", true},
                      PathCase{"Blanks", "/home/user/my song (2).mwd", true},
                      PathCase{"DotDotInside", "/home/user/../other/a.mwd", true},
                      PathCase{"LongestOpened", PathOfSize(4095), true},
                      PathCase{"TooLongToOpen", PathOfSize(4096), false},
                      PathCase{"Relative", "a.mwd", false},
                      PathCase{"OfAnotherSystem", "C:\\songs\\a.mwd", false},
                      PathCase{"Tab", "/home/user/a\tb.mwd", false},
                      PathCase{"Escape", "/home/user/\x1B[1m.mwd", false},
                      PathCase{"Delete", "/home/user/a\x7F.mwd", false},
                      PathCase{"Nul", std::string("/home/user/a\0b.mwd", 18), false},
                      PathCase{"Root", "/", false},
                      PathCase{"Folder", "/home/user/", false},
                      PathCase{"Dot", "/home/user/.", false},
                      PathCase{"DotDot", "/home/user/..", false}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// An empty path is the one input here for which both functions say false: it is not usable, yet
// nothing is removed.
TEST(SongPathTest, NoPathIsNothingToDrop) {
  fs::path none;
  EXPECT_FALSE(IsUsableSongPath(none));
  EXPECT_FALSE(DropUnusableSongPath(none));
}

}  // namespace
