// Opens each editing, settings and song-information dialog on a sample song and saves a picture
// of it: the lyric input panel, the lyric view, step input and step edit, the bar-range edit
// dialog, the triplet and guitar panels; the settings and input/output settings; the song
// information in Japanese and in English, the part settings of channels 1, 2, 3, 9 and 15, the
// classification, extended information and note range; the melody channel and the ABC text; and
// the import tool of a main window with a file read in. Run by tools/dialog-shots on a virtual X
// screen.
//
// Usage: dialog_shots <output folder> <program folder>
#include "app/lyric_edits.h"
#include "app/main_dialog.h"
#include "dialogs/import_tool_dialog.h"
#include "music/midi1_data.h"
#include "dialogs/bar_edit_dialog.h"
#include "dialogs/import_dialogs.h"
#include "dialogs/lyric_list.h"
#include "dialogs/lyric_panel.h"
#include "dialogs/part_settings_dialogs.h"
#include "dialogs/settings_dialogs.h"
#include "dialogs/settings_host.h"
#include "dialogs/song_detail_dialogs.h"
#include "dialogs/song_info_dialog.h"
#include "dialogs/step_dialog.h"
#include "dialogs/triplet_guitar_panels.h"
#include "draw/bitmap_grid_picture.h"
#include "draw/keyboard_picture.h"
#include "draw/offscreen_control.h"
#include "draw/strings_picture.h"
#include "music/midi0_data.h"
#include "platform/core/folders.h"
#include "platform/qt/qt_text.h"
#include "song/song_data.h"
#include "tests/support/sample_dialog_owner.h"

#include <QApplication>
#include <QComboBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QThread>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using Owner = cantrel_test::SampleDialogOwner;

// The sample tune with its song information and an arrangement.
std::unique_ptr<CSongData> SampleSong() {
  auto song = cantrel_test::FrogSong();
  SongInfoBlock& info = song->info;
  info.SetText(SongInfoBlock::kTitle, 33, "かえるのうた");
  info.SetText(SongInfoBlock::kAltTitle, 31, "The Frog Song");
  info.SetText(SongInfoBlock::kComposer, 33, "ドイツ民謡");
  info.SetText(SongInfoBlock::kAltComposer, 31, "German folk song");
  info.SetText(SongInfoBlock::kLyricist, 33, "岡本敏明");
  info.SetInt(SongInfoBlock::kMelodyProgram, 73);
  info.SetInt(SongInfoBlock::kSoloProgram, 128);
  info.SetInt(SongInfoBlock::kAccompProgram, 0);
  info.SetInt(SongInfoBlock::kAccomp2Program, 48);
  info.SetInt(SongInfoBlock::kTempo, 100);
  song->style.instrument[2] = 33;
  song->style.instrument[9] = 0;
  song->SetExtraText(8, "Froschgesang");
  // An arrangement as a style gives it: the melody doubled an octave up, and each part's
  // volume, pattern and density.
  StyleRecord& style = song->style;
  // Gives every channel its own volume, from 90 at index 0 up to 105 at index 15, so a part's
  // picture can be told apart by the number it shows.
  for (int c = 0; c < 16; ++c) style.mixer[c].volume = static_cast<uint8_t>(90 + c);
  for (int c = 0; c < 12; ++c) style.density[c] = 100;
  style.octave[1] = 1;
  style.octave[2] = -1;
  style.accompaniment = 13;
  style.drum_pattern = 2;
  style.bass_pattern = 8;
  return song;
}

using cantrel_test::SampleSettings;

// Shows the dialog without an event loop of its own, so events are handled only in the rounds
// below. The outcome is returned as well as printed, and the dialog is hidden again before the
// next one opens. The output folder must already exist, because saving a pixmap doesn't create it.
bool Save(QWidget& dialog, const std::filesystem::path& file) {
  dialog.show();
  // Twenty rounds of 10 ms wait at least 0.2 s. Showing a window takes several exchanges with the
  // X server, so the layout and paint events don't all arrive in a single pass.
  for (int i = 0; i < 20; ++i) {
    QApplication::processEvents();
    QThread::msleep(10);
  }
  // grab() renders the widget itself and doesn't copy the screen, so another window lying on top
  // can't spoil the picture.
  const bool ok = dialog.grab().save(QString::fromStdString(file.string()), "PNG");
  std::printf("%s %s\n", ok ? "saved" : "FAILED", file.c_str());
  dialog.hide();
  return ok;
}

}  // namespace

