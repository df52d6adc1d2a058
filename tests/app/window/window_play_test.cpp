// Playing, auditioning and the MIDI devices of the main window.
#include "tests/app/window/window_fixture.h"
#include "tests/dialogs/song_info/dialog_test_util.h"

#include "app/compose_worker.h"

#include "dialogs/archive_dialog.h"
#include "dialogs/import_dialogs.h"
#include "dialogs/import_tool_dialog.h"
#include "dialogs/preview_page.h"
#include "dialogs/print_menus.h"
#include "dialogs/qr_dialog.h"
#include "dialogs/settings_dialogs.h"
#include "dialogs/web_library.h"
#include "draw/counter_picture.h"
#include "draw/offscreen_control.h"
#include "draw/staff_picture.h"
#include "engine/engine_state.h"
#include "music/midi0_data.h"
#include "music/midi_player.h"
#include "music/play_thread.h"
#include "platform/core/audio_render.h"
#include "platform/core/files.h"
#include "tests/support/stub_http_server.h"
#include "util/registry.h"

#include <QListWidget>
#include <QTest>
#include <QTimer>

#include "platform/core/timer_thread.h"

#include <fstream>
#include <functional>
#include <thread>

namespace {

namespace fs = std::filesystem;

// A format-0 file at 96 ticks per quarter: GM System On, a fast tempo and one note per beat over
// `beats` beats.
void WriteSong(const fs::path& path, int beats, int quarterMicros = 60000) {
  std::vector<uint8_t> track = {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,
                                0x00, 0xFF, 0x51, 0x03,
                                static_cast<uint8_t>(quarterMicros >> 16),
                                static_cast<uint8_t>(quarterMicros >> 8),
                                static_cast<uint8_t>(quarterMicros)};
  // Each beat: a note-on, 48 ticks later its note-off, 48 ticks to the next beat.
  for (int b = 0; b < beats; ++b) {
    const uint8_t note = static_cast<uint8_t>(60 + b % 12);
    const uint8_t events[] = {static_cast<uint8_t>(b == 0 ? 0 : 48), 0x90, note, 100, 48, 0x80,
                              note, 0};
    track.insert(track.end(), events, events + sizeof events);
  }
  const uint8_t end[] = {48, 0xFF, 0x2F, 0x00};
  track.insert(track.end(), end, end + 4);
  std::vector<uint8_t> file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,
                               'M', 'T', 'r', 'k'};
  const uint32_t n = static_cast<uint32_t>(track.size());
  for (int shift : {24, 16, 8, 0}) file.push_back(static_cast<uint8_t>(n >> shift));
  file.insert(file.end(), track.begin(), track.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
}

const char* const kSilentPlayNotice = "MIDI出力装置を開けません。音を出さずに演奏します。";

class PlayTest : public WindowTest {
 protected:
  void TearDown() override {
    if (g_playingSong) g_playingSong->StopPlay();
    EXPECT_TRUE(WaitPlayThreadEnd(cantrel_test::kEventWaitMs)) << "the play's thread never ended";
    delete g_playingSong;
    g_playingSong = nullptr;
    SkipBeats().beats.clear();
    WindowTest::TearDown();
  }
  void WaitForEnd() {
    window_test::PumpUntil([&]() { return g_isPlaying.load() == 0; });
  }
  // How often the window said that the song plays without sound.
  static size_t SilentPlayNotices() {
    const std::vector<std::string> texts = cantrel_test::Sink().Texts();
    return static_cast<size_t>(
        std::count(texts.begin(), texts.end(), std::string(kSilentPlayNotice)));
  }
};

TEST_F(PlayTest, AuditionsEndTheNoteThatSounds) {
  Start();
  ASSERT_NE(g_auditionDevice, nullptr);
  recording->Clear();
  dlg->config.inputVelocity = 77;
  dlg->melodyFields.pitch = 60;
  dlg->AuditionPanelNote();
  dlg->melodyFields.pitch = 64;
  dlg->AuditionPanelNote();
  // The panel's note changes before the timer ends the audition: the sounding note ends.
  dlg->melodyFields.pitch = 67;
  window_test::PumpUntil([&]() { return dlg->auditionNote == -1; });
  const std::vector<std::vector<uint8_t>> expected = {
      {0x90, 60, 77}, {0x80, 60, 0}, {0x90, 64, 77}, {0x80, 64, 0}};
  std::vector<std::vector<uint8_t>> got;
  for (const auto& n : Notes()) got.push_back({static_cast<uint8_t>(n[0] & 0xF0), n[1], n[2]});
  EXPECT_EQ(got, expected);
  // A rest is not sounded.
  recording->Clear();
  dlg->melodyFields.pitch = -1;
  dlg->AuditionPanelNote();
  EXPECT_TRUE(Notes().empty());
}

TEST_F(PlayTest, OutputDevicesAreFoundByName) {
  backend.AddRecordingDevice("Second synthesizer with a name longer than its field");
  backend.AddRecordingDevice("Third");
  Start();
  struct Case {
    int device;
    std::string stored;
    int found;
  } cases[] = {
      {2, "Third", 2},
      {1, "Third", 2},   // renumbered: the name finds it
      {1, "Fourth", -1}, // gone: the default device
      {0, std::string("Second synthesizer with a name longer than its field").substr(0, 31), 1},
      {0, "Second", -1},  // a short name must match whole
  };
  for (const Case& c : cases) {
    dlg->config.midiOutDevice = static_cast<int16_t>(c.device);
    std::memset(dlg->config.midiOutName, 0, sizeof dlg->config.midiOutName);
    std::memcpy(dlg->config.midiOutName, c.stored.data(), c.stored.size());
    dlg->OpenMidiOut();
    EXPECT_EQ(dlg->config.midiOutDevice, c.found) << c.stored;
    EXPECT_NE(g_auditionDevice, nullptr);
  }
}

TEST_F(PlayTest, ADeviceThatDoesNotOpenIsToldOnceAndPlaysSilently) {
  Start();
  backend.SetOpenFailure(0, plat::kMidiAllocated);
  dlg->OpenMidiOut();
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u) << "nothing is told before a note should sound";
  dlg->melodyFields.pitch = 60;
  for (int i = 0; i < 3; ++i) {
    dlg->CloseAuditionDevice();
    dlg->AuditionPanelNote();
  }
  Pump();
  EXPECT_EQ(cantrel_test::Sink().Count(), 1u);
  // A song still plays, on a silent device, to its end; then the exit works.
  const fs::path file = dlg->userDataFolder / "temp.tmp";
  WriteSong(file, 4);
  dlg->StartPlayback(file);
  EXPECT_EQ(g_isPlaying.load(), 1);
  WaitForEnd();
  EXPECT_EQ(g_isPlaying.load(), 0);
  Pump();
  EXPECT_EQ(cantrel_test::Sink().Count(), 1u);
  // The device opened again tells nothing more.
  dlg->OpenMidiOut();
  dlg->AuditionPanelNote();
  Pump();
  EXPECT_EQ(cantrel_test::Sink().Count(), 1u);
}

