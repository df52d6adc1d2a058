// Every row of every channel of the installed planetblupi files, as the import tool shows them
// page by page, read from its ink alone in reading order (see tests/draw/score/ink_reader.h) and
// compared with the notes put in. The faults found are kept in a list
// (tests/data/ink_reading/planetblupi.txt), each line naming the file, the channel and the bar.
#include "dialogs/import_tool_dialog.h"
#include "draw/knob_picture.h"
#include "draw/staff_picture.h"
#include "music/midi1_data.h"
#include "tests/dialogs/song_info/dialog_test_util.h"
#include "tests/draw/score/ink_lists.h"
#include "tests/draw/score/ink_reader.h"

#include <QComboBox>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kBlupi = "/usr/share/planetblupi/music";
// The files are shared out over this many tests, file k to test k mod kParts: each part takes
// minutes under the sanitizers, and the parts run side by side.
constexpr int kParts = 10;

std::vector<fs::path> BlupiFiles() {
  std::vector<fs::path> all;
  for (const auto& entry : fs::directory_iterator(kBlupi)) {
    if (entry.path().extension() == ".mid") all.push_back(entry.path());
  }
  std::sort(all.begin(), all.end());
  return all;
}

// The import tool's panel with its four rows, as the main window gives them.
class BlupiInkTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    CStaffPicture::ResetState();
    CKnobPicture::ResetState();
    tool = std::make_unique<CImportToolDlg>();
    tool->SetOwner(&owner);
    tool->SetLinks(&config, &playing, &audition, &picture_);
    tool->Create();
    picture = std::make_unique<CRhythmStaffPicture>(tool->rowHosts[0], plat::Rect{106, 5, 330, 101},
                                                    40, 83, nullptr, 960, 240, nullptr);
    for (int k = 1; k < 4; ++k) {
      picture->AddRow(tool->rowHosts[k], plat::Rect{106 + 224 * k, 5, 330 + 224 * k, 101}, 40, 83, 960);
    }
    // (As the main window sets them up: no clef, the bar lines drawn.)
    for (int k = 0; k < 4; ++k) {
      picture->SetClefVisible(k, 0);
      picture->ShowBarLines(k, 1);
    }
    picture->AddRow(tool->headerHost, plat::Rect{10, 5, 106, 101}, 40, 83, 240);
    picture_ = picture.get();
    tool->SetFirstRow(0);
  }
  void TearDown() override {
    tool.reset();
    picture.reset();
    CStaffPicture::ResetState();
    CKnobPicture::ResetState();
  }
  void Load(const fs::path& file) {
    ASSERT_TRUE(tool->StartParse(file));
    ASSERT_TRUE(cantrel_test::PumpUntil([this] { return !tool->Parsing(); })) << "never read";
  }
  // Shows the tool's four rows from bar `first` (from 1) of a channel (its place in the list).
  void ShowBars(int channel, int first) {
    tool->channelList->setCurrentIndex(channel);
    tool->OnChannelChanged();
    tool->OnScroll(CImportToolDlg::kThumbPosition, first - 1);
  }
  // What the ink reader finds in the four rows shown from bar `first`.
  std::vector<std::string> ReadShown(int first) {
    ink_reader::Carried carried;
    std::vector<ink_reader::RowToRead> rows;
    for (int k = 0; k < 4; ++k) {
      rows.push_back(ink_reader::RowToRead{k, "bar " + std::to_string(first + k), {}});
    }
    return ink_reader::ReadRows(*picture, rows, {}, &carried, nullptr);
  }

  InfoOwner owner;
  ConfigData config{};
  std::atomic<int> playing{0};
  MidiOutDevice* audition = nullptr;
  CRhythmStaffPicture* picture_ = nullptr;
  std::unique_ptr<CImportToolDlg> tool;
  std::unique_ptr<CRhythmStaffPicture> picture;
};

