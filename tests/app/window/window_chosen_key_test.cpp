// The key chosen in the key list is the song's key on every road that writes the key's tonic
// chord: the first bar of a range composed with the edit dialog and of the bar menu's compose
// commands, a bar inserted (cleared with its chord), bars added with the bar-count box, a song
// laid out again for another metre, and a tune typed in; the file saved says the key and holds
// its tonic, and the file read again goes on in it. Ctrl+Z after a key choice takes back the
// road before it and keeps the key chosen, tonic and all. A key chosen for an untouched song
// (every beat the key's tonic, no note: the start song, a new song) makes every bar's chord the
// new key's tonic, in the window, the file and the exported MIDI; a song holding a chord or a note
// of the user's takes the key only. Driven as the user drives the window, from a fresh song in C
// major.
#include "tests/app/window/abc_typing.h"
#include "tests/app/window/user_driver.h"

#include "app/bar_commands.h"
#include "dialogs/chord_panel.h"
#include "util/gne.h"
#include "util/music_names.h"

#include <QTest>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

int Row(const char* name) { return CSongData::KeyIndexFromName(name); }

// Keys of each kind: a minor key of flats and one of sharps, major keys of flats and of sharps,
// among them the enharmonic pair of C flat and B.
const std::vector<int>& SomeKeys() {
  static const std::vector<int> keys = {Row("Ebm"), Row("Gb"), Row("Cb"), Row("C#"), Row("F#m")};
  return keys;
}

// The keys tried on the start song: minor keys of six flats and seven sharps, major keys of six
// and seven flats, of seven sharps, and of one flat.
const std::vector<int>& StartSongKeys() {
  static const std::vector<int> keys = {Row("Ebm"), Row("Gb"), Row("Cb"), Row("C#"), Row("A#m"),
                                        Row("F")};
  return keys;
}

std::string KeyName(int key) { return KeySignatureTable[key].name; }

// A chord as its root's pitch class and its type row (0 major, 1 minor), however spelled.
using Chord = std::pair<int, int>;
Chord TonicOf(int key) { return {KeySignatureTable[key].tonic, KeySignatureTable[key].mode}; }

// The pitch classes of the key's scale (a minor key's: those of its relative major).
std::set<int> ScaleOf(int key) {
  const KeySignature& k = KeySignatureTable[key];
  const int n = (k.tonic + (k.mode == 1 ? 3 : 0)) % 12;
  std::set<int> scale;
  for (int step : {0, 2, 4, 5, 7, 9, 11}) scale.insert((n + step) % 12);
  return scale;
}

// A note of an exported file as mido reads it.
struct MidiNote {
  int channel = 0;
  long long tick = 0;
  int pitch = 0;
};