// On a device that does not open, what the user asked to hear tells that it plays silently; the
// busy notes of an export and the chime of a save are cues, not music, and tell nothing.
TEST_F(PlayTest, AnExportAndASaveTellNothingOfSilentPlayAndAPlayTellsItOnce) {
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
  EXPECT_EQ(SilentPlayNotices(), 0u) << "an export told of silent play";

  // Ctrl+S saves the song and rings the chime.
  const fs::path saved = dir / "song.mwd";
  dialogs.QueueFile(saved);
  QTest::keyClick(dlg->scoreControls[0], Qt::Key_S, Qt::ControlModifier);
  window_test::PumpUntil([&] { return fs::exists(saved); });
  Pump();
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_EQ(SilentPlayNotices(), 0u) << "the save chime told of silent play";

  // The play button: the song plays, silently, and says so once.
  PressSkin(dlg->toolbarControls[8]);
  window_test::PumpUntil([&] { return SilentPlayNotices() > 0; }, 120000);
  EXPECT_EQ(SilentPlayNotices(), 1u);
}

TEST_F(PlayTest, PlayingFollowsTheMusicAndEnds) {
  Start();
  dlg->song->Reset(8, 4, 0, 1);
  const fs::path file = dlg->userDataFolder / "temp.tmp";
  WriteSong(file, 12);  // three bars
  recording->Clear();
  std::vector<int> counter;
  // The player's timer runs on a clock the test steps, one event after another.
  plat::ManualTimerClock clock;
  plat::InstallTimerClock(&clock);
  const QImage idleButton = dlg->toolbarControls[8]->Shown();
  dlg->SetPlayCaption(0);
  dlg->StartPlayback(file);
  ASSERT_EQ(g_isPlaying.load(), 1);
  EXPECT_NE(dlg->toolbarControls[8]->Shown(), idleButton) << "the play button says stop";
  EXPECT_EQ(g_auditionDevice, nullptr) << "the player has its own device";
  int last = -2;
  for (int step = 0; step < 200 && g_isPlaying.load() == 1; ++step) {
    clock.Step(std::chrono::milliseconds(2000));
    window_test::PumpUntil([&]() { return true; });
    Pump();
    if (dlg->playMarkerBar != last) {
      last = dlg->playMarkerBar;
      counter.push_back(CCounterPicture::GetValue(0));
    }
  }
  window_test::PumpUntil([&]() { return g_isPlaying.load() == 0; });
  plat::InstallTimerClock(nullptr);
  EXPECT_EQ(g_isPlaying.load(), 0);
  // The end shows the play button's own caption again, with no press to redraw it.
  EXPECT_EQ(dlg->toolbarControls[8]->Shown(), idleButton);
  // Bars 1 to 3, then the end of the song.
  ASSERT_GE(counter.size(), 3u);
  EXPECT_EQ(counter.front(), 1);
  EXPECT_TRUE(std::find(counter.begin(), counter.end(), 3) != counter.end());
  EXPECT_TRUE(std::is_sorted(counter.begin(), counter.end()));
  // The song's GM System On was taken out and the player sent none of its own.
  for (const auto& b : recording->Bytes()) EXPECT_NE(b[0], 0xF0);
  EXPECT_EQ(PlayerSettings().SendGmOnAtPrepare.load(), 0);
  // The next play without the setting sends it again.
  dlg->config.sendExclusive = 0;
  dlg->StartPlayback(file);
  EXPECT_EQ(PlayerSettings().SendGmOnAtPrepare.load(), 1);
  dlg->TogglePlay();
  EXPECT_EQ(g_isPlaying.load(), 0);
  EXPECT_EQ(g_playingSong, nullptr);
}

