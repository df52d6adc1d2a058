// Tunes typed into the ABC import in the keys of six and seven sharps or flats and in ordinary
// keys: a player reads every note of their bars as its pitch (by its line or space, its sign,
// the bar's earlier sign there, the key signature, and the octave mark over it) on the window's
// bar cells, in the score image and on the printed page.
#include "tests/app/window/score_pictures.h"
#include "tests/app/window/abc_typing.h"

#include "draw/staff_picture.h"
#include "tests/draw/score/head_reading.h"
#include "util/music_names.h"

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using window_test::NoteInk;

class SpellingWindowTest : public ScoreViewsTest,
                           public ::testing::WithParamInterface<const char*> {
 protected:
  // The notes of the row a player cannot read as they sound, as "pitch read-as" texts.
  static std::vector<std::string> Misread(int row, const std::array<int, 12>& key,
                                          const score_test::PixelAt& pixel) {
    std::vector<std::string> wrong;
    const auto read = score_test::ReadRow(*g_scorePicture, row, key, pixel, NoteInk);
    for (const StaffNote& n : g_scorePicture->Notes(row)) {
      if (n.pitch < 0) continue;
      if (!score_test::ReadsAsItsPitch(*g_scorePicture, row, n, score_test::HeadsAt(read, n.start))) {
        std::ostringstream text;
        text << n.pitch << " read as";
        for (int w : score_test::WrittenAt(read, n.start)) text << " " << w;
        for (const StaffOctaveMark& m : g_scorePicture->OctaveMarks(row)) text << " " << m.text;
        wrong.push_back(text.str());
      }
    }
    return wrong;
  }
};

std::string Join(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += (all.empty() ? "" : ", ") + t;
  return all;
}

// The key's scale from its G up an octave, then E, F, B and C naturals in two octaves (the
// last bar leaves the range at its top and is drawn an octave down under its mark).
TEST_P(SpellingWindowTest, EveryNoteReadsAsItsPitchOnTheWindowTheImageAndThePrint) {
  const std::string key = GetParam();
  Start();
  ASSERT_TRUE(window_test::TypeAbcTune(
      dlg.get(), QString::fromStdString("X:1\nL:1/4\nK:" + key +
                                        "\nGABc|defg|=E=F=B=c|=e=f=b=c'|\n")));
  Pump();
  const int keyIndex = KeyIndexFromName(key.c_str());
  ASSERT_EQ(dlg->song->key_index, keyIndex);
  const std::array<int, 12> signature =
      score_test::SignatureOf(KeySignatureTable[keyIndex].accidentals);
  // The bars as the tune has them: letters moved by the signature, the naturals as written.
  std::vector<std::vector<int>> bars = {
      {67, 69, 71, 72}, {74, 76, 77, 79}, {64, 65, 71, 72}, {76, 77, 83, 84}};
  for (int b = 0; b < 2; ++b) {
    for (int& p : bars[b]) p += signature[p % 12];
  }
  std::vector<int> cells;
  for (int bar = 0; bar < 4; ++bar) {
    int cell = -1;
    for (int c = 0; c < g_barsPerPage; ++c) {
      if (dlg->SongBarOfCell(c) == bar) cell = c;
    }
    ASSERT_GE(cell, 0) << "bar " << bar;
    std::vector<int> pitches;
    for (const StaffNote& n : g_scorePicture->Notes(cell)) {
      if (n.pitch >= 0) pitches.push_back(n.pitch);
    }
    ASSERT_EQ(pitches, bars[bar]) << "bar " << bar << " came in otherwise";
    cells.push_back(cell);
  }
  const window_test::ScoreViews views = CaptureScoreViews("spelling.bmp");
  ASSERT_FALSE(views.image.isNull());
  for (int bar = 0; bar < 4; ++bar) {
    SCOPED_TRACE("bar " + std::to_string(bar + 1));
    EXPECT_EQ(Join(Misread(cells[bar], signature, views.OnWindow(dlg.get(), cells[bar]))), "")
        << "on the window";
    const int imageCell = bar % g_barsPerPage;
    EXPECT_EQ(Join(Misread(imageCell, signature, views.InImage(bar))), "") << "in the image";
    const score_test::PixelAt printed = views.Printed(imageCell);
    ASSERT_TRUE(printed != nullptr);
    EXPECT_EQ(Join(Misread(imageCell, signature, printed)), "") << "in print";
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, SpellingWindowTest,
                         ::testing::Values("Gb", "C#", "Cb", "A#m", "Ebm", "Abm", "D", "Bb", "C",
                                           "Am"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name;
                           for (const char* c = info.param; *c; ++c) {
                             name += *c == '#' ? std::string("sharp") : std::string(1, *c);
                           }
                           return name;
                         });

}  // namespace