class ChosenKeyTest : public UserDrivenTest {
 protected:
  // A fresh 8-bar song in C major and 4/4: the key list on C and the metre list on 4/4 (the
  // song there was laid out again for it) when the new-song button is answered.
  void FreshSongInC() {
    if (dlg->metreList->currentIndex() != 0) {
      cantrel_test::Sink().QueueAnswer(plat::kIdOk);
      window_test::ChooseInList(dlg->metreList, 0);
      Pump();
      ASSERT_EQ(dlg->metreList->currentIndex(), 0);
    }
    window_test::ChooseInList(dlg->keyList, 0);
    Pump();
    FreshSong();
    ASSERT_EQ(dlg->song->key_index, 0);
    ASSERT_EQ(dlg->song->beats_per_bar, 4);
  }
  // A key chosen in the key list.
  void ChooseKey(int key) {
    window_test::ChooseInList(dlg->keyList, key);
    Pump();
    ASSERT_EQ(dlg->keyList->currentIndex(), key);
    ASSERT_EQ(dlg->song->key_index, key);
  }
  static Chord ChordAt(const CSongData& song, int bar, int beat) {
    int root = -1, type = -1, key = 0, bass = 0;
    song.GetChord(bar, beat, &root, &type, &key, &bass, 0);
    return {root, type};
  }
  Chord ChordAt(int bar, int beat) const { return ChordAt(*dlg->song, bar, beat); }
  // Every beat of the bars first..last holds the key's tonic chord.
  void ExpectTonicBars(int first, int last, int key) const {
    for (int bar = first; bar <= last; ++bar) {
      for (int beat = 0; beat < dlg->song->beats_per_bar; ++beat) {
        EXPECT_EQ(ChordAt(bar, beat), TonicOf(key))
            << "bar " << bar + 1 << " beat " << beat + 1 << " in " << KeyName(key);
      }
    }
  }
  // The first note of a bar (-1 when it has none).
  int FirstNote(int bar) const {
    const int perBar = dlg->song->beats_per_bar * 2;
    for (int c = bar * perBar; c < (bar + 1) * perBar; ++c) {
      for (int s = 0; s < 3; ++s) {
        const int v = dlg->song->cells[c].slot[s];
        if (v >= 0 && v <= 127) return v;
      }
    }
    return -1;
  }
  // A bar inserted before the bar shown in `cell` with the bar menu.
  void InsertBarAt(int cell) {
    const int bars = dlg->song->bar_count;
    ASSERT_TRUE(ChooseFromBarMenu(cell, bar_command::kInsertBar));
    ASSERT_EQ(dlg->song->bar_count, bars + 1);
  }
  // The bar count typed into its box.
  void TypeBarCount(int bars) {
    UserDrivenTest::TypeBarCount(bars);
    ASSERT_EQ(dlg->song->bar_count, bars);
  }
  // The song saved under `file` through the save-as button and its dialog.
  void SaveAs(const fs::path& file) {
    std::error_code error;
    fs::remove(file, error);
    dialogs.QueueFile(file);
    PressButton(3);
    ASSERT_EQ(cantrel_test::ReadFileBytes(file).size(), kSongImageSize);
  }
  // A song file opened through the open button and its dialog.
  void Open(const fs::path& file) {
    dialogs.QueueFile(file);
    PressButton(2);
    ASSERT_EQ(dlg->SongPath(), file);
  }
  static int SavedKey(const fs::path& file) {
    const std::vector<uint8_t> bytes = cantrel_test::ReadFileBytes(file);
    if (bytes.size() < kImageShapeOffset + 12) return -1;
    const uint8_t* k = bytes.data() + kImageShapeOffset + 8;
    return k[0] | k[1] << 8 | k[2] << 16 | k[3] << 24;
  }
  fs::path Files() const { return cantrel_test::TempDir() / "chosen_key"; }
  // Every beat of bars first..last of a saved song holds the key's tonic chord.
  static void ExpectSavedTonicBars(const fs::path& file, int first, int last, int key) {
    int bars = 0, beats = 4, stored = 0, metre = 1;
    std::unique_ptr<CSongData> saved = CSongData::LoadFromFile(file, &bars, &beats, &stored, &metre);
    ASSERT_GT(saved->bar_count, last);
    for (int bar = first; bar <= last; ++bar) {
      for (int beat = 0; beat < saved->beats_per_bar; ++beat) {
        EXPECT_EQ(ChordAt(*saved, bar, beat), TonicOf(key))
            << "the file's bar " << bar + 1 << " beat " << beat + 1;
      }
    }
  }
  // The song exported with 外部/印刷 → ｴｸｽﾎﾟｰﾄ, read with mido: its notes, and the ticks of a bar.
  std::vector<MidiNote> Export(const fs::path& file, long long* barTicks) {
    std::error_code error;
    fs::remove(file, error);
    dialogs.QueueFile(file);
    ExternalMenu(1015);
    window_test::PumpUntil([&] { return !ComposeWorkerRunning() && dlg->isEnabled(); }, 120000);
    Pump();
    EXPECT_TRUE(dlg->lastComposeWritten) << "no MIDI file written";
    int division = 0;
    std::vector<std::string> lines;
    EXPECT_TRUE(cantrel_test::MidoEventLines(file, &division, &lines)) << "mido refused the file";
    *barTicks = static_cast<long long>(division) * dlg->song->beats_per_bar;
    std::vector<MidiNote> notes;
    for (const std::string& line : lines) {
      MidiNote n;
      int velocity = 0;
      long long length = 0;
      if (std::sscanf(line.c_str(), "note %d %lld %d %d %lld", &n.channel, &n.tick, &n.pitch,
                      &velocity, &length) == 5) {
        notes.push_back(n);
      }
    }
    Boxes();
    return notes;
  }