// Turns the arranging worker's completion into a failed one, whenever it comes: the worker
// runs for real, and the window learns that it wrote nothing.
class FailTheArrangement : public QObject {
 public:
  explicit FailTheArrangement(QObject* window) : window_(window) { window->installEventFilter(this); }
  bool eventFilter(QObject* target, QEvent* event) override {
    const plat::AppMessage* m = plat::IsAppMessage(event);
    if (target != window_ || !m || m->message != kMsgPlayComposed) return false;
    if (m->wparam == 0) {
      ++completions;
      return false;
    }
    plat::PostAppMessage(window_, kMsgPlayComposed, 0);
    return true;
  }
  int completions = 0;  // arrangements the window was told the end of

 private:
  QObject* window_;
};

TEST_F(PlayTest, OnlyWhatThisRequestWroteIsPlayed) {
  Start();
  const fs::path file = dlg->userDataFolder / "temp.tmp";
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  ASSERT_TRUE(plat::WriteFileAtomic(file, old));
  FailTheArrangement failing(dlg.get());
  dlg->TogglePlay();
  EXPECT_TRUE(ComposeWorkerRunning());
  // The worker may already have written its own file; the old one is gone either way.
  std::vector<uint8_t> now;
  EXPECT_FALSE(fs::exists(file) && plat::ReadWholeFile(file, now) && now == old)
      << "an old arrangement is not played";
  // A second toggle while the song is arranged starts nothing: the window has not yet taken
  // the worker's completion, however far the worker is.
  const int beeps = dlg->beepCount;
  dlg->TogglePlay();
  EXPECT_EQ(dlg->beepCount, beeps + 1);
  // The arrangement failed: nothing plays, even a file the worker left, and the next request
  // may start.
  window_test::PumpUntil([] { return !ComposeWorkerRunning(); }, 60000);
  ASSERT_FALSE(ComposeWorkerRunning());
  Pump();
  EXPECT_EQ(g_isPlaying.load(), 0);
  EXPECT_EQ(g_playingSong, nullptr);
  EXPECT_EQ(failing.completions, 1) << "the second toggle arranged nothing";
  dlg->TogglePlay();
  EXPECT_TRUE(ComposeWorkerRunning());
}

