// The corpora of the ink reader's measures (see ink_corpora.h) read on every surface's rows: each
// corpus's faults kept in a list (tests/data/ink_reading/corpora.txt, one line each, named by the
// surface, the corpus and the bar), and its measures told.
#include "tests/draw/score/ink_corpora.h"
#include "tests/draw/score/ink_lists.h"
#include "tests/draw/score/ink_reader.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Named {
  const char* name;
  std::function<ink_corpora::Corpus()> make;
};

void PrintTo(const Named& n, std::ostream* os) { *os << n.name; }

class InkCorporaTest : public ::testing::TestWithParam<Named> {
 protected:
  void SetUp() override { CStaffPicture::ResetState(); }
  void TearDown() override { CStaffPicture::ResetState(); }
};

// Every bar of the corpus on the import tool's rows and on the window's cells at 100, 175 (the
// enlarged layout) and 300 %, read in reading order: the faults as listed.
TEST_P(InkCorporaTest, ReadsAsListedOnEverySurface) {
  const ink_corpora::Corpus corpus = GetParam().make();
  const auto song = ink_corpora::SongOf(corpus.notes);
  std::vector<std::string> faults;
  for (const ink_corpora::Surface& surface : ink_corpora::EverySurface()) {
    QElapsedTimer timer;
    timer.start();
    ink_corpora::Rows rows(surface);
    ink_reader::Measures measures;
    for (const std::string& f : rows.Read(*song, ink_corpora::BarsOf(corpus), corpus.name, &measures)) {
      faults.push_back(surface.name + ", " + f);
    }
    std::printf("ink measures, %s, %s: %s (%.1f s)\n", corpus.name.c_str(), surface.name.c_str(),
                ink_reader::Describe(measures).c_str(), timer.elapsed() / 1000.0);
  }
  ink_lists::ExpectAsListed(faults, "corpora", [&corpus](const std::string& line) {
    return line.find(", " + corpus.name + " bar ") != std::string::npos;
  });
}

INSTANTIATE_TEST_SUITE_P(
    Corpora, InkCorporaTest,
    ::testing::Values(Named{"Tune", ink_corpora::Tune}, Named{"ChordsFile", ink_corpora::ChordsFile},
                      Named{"DenseBar", ink_corpora::DenseBar}, Named{"Clusters", ink_corpora::Clusters},
                      Named{"AlternatingOctaves", ink_corpora::AlternatingOctaves},
                      Named{"RandomPianoChords", [] { return ink_corpora::RandomPianoChords(89, 48); }},
                      Named{"RandomSixteenths", [] { return ink_corpora::RandomSixteenths(98, 48); }}),
    [](const ::testing::TestParamInfo<Named>& info) { return std::string(info.param.name); });

// A head's own sign that finds no clear place by its head, in rows of sixteenths across the
// keyboard, may stand where only stems and beams cross it, and so may a mark's text that finds
// none in its band: the paper shows in the pixel round its letters there, so nothing touches
// them, and a player still sees the stem on either side.
TEST(InkCorporaSignsTest, ASignSetOverStemsShowsThePaperRoundItsLetters) {
  CStaffPicture::ResetState();
  const ink_corpora::Corpus corpus = ink_corpora::RandomSixteenths(98, 48);
  const auto song = ink_corpora::SongOf(corpus.notes);
  ink_corpora::Rows rows(ink_corpora::ToolRows());
  int cleared = 0;
  for (int first = 0; first < ink_corpora::BarsOf(corpus); first += 4) {
    rows.Show(*song, first);
    for (int k = 0; k < 4; ++k) {
      CRhythmStaffPicture& picture = rows.Picture();
      std::vector<StaffOctaveMark> texts = picture.HeadSigns(k);
      const std::vector<StaffOctaveMark>& marks = picture.OctaveMarks(k);
      texts.insert(texts.end(), marks.begin(), marks.end());
      for (const StaffOctaveMark& sign : texts) {
        if (!sign.clearing) continue;
        ++cleared;
        EXPECT_EQ(ink_reader::InkRound(picture.Surface(k), sign.box), "")
            << "bar " << first + k + 1 << ": " << sign.text;
      }
    }
  }
  EXPECT_GT(cleared, 0) << "no sign of the corpus stands over stems";
  CStaffPicture::ResetState();
}