  void SetUp() override {
    UserDrivenTest::SetUp();
    std::error_code error;
    fs::create_directories(Files(), error);
  }
};

// 編集 → 自動でﾒﾛﾃﾞｨとｺｰﾄﾞ作成 over bars 1-8 opens on the key's tonic chord with a note of the
// key; saved, the file says the key and holds that chord; read again, the song is in the key.
TEST_F(ChosenKeyTest, ARangeComposedInTheChosenKeyOpensOnItsTonicAndIsSavedInIt) {
  Start();
  for (const int key : SomeKeys()) {
    SCOPED_TRACE(KeyName(key));
    FreshSongInC();
    ChooseKey(key);
    GneSeedRandomWith(static_cast<uint32_t>(key + 1));
    EditRange(14, 1, 8);
    ASSERT_EQ(dlg->song->bar_count, 8);
    ExpectTonicBars(0, 0, key);
    const int note = FirstNote(0);
    ASSERT_GE(note, 0) << "bar 1 has no melody";
    EXPECT_TRUE(ScaleOf(key).count(note % 12)) << "bar 1 opens on " << note;

    const fs::path file = Files() / ("range_" + std::to_string(key) + ".mwd");
    SaveAs(file);
    EXPECT_EQ(SavedKey(file), key);
    int bars = 0, beats = 4, stored = 0, metre = 1;
    std::unique_ptr<CSongData> saved = CSongData::LoadFromFile(file, &bars, &beats, &stored, &metre);
    EXPECT_EQ(stored, key);
    EXPECT_EQ(ChordAt(*saved, 0, 0), TonicOf(key));

    // Read again after another key was chosen: the key list and a bar inserted follow the file.
    ChooseKey(0);
    Open(file);
    EXPECT_EQ(dlg->keyList->currentIndex(), key);
    EXPECT_EQ(dlg->song->key_index, key);
    InsertBarAt(0);
    ExpectTonicBars(0, 0, key);
  }
}

// The bar menu's compose commands on bar 1 give it the key's tonic chord (the melody of both
// with a note of the key), and a bar inserted, cleared with its chord, holds the tonic chord of
// the key chosen last.
TEST_F(ChosenKeyTest, TheBarMenuWritesTheChosenKeysTonic) {
  Start();
  for (const int key : SomeKeys()) {
    SCOPED_TRACE(KeyName(key));
    FreshSongInC();
    ChooseKey(key);
    GneSeedRandomWith(static_cast<uint32_t>(key + 1));
    ASSERT_TRUE(ChooseFromBarMenu(0, bar_command::kComposeBoth));
    ExpectTonicBars(0, 0, key);
    const int note = FirstNote(0);
    ASSERT_GE(note, 0) << "bar 1 has no melody";
    EXPECT_TRUE(ScaleOf(key).count(note % 12)) << "bar 1 opens on " << note;
    // Back in C a bar inserted is C's; in the key again, its chord composed is the key's tonic.
    ChooseKey(0);
    InsertBarAt(0);
    ExpectTonicBars(0, 0, 0);
    ChooseKey(key);
    ASSERT_TRUE(ChooseFromBarMenu(0, bar_command::kComposeChords));
    ExpectTonicBars(0, 0, key);
    InsertBarAt(2);
    ExpectTonicBars(2, 2, key);
  }
}

// Bars added with the bar-count box take the tonic chord of every key chosen in turn, though
// the song's bars hold the chords of the keys chosen before (none of which went on to another:
// the song holds a bar composed in C, so that a key chosen sets the key only).
TEST_F(ChosenKeyTest, BarsAddedInEveryKeyHoldItsTonic) {
  Start();
  FreshSongInC();
  GneSeedRandomWith(11);
  ASSERT_TRUE(ChooseFromBarMenu(0, bar_command::kComposeBoth));
  ASSERT_GE(FirstNote(0), 0) << "bar 1 has no melody";
  for (int key = 0; key < kKeySignatureCount; ++key) {
    SCOPED_TRACE(KeyName(key));
    ChooseKey(key);
    const int bars = dlg->song->bar_count;
    TypeBarCount(bars + 1);
    ExpectTonicBars(bars, bars, key);
    EXPECT_EQ(ChordAt(bars - 1, 0), TonicOf(key > 0 ? key - 1 : 0)) << "the bar before stays";
  }
}