TEST_F(PlayTest, TheMarkerStepsOverSkippedBeats) {
  Start();
  dlg->song->Reset(8, 4, 0, 1);
  SkipBeats().beats = {4, 5, 6, 7};  // bar 1 is left out of the arranged song
  // The player's reports, by hand.
  g_isPlaying = 1;
  dlg->BeginPlayPositions();
  auto at = [&](int tick) {
    CBrevantDlg::OnPlayPosition(dlg.get(), tick);
    Pump();
    return dlg->playMarkerBar;
  };
  EXPECT_EQ(at(0), 0);
  EXPECT_EQ(at(380), 0);
  // One skipped beat is caught up per event.
  EXPECT_EQ(at(384), 1);
  at(390);
  at(400);
  EXPECT_EQ(at(410), 2);
  EXPECT_EQ(at(500), 2);
  g_isPlaying = 0;
}

TEST_F(PlayTest, TheMarkerIsDrawnOnThePageOnlyAndTheCounterAlwaysFollows) {
  Start();
  dlg->song->Reset(64, 4, 0, 1);
  g_isPlaying = 1;
  dlg->playFirstBar = 2;
  dlg->MovePlayMarker(0);
  EXPECT_EQ(dlg->playMarkerBar, 2);
  EXPECT_EQ(g_scorePicture->HighlightCount(2), 1);
  dlg->MovePlayMarker(100);  // the same bar: nothing new
  EXPECT_EQ(g_scorePicture->HighlightCount(2), 1);
  dlg->MovePlayMarker(384 * 40);
  EXPECT_EQ(dlg->playMarkerBar, 42);
  EXPECT_EQ(CCounterPicture::GetValue(0), 43);
  EXPECT_EQ(g_scorePicture->HighlightCount(2), 2) << "the old bar is painted white";
  g_isPlaying = 0;
}

TEST_F(PlayTest, KeyboardNotesComeFromTheFirstChannelsNoteOns) {
  inputs.AddPort("Keyboard A");
  inputs.AddPort("Keyboard B");
  // The stored name finds its port wherever it now is.
  GneRegistrySet("MidiIn", "Name", "Keyboard B");
  Start();
  ASSERT_EQ(inputs.OpenCount(), 1);
  dlg->SetNoteCursor(0, 0, 0);
  // Each message in turn from the port's own thread; the melody panel takes the note-ons of the
  // first channel (a velocity of 0 ends a note).
  struct Step {
    uint32_t message;
    int pitch;
  };
  for (const Step& s : std::vector<Step>{{0x403C90u, 60}, {0x003E90u, 60}, {0x403C80u, 60},
                                         {0x404091u, 60}, {0x40C0B0u, 60}, {0x7F4390u, 67}}) {
    std::thread sender([&]() { inputs.Feed(1, s.message); });
    sender.join();
    window_test::PumpUntil([&]() { return dlg->melodyFields.pitch == s.pitch; });
    Pump();
    EXPECT_EQ(dlg->melodyFields.pitch, s.pitch) << std::hex << s.message;
  }
  EXPECT_EQ(dlg->song->GetSlotValue(0, 0, false), 67);
  // While a song plays the keyboard is not heard.
  g_isPlaying = 1;
  inputs.Feed(1, 0x403C90u);
  Pump();
  EXPECT_EQ(dlg->melodyFields.pitch, 67);
  g_isPlaying = 0;
}

TEST_F(PlayTest, MidiInputOpensByIndexAndKeepsThePortsName) {
  inputs.AddPort("Only keyboard");
  Start();
  EXPECT_EQ(inputs.OpenCount(), 1);
  std::string name;
  ASSERT_TRUE(GneRegistryGet("MidiIn", "Name", name));
  EXPECT_EQ(name, "Only keyboard");
  dlg->CloseMidiDevices();
  EXPECT_EQ(g_auditionDevice, nullptr);
  const int before = dlg->melodyFields.pitch;
  inputs.Feed(0, 0x403C90u);
  Pump();
  EXPECT_EQ(dlg->melodyFields.pitch, before);
}

