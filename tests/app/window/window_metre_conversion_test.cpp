// A song laid out again for another metre, from the metre list or from the edit dialog, is the
// conversion of the song and nothing else: every chord of the converted bars is the one the
// conversion gives them (none overwritten by a tonic chord), the beats past its end are empty,
// and the metre shown, kept in the song and saved is the one the conversion names (6/8 or 4/4).
#include "tests/app/window/user_driver.h"

#include "draw/main_dialog_helper.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Chord names of a song's beats, first and second halves, up to the end of the cell arrays.
std::vector<std::string> ChordNames(const CSongData& song) {
  std::vector<std::string> names;
  for (int b = 0; b < kSongMaxBeats; ++b) {
    names.emplace_back(song.chords[b].first, strnlen(song.chords[b].first, 8));
    names.emplace_back(song.chords[b].second, strnlen(song.chords[b].second, 8));
  }
  return names;
}

struct Conversion {
  const char* what;
  int beats;               // the beats per bar the song starts with
  int bars;
  bool fromList;           // the metre list (else the edit dialog)
  int targetBeats;
  int targetKind;          // 2: 6/8, 1: 4/4
};

class MetreConversionTest : public UserDrivenTest,
                            public ::testing::WithParamInterface<Conversion> {
 protected:
  // A song of the shape whose beats hold chords that differ from beat to beat, and an eighth
  // note on every beat.
  void ChordedSong(int beats, int bars) {
    {
      const QSignalBlocker block(dlg->metreList);
      dlg->metreList->setCurrentIndex(beats == 4 ? 0 : 2);
    }
    cantrel_test::Sink().QueueAnswer(plat::kIdOk);
    PressButton(1);
    ASSERT_EQ(dlg->song->beats_per_bar, beats);
    TypeBarCount(bars);
    ASSERT_EQ(dlg->song->bar_count, bars);
    for (int b = 0; b < bars * beats; ++b) {
      dlg->song->SetChord(b / beats, b % beats, (b * 5) % 12, b % 3, 1, 0, false);
      dlg->song->SetNote(b / beats, (b % beats) * 2, 60 + b % 12, 1, false);
    }
    dlg->RefreshScore(1);
    Boxes();
  }
};

TEST_P(MetreConversionTest, TheConvertedSongIsTheConversionInTheMetreItNames) {
  const Conversion& c = GetParam();
  Start();
  ChordedSong(c.beats, c.bars);
  auto expected = CSongData::CopyFromBars(*dlg->song, 0, dlg->song->bar_count);
  ASSERT_TRUE(c.beats == 4 ? expected->ConvertToSixEight() : expected->ConvertToFourFourTriplets());

  if (c.fromList) {
    cantrel_test::Sink().QueueAnswer(plat::kIdOk);
    window_test::ChooseInList(dlg->metreList, c.targetKind == 2 ? 2 : 0);
    Pump();
  } else {
    // The conversion takes the whole song: the dialog asks for no bars.
    EditRange(c.targetKind == 2 ? 11 : 10, 0, 0);
  }
  const CSongData& song = *dlg->song;
  ASSERT_EQ(song.beats_per_bar, c.targetBeats);
  EXPECT_EQ(song.bar_count, expected->bar_count);
  EXPECT_EQ(song.metre_kind, c.targetKind);
  EXPECT_EQ(dlg->metreList->currentIndex(), CCantrelCommon::MetreIndex(c.targetBeats, c.targetKind));
  EXPECT_EQ(ChordNames(song), ChordNames(*expected));

  // Saved, the file says the metre.
  const fs::path file = cantrel_test::TempDir() / "converted.mwd";
  std::error_code error;
  fs::remove(file, error);
  dialogs.QueueFile(file);
  PressButton(3);
  int bars = 0, beats = 4, key = 0, metre = 0;
  std::unique_ptr<CSongData> saved = CSongData::LoadFromFile(file, &bars, &beats, &key, &metre);
  EXPECT_EQ(beats, c.targetBeats);
  EXPECT_EQ(metre, c.targetKind);
  EXPECT_EQ(ChordNames(*saved), ChordNames(*expected));
}

INSTANTIATE_TEST_SUITE_P(
    Metres, MetreConversionTest,
    ::testing::Values(Conversion{"EightBarsOfFourFourToSixEightInTheList", 4, 8, true, 3, 2},
                      Conversion{"FiveBarsOfFourFourToSixEightInTheList", 4, 5, true, 3, 2},
                      Conversion{"FiveBarsOfSixEightToFourFourInTheList", 3, 5, true, 4, 1},
                      Conversion{"EightBarsOfFourFourToSixEightInTheDialog", 4, 8, false, 3, 2},
                      Conversion{"FiveBarsOfSixEightToFourFourInTheDialog", 3, 5, false, 4, 1}),
    [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.what); });

}  // namespace