// A metre change that empties the song makes it in the key chosen; one of the metre kind only
// and one that lays the song out again keep its key, and the bars added after each are in it.
TEST_F(ChosenKeyTest, AMetreChangeKeepsTheChosenKey) {
  Start();
  for (const int key : SomeKeys()) {
    SCOPED_TRACE(KeyName(key));
    FreshSongInC();
    ChooseKey(key);
    auto expectKeyKept = [&](int beats, int kind) {
      ASSERT_EQ(dlg->song->beats_per_bar, beats);
      EXPECT_EQ(dlg->song->metre_kind, kind);
      EXPECT_EQ(dlg->song->key_index, key);
      EXPECT_EQ(dlg->keyList->currentIndex(), key);
      InsertBarAt(0);
      ExpectTonicBars(0, 0, key);
      Boxes();
    };
    // 3/4 empties the song (answered OK); the title is not kept.
    cantrel_test::Sink().QueueAnswer(plat::kIdOk);
    cantrel_test::Sink().QueueAnswer(plat::kIdCancel);
    window_test::ChooseInList(dlg->metreList, 1);
    Pump();
    ASSERT_EQ(dlg->song->beats_per_bar, 3);
    ExpectTonicBars(0, dlg->song->bar_count - 1, key);
    expectKeyKept(3, 1);
    // 6/8 changes the metre kind only.
    window_test::ChooseInList(dlg->metreList, 2);
    Pump();
    expectKeyKept(3, 2);
    // 4/4 lays the song out again (answered OK).
    cantrel_test::Sink().QueueAnswer(plat::kIdOk);
    window_test::ChooseInList(dlg->metreList, 0);
    Pump();
    expectKeyKept(4, 1);
  }
}

// A tune typed in brings its own key: the key list, the bars the tune names no chord for and the
// bars added after it follow the tune's key, not the key chosen before.
TEST_F(ChosenKeyTest, ATuneTypedInBringsItsKeyAndItsTonic) {
  Start();
  FreshSongInC();
  for (const int key : SomeKeys()) {
    // The tune is in another key of the other mode.
    const int tune = (key + kKeySignatureCount / 2 + 3) % kKeySignatureCount;
    SCOPED_TRACE(KeyName(key) + " then a tune in " + KeyName(tune));
    ChooseKey(key);
    ASSERT_TRUE(window_test::TypeAbcTune(
        dlg.get(), QStringLiteral("X:1\nT:Tune\nM:4/4\nL:1/4\nK:") +
                       QString::fromLatin1(KeyName(tune).c_str()) +
                       QStringLiteral("\nCDEF|GABc|\n")));
    Boxes();
    ASSERT_EQ(dlg->song->bar_count, 2);
    EXPECT_EQ(dlg->song->key_index, tune);
    EXPECT_EQ(dlg->keyList->currentIndex(), tune);
    ExpectTonicBars(0, 1, tune);
    TypeBarCount(3);
    ExpectTonicBars(2, 2, tune);
  }
}

// Ctrl+Z after a key choice takes back the road before it and keeps the key chosen: a bar added
// after it is in that key. A road taken after the key choice and undone gives back the song in
// the chosen key. One key after another, on one song.
TEST_F(ChosenKeyTest, CtrlZAfterAKeyChoiceKeepsTheKeyAndItsTonic) {
  Start();
  FreshSongInC();
  for (const int key : SomeKeys()) {
    SCOPED_TRACE(KeyName(key));
    const int bars = dlg->song->bar_count;
    // A road (a bar added), then the key, then Ctrl+Z.
    TypeBarCount(bars + 1);
    ChooseKey(key);
    CtrlZ();
    ASSERT_EQ(dlg->song->bar_count, bars);
    EXPECT_EQ(dlg->song->key_index, key);
    EXPECT_EQ(dlg->keyList->currentIndex(), key);
    // The song given back is untouched: the key kept is the key of all its chords.
    ExpectTonicBars(0, bars - 1, key);
    InsertBarAt(0);
    ExpectTonicBars(0, 0, key);
    // The key, then a road (a bar inserted), then Ctrl+Z: the song before the road, in the key.
    InsertBarAt(1);
    CtrlZ();
    ASSERT_EQ(dlg->song->bar_count, bars + 1);
    EXPECT_EQ(dlg->song->key_index, key);
    InsertBarAt(1);
    ExpectTonicBars(1, 1, key);
  }
}

