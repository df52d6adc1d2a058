// The main-dialog helpers: paths, chord texts, chord pitches, diatonic tables, metre list,
// style lists and the bar hit test.
#include "draw/main_dialog_helper.h"
#include "style/style_table.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(MainDialogHelper, DataFilePath) {
  // One separator between the folder and the name, none added after the root.
  struct Case {
    const char* folder;
    const char* song;
    const char* chords;
  } cases[] = {
      {"/", "/data_kv.dat", "/chord.txt"},
      {"/home/u/.local/share/cantrel", "/home/u/.local/share/cantrel/data_kv.dat",
       "/home/u/.local/share/cantrel/chord.txt"},
      {"/tmp/cantrel/", "/tmp/cantrel/data_kv.dat", "/tmp/cantrel/chord.txt"},
  };
  // Compares the native text because path equality works by components and would accept a doubled
  // separator.
  for (const Case& c : cases) {
    EXPECT_EQ(CCantrelCommon::MakeDataFilePath(c.folder).native(), c.song) << c.folder;
    EXPECT_EQ(CCantrelCommon::MakeChordListPath(c.folder).native(), c.chords) << c.folder;
  }
}

TEST(MainDialogHelper, ChordNames) {
  // The first argument decides the spelling: root 10 is Bb under 9 but A# under 1. A root or type
  // of -1 leaves that part of the name out.
  EXPECT_EQ(CCantrelCommon::FormatChordName(9, 10, 4), "Bbm7");
  EXPECT_EQ(CCantrelCommon::FormatChordName(1, 10, 4), "A#m7");
  EXPECT_EQ(CCantrelCommon::FormatChordName(0, 0, 0), "C");
  EXPECT_EQ(CCantrelCommon::FormatChordName(0, -1, 4), "m7");
  EXPECT_EQ(CCantrelCommon::FormatChordName(0, 2, -1), "D");
  // The padding space after a bare root is dropped before the degree is added.
  EXPECT_EQ(CCantrelCommon::FormatChordWithDegree(0, "C "), "C\n(I)");
  EXPECT_EQ(CCantrelCommon::FormatChordWithDegree(0, "Am7"), "Am7\n(VIm7)");
  // Only a bare root, with or without an accidental, gets the space; "Am" already has a type and
  // stays as it is.
  EXPECT_EQ(CCantrelCommon::PadChordRoot("C"), "C ");
  EXPECT_EQ(CCantrelCommon::PadChordRoot("Bb"), "Bb ");
  EXPECT_EQ(CCantrelCommon::PadChordRoot("Am"), "Am");
}

TEST(MainDialogHelper, ChordPitchesForAudition) {
  int p[6] = {};
  // The last argument 0 adds no bass note. With 4, a fifth pitch is stored after the chord, below
  // it: 48 + 4 = 52.
  ASSERT_EQ(CCantrelCommon::GetChordPitches(p, 0, 3, 0), 4);
  EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{60, 64, 67, 71}));
  ASSERT_EQ(CCantrelCommon::GetChordPitches(p, 0, 3, 4), 5);
  EXPECT_EQ(p[4], 52);
  ASSERT_EQ(CCantrelCommon::GetChordPitches(p, 9, 1, 0), 3);  // A minor, ascending from 69
  EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{69, 72, 76}));
  // Root and type both -1 mean no chord, which gives 0 pitches silently. A missing root with a
  // type present also gives 0 but reports an error, so the sink is checked for emptiness between
  // the two calls.
  EXPECT_EQ(CCantrelCommon::GetChordPitches(p, -1, -1, 0), 0);
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
  EXPECT_EQ(CCantrelCommon::GetChordPitches(p, -1, 2, 0), 0);
  EXPECT_EQ(cantrel_test::Sink().Texts().back(), "CCantrelCommon::ErrorMsg");
  CCantrelCommon::ErrorMsg(1);
  EXPECT_EQ(cantrel_test::Sink().Texts().back(), "音価が異常です。");
}