// A sign stands clear of the stem and flags of the note before it, however far apart their
// ticks: sixteenths played a little off the beat, low and high in turn, as a bass part of the
// planetblupi songs plays them (each high one's sharp or flat at the height of the flags of the
// low one before it), read from the ink on the import tool's rows and the window's cells.
TEST(InkCorporaSignsTest, ASignStandsClearOfTheFlagsBeforeIt) {
  struct Case {
    const char* name;
    std::vector<int> pitches;
  };
  const std::vector<int> starts{23, 81, 142, 203, 265, 325, 386, 446, 503, 566, 627, 687, 745, 801, 863, 922};
  for (const Case& c : {Case{"sharps", {46, 46, 58, 58, 46, 46, 58, 58, 43, 43, 55, 55, 43, 43, 55, 55}},
                        Case{"a fifth up", {53, 53, 66, 66, 53, 53, 66, 66, 50, 50, 63, 63, 50, 50, 63, 63}},
                        Case{"naturals", {46, 46, 57, 57, 46, 46, 57, 57, 46, 45, 58, 57, 46, 45, 58, 57}}}) {
    std::vector<ink_corpora::Note> notes;
    for (size_t i = 0; i < starts.size(); ++i) notes.push_back(ink_corpora::Note{starts[i], c.pitches[i], 50});
    const auto song = ink_corpora::SongOf(notes);
    for (const ink_corpora::Surface& surface : {ink_corpora::ToolRows(), ink_corpora::WindowCells(100),
                                                ink_corpora::WindowCells(175, true)}) {
      CStaffPicture::ResetState();
      ink_corpora::Rows rows(surface);
      ink_reader::Measures measures;
      EXPECT_EQ(rows.Read(*song, 1, std::string(c.name) + ", " + surface.name, &measures),
                std::vector<std::string>{});
    }
  }
  CStaffPicture::ResetState();
}

// A chord played rather than struck, its notes a tick or two apart (as music006's ninth channel
// plays F3 G#3 A#3 D4), is spelled as one chord: the heads a second apart stand side by side and
// each sign stands in a column of its own, read from the ink on every surface.
TEST(InkCorporaSignsTest, AChordSpreadOverAFewTicksIsSpelledAsOne) {
  const std::vector<ink_corpora::Note> notes{
      {224, 53, 100}, {224, 58, 100}, {225, 56, 100}, {226, 62, 100},
      {384, 53, 100}, {384, 58, 100}, {386, 56, 100}, {381, 62, 100}};
  const auto song = ink_corpora::SongOf(notes);
  for (const ink_corpora::Surface& surface : {ink_corpora::ToolRows(), ink_corpora::WindowCells(100),
                                              ink_corpora::WindowCells(175, true),
                                              ink_corpora::WindowCells(300)}) {
    CStaffPicture::ResetState();
    ink_corpora::Rows rows(surface);
    ink_reader::Measures measures;
    EXPECT_EQ(rows.Read(*song, 1, "played chord, " + surface.name, &measures),
              std::vector<std::string>{});
  }
  CStaffPicture::ResetState();
}

// `count` bars of the notes from bar `first` (1 the first), as the first bars of a song.
std::vector<ink_corpora::Note> BarsFrom(const std::vector<ink_corpora::Note>& notes, int first,
                                        int count) {
  const int from = (first - 1) * 960, to = from + count * 960;
  std::vector<ink_corpora::Note> bars;
  for (const ink_corpora::Note& n : notes) {
    if (n.start >= from && n.start < to) bars.push_back({n.start - from, n.pitch, n.length});
  }
  return bars;
}