TEST_F(PlayTest, AMidiInputTheSystemWillNotCloseIsSaidOnceAndLetGo) {
  inputs.AddPort("Only keyboard");
  Start();
  ASSERT_EQ(inputs.OpenCount(), 1);
  inputs.FailCloses(true);
  cantrel_test::Sink().Clear();
  dlg->CloseMidiDevices();
  EXPECT_EQ(cantrel_test::Sink().Texts(), std::vector<std::string>({"CBrevantDlg error"}));
  const int before = dlg->melodyFields.pitch;
  inputs.Feed(0, 0x403C90u);
  Pump();
  EXPECT_EQ(dlg->melodyFields.pitch, before) << "nothing arrives from the input let go";
  // Closing again finds nothing open and says nothing.
  EXPECT_EQ(dlg->CloseMidiIn(), 1);
  EXPECT_EQ(cantrel_test::Sink().Count(), 1u);
  inputs.FailCloses(false);
  EXPECT_EQ(dlg->OpenMidiIn(), 1);
  EXPECT_EQ(dlg->CloseMidiIn(), 1);
  EXPECT_EQ(cantrel_test::Sink().Count(), 1u);
}

// An output that does not open: what the user asked to hear plays silently, and the window says
// so once a session, whatever the user did between two plays.
class SilentNoticeTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    backend.SetOpenFailure(0, plat::kMidiAllocated);
    inputs.AddPort("Keyboard");
    plat::InstallTimerClock(&clock);
    for (const char* name : {"http_proxy", "HTTP_PROXY", "all_proxy", "ALL_PROXY"}) unsetenv(name);
    setenv("no_proxy", "127.0.0.1,localhost", 1);
  }
  void TearDown() override {
    PlayTest::TearDown();
    plat::InstallTimerClock(nullptr);
    GneRegistrySet(CWebLibrary::kServerKey, CWebLibrary::kServerName, "");
  }
  // The play button; the song is arranged, then plays on the clock the test steps.
  void PressPlay() {
    PressSkin(dlg->toolbarControls[8]);
    window_test::PumpUntil([] { return g_isPlaying.load() == 1; }, 120000);
    ASSERT_EQ(g_isPlaying.load(), 1) << "the song never played";
  }
  // Runs the players' clock until `playing` no longer holds: whenever they wait for a time
  // ahead, it goes a second on, so that they play a second of the song at once, while the window
  // takes what they post. Then the play's thread has ended and what it posted is taken.
  void PlayOut(const std::function<bool()>& playing) {
    const bool ended = window_test::PumpUntil([&] {
      if (!playing()) return true;
      plat::TimerClock::TimePoint due;
      if (clock.NextDue(&due)) clock.Advance(std::chrono::seconds(1));
      return false;
    });
    ASSERT_TRUE(ended) << "the play never ended";
    ASSERT_TRUE(WaitPlayThreadEnd(cantrel_test::kEventWaitMs)) << "the play's thread never ended";
    Pump();
  }
  void PlaySongOut() {
    PressPlay();
    PlayOut([] { return g_isPlaying.load() == 1; });
  }
  // 外部/印刷, then one of the menu's buttons.
  void FromExternalMenu(const char* button) {
    const std::string name = button;
    window_test::WhenShown<CMidiDlg>([name](CMidiDlg* menu) {
      PressSkin(menu->findChild<COffScreenControl*>(QString::fromStdString(name)));
    });
    PressSkin(dlg->toolbarControls[4]);
  }
  // An export through the external menu into `file`, to its end.
  void Export(const fs::path& file) {
    dialogs.QueueFile(file, 2);
    FromExternalMenu("1015");
    window_test::PumpUntil([&] { return !ComposeWorkerRunning() && dlg->isEnabled(); }, 120000);
    ASSERT_FALSE(ComposeWorkerRunning()) << "the export never ended";
  }
  // The settings from the toolbar, acted on by `act` while they run.
  void Settings(std::function<void(CConfigDlg*)> act) {
    bool opened = false;
    WhenModal<CConfigDlg>(std::move(act), &opened);
    PressSkin(dlg->toolbarControls[13]);
    ASSERT_TRUE(opened);
  }
  static size_t Notices() { return SilentPlayNotices(); }
  // Runs `act` once the dialog `current` answers is up, from the event loop that shows it.
  template <typename D>
  static void WhenUp(D* (*current)(), std::function<void(D*)> act) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, current, act] {
      D* d = current();
      if (!d || !d->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      act(d);
    });
    poll->start(10);
  }

  plat::ManualTimerClock clock;
};

