// The owner of one reporting player: the whole song or a range, with or without an end
// callback, on the default device; release ends the play and closes the device.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "platform/core/timer_thread.h"
#include "tests/music/playback/playback_fixture.h"

namespace playback_test {
namespace {

class FrontTest : public PlaybackTest {
 protected:
  void SetUp() override {
    PlaybackTest::SetUp();
    // The front plays on the default device, whatever device the song player reports on.
    PlayerSettings().ReportingDeviceId.store(5);
  }
  // Waits (real time, bounded) until the player stops playing.
  static bool PlayingEnds() {
    std::unique_lock<std::mutex> lk(PlayerState().mutex);
    return PlayerState().cv.wait_for(lk, std::chrono::seconds(20),
                                     [] { return PlayerState().playing.load() == 0; });
  }
  // Two notes, the second ending at the track's last tick (192).
  static std::unique_ptr<Midi0Data> TwoNotes() {
    return Song(96, {{0, Prog(0, 5)}, {0, On(0, 60)}, {96, Off(0, 60)}, {0, On(0, 62)}, {96, Off(0, 62)}});
  }
  std::vector<std::pair<int, int>> Ticks() {
    std::vector<std::pair<int, int>> out;
    for (const Report& r : Reports()) out.emplace_back(r.index, r.tick);
    return out;
  }
};

// The whole song: every event before the track's length is reported with its tick and then
// sent; the end callback runs once; release closes the device.
TEST_F(FrontTest, WholeSongReportsEachEventAndEndsAtTheTracksLength) {
  auto song = TwoNotes();
  std::atomic<int> ended{0};
  CallBackPlayerFront front;
  ASSERT_EQ(front.Play(song.get(), Recorder(), [&] { ++ended; }), 1);
  ASSERT_TRUE(PlayingEnds());
  front.Release();
  EXPECT_EQ(log_->Bytes(), (std::vector<Bytes>{{0xC0, 5}, {0x90, 60, 100}, {0x80, 60, 0}, {0x90, 62, 100}}))
      << "the note-off at the track's length lies at the end tick";
  EXPECT_EQ(Ticks(), (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 96}, {3, 96}}));
  for (const Report& r : Reports()) EXPECT_TRUE(r.has_event);
  EXPECT_EQ(ended.load(), 1);
  EXPECT_TRUE(log_->Messages().back().reset) << "release closes the device, ending the note";
  EXPECT_EQ(PlayerState().device, nullptr);
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
  front.Release();  // a second release has nothing to do
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
}