// The first `bars` bars of the notes read from the ink on each surface: every head at its pitch,
// no text touched or unread (the stems that leave the row are another matter; `touches` names
// the texts a row is known to crowd, which the corpora's lists hold), but for the faults no
// change has mended yet, `left`: each of them found, and no other.
void ExpectEveryHeadAtItsPitch(const std::vector<ink_corpora::Note>& notes, int bars,
                               const std::vector<ink_corpora::Surface>& surfaces,
                               const std::vector<std::string>& touches = {},
                               const std::vector<std::string>& left = {}) {
  const auto song = ink_corpora::SongOf(notes);
  std::vector<std::string> found;
  for (const ink_corpora::Surface& surface : surfaces) {
    CStaffPicture::ResetState();
    ink_corpora::Rows rows(surface);
    ink_reader::Measures measures;
    for (const std::string& fault : rows.Read(*song, bars, surface.name, &measures)) {
      if (fault.find("ink leaves the row") != std::string::npos) continue;
      const bool known = std::any_of(touches.begin(), touches.end(), [&](const std::string& t) {
        return fault.find("\"" + t + "\"") != std::string::npos &&
               fault.find("touched by other ink") != std::string::npos;
      });
      if (known) continue;
      if (std::find(left.begin(), left.end(), fault) != left.end()) {
        found.push_back(fault);
        continue;
      }
      ADD_FAILURE() << fault;
    }
  }
  for (const std::string& fault : left) {
    EXPECT_NE(std::find(found.begin(), found.end(), fault), found.end()) << "gone: " << fault;
  }
  CStaffPicture::ResetState();
}

// A mark that speaks for a single chord whose stem rises through its band ("15ma" over 88 in the
// chord 36 60 88) ends in a hook clear of that stem, after a dash of its own: a hook against the
// stem reads as the stem's flag, and the mark as one with no line, in force to the row's end and
// on into the next rows. The chords file's bars of quarters, read from the ink on every surface,
// read every head at its pitch (the stems that leave the row are another matter).
TEST(InkCorporaMarksTest, AMarkOverOneChordEndsInAHookClearOfItsStem) {
  const ink_corpora::Corpus corpus = ink_corpora::ChordsFile();
  ExpectEveryHeadAtItsPitch(corpus.notes, 3, ink_corpora::EverySurface());
}

// Where a chord's stem crosses a mark's line (at 175 % the stems are two pixels wide), the line
// runs on solid across it, so that it reads as one line past the stem and on to its hook rather
// than as ending at the stem: bars 46 and 47 of the random piano chords, where an "8vb" speaks
// for the first two chords of bar 46 and a player would otherwise carry it on over the rest of
// the bar and into the next row.
TEST(InkCorporaMarksTest, AMarkLineRunsOnAcrossTheStemsItCrosses) {
  ExpectEveryHeadAtItsPitch(BarsFrom(ink_corpora::RandomPianoChords(89, 48).notes, 46, 2), 2,
                            {ink_corpora::WindowCells(100), ink_corpora::WindowCells(175, true),
                             ink_corpora::ToolRows()});
}

// A mark's line that would run along a beam is lost in it, so that a player takes the mark as
// one with no line, in force to the row's end: bars 5 and 6 of the chords file, where an "8vb"
// speaks for quavers at the row's foot, read every head at its pitch. So is one that crosses a
// beam at a slant shallow enough to run level with it for more than a dash: in bars 4 to 6, once
// a pair's stems are drawn shorter to keep its beam on the row, the beam rose through a "15ma"'s
// line in the enlarged layout, and the heads after it read two octaves off.
TEST(InkCorporaMarksTest, AMarkLineKeepsOffTheBeams) {
  ExpectEveryHeadAtItsPitch(BarsFrom(ink_corpora::ChordsFile().notes, 4, 3), 3,
                            ink_corpora::EverySurface());
}

// In a bar of sixteenths too dense for every sign to stand clear of the flags before it, each
// sign that can still does, from the bar's start, as long as the bar keeps its room: the dense
// bar read every head at its pitch at every size (in the enlarged layout two of its signs stood
// on the flags before them when the whole bar fell back to the grid's spacing).
TEST(InkCorporaSignsTest, ASignStandsClearOfTheFlagsBeforeItWhereTheBarHasRoom) {
  ExpectEveryHeadAtItsPitch(ink_corpora::DenseBar().notes, 1, ink_corpora::EverySurface());
}