// Returns 0 when every picture was saved, 1 when at least one failed and 2 when arguments are
// missing.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: dialog_shots <output folder> <program folder>\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::filesystem::path out = argv[1];
  plat::SetProgramFolder(argv[2]);
  std::filesystem::create_directories(out);
  // The song and the owner are passed to the dialogs as plain pointers, so both are declared here,
  // outside the blocks. Each dialog is destroyed at the end of its own block, before they are.
  auto song = SampleSong();
  Owner owner;
  // The results are joined with &=, which always evaluates its right side. A failed picture
  // therefore makes the run fail but doesn't keep the later ones from being taken.
  bool ok = true;

  {
    CLyricInputDlg panel;
    panel.SetOwner(&owner);
    panel.SetLyricOwner(&owner);
    panel.Create();
    // These lines go into a list kept outside the panel, after the panel was created, so
    // RefreshList has to follow for them to be displayed.
    ProgramLyricList().Add("かえるのうたが", 0, 0);
    ProgramLyricList().Add("きこえてくるよ", 2, 0);
    panel.RefreshList();
    // SplitSyllables takes no argument and works on what the panel holds, so the text must be in
    // the box before the call.
    panel.textBox->setPlainText(plat::ToQString("ぐわっ ぐわっ ぐわっ\nけろけろけろけろ"));
    panel.SplitSyllables();
    ok &= Save(panel, out / "lyric_input.png");
  }
  {
    CLyricDlg view;
    view.SetOwner(&owner);
    view.SetSong(song.get());
    view.Create();
    ok &= Save(view, out / "lyric_view.png");
  }
  {
    CStepDlg steps;
    steps.SetOwner(&owner);
    steps.SetSong(song.get());
    steps.startRow = 6;
    steps.Create();
    ok &= Save(steps, out / "step_input.png");
  }
  {
    CStepEditDlg editor;
    editor.SetOwner(&owner);
    editor.barText = "001";
    editor.beatText = "2表(3)";
    editor.thirdPart = 0;
    editor.value = 62;
    editor.lyric = "え";
    editor.Create();
    ok &= Save(editor, out / "step_edit.png");
  }
  {
    CCopyDlg edit;
    edit.SetOwner(&owner);
    edit.beatsPerBar = 4;
    edit.from = 1;
    edit.to = 4;
    edit.Create();
    ok &= Save(edit, out / "bar_edit.png");
  }
  {
    // The triplet buttons join the melody panel's length-button picture.
    COffScreenControl lengthHost;
    // Ten ids are given for each row of 16 and the rest are zero; the picture is told to use 2
    // rows of 10. Its rectangle is 300 by 60, which makes cells of 30 by 30, the size of the
    // skin's length bitmaps. 209 is the blank cell.
    const int lengthIds[2][16] = {{195, 198, 197, 196, 201, 200, 199, 203, 202, 204},
                                  {205, 209, 209, 206, 209, 209, 207, 209, 208, 194}};
    CBitmapGridPicture lengths(&lengthHost, plat::Rect{10, 157, 310, 217}, 2, 10, lengthIds,
                               nullptr, nullptr);
    // Declared after the picture it shares and the picture's host, so that it is destroyed first
    // and never holds a pointer to a picture that is gone.
    CTripletDlg triplet;
    triplet.SetOwner(&owner);
    triplet.SetSharedPicture(&lengths);
    triplet.Create();
    triplet.OnTripletPress(0, 1);
    ok &= Save(triplet, out / "triplet.png");
  }
  {
    CGuitarDlg guitar;
    guitar.SetOwner(&owner);
    guitar.Create();
    // A static handler that isn't told which panel is meant, so the guitar panel has to be created
    // first.
    CStringsMultiPicture::OnClick(CGuitarDlg::kClientWidth / 7, 90, 0);
    ok &= Save(guitar, out / "guitar.png");
  }
  {
    // The import tool of a started main window, showing the channel of a file with most notes.
    const std::filesystem::path file = "/usr/share/planetblupi/music/music000.mid";
    CBrevantDlg window;
    window.show();
    // Start-up continues while events are processed. The wait ends as soon as isReady is 1, or
    // after 50 rounds, at least half a second; the check for the tool below then decides whether
    // to go on.
    for (int i = 0; i < 50 && window.isReady != 1; ++i) {
      QApplication::processEvents();
      QThread::msleep(10);
    }
    CImportToolDlg* tool = window.importTool;
    if (!tool || !std::filesystem::exists(file)) {
      std::printf("FAILED import tool (no tool or no %s)\n", file.c_str());
      ok = false;
    } else {
      window.ShowImportTool();
      tool->setWindowTitle(QString::fromStdString(file.string()));
      tool->StartParse(file);
      // Events must keep running while the file is parsed. The wait is limited to 500 rounds, at
      // least 5 s, so a parse that never ends can't hang the run.
      for (int i = 0; i < 500 && tool->Parsing(); ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
      }
      int channel = 0;
      // Channels count from 0 but their tracks from 1, so channel c is read from track c + 1 and
      // track 0 is left out. Only a strictly larger count wins: with 12, 40 and 40 notes in the
      // first three channels, channel 1 is kept. Without a song, channel 0 stays selected.
      for (int c = 1; ImportToolSong && c < 16; ++c) {
        if (ImportToolSong->Track(c + 1)->GetNoteCount() >
            ImportToolSong->Track(channel + 1)->GetNoteCount()) {
          channel = c;
        }
      }
      tool->channelList->setCurrentIndex(channel);
      // Called directly because a combo box sends no change signal when the index set is already
      // the current one, as can happen with channel 0.
      tool->OnChannelChanged();
      tool->OnScroll(CImportToolDlg::kThumbPosition, 16);
      ok &= Save(*tool, out / "import_tool.png");
    }
    window.ReleaseAll();
  }

  ConfigData settings = SampleSettings();
  for (int scale : {100, 150}) {
    owner.scale = scale;
    CConfigDlg config;
    config.SetOwner(&owner);
    config.SetSettings(&settings, &owner, nullptr);
    config.Create();
    ok &= Save(config, out / ("settings_" + std::to_string(scale) + ".png"));
  }
  // The owner is shared, so without this the dialogs that follow would be drawn at the last scale
  // of the loop, 150.
  owner.scale = 100;
  {
    CInoutConfigDlg inout;
    inout.SetOwner(&owner);
    inout.SetSettings(&settings);
    inout.Create();
    ok &= Save(inout, out / "inout_settings.png");
  }
  // A new dialog is made for each language, so one toggle always starts from the initial language.
  for (int english : {0, 1}) {
    CSongInfoDlg info;
    info.SetOwner(&owner);
    info.SetSong(song.get(), nullptr);
    info.Create();
    if (english) info.ToggleLanguage();
    ok &= Save(info, out / (english ? "song_info_en.png" : "song_info_ja.png"));
  }
  for (int channel : {1, 15}) {
    CMdyDlg part;
    part.SetOwner(&owner);
    part.SetPart(song.get(), channel);
    part.Create();
    ok &= Save(part, out / ("part_settings_" + std::to_string(channel) + ".png"));
  }
  // These files are named by the same pattern as in the loop above, so a channel listed in both
  // would overwrite its first picture.
  for (int channel : {2, 3, 9}) {
    CHarmonyDlg part;
    part.SetOwner(&owner);
    part.SetPart(song.get(), channel);
    part.Create();
    ok &= Save(part, out / ("part_settings_" + std::to_string(channel) + ".png"));
  }
  {
    CGroupDlg group;
    group.SetOwner(&owner);
    group.SetSong(song.get());
    group.Create();
    ok &= Save(group, out / "classification.png");
  }
  {
    CExtraInfoDlg extra;
    extra.SetOwner(&owner);
    extra.SetSong(song.get());
    extra.Create();
    ok &= Save(extra, out / "extended_information.png");
  }
  {
    CRangeDlg range;
    range.SetOwner(&owner);
    range.SetSong(nullptr, song.get());
    range.Create();
    ok &= Save(range, out / "note_range.png");
  }
  {
    const Midi0Data tune(std::filesystem::path(CANTREL_SOURCE_DIR) / "tests/data/midi/abc_tune.mid",
                         0x60000);
    CMelodyChannelDlg channel;
    channel.SetOwner(&owner);
    channel.SetSong(&tune, 0, &settings);
    channel.Create();
    ok &= Save(channel, out / "melody_channel.png");
  }
  {
    // The dialog gets a bare pointer and a size, so the buffer must outlive it. The zero fill
    // makes it an empty string at first.
    std::vector<char> buffer(30000, '\0');
    CAbcNotationDlg abc;
    abc.SetOwner(&owner);
    abc.SetBuffer(buffer.data(), buffer.size());
    abc.Create();
    // If the dialog has no such text box, the picture is still saved, just without the tune.
    if (auto* box = abc.findChild<QPlainTextEdit*>()) {
      box->setPlainText(QStringLiteral("X:1\nT:Froschgesang\nM:4/4\nL:1/4\nK:C\nCDEF|EDC2|EFGA|GFE2|\n"));
    }
    ok &= Save(abc, out / "abc_text.png");
  }
  return ok ? 0 : 1;
}