// The general form and the two forms without end callback.
TEST_F(FrontTest, RangesAndTheFormsWithoutEndCallback) {
  struct Case {
    const char* name;
    std::function<int(CallBackPlayerFront&, Midi0Data*, PlayEventCallback, PlayEndCallback)> play;
    std::vector<Bytes> sent;
    std::vector<std::pair<int, int>> ticks;
    int ended;
    std::vector<std::string> boxes;
  };
  const Bytes prog = {0xC0, 5}, on60 = {0x90, 60, 100}, off60 = {0x80, 60, 0}, on62 = {0x90, 62, 100},
              off62 = {0x80, 62, 0};
  const Case cases[] = {
      {"general, up to an end tick counted from the offset",
       [](CallBackPlayerFront& f, Midi0Data* s, PlayEventCallback r, PlayEndCallback e) {
         return f.Play(s, r, 1000, 0, 1096, e);
       },
       {prog, on60},
       {{0, 0}, {1, 1000}},
       1,
       {}},
      {"general without end callback, to the song's end",
       [](CallBackPlayerFront& f, Midi0Data* s, PlayEventCallback r, PlayEndCallback) {
         return f.Play(s, r, 1000, 0, -1);
       },
       {prog, on60, off60, on62, off62},
       {{0, 0}, {1, 1000}, {2, 1096}, {3, 1096}, {4, 1192}},
       0,
       {}},
      {"whole song without end callback",
       [](CallBackPlayerFront& f, Midi0Data* s, PlayEventCallback r, PlayEndCallback) { return f.Play(s, r); },
       {prog, on60, off60, on62},
       {{0, 0}, {1, 0}, {2, 96}, {3, 96}},
       0,
       {"CallBackPlayer Error!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_->Clear();
    reports_.clear();
    cantrel_test::Sink().Clear();
    ReportingState().end_tick_errors = 0;
    auto song = TwoNotes();
    std::atomic<int> ended{0};
    CallBackPlayerFront front;
    ASSERT_EQ(c.play(front, song.get(), Recorder(), [&] { ++ended; }), 1);
    ASSERT_TRUE(PlayingEnds());
    front.Release();
    EXPECT_EQ(log_->Bytes(), c.sent);
    EXPECT_EQ(Ticks(), c.ticks);
    EXPECT_EQ(ended.load(), c.ended);
    EXPECT_EQ(cantrel_test::Sink().Texts(), c.boxes);
  }
}

// A song not in event mode: the front says so, the core refuses it, every form answers 0 and
// holds nothing.
TEST_F(FrontTest, ASongNotInEventModeIsRefusedByEveryForm) {
  using Play = std::function<int(CallBackPlayerFront&, Midi0Data*, PlayEventCallback, PlayEndCallback)>;
  const Play forms[] = {
      [](CallBackPlayerFront& f, Midi0Data* s, PlayEventCallback r, PlayEndCallback e) { return f.Play(s, r, e); },
      [](CallBackPlayerFront& f, Midi0Data* s, PlayEventCallback r, PlayEndCallback e) {
        return f.Play(s, r, 0, 0, -1, e);
      },
      [](CallBackPlayerFront& f, Midi0Data* s, PlayEventCallback r, PlayEndCallback) { return f.Play(s, r); },
      [](CallBackPlayerFront& f, Midi0Data* s, PlayEventCallback r, PlayEndCallback) {
        return f.Play(s, r, 0, 0, -1);
      },
  };
  auto notes = NoteSong(96, {{0, On(0, 60)}, {10, Off(0, 60)}});
  int form = 0;
  for (const Play& play : forms) {
    SCOPED_TRACE(form++);
    cantrel_test::Sink().Clear();
    std::atomic<int> ended{0};
    CallBackPlayerFront front;
    EXPECT_EQ(play(front, notes.get(), Recorder(), [&] { ++ended; }), 0);
    EXPECT_EQ(cantrel_test::Sink().Texts(),
              (std::vector<std::string>{"MDSP09000001 Midiの演奏機能で内部エラーが発生しました。",
                                        "MDPL08000004 Midiの演奏機能で内部エラーが起きました。"}));
    front.Release();
    EXPECT_EQ(ended.load(), 0);
    EXPECT_EQ(PlayerState().device, nullptr);
    EXPECT_EQ(PlayerState().playing.load(), 0);
  }
  EXPECT_EQ(log_->Count(), 0u) << "no device was opened";
  EXPECT_TRUE(Reports().empty());
}

// Release mid-song: the player stops where it is, plays nothing more, closes the device and
// ends the playing state; a second play on the same front lets the first player go first.
TEST_F(FrontTest, ReleaseEndsAPlayMidSong) {
  plat::ManualTimerClock clock;
  plat::InstallTimerClock(&clock);
  // Long notes, each followed by an end of track a beat later (the whole song ends there).
  auto first = Song(96, {{0, On(0, 60)}, {96 * 100, Off(0, 60)}, {96, Eot()}});
  auto second = Song(96, {{0, On(0, 70)}, {96 * 100, Off(0, 70)}, {96, Eot()}});
  std::atomic<int> ended{0};
  CallBackPlayerFront front;
  ASSERT_EQ(front.Play(first.get(), Recorder(), [&] { ++ended; }), 1);
  ASSERT_TRUE(clock.Step());  // the first note
  ASSERT_TRUE(log_->WaitForCount(1, std::chrono::seconds(10)));
  ASSERT_TRUE(clock.WaitForWaiter(std::chrono::seconds(10)));  // waiting for the long note's end
  ASSERT_EQ(front.Play(second.get(), Recorder(), [&] { ++ended; }), 1);
  auto msgs = log_->Messages();
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_TRUE(msgs[1].reset) << "the first player's device was closed before the second opened";
  ASSERT_TRUE(clock.Step());  // the second song's note
  ASSERT_TRUE(log_->WaitForCount(3, std::chrono::seconds(10)));
  ASSERT_TRUE(clock.WaitForWaiter(std::chrono::seconds(10)));
  front.Release();
  EXPECT_EQ(PlayerState().playing.load(), 0);
  EXPECT_EQ(PlayerState().device, nullptr);
  EXPECT_FALSE(clock.WaitForWaiter(std::chrono::milliseconds(50))) << "no timer left";
  EXPECT_EQ(log_->Bytes(), (std::vector<Bytes>{{0x90, 60, 100}, {0x90, 70, 100}}));
  EXPECT_TRUE(log_->Messages().back().reset);
  EXPECT_EQ(ended.load(), 0);
  EXPECT_EQ(cantrel_test::Sink().Count(), 0u);
}

}  // namespace
}  // namespace playback_test