// A sign keeps clear of the stem and flags before it as far up as the stem is drawn (a
// sixteenth's reaches a little further above its head than 3.5 spaces): bar 47 of the random
// sixteenths, where a sharp stood on the top of the stem before it and read as no sign (F#4 as
// F4).
TEST(InkCorporaSignsTest, ASignStandsClearOfTheTopOfTheStemBeforeIt) {
  ExpectEveryHeadAtItsPitch(BarsFrom(ink_corpora::RandomSixteenths(98, 48).notes, 47, 1), 1,
                            ink_corpora::EverySurface(),
                            {"8va", "15ma", "8vb", "15mb"});
}

// The first chord of a row stands far enough in for its signs to keep clear of the bar line
// before them, where a sign on the line reads as no sign (F#5 as F5): a bar of two notes,
// the first with a sharp or a flat, struck on the beat or a couple of ticks after it (as the
// planetblupi songs play), high and low, alone and in a chord of two signs, read from the ink on
// every surface, a lone head with its stem down too (its sign stands further left, clear of the
// stem).
TEST(InkCorporaSignsTest, AFirstSignStandsClearOfTheBarLine) {
  std::vector<ink_corpora::Note> notes;
  int bar = 0;
  for (const int late : {0, 2}) {
    for (const std::vector<int>& chord : std::vector<std::vector<int>>{
             {78}, {80}, {82}, {90}, {44}, {42}, {32}, {66, 70}, {78, 82}}) {
      for (const int pitch : chord) notes.push_back({bar * 960 + late, pitch, 240});
      notes.push_back({bar * 960 + 480, 72, 480});
      ++bar;
    }
  }
  ExpectEveryHeadAtItsPitch(notes, bar, ink_corpora::EverySurface());
}

// ... and where the chord's stem points down from a note with no sign of its own: the chord's
// stem, not the signed note's, sets where its signs stand (bar 20 of the random piano chords in
// the enlarged layout: the sharp of F#5 under G6, with a bass note below, stood on the bar line
// and F#5 read as F5).
TEST(InkCorporaSignsTest, AFirstSignStandsClearOfTheBarLineWhereAnotherNoteDrawsTheStem) {
  ExpectEveryHeadAtItsPitch(BarsFrom(ink_corpora::RandomPianoChords(89, 48).notes, 20, 1), 1,
                            ink_corpora::EverySurface());
}

// A mark's hook ends before the next head of its staff and before that head's sign, which
// belongs to it: a "15mb" over a low quaver followed by G#2 in sixteenths (a bass channel of the
// planetblupi songs), where a hook under the sharp made the reader (and a player) take the
// sharp for part of the mark's ink and read G2. Nor does a sign stand right after a mark's text
// along its height: in the enlarged layout the sharp of the F#2 after the first "15mb" stood a
// dash's gap after the text, its lower bar level with the letters, and read as the mark's line
// and its upright as the hook (the mark ending before the head, the sharp gone, F2).
TEST(InkCorporaMarksTest, AMarkEndsBeforeTheSignOfTheNoteAfterIt) {
  ExpectEveryHeadAtItsPitch({{0, 32, 120}, {120, 44, 60}, {180, 44, 60}, {240, 30, 120},
                             {420, 42, 60}, {480, 29, 120}, {660, 41, 60}, {720, 27, 120}},
                            1, ink_corpora::EverySurface());
}

// A mark's hook stands clear of a sign's stroke level with its line just after it, which would
// read as the line going on past the hook (and the mark as speaking for the notes after it):
// bars 5-6 and 34 of the random sixteenths, where marks end among sixteenths with signs.
TEST(InkCorporaMarksTest, AMarkHookStandsClearOfASignStrokeLevelWithItsLine) {
  const std::vector<ink_corpora::Note> notes = ink_corpora::RandomSixteenths(98, 48).notes;
  for (const int first : {5, 34}) {
    ExpectEveryHeadAtItsPitch(BarsFrom(notes, first, 2), 2,
                              {ink_corpora::WindowCells(100), ink_corpora::WindowCells(300),
                               ink_corpora::ToolRows()},
                              {"8va", "15ma", "8vb", "15mb"});
  }
}