// Each channel (the drums aside, which stand at their instruments' places) read bar after bar,
// page after page, a mark with no line carried on from row to row as a player carries it.
TEST_P(BlupiInkTest, EveryRowReadFromItsInkAsListed) {
  CANTREL_NEED(fs::exists(kBlupi / "music000.mid"), "planetblupi-music-midi");
  const std::vector<fs::path> all = BlupiFiles();
  std::vector<std::string> files, faults;
  ink_reader::Measures measures;
  QElapsedTimer timer;
  timer.start();
  for (size_t f = static_cast<size_t>(GetParam()); f < all.size(); f += kParts) {
    const std::string name = all[f].filename().string();
    files.push_back(name);
    Load(all[f]);
    ASSERT_NE(ImportToolSong, nullptr);
    for (int channel = 0; channel < 16; ++channel) {
      if (channel == 9) continue;
      tool->channelList->setCurrentIndex(channel);
      tool->OnChannelChanged();
      ink_reader::Carried carried;
      const int limit = tool->ScrollLimit();
      int seen = -1;
      for (int first = 0;; first = std::min(first + 4, limit)) {
        tool->OnScroll(CImportToolDlg::kThumbPosition, first);
        std::vector<ink_reader::RowToRead> rows;
        for (int k = 0; k < 4; ++k) {
          if (first + k <= seen) continue;
          rows.push_back(ink_reader::RowToRead{
              k, name + " channel " + std::to_string(channel + 1) + " bar " + std::to_string(first + k + 1), {}});
        }
        const std::vector<std::string> found =
            ink_reader::ReadRows(*picture, rows, {}, &carried, &measures);
        faults.insert(faults.end(), found.begin(), found.end());
        seen = first + 3;
        if (first == limit) break;
      }
    }
  }
  std::printf("ink measures, planetblupi part %d: %s (%.1f s)\n", GetParam(),
              ink_reader::Describe(measures).c_str(), timer.elapsed() / 1000.0);
  ink_lists::ExpectAsListed(faults, "planetblupi", [&files](const std::string& line) {
    return std::any_of(files.begin(), files.end(),
                       [&line](const std::string& f) { return line.rfind(f + " ", 0) == 0; });
  });
}

INSTANTIATE_TEST_SUITE_P(Parts, BlupiInkTest, ::testing::Range(0, kParts));

using BlupiMarkTest = BlupiInkTest;

// A flagged stem pointing up from the top of the staff (the upper voice of two, as in bars 113
// to 116 of music001's first channel) is drawn shorter, as far as keeps its flags on the row: the
// four rows read with no ink on their top line of pixels and every head at its pitch.
TEST_F(BlupiMarkTest, AFlaggedStemUpFromTheStaffsTopStaysOnTheRow) {
  CANTREL_NEED(fs::exists(kBlupi / "music001.mid"), "planetblupi-music-midi");
  Load(kBlupi / "music001.mid");
  ShowBars(0, 113);
  for (const std::string& fault : ReadShown(113)) ADD_FAILURE() << fault;
}

// A mark's line never runs along a flag: in bar 75 of music000's seventh channel a "15ma" over
// sixteenths whose stems rise through its band finds a line that crosses their stems clear of
// their flags (along one, its line would read as the flag's edge, and the mark as running on over
// the text of the next). The "8va" before it goes on over the notes up to it rather than standing
// over one chord with its text against the "15ma": the layout the row finds by refusing its
// crowded marks one at a time covers and hides nothing, and is kept over the one that refusing
// them all came to. The bar reads with every head at its pitch and no text touched.
TEST_F(BlupiMarkTest, AMarkLineNeverRunsAlongAFlag) {
  CANTREL_NEED(fs::exists(kBlupi / "music000.mid"), "planetblupi-music-midi");
  Load(kBlupi / "music000.mid");
  ShowBars(6, 75);
  for (const std::string& fault : ReadShown(75)) {
    if (fault.rfind("bar 75:", 0) == 0) ADD_FAILURE() << fault;
  }
  const std::vector<StaffOctaveMark>& marks = picture->OctaveMarks(0);
  std::vector<std::string> texts;
  for (const StaffOctaveMark& m : marks) texts.push_back(m.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"15ma", "8va", "15ma"}));
  for (const StaffOctaveMark& m : marks) EXPECT_EQ(m.covered, 0) << m.text;
}

// A bar of chords in sixteenths climbing to the top of the row (music000's second channel, bars
// 37 to 40): the chords high on the staff point their stems down, seconds and all, so that the
// marks over them find places clear of every stem and flag, and the rows read with no text
// touched.
TEST_F(BlupiMarkTest, MarksOverChordsHighOnTheStaffStandClearOfTheirStems) {
  CANTREL_NEED(fs::exists(kBlupi / "music000.mid"), "planetblupi-music-midi");
  Load(kBlupi / "music000.mid");
  ShowBars(1, 37);
  int marks = 0;
  for (int k = 0; k < 4; ++k) {
    for (const StaffOctaveMark& mark : picture->OctaveMarks(k)) {
      ++marks;
      EXPECT_EQ(mark.covered, 0) << "bar " << 37 + k << ": " << mark.text;
      EXPECT_FALSE(mark.clearing) << "bar " << 37 + k << ": " << mark.text;
    }
  }
  EXPECT_GT(marks, 0) << "no mark in bars 37 to 40";
  for (const std::string& fault : ReadShown(37)) {
    EXPECT_EQ(fault.find("touched"), std::string::npos) << fault;
  }
}

}  // namespace