TEST_F(SilentNoticeTest, IsToldOnceASessionWhateverComesBetweenTwoPlays) {
  CANTREL_NEED(plat::CanRenderMidi(), "a General MIDI soundfont");
  const fs::path dir = cantrel_test::TempDir();
  const fs::path midi = dir / "tune.mid";
  WriteSong(midi, 8);
  cantrel_test::StubHttpServer server;
  ASSERT_TRUE(server.ok());
  struct Road {
    const char* what;
    std::function<void()> take;
  };
  const Road roads[] = {
      {"a play stopped by the play button",
       [&] {
         PressPlay();
         ASSERT_TRUE(clock.Step(std::chrono::milliseconds(cantrel_test::kEventWaitMs)))
             << "the play never waited for its next note";
         PressSkin(dlg->toolbarControls[8]);
         EXPECT_EQ(g_isPlaying.load(), 0);
       }},
      {"a play from the Enter key", [&] {
         QTest::keyClick(dlg->scoreControls[0], Qt::Key_Return);
         window_test::PumpUntil([] { return g_isPlaying.load() == 1; }, 120000);
         ASSERT_EQ(g_isPlaying.load(), 1) << "Enter played nothing";
         PlayOut([] { return g_isPlaying.load() == 1; });
       }},
      {"a WAV export while the song plays",
       [&] {
         PressPlay();
         Export(dir / "song.wav");
         EXPECT_TRUE(fs::exists(dir / "song.wav"));
         PlayOut([] { return g_isPlaying.load() == 1; });
       }},
      {"an MP3 export", [&] { Export(dir / "song.mp3"); }},
      {"a MIDI export", [&] {
         Export(dir / "song.mid");
         EXPECT_TRUE(fs::exists(dir / "song.mid"));
       }},
      {"the settings, closed with OK", [&] { Settings([](CConfigDlg* d) { PressSkin(d->okHost); }); }},
      {"the settings, left with Escape",
       [&] { Settings([](CConfigDlg* d) { QTest::keyClick(d, Qt::Key_Escape); }); }},
      {"the settings, the output chosen again",
       [&] {
         Settings([](CConfigDlg* d) {
           window_test::ChooseInList(d->midiOutList, 0);
           PressSkin(d->okHost);
         });
         EXPECT_EQ(dlg->config.midiOutDevice, 0);
       }},
      {"the settings' defaults", [&] {
         Settings([](CConfigDlg* d) {
           PressSkin(d->resetHost);
           PressSkin(d->okHost);
         });
       }},
      {"the input/output settings of the external menu",
       [&] {
         bool opened = false;
         WhenUp<CMidiDlg>(CMidiDlg::Current, [&](CMidiDlg* menu) {
           WhenModal<CInoutConfigDlg>([](CInoutConfigDlg* d) { PressSkin(d->okHost); }, &opened);
           PressSkin(menu->findChild<COffScreenControl*>("1020"));
           QTest::keyClick(menu, Qt::Key_Escape);
         });
         PressSkin(dlg->toolbarControls[4]);
         EXPECT_TRUE(opened);
       }},
      {"the melody channel's preview of an import",
       [&] {
         dialogs.QueueFile(midi);
         bool asked = false;
         WhenUp<CMelodyChannelDlg>(CMelodyChannelDlg::Instance, [&](CMelodyChannelDlg* d) {
           asked = true;
           PressSkin(d->hosts[1]);
           PlayOut([d] { return d->Previewing(); });
           PressSkin(d->hosts[0]);
         });
         FromExternalMenu("1067");
         window_test::PumpUntil([&] { return asked && CMelodyChannelDlg::Instance() == nullptr; });
         EXPECT_TRUE(asked);
       }},
      {"the import tool's play",
       [&] {
         FromExternalMenu("1016");
         window_test::PumpUntil([&] { return dlg->importTool && dlg->importTool->isVisible(); });
         CImportToolDlg* tool = dlg->importTool;
         ASSERT_NE(tool, nullptr);
         dialogs.QueueFile(midi);
         PressSkin(tool->buttonHosts[1]);
         window_test::PumpUntil([&] { return !tool->Parsing() && tool->isEnabled(); });
         PressSkin(tool->buttonHosts[2]);
         ASSERT_TRUE(tool->Previewing());
         PlayOut([tool] { return tool->Previewing(); });
       }},
      {"a note from the MIDI keyboard",
       [&] {
         window_test::ClickScoreEighth(dlg->scoreControls[0], 0);
         std::thread sender([&] { inputs.Feed(0, 0x403C90u); });
         sender.join();
         window_test::PumpUntil([&] { return dlg->song->GetSlotValue(0, 0, false) == 60; });
         EXPECT_EQ(dlg->song->GetSlotValue(0, 0, false), 60);
         Pump();
       }},
      {"the archive's preview page",
       [&] {
         std::string list;
         for (int i = 0; i < 13; ++i)
           list += "曲" + std::to_string(i) + ",x,K" + std::to_string(i) +
                   ",\"http://example.invalid/" + std::to_string(i) + "\",y\r\n";
         server.Set(CWebLibrary::ListPath(0), {200, list, "", false});
         const std::vector<uint8_t> image = dlg->song->SerializeToVector();
         server.Set(CWebLibrary::SongRequestPath("K0"),
                    {200, std::string(image.begin(), image.end()), "", false});
         GneRegistrySet(CWebLibrary::kServerKey, CWebLibrary::kServerName, server.Url(""));
         bool previewed = false;
         QTimer driver;
         QObject::connect(&driver, &QTimer::timeout, [&] {
           CArchiveDlg* archive = CArchiveDlg::Instance();
           CTrialDlg* page = CTrialDlg::Current();
           if (page && page->isVisible()) {
             driver.stop();
             PressSkin(page->findChild<COffScreenControl*>("1012"));
             EXPECT_TRUE(page->Playing()) << "the preview did not play";
             PlayOut([page] { return page->Playing(); });
             previewed = true;
             PressSkin(page->findChild<COffScreenControl*>("1065"));
             driver.start(10);
           } else if (archive && archive->isVisible() && !previewed && archive->webList &&
                      archive->webList->count() >= 13 && archive->isEnabled()) {
             // A double click on the first entry opens its page once its song has come.
             driver.stop();
             QListWidget* list = archive->webList;
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                                list->visualItemRect(list->item(0)).center());
             driver.start(10);
           } else if (archive && archive->isVisible() && previewed && !page) {
             driver.stop();
             QTest::keyClick(archive, Qt::Key_Escape);
           }
         });
         driver.start(10);
         PressSkin(dlg->toolbarControls[7]);
         window_test::PumpUntil([] { return CArchiveDlg::Instance() == nullptr; }, 60000);
         EXPECT_TRUE(previewed);
       }},
      {"a song sent to a phone",
       [&] {
         server.Set(CQrDlg::kUploadPath, {200, "5,xyz", "", false});
         GneRegistrySet(CQrDlg::kServiceKey, CQrDlg::kServiceName, server.Url(""));
         bool shown = false;
         WhenUp<CQrDlg>(CQrDlg::Current, [&](CQrDlg* transfer) {
           window_test::PumpUntil([transfer] { return !transfer->Uploading(); }, 60000);
           shown = true;
           QTest::keyClick(transfer, Qt::Key_Escape);
         });
         FromExternalMenu("1019");
         window_test::PumpUntil([&] { return shown && CQrDlg::Current() == nullptr; }, 120000);
         EXPECT_TRUE(shown);
         GneRegistrySet(CQrDlg::kServiceKey, CQrDlg::kServiceName, "");
       }},
      {"a range played with Ctrl+Space",
       [&] {
         window_test::ClickScoreEighth(dlg->scoreControls[0], 0);
         QTest::keyClick(dlg->scoreControls[0], Qt::Key_B, Qt::ControlModifier);
         QTest::keyClick(dlg->scoreControls[0], Qt::Key_E, Qt::ControlModifier);
         QTest::keyClick(dlg->scoreControls[0], Qt::Key_Space, Qt::ControlModifier);
         window_test::PumpUntil([] { return g_isPlaying.load() == 1; }, 120000);
         ASSERT_EQ(g_isPlaying.load(), 1) << "the range never played";
         PlayOut([] { return g_isPlaying.load() == 1; });
       }},
  };
  // The settings name the output as the default device, or by its number: the previews open
  // the default device whatever the settings name.
  for (const int16_t output : {int16_t{-1}, int16_t{0}}) {
    for (const Road& road : roads) {
      SCOPED_TRACE(std::string(road.what) + ", output " + std::to_string(output));
      Start();
      dlg->config.midiOutDevice = output;
      dlg->OpenMidiOut();
      PlaySongOut();
      ASSERT_EQ(Notices(), 1u);
      road.take();
      Pump();
      EXPECT_EQ(Notices(), 1u) << "told again by the road";
      PlaySongOut();
      EXPECT_EQ(Notices(), 1u) << "told again by the next play";
      dlg.reset();
      cantrel_test::Sink().Clear();
    }
  }
}

}  // namespace