// Nor a sign's stroke level with the line further on, within the room an eye bridges as one line
// (a space and a half): bar 12 of the random sixteenths in the enlarged layout, where a natural's
// lower stroke stood nine pixels after a "15mb"'s hook, the line read as going on through it and
// four heads after the hook two octaves low.
TEST(InkCorporaMarksTest, AMarkHookStandsClearOfASignLevelWithItsLineFurtherOn) {
  ExpectEveryHeadAtItsPitch(BarsFrom(ink_corpora::RandomSixteenths(98, 48).notes, 12, 1), 1,
                            ink_corpora::EverySurface(),
                            {"8va", "15ma", "8vb", "15mb"});
}

// A mark's hook ends in white: a hook whose foot stands on a stem or a head reads as that stroke,
// and its line as running on with no hook to the row's end (bars 24 and 44 of the random
// sixteenths in the enlarged layout: a "15ma" whose hook met the stem of the chord after it, and
// the heads after that read two octaves high).
TEST(InkCorporaMarksTest, AMarkHookEndsInWhite) {
  const std::vector<ink_corpora::Note> notes = ink_corpora::RandomSixteenths(98, 48).notes;
  for (const int bar : {24, 44}) {
    ExpectEveryHeadAtItsPitch(BarsFrom(notes, bar, 1), 1, ink_corpora::EverySurface(),
                              {"8va", "15ma", "8vb", "15mb"});
  }
}

// Where refusing every mark a layout crowds at once comes to no clean layout, the row refuses them
// one at a time: bar 19 of the random sixteenths at the ordinary size holds an "8va", a "15ma" and
// a "22ma" over single sixteenths in a row; refusing all three drew them all with signs of their
// own that again found no room, and the first layout was kept, its "22ma" standing under the
// "15ma"'s hook and its note read three octaves low. Refusing the "22ma" alone gives its note a
// sign of its own and leaves the others room.
TEST(InkCorporaMarksTest, CrowdedMarksAreRefusedOneAtATimeWhereRefusingAllFindsNoRoom) {
  ExpectEveryHeadAtItsPitch(BarsFrom(ink_corpora::RandomSixteenths(98, 48).notes, 19, 1), 1,
                            ink_corpora::EverySurface());
}

// A stem that would run off the row is drawn shorter and stays on it: chords of the lower staff
// whose stems point down from their lowest head past the row's foot, and of the upper staff whose
// stems point up from their highest head past its top, as sixteenths, eighths and quarters, read
// whole with no ink on the row's edges.
TEST(InkCorporaTest, AStemThatWouldLeaveTheRowIsDrawnShorter) {
  const std::vector<std::vector<int>> chords = {{48, 53}, {48, 52, 55}, {45, 52, 57},
                                                {64, 67, 71}, {62, 65, 71}, {65, 72}};
  std::vector<ink_corpora::Note> notes;
  int start = 0;
  for (const int length : {60, 120, 240}) {
    for (const std::vector<int>& chord : chords) {
      for (const int pitch : chord) notes.push_back(ink_corpora::Note{start, pitch, length});
      start += 240;
    }
  }
  const auto song = ink_corpora::SongOf(notes);
  for (const ink_corpora::Surface& surface : ink_corpora::EverySurface()) {
    CStaffPicture::ResetState();
    ink_corpora::Rows rows(surface);
    ink_reader::Measures measures;
    for (const std::string& fault : rows.Read(*song, 5, surface.name, &measures)) ADD_FAILURE() << fault;
  }
}