// What the user does after a road (another key chosen, a bar added, the song saved under
// another name, Ctrl+Z, a file read again) keeps each file's key and its tonic together.
TEST_F(ChosenKeyTest, WhatTheUserDoesAfterARoadKeepsTheKeyAndItsTonic) {
  Start();
  const int first = Row("Ebm"), second = Row("A");
  FreshSongInC();
  ChooseKey(first);
  GneSeedRandomWith(7);
  EditRange(14, 1, 4);
  ExpectTonicBars(0, 0, first);
  const fs::path a = Files() / "after_a.mwd", b = Files() / "after_b.mwd";
  SaveAs(a);
  // Another key, a bar added, the song saved under another name.
  ChooseKey(second);
  TypeBarCount(9);
  ExpectTonicBars(8, 8, second);
  SaveAs(b);
  EXPECT_EQ(SavedKey(a), first);
  EXPECT_EQ(SavedKey(b), second);
  // Ctrl+Z takes the bar back and keeps the key chosen since the save.
  CtrlZ();
  EXPECT_EQ(dlg->song->bar_count, 8);
  EXPECT_EQ(dlg->song->key_index, second);
  // The first file read again is in its own key, and so is its first bar composed anew.
  Open(a);
  EXPECT_EQ(dlg->keyList->currentIndex(), first);
  ASSERT_TRUE(ChooseFromBarMenu(0, bar_command::kComposeBoth));
  ExpectTonicBars(0, 0, first);
  // The second file, read after it, is in the second key.
  Open(b);
  EXPECT_EQ(dlg->keyList->currentIndex(), second);
  InsertBarAt(0);
  ExpectTonicBars(0, 0, second);
}

// The start song (8 bars of C, no note) and, after it, a song made with 新規: a key chosen in the
// key list makes every beat the key's tonic, saved straight after the choice too. Bars 1-4 then
// composed with 編集 → 自動でﾒﾛﾃﾞｨとｺｰﾄﾞ作成 leave bars 5-8 on the key's tonic: in the window, in
// the file saved, and in the MIDI exported, whose bass (channel 2) plays the tonic at each of
// those bars and whose accompaniment there sounds the tonic triad's third (the key's mode).
TEST_F(ChosenKeyTest, AKeyChosenForTheStartSongIsTheKeyOfItsChords) {
  CANTREL_NEED_MIDO();
  Start();
  // The start song.
  ASSERT_EQ(dlg->song->bar_count, 8);
  ASSERT_EQ(dlg->song->key_index, 0);
  ASSERT_EQ(dlg->keyList->currentIndex(), 0);
  ExpectTonicBars(0, 7, 0);
  for (int bar = 0; bar < 8; ++bar) ASSERT_EQ(FirstNote(bar), -1) << "bar " << bar + 1;
  bool first = true;
  for (const int key : StartSongKeys()) {
    SCOPED_TRACE(KeyName(key));
    if (!first) FreshSongInC();
    first = false;
    ChooseKey(key);
    ExpectTonicBars(0, 7, key);
    const fs::path chosen = Files() / ("chosen_" + std::to_string(key) + ".mwd");
    SaveAs(chosen);
    EXPECT_EQ(SavedKey(chosen), key);
    ExpectSavedTonicBars(chosen, 0, 7, key);

    GneSeedRandomWith(static_cast<uint32_t>(key + 3));
    EditRange(14, 1, 4);
    ASSERT_EQ(dlg->song->bar_count, 8);
    ASSERT_GE(FirstNote(0), 0) << "bars 1-4 were not composed";
    ExpectTonicBars(0, 0, key);
    ExpectTonicBars(4, 7, key);
    for (int bar = 4; bar < 8; ++bar) EXPECT_EQ(FirstNote(bar), -1) << "bar " << bar + 1;
    const fs::path composed = Files() / ("composed_" + std::to_string(key) + ".mwd");
    SaveAs(composed);
    EXPECT_EQ(SavedKey(composed), key);
    ExpectSavedTonicBars(composed, 4, 7, key);
    ExpectSavedTonicBars(composed, 0, 0, key);

    long long barTicks = 0;
    const std::vector<MidiNote> notes =
        Export(Files() / ("composed_" + std::to_string(key) + ".mid"), &barTicks);
    ASSERT_GT(barTicks, 0);
    const long long lead = dlg->config.leadInBars;
    const int tonic = KeySignatureTable[key].tonic % 12;
    const int third = (tonic + (KeySignatureTable[key].mode == 1 ? 3 : 4)) % 12;
    std::set<int> accompaniment;
    for (int bar = 4; bar < 8; ++bar) {
      const long long start = (lead + bar) * barTicks;
      const MidiNote* bass = nullptr;
      for (const MidiNote& n : notes) {
        if (n.tick < start || n.tick >= start + barTicks) continue;
        if (n.channel == 2 && (!bass || n.tick < bass->tick)) bass = &n;
        if (n.channel == 3 || n.channel == 7) accompaniment.insert(n.pitch % 12);
      }
      ASSERT_NE(bass, nullptr) << "no bass in bar " << bar + 1;
      EXPECT_EQ(bass->pitch % 12, tonic) << "the bass opening bar " << bar + 1;
    }
    EXPECT_TRUE(accompaniment.count(third)) << "bars 5-8 sound no " << third;
    const int otherThird = (tonic + (KeySignatureTable[key].mode == 1 ? 4 : 3)) % 12;
    EXPECT_FALSE(accompaniment.count(otherThird)) << "bars 5-8 sound " << otherThird;
  }
}

