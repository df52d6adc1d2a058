// The notice that a song plays without sound, on a machine where the chosen MIDI-out device does
// not open: what the user asked to hear tells it; the busy notes of an export and the chime of a
// save are cues, not music, and tell nothing.
#include "dialogs/print_menus.h"
#include "draw/offscreen_control.h"
#include "music/midi0_data.h"
#include "music/play_thread.h"
#include "tests/app/window/window_fixture.h"
#include "tests/dialogs/song_info/dialog_test_util.h"

#include <QTest>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

const char* const kNotice = "MIDI出力装置を開けません。音を出さずに演奏します。";

class NoticeTest : public WindowTest {
 protected:
  void TearDown() override {
    if (g_playingSong) g_playingSong->StopPlay();
    WaitPlayThreadEnd(5000);
    delete g_playingSong;
    g_playingSong = nullptr;
    WindowTest::TearDown();
  }
  static size_t Notices() {
    const std::vector<std::string> texts = cantrel_test::Sink().Texts();
    return static_cast<size_t>(std::count(texts.begin(), texts.end(), std::string(kNotice)));
  }
};

TEST_F(NoticeTest, AnExportAndASaveTellNothingOfSilentPlayAndAPlayTellsItOnce) {
  Start();
  backend.SetOpenFailure(0, plat::kMidiAllocated);
  dlg->OpenMidiOut();
  ASSERT_NE(g_auditionDevice, nullptr) << "a silent device stands in";
  const fs::path dir = cantrel_test::TempDir();

  // 外部/印刷, then ｴｸｽﾎﾟｰﾄ into a file: the song is arranged (with its busy steps) and written.
  const fs::path exported = dir / "song.mid";
  dialogs.QueueFile(exported);
  window_test::WhenShown<CMidiDlg>(
      [](CMidiDlg* menu) { PressSkin(menu->findChild<COffScreenControl*>("1015")); });
  PressSkin(dlg->toolbarControls[4]);
  window_test::PumpUntil([&] { return fs::exists(exported) && dlg->isEnabled(); }, 120000);
  ASSERT_TRUE(fs::exists(exported));
  Pump();
  EXPECT_GE(dlg->knobValue, 24) << "the export took too few busy steps to sound a busy note";
  EXPECT_EQ(Notices(), 0u) << "an export told of silent play";

  // Ctrl+S saves the song and rings the chime.
  const fs::path saved = dir / "song.mwd";
  dialogs.QueueFile(saved);
  QTest::keyClick(dlg->scoreControls[0], Qt::Key_S, Qt::ControlModifier);
  window_test::PumpUntil([&] { return fs::exists(saved); });
  Pump();
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(Notices(), 0u) << "the save chime told of silent play";

  // The play button: the song plays, silently, and says so once.
  PressSkin(dlg->toolbarControls[8]);
  window_test::PumpUntil([&] { return Notices() > 0; }, 120000);
  EXPECT_EQ(Notices(), 1u);
}

}  // namespace