// A beamed pair whose stems would run off the row draws both stems and its beam shorter, by as
// much as keeps them on it: chords of the lower staff in pairs with their stems down past the
// row's foot, and of the upper staff with their stems up past its top, as eighths and
// sixteenths, read whole with no ink on the row's edges.
TEST(InkCorporaTest, ABeamedPairThatWouldLeaveTheRowIsDrawnShorter) {
  const std::vector<std::vector<int>> chords = {{48, 53}, {48, 52, 55}, {45, 52, 57}, {50, 53},
                                                {64, 67, 71}, {62, 65, 71}, {65, 72}, {67, 71}};
  std::vector<ink_corpora::Note> notes;
  int start = 0;
  for (const int length : {120, 60}) {
    for (int round = 0; round < 2; ++round) {
      for (const std::vector<int>& chord : chords) {
        for (const int pitch : chord) notes.push_back(ink_corpora::Note{start, pitch, length});
        start += length;
      }
    }
  }
  const auto song = ink_corpora::SongOf(notes);
  const int bars = (start + 959) / 960;
  for (const ink_corpora::Surface& surface : ink_corpora::EverySurface()) {
    CStaffPicture::ResetState();
    ink_corpora::Rows rows(surface);
    ink_reader::Measures measures;
    for (const std::string& fault : rows.Read(*song, bars, surface.name, &measures)) ADD_FAILURE() << fault;
  }
  CStaffPicture::ResetState();
}

// A head of the range whose glyph would reach the row's top, where no mark can move it, takes a
// sign of its own and stands on the row, in a row whose other heads need signs as well, read from
// the ink with no fault on any surface:
// - bar 10 of the random piano chords (83 over 70, then 93 over 77 and 82, which needs a sign of
//   its own anyway; an "8va" would take the 70 below the middle-C line): its sign says "(15ma)",
//   its head a B below the middle-C line, clear of the other heads (an octave down it would stand
//   a second from 70);
// - and, where a mark can, it does: bar 41 of the random sixteenths (83 after a "15ma" over 104),
//   whose "8va" found no room between the "15ma"'s hook and the notes after it while a mark's
//   line stood level with its text's middle, took "(8va)" in the rows 96 pixels high; with the
//   line along the text's top its head stands under an "8va" of its own on every surface.
TEST(InkCorporaSignsTest, AHeadNoMarkCanKeepOffTheRowsTopTakesASignOfItsOwn) {
  struct Case {
    const char* what;
    std::vector<ink_corpora::Note> notes;
    const char* sign;
    bool everyHeight;  // else the rows 96 pixels high only; the others draw the head as it is
  };
  const Case cases[] = {
      {"piano chords bar 10",
       ink_corpora::Chords({{41, 70, 83}, {40, 77, 82, 93}, {34, 57, 80}, {43, 62, 66, 80}}, 240),
       "(15ma)", true},
      {"sixteenths bar 41", BarsFrom(ink_corpora::RandomSixteenths(98, 48).notes, 41, 1), "",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto song = ink_corpora::SongOf(c.notes);
    for (const ink_corpora::Surface& surface : ink_corpora::EverySurface()) {
      CStaffPicture::ResetState();
      ink_corpora::Rows rows(surface);
      ink_reader::Measures measures;
      for (const std::string& fault : rows.Read(*song, 1, surface.name, &measures)) ADD_FAILURE() << fault;
      rows.Show(*song, 0);
      const std::vector<StaffNote>& notes = rows.Picture().Notes(0);
      std::string sign;
      for (const StaffOctaveMark& m : rows.Picture().HeadSigns(0)) {
        if (m.note >= 0 && notes[static_cast<size_t>(m.note)].pitch == 83) sign = m.text;
      }
      EXPECT_EQ(sign, c.everyHeight || surface.height == 96 ? c.sign : "") << surface.name;
    }
  }
  CStaffPicture::ResetState();
}

// A mark's line begins clear of a stem after its text: a stem between the text and the first dash
// reads as the line beginning at it, so that the line is not read at all and the mark goes on to
// the row's end (bar 6 of the random piano chords, once its first chord stands clear of the bar
// line in the enlarged layout: two heads after the mark's hook read two octaves high).
TEST(InkCorporaMarksTest, AMarkLineBeginsClearOfAStemAfterItsText) {
  ExpectEveryHeadAtItsPitch(BarsFrom(ink_corpora::RandomPianoChords(89, 48).notes, 6, 1), 1,
                            ink_corpora::EverySurface(),
                            {"8va", "15ma", "8vb", "15mb"});
}

}  // namespace

