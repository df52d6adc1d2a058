// Every dialog's lists and boxes show each of their texts whole at every display scale from 100
// to 300 %: each row of every drop-down and list box, both ends of every number box, every
// read-only box, judged from the pixels the controls draw.
#include "dialogs/archive_dialog.h"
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
#include "draw/button_picture.h"
#include "draw/keyboard_picture.h"
#include "draw/offscreen_control.h"
#include "music/midi0_data.h"
#include "song/song_data.h"
#include "tests/support/sample_dialog_owner.h"
#include "tests/support/test_support.h"
#include "tests/support/whole_texts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Owner = cantrel_test::SampleDialogOwner;

using cantrel_test::SampleSettings;

class DialogWholeTextsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CButtonPicture2::ResetState();
    CButtonPicture3::ResetState();
    CKeyboardPicture::ResetState();
  }
  void TearDown() override {
    CButtonPicture2::ResetState();
    CButtonPicture3::ResetState();
    CKeyboardPicture::ResetState();
  }
  // The dialog made ready by `prepare` at each scale, then each of its texts looked at.
  template <typename D>
  void Check(const char* name, const std::function<void(D&)>& prepare) {
    for (int scale = 100; scale <= 300; scale += 25) {
      owner.scale = scale;
      D dialog;
      dialog.SetOwner(&owner);
      prepare(dialog);
      dialog.Create();
      dialog.show();
      QApplication::processEvents();
      for (const std::string& cut : cantrel_test::CutTexts(&dialog)) {
        ADD_FAILURE() << name << " at " << scale << "%: " << cut;
      }
      dialog.hide();
    }
  }

  Owner owner;
  std::unique_ptr<CSongData> song = cantrel_test::FrogSong();
  ConfigData settings = SampleSettings();
};

TEST_F(DialogWholeTextsTest, SettingsDialogs) {
  Check<CConfigDlg>("settings", [&](CConfigDlg& d) { d.SetSettings(&settings, &owner, nullptr); });
  Check<CInoutConfigDlg>("input/output settings", [&](CInoutConfigDlg& d) { d.SetSettings(&settings); });
}

TEST_F(DialogWholeTextsTest, SongInformationDialogs) {
  Check<CSongInfoDlg>("song information", [&](CSongInfoDlg& d) { d.SetSong(song.get(), nullptr); });
  for (int channel : {1, 15}) {
    Check<CMdyDlg>("melody part settings", [&](CMdyDlg& d) { d.SetPart(song.get(), channel); });
  }
  for (int channel : {2, 3, 9}) {
    Check<CHarmonyDlg>("part settings", [&](CHarmonyDlg& d) { d.SetPart(song.get(), channel); });
  }
  Check<CGroupDlg>("classification", [&](CGroupDlg& d) { d.SetSong(song.get()); });
  Check<CExtraInfoDlg>("extended information", [&](CExtraInfoDlg& d) { d.SetSong(song.get()); });
  Check<CRangeDlg>("note range", [&](CRangeDlg& d) { d.SetSong(nullptr, song.get()); });
}

TEST_F(DialogWholeTextsTest, EditingDialogs) {
  Check<CLyricInputDlg>("lyric input", [&](CLyricInputDlg& d) { d.SetLyricOwner(&owner); });
  Check<CLyricDlg>("lyric view", [&](CLyricDlg& d) { d.SetSong(song.get()); });
  Check<CStepDlg>("step input", [&](CStepDlg& d) { d.SetSong(song.get()); });
  Check<CStepEditDlg>("step edit", [&](CStepEditDlg& d) {
    d.barText = "001";
    d.beatText = "2表(3)";
    d.value = 62;
    d.lyric = "え";
  });
  Check<CCopyDlg>("bar edit", [&](CCopyDlg& d) {
    d.beatsPerBar = 3;
    d.from = 1;
    d.to = 4;
  });
  // The triplet panel adds its grid to the melody panel's length picture, on the panel's own
  // host: each panel gets a picture of its own, which goes before the next panel is made.
  COffScreenControl lengthHost;
  const int lengthIds[2][16] = {{195, 198, 197, 196, 201, 200, 199, 203, 202, 204},
                                {205, 209, 209, 206, 209, 209, 207, 209, 208, 194}};
  std::unique_ptr<CBitmapGridPicture> lengths;
  Check<CTripletDlg>("triplet", [&](CTripletDlg& d) {
    lengths.reset();
    lengths = std::make_unique<CBitmapGridPicture>(&lengthHost, plat::Rect{10, 157, 310, 217}, 2,
                                                   10, lengthIds, nullptr, nullptr);
    d.SetSharedPicture(lengths.get());
  });
}

TEST_F(DialogWholeTextsTest, ImportAndArchiveDialogs) {
  const Midi0Data tune(cantrel_test::DataPath("midi/abc_tune.mid"), 0x60000);
  Check<CMelodyChannelDlg>("melody channel", [&](CMelodyChannelDlg& d) { d.SetSong(&tune, 0, &settings); });
  Check<CSearchDlg>("archive search", [&](CSearchDlg&) {});
}

}  // namespace