TEST(MainDialogHelper, MetreList) {
  int kind = 0;
  EXPECT_EQ(CCantrelCommon::MetreFromIndex(2, &kind), 3);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(CCantrelCommon::MetreFromIndex(0, &kind), 4);
  EXPECT_EQ(kind, 1);
  // The kind output is optional.
  EXPECT_EQ(CCantrelCommon::MetreFromIndex(1, nullptr), 3);
  // Metre 3 is listed twice, so the kind picks the entry: 1 gives index 1, while 2 and 0 give
  // index 2. Metre 4 has one entry here and is found although its kind is 1, not 2.
  EXPECT_EQ(CCantrelCommon::MetreIndex(3, 2), 2);
  EXPECT_EQ(CCantrelCommon::MetreIndex(3, 0), 2);
  EXPECT_EQ(CCantrelCommon::MetreIndex(3, 1), 1);
  EXPECT_EQ(CCantrelCommon::MetreIndex(4, 2), 0);
}

TEST(MainDialogHelper, DiatonicTableOfCMajor) {
  // Rows are 512 bytes and cells 32, so row r, column c starts at r * 512 + c * 32. The 'x'
  // filling exposes a text written without its terminator.
  std::vector<char> block(24 * 512, 'x');
  CCantrelCommon::BuildDiatonicChordTable(0, 0, block.data(), false);
  EXPECT_STREQ(&block[0], "C\n(I)");
  // Column 5 is the sixth degree, A minor in C; row 1 below holds the seventh chords.
  EXPECT_EQ(std::string(&block[5 * 32]).substr(0, 3), "Am\n");
  EXPECT_EQ(std::string(&block[512]).substr(0, 3), "CM7");
  // Transposed: the chords run down the rows.
  CCantrelCommon::BuildDiatonicChordTable(0, 0, block.data(), true);
  // Now the row is the degree and the column the chord form: row 1 starts with Dm, and Dm7 follows
  // 32 bytes on.
  EXPECT_EQ(std::string(&block[1 * 512]).substr(0, 3), "Dm\n");
  EXPECT_EQ(std::string(&block[1 * 512 + 32]).substr(0, 3), "Dm7");
}

TEST(MainDialogHelper, StyleLists) {
  BuildStyleTable();
  QComboBox categories, styles;
  QLabel label;
  CCantrelCommon::FillCategoryCombo(&categories, 2);
  EXPECT_EQ(categories.count(), 9);
  EXPECT_EQ(categories.currentIndex(), 2);
  // Takes the category from the first combo, so that one must be filled and selected beforehand.
  CCantrelCommon::FillStyleCombo(&styles, &categories, &label);
  ASSERT_GT(styles.count(), 0);
  EXPECT_EQ(label.text(), QStringLiteral("Free"));
  // The item data holds the style's slot, which need not equal its position in the list; selecting
  // by slot must lead back to the same item.
  const int slot = styles.itemData(styles.count() - 1).toInt();
  CCantrelCommon::SelectStyleInCombo(2, &styles, slot);
  EXPECT_EQ(styles.currentIndex(), styles.count() - 1);
  // An unknown name gives 24 rather than a negative value.
  EXPECT_EQ(CCantrelCommon::FindStyleSlotByName(2, "no such style"), 24);
}

TEST(MainDialogHelper, BarHitTest) {
  // Two bars side by side, the second starting at 10 + 224 = 234. Each is 224 wide, so an eighth
  // takes 28 pixels.
  const std::vector<QRect> windows = {QRect(10, 10, 224, 96), QRect(234, 10, 224, 96)};
  // No hit can yield -7, so it shows whether a miss leaves the output untouched.
  int eighth = -7;
  EXPECT_EQ(CCantrelCommon::HitTestBarWindows(5, 5, &eighth, windows, nullptr, 0), -1);
  EXPECT_EQ(eighth, -7);
  // x is 95, which is 85 into the bar, and 85 / 28 rounds down to eighth 3.
  EXPECT_EQ(CCantrelCommon::HitTestBarWindows(10 + 28 * 3 + 1, 50, &eighth, windows, nullptr, 0), 0);
  EXPECT_EQ(eighth, 3);
  // 300 - 234 = 66, and 66 / 28 rounds down to 2: the eighth is counted from the bar that was hit.
  EXPECT_EQ(CCantrelCommon::HitTestBarWindows(300, 50, &eighth, windows, nullptr, 0), 1);
  EXPECT_EQ(eighth, 2);
}

}  // namespace