// Every key chosen in turn for an untouched song (the choice before left it untouched) makes it
// the key's song; bars added after it and a bar inserted are the key's too.
TEST_F(ChosenKeyTest, EveryKeyChosenForAnUntouchedSongIsTheKeyOfAllItsChords) {
  Start();
  FreshSongInC();
  for (int key = kKeySignatureCount - 1; key >= 0; --key) {
    SCOPED_TRACE(KeyName(key));
    ChooseKey(key);
    ExpectTonicBars(0, dlg->song->bar_count - 1, key);
  }
  TypeBarCount(10);
  InsertBarAt(0);
  ExpectTonicBars(0, 10, 0);
}

// A song holding a chord or a note of the user's keeps them: the key list sets the key only, and
// the chords of the song stay as they were, in the window and in the file saved.
TEST_F(ChosenKeyTest, AKeyChosenAfterTheUsersChordOrNoteSetsTheKeyOnly) {
  struct Case {
    const char* what;
    std::function<void()> enter;
  };
  const Case cases[] = {
      {"an A chord chosen in the chord panel on bar 1",
       [this] {
         QTest::mouseClick(dlg->chordCellControls[0], Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
         Pump();
         ASSERT_TRUE(g_chordPanel->isVisible());
         window_test::ChooseInList(g_chordPanel->rootList, 9);  // A
         Pump();
         ASSERT_EQ(ChordAt(0, 0).first, 9);
       }},
      {"a note set in the step input on bar 1",
       [this] {
         StepEdit(0, 64);
         ASSERT_EQ(FirstNote(0), 64);
       }},
  };
  Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const int key : {Row("Ebm"), Row("F")}) {
      SCOPED_TRACE(KeyName(key));
      FreshSongInC();
      c.enter();
      std::vector<Chord> before;
      for (int bar = 0; bar < 8; ++bar)
        for (int beat = 0; beat < 4; ++beat) before.push_back(ChordAt(bar, beat));
      const int note = FirstNote(0);
      ChooseKey(key);
      std::vector<Chord> after;
      for (int bar = 0; bar < 8; ++bar)
        for (int beat = 0; beat < 4; ++beat) after.push_back(ChordAt(bar, beat));
      EXPECT_EQ(after, before);
      EXPECT_EQ(FirstNote(0), note);
      const fs::path file = Files() / ("touched_" + std::to_string(key) + ".mwd");
      SaveAs(file);
      EXPECT_EQ(SavedKey(file), key);
      ExpectSavedTonicBars(file, 1, 7, 0);
    }
  }
}

}  // namespace
