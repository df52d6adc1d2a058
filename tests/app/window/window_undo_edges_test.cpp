// The edges of the undo and of typing, driven as the user drives the window: one Ctrl+Z takes
// back the last road that changed the song and nothing the user set after it (a title typed, a
// key or a style chosen, a tempo, a part's settings), even a value set back to what the road had
// set, and gives back the extra information of the song it gives back; a save between a road and
// its undo fixes the file Ctrl+S writes;
// and the melody panel follows every change of the song, so that a syllable typed in it lands on
// the note it shows or is refused aloud.
#include "tests/app/window/user_driver.h"

#include "tests/app/window/abc_typing.h"

#include "app/bar_commands.h"
#include "dialogs/lyric_panel.h"
#include "dialogs/part_settings_dialogs.h"
#include "dialogs/song_detail_dialogs.h"
#include "dialogs/song_info_dialog.h"
#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "platform/core/folders.h"
#include "util/gne.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QSpinBox>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;
using window_test::Native;
using window_test::VisitNextFileDialog;

// A value the user sets between a road and Ctrl+Z, and what the window and the held file show of
// it after the Ctrl+Z and a Ctrl+S. The road is the bar menu's octave up on bar 1 unless the case
// names another; `first` is what the user does before it.
struct Case {
  const char* what;
  std::function<void()> between;
  std::function<void()> check;
  std::function<void()> road = {};
  std::function<void()> first = {};
  // Whether a.mwd, saved after the Ctrl+Z, is the file the same steps write without the road
  // (false where `between` itself takes something back).
  bool sameWithoutTheRoad = true;
};

class UndoEdgesTest : public UserDrivenTest {
 protected:
  void TearDown() override {
    plat::InstallFileDialogs(nullptr);
    UserDrivenTest::TearDown();
  }

  fs::path Files() const { return cantrel_test::TempDir() / "edges"; }
  fs::path A() const { return Files() / "a.mwd"; }
  fs::path B() const { return Files() / "b.mwd"; }

  // c.mwd's key (E), and the key a case chooses for a.mwd (D).
  static constexpr int kCKey = 4;
  static constexpr int kAKey = 2;

  // A started window with the real file dialogs, holding a.mwd: eight bars of eighth notes in
  // C major, saved through the save dialog, with the title 朝. Beside it: c.mwd, another song
  // in E with the title 夕べ and extra texts of its own, and tune.mid.
  void StartHoldingA() {
    // Each window starts as the first did: without the settings and the working song an earlier
    // window left, the generator seeded anew.
    {
      std::error_code error;
      for (const auto& entry : fs::directory_iterator(plat::UserDataFolder(), error)) {
        fs::remove_all(entry.path(), error);
      }
    }
    GneSeedRandomWith(1);
    Start();
    real.SetParent(dlg.get());
    plat::InstallFileDialogs(&real);
    std::error_code error;
    fs::remove_all(Files(), error);
    fs::create_directories(Files());
    {
      CSongData c;
      c.Reset(4, 4, kCKey, 1);
      for (int n = 0; n < 32; ++n) c.SetNote(n / 8, n % 8, 67, CSongData::NoteValueIndex(1), false);
      for (int i = 0; i < kExtraTextCount; ++i) c.SetExtraText(i, "c" + std::to_string(i));
      c.info.SetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize, "夕べ");
      fs::path target = Files() / "c.mwd";
      ASSERT_TRUE(c.SaveAs(4, kCKey, &target, 1));
    }
    window_test::WriteMelodyMidi(Files() / "tune.mid", 64);
    NewSong(8, 4);
    for (int c = 0; c < 64; ++c) {
      dlg->song->SetNote(c / 8, c % 8, 60 + c % 12, CSongData::NoteValueIndex(1), false);
    }
    dlg->song->info.SetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize, "朝");
    dlg->RefreshMelodyBox(1);
    dlg->RefreshScore(1);
    SaveAs(A());
    ASSERT_EQ(Title(), "a.mwd");
    Sink().Clear();
  }

  // The save button's dialog, the name typed into it.
  void SaveAs(const fs::path& file) {
    auto visit = VisitNextFileDialog(Native(file));
    PressButton(3);
    ASSERT_TRUE(visit->shown);
  }

  // The bar menu's octave up on a bar: a road that rewrites the bar's cells.
  void OctaveUp(int cell) { ASSERT_TRUE(ChooseFromBarMenu(cell, bar_command::kBarOctaveUp, true)); }

  // The file dialog the road opens next takes `file`.
  static void NextDialogTakes(const fs::path& file) { VisitNextFileDialog(Native(file)); }
  // A tempo typed over the one in the tempo box, then Tab (the text selected with End and
  // Shift+Home: Ctrl+A on the window is the ABC dialog's key).
  void TypeTempo(int bpm) {
    QSpinBox* box = dlg->tempoSpin;
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(box, QString::number(bpm));
    QTest::keyClick(box, Qt::Key_Tab);
  }
  // 曲情報's title typed over.
  void TypeTitle(const char* title) {
    SongInfo([title](CSongInfoDlg* d) { window_test::TypeOver(d->title, plat::ToQString(title)); });
  }
  // A modal dialog that 曲情報 opens with one of its buttons, `fill` run on it, then its 閉じる.
  template <typename D>
  static void SubDialog(CSongInfoDlg* info, int button, const std::function<void(D*)>& fill) {
    bool opened = false;
    WhenModal<D>(
        [fill](D* d) {
          fill(d);
          PressSkin(d->closeHost);
        },
        &opened);
    PressSkin(info->hosts[button]);
    EXPECT_TRUE(opened);
  }

  // 曲情報 opened from its button, `fill` run on it, then 閉じる.
  void SongInfo(const std::function<void(CSongInfoDlg*)>& fill) {
    bool opened = false;
    WhenModal<CSongInfoDlg>(
        [fill](CSongInfoDlg* d) {
          fill(d);
          PressSkin(d->hosts[0]);
        },
        &opened);
    PressButton(10);
    Pump();
    ASSERT_TRUE(opened);
  }
  static std::unique_ptr<CSongData> Load(const fs::path& path) {
    int bars = 8, beats = 4, key = 0, metre = 1;
    bool ok = false;
    auto song = CSongData::LoadFromFile(path, &bars, &beats, &key, &metre, &ok);
    return ok ? std::move(song) : nullptr;
  }
  std::string Info(size_t offset, size_t size) const {
    return dlg->song->info.GetText(offset, size);
  }
  // The lyric text of a song, and the alias that 曲情報 keeps behind it in the lyrics block.
  static std::string LyricText(const CSongData& song) {
    return std::string(song.lyrics_area, strnlen(song.lyrics_area, kAliasOffset));
  }
  static std::string AliasText(const CSongData& song) {
    return std::string(song.lyrics_area + kAliasOffset,
                       strnlen(song.lyrics_area + kAliasOffset, kAliasSize));
  }
  static constexpr size_t kAliasOffset = 1536;
  static constexpr size_t kAliasSize = 256;
  // The song's cells and bars as a byte image of its cells alone.
  static std::vector<int32_t> Slots(const CSongData& song) {
    std::vector<int32_t> out;
    for (int c = 0; c < song.SongCells(); ++c) {
      out.insert(out.end(), song.cells[c].slot, song.cells[c].slot + 3);
    }
    return out;
  }

  // a.mwd as Ctrl+S writes it after the case's steps without its road: what the road and its
  // undo must leave.
  std::vector<uint8_t> SavedWithoutTheRoad(const Case& c) {
    StartHoldingA();
    if (HasFatalFailure()) return {};
    if (c.first) c.first();
    if (HasFatalFailure()) return {};
    c.between();
    Pump();
    Sink().Clear();
    CtrlS();
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "Ctrl+S writes a.mwd unasked";
    std::vector<uint8_t> saved = cantrel_test::ReadFileBytes(A());
    CloseWindow();
    return saved;
  }

  plat::QtFileDialogs real;
  // What a.mwd held before the road.
  std::vector<uint8_t> fileBefore;
};

// Ctrl+Z after a road gives back the song's cells as they were, and keeps every value the user
// set after the road, even one set back to what the road had set, through a road between that
// changed nothing; the values the user did not set, the extra texts among them, come back as
// they were before the road. Ctrl+S then writes all of it into the held file.
TEST_F(UndoEdgesTest, AnUndoTakesBackTheRoadAndNothingSetAfterIt) {
  int chosenSlot = -1;
  int chosen = -1;
  // 曲情報 → 拡張: アーティスト Hanako, コメント memo, 閉じる; 原題 Morning; 閉じる; Ctrl+S.
  const auto extraTexts = [this] {
    SongInfo([](CSongInfoDlg* d) {
      SubDialog<CExtraInfoDlg>(d, 4, [](CExtraInfoDlg* e) {
        window_test::TypeOver(e->edits[5], QStringLiteral("Hanako"));
        e->comment->setFocus();
        QTest::keyClicks(e->comment, QStringLiteral("memo"));
      });
      window_test::TypeOver(d->original, QStringLiteral("Morning"));
    });
    CtrlS();
    ASSERT_EQ(Boxes(), std::vector<std::string>{});
    const auto saved = Load(A());
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->ExtraText(5), "Hanako");
  };
  // The song after the undo has them, and Ctrl+S writes a.mwd as it was before the road.
  const auto textsBack = [this] {
    EXPECT_EQ(dlg->song->ExtraText(5), "Hanako");
    EXPECT_EQ(dlg->song->ExtraText(6), "memo");
    EXPECT_EQ(dlg->song->ExtraText(8), "Morning");
    const auto saved = Load(A());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->ExtraText(5), "Hanako");
    EXPECT_EQ(saved->ExtraText(8), "Morning");
    EXPECT_TRUE(cantrel_test::ReadFileBytes(A()) == fileBefore) << "a.mwd as before the road";
  };
  // The extra texts as above, with the key chosen in the key list before them.
  const auto extraTextsAndKey = [this, extraTexts] {
    window_test::ChooseInList(dlg->keyList, kAKey);
    ASSERT_EQ(dlg->song->key_index, kAKey);
    extraTexts();
  };
  const auto openedUnchanged = [this] { SongInfo([](CSongInfoDlg*) {}); };
  const auto textsKeyAndTitleBack = [this, textsBack] {
    EXPECT_EQ(dlg->song->key_index, kAKey);
    EXPECT_EQ(dlg->keyList->currentIndex(), kAKey);
    EXPECT_EQ(Info(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "朝");
    textsBack();
  };
  const QString tune = QStringLiteral("X:1\nT:Tune\nM:4/4\nL:1/4\nQ:1/4=100\nK:G\nGABc|dcBA|G4|\n");
  const auto titleKept = [this] {
    EXPECT_EQ(Info(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "夕焼け");
    const auto saved = Load(A());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->info.GetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "夕焼け");
  };
  const std::vector<Case> cases = {
      {"a title and a composer typed into 曲情報",
       [this] {
         SongInfo([](CSongInfoDlg* d) {
           window_test::TypeOver(d->title, plat::ToQString("夕焼け"));
           window_test::TypeOver(d->composer, QStringLiteral("Taro"));
         });
       },
       [this] {
         EXPECT_EQ(Info(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "夕焼け");
         EXPECT_EQ(Info(SongInfoBlock::kComposer, SongInfoBlock::kComposerSize), "Taro");
         const auto saved = Load(A());
         ASSERT_NE(saved, nullptr);
         EXPECT_EQ(saved->info.GetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "夕焼け");
         EXPECT_EQ(saved->info.GetText(SongInfoBlock::kComposer, SongInfoBlock::kComposerSize),
                   "Taro");
       }},
      {"an instrument chosen in 曲情報",
       [this] {
         SongInfo([](CSongInfoDlg* d) { window_test::ChooseInList(d->vocal, 40); });
       },
       [this] {
         EXPECT_EQ(dlg->song->info.GetInt(SongInfoBlock::kMelodyProgram), 40);
         const auto saved = Load(A());
         ASSERT_NE(saved, nullptr);
         EXPECT_EQ(saved->info.GetInt(SongInfoBlock::kMelodyProgram), 40);
       }},
      {"a key chosen in the key list",
       [this] { window_test::ChooseInList(dlg->keyList, 3); },
       [this] {
         EXPECT_EQ(dlg->song->key_index, 3);
         EXPECT_EQ(dlg->keyList->currentIndex(), 3);
         const auto saved = Load(A());
         ASSERT_NE(saved, nullptr);
         EXPECT_EQ(saved->key_index, 3);
       }},
      {"a style chosen in the style list",
       [this, &chosenSlot] {
         const int row = dlg->styleList->currentIndex() == 1 ? 2 : 1;
         window_test::ChooseInList(dlg->styleList, row);
         chosenSlot = dlg->styleList->currentData().toInt();
         ASSERT_EQ(dlg->song->info.GetInt(SongInfoBlock::kStyleSlot), chosenSlot);
       },
       [this, &chosenSlot] {
         const int slot = chosenSlot;
         EXPECT_EQ(dlg->styleList->currentData().toInt(), slot);
         EXPECT_EQ(dlg->song->info.GetInt(SongInfoBlock::kStyleSlot), slot);
         const auto saved = Load(A());
         ASSERT_NE(saved, nullptr);
         EXPECT_EQ(saved->info.GetInt(SongInfoBlock::kStyleSlot), slot);
       }},
      {"a tempo typed into its box", [this] { TypeTempo(141); },
       [this] {
         EXPECT_EQ(dlg->tempoSpin->value(), 141);
         const auto saved = Load(A());
         ASSERT_NE(saved, nullptr);
         EXPECT_EQ(saved->info.GetInt(SongInfoBlock::kTempo), 141);
       }},
      {"the bass chosen in 曲情報",
       [this, &chosen] {
         SongInfo([&chosen](CSongInfoDlg* d) {
           chosen = d->bass->currentIndex() == 33 ? 34 : 33;
           window_test::ChooseInList(d->bass, chosen);
         });
         ASSERT_EQ(dlg->song->style.instrument[2], chosen);
       },
       [this, &chosen] {
         EXPECT_EQ(dlg->song->style.instrument[2], chosen);
         const auto saved = Load(A());
         ASSERT_NE(saved, nullptr);
         EXPECT_EQ(saved->style.instrument[2], chosen);
       }},
      {"the bass's volume set in its settings (曲情報 → ベース ...)",
       [this, &chosen] {
         SongInfo([&chosen](CSongInfoDlg* d) {
           SubDialog<CHarmonyDlg>(d, 7, [&chosen](CHarmonyDlg* h) {
             chosen = h->volume->value() == 77 ? 78 : 77;
             h->volume->setFocus();
             QTest::keyClick(h->volume, Qt::Key_End);
             QTest::keyClick(h->volume, Qt::Key_Home, Qt::ShiftModifier);
             QTest::keyClicks(h->volume, QString::number(chosen));
           });
         });
         ASSERT_EQ(dlg->song->style.mixer[2].volume, chosen);
       },
       [this, &chosen] {
         EXPECT_EQ(dlg->song->style.mixer[2].volume, chosen);
         const auto saved = Load(A());
         ASSERT_NE(saved, nullptr);
         EXPECT_EQ(saved->style.mixer[2].volume, chosen);
       }},
      {"a title typed, then a road that changes nothing (Ctrl+. on a song without lyrics)",
       [this] {
         TypeTitle("夕焼け");
         const std::vector<uint8_t> song = dlg->song->SerializeToVector();
         ClickScoreRow(0);
         QTest::keyClick(dlg.get(), Qt::Key_Period, Qt::ControlModifier);
         Pump();
         ASSERT_TRUE(dlg->song->SerializeToVector() == song);
       },
       titleKept},
      {"a title typed, then a road that is refused (a damaged song file dropped)",
       [this] {
         TypeTitle("夕焼け");
         const fs::path bad = Files() / "bad.mwd";
         cantrel_test::WriteFileBytes(bad, std::vector<uint8_t>(300, 0xEE));
         window_test::DropFile(dlg.get(), bad);
         Pump();
         ASSERT_FALSE(Boxes().empty()) << "the refusal is said";
         ASSERT_EQ(Title(), "a.mwd");
       },
       titleKept},
      // The extra information typed and saved, then a road that replaces the song: Ctrl+Z gives
      // it back with the song.
      {"extra texts, then 新規", [] {}, textsBack,
       [this] {
         Sink().QueueAnswer(plat::kIdOk);
         PressButton(1);
         Boxes();
         ASSERT_EQ(dlg->song->ExtraText(5), "");
       },
       extraTexts},
      {"extra texts, then a tune of Ctrl+A", [] {}, textsBack,
       [this, tune] {
         ASSERT_TRUE(window_test::TypeAbcTune(dlg.get(), tune));
         ASSERT_EQ(Title(), "");
       },
       extraTexts},
      {"extra texts, then another song opened (読込)", [] {}, textsBack,
       [this] {
         NextDialogTakes(Files() / "c.mwd");
         PressButton(2);
         ASSERT_EQ(Title(), "c.mwd");
         ASSERT_EQ(dlg->song->ExtraText(5), "c5");
       },
       extraTexts},
      {"extra texts, then a MIDI file imported", [] {}, textsBack,
       [this] {
         TakeTheProposedChannelWhenAsked();
         NextDialogTakes(Files() / "tune.mid");
         ExternalMenu(1067);
         ASSERT_EQ(Title(), "tune.mwd");
       },
       extraTexts},
      // The same roads, then 曲情報 opened and closed with nothing changed in it: a step that
      // changes nothing makes nothing the user's, and Ctrl+Z gives back a.mwd's texts, its key
      // and its title.
      {"extra texts and a key, then 新規, then 曲情報 left unchanged", openedUnchanged,
       textsKeyAndTitleBack,
       [this] {
         Sink().QueueAnswer(plat::kIdOk);
         PressButton(1);
         Boxes();
         ASSERT_EQ(dlg->song->ExtraText(5), "");
         ASSERT_EQ(Info(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "");
       },
       extraTextsAndKey},
      {"extra texts and a key, then a tune of Ctrl+A, then 曲情報 left unchanged",
       openedUnchanged, textsKeyAndTitleBack,
       [this, tune] {
         ASSERT_TRUE(window_test::TypeAbcTune(dlg.get(), tune));
         ASSERT_EQ(Info(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "Tune");
       },
       extraTextsAndKey},
      {"extra texts and a key, then another song opened (読込), then 曲情報 left unchanged",
       openedUnchanged, textsKeyAndTitleBack,
       [this] {
         NextDialogTakes(Files() / "c.mwd");
         PressButton(2);
         ASSERT_EQ(Title(), "c.mwd");
         ASSERT_EQ(dlg->song->key_index, kCKey);
         ASSERT_EQ(Info(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "夕べ");
       },
       extraTextsAndKey},
      // A title typed after one road and saved, then another road: Ctrl+Z takes back the second
      // road alone, and the title typed comes back with the song it was typed into.
      {"a title typed after a road, then another song opened (読込)", [] {},
       [this, titleKept] {
         titleKept();
         EXPECT_TRUE(cantrel_test::ReadFileBytes(A()) == fileBefore) << "a.mwd as saved";
       },
       [this] {
         NextDialogTakes(Files() / "c.mwd");
         PressButton(2);
         ASSERT_EQ(Title(), "c.mwd");
         ASSERT_EQ(Info(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "夕べ");
       },
       [this] {
         OctaveUp(0);
         TypeTitle("夕焼け");
         CtrlS();
         ASSERT_EQ(Boxes(), std::vector<std::string>{});
       }},
      {"a style category chosen in its list",
       [this, &chosen] {
         chosen = dlg->categoryList->currentIndex() == 1 ? 2 : 1;
         window_test::ChooseInList(dlg->categoryList, chosen);
         ASSERT_EQ(dlg->song->info.GetInt(SongInfoBlock::kStyleCategory), chosen);
       },
       [this, &chosen] {
         EXPECT_EQ(dlg->categoryList->currentIndex(), chosen);
         EXPECT_EQ(dlg->song->info.GetInt(SongInfoBlock::kStyleCategory), chosen);
         const auto saved = Load(A());
         ASSERT_NE(saved, nullptr);
         EXPECT_EQ(saved->info.GetInt(SongInfoBlock::kStyleCategory), chosen);
       }},
      {"a lyric text (曲情報 → 歌詞) and an alias typed into 曲情報",
       [this] {
         SongInfo([](CSongInfoDlg* d) {
           bool opened = false;
           WhenModal<CLyricDlg>(
               [](CLyricDlg* l) {
                 l->lyricBox->setFocus();
                 for (const QChar ch : plat::ToQString("ゆうやけ")) {
                   QTest::sendKeyEvent(QTest::Click, l->lyricBox, Qt::Key_unknown, QString(ch),
                                       Qt::NoModifier);
                 }
                 PressSkin(l->buttonHosts[0]);  // 閉じる
               },
               &opened);
           PressSkin(d->hosts[1]);
           EXPECT_TRUE(opened);
           window_test::TypeOver(d->alias, QStringLiteral("Sunset"));
         });
         ASSERT_EQ(LyricText(*dlg->song), "ゆうやけ");
       },
       [this] {
         EXPECT_EQ(LyricText(*dlg->song), "ゆうやけ");
         EXPECT_EQ(AliasText(*dlg->song), "Sunset");
         const auto saved = Load(A());
         ASSERT_NE(saved, nullptr);
         EXPECT_EQ(LyricText(*saved), "ゆうやけ");
         EXPECT_EQ(AliasText(*saved), "Sunset");
       }},
      // Between two undos of a tune in G (its title Tune, its tempo 100), the user sets the key,
      // the title and the tempo to the tune's own: the second Ctrl+Z keeps them.
      {"the key, title and tempo of the tune set between two undos",
       [this, &chosen] {
         CtrlZ();
         ASSERT_EQ(dlg->song->key_index, 0);
         ASSERT_EQ(Info(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "朝");
         ASSERT_EQ(dlg->tempoSpin->value(), chosen) << "the tempo before the tune";
         window_test::ChooseInList(dlg->keyList, 1);  // G
         SongInfo([](CSongInfoDlg* d) { window_test::TypeOver(d->title, QStringLiteral("Tune")); });
         TypeTempo(100);
       },
       [this] {
         EXPECT_EQ(dlg->song->key_index, 1);
         EXPECT_EQ(dlg->keyList->currentIndex(), 1);
         EXPECT_EQ(Info(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "Tune");
         EXPECT_EQ(dlg->tempoSpin->value(), 100);
         const auto saved = Load(A());
         ASSERT_NE(saved, nullptr);
         EXPECT_EQ(saved->key_index, 1);
         EXPECT_EQ(saved->info.GetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "Tune");
         EXPECT_EQ(saved->info.GetInt(SongInfoBlock::kTempo), 100);
       },
       [this, tune, &chosen] {
         chosen = dlg->tempoSpin->value();
         ASSERT_NE(chosen, 100);
         ASSERT_TRUE(window_test::TypeAbcTune(dlg.get(), tune));
         ASSERT_EQ(dlg->song->key_index, 1);
         ASSERT_EQ(Info(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize), "Tune");
         ASSERT_EQ(dlg->tempoSpin->value(), 100);
       },
       {},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> withoutTheRoad;
    if (c.sameWithoutTheRoad) {
      withoutTheRoad = SavedWithoutTheRoad(c);
      if (HasFatalFailure()) return;
      ASSERT_FALSE(withoutTheRoad.empty());
    }
    StartHoldingA();
    if (HasFatalFailure()) return;
    if (c.first) c.first();
    if (HasFatalFailure()) return;
    fileBefore = cantrel_test::ReadFileBytes(A());
    const std::vector<int32_t> cells = Slots(*dlg->song);
    if (c.road) {
      c.road();
    } else {
      OctaveUp(0);
    }
    Pump();
    if (HasFatalFailure()) return;
    ASSERT_NE(Slots(*dlg->song), cells) << "the road changed the cells";
    c.between();
    Pump();
    if (HasFatalFailure()) return;
    CtrlZ();
    EXPECT_EQ(Slots(*dlg->song), cells) << "the road is taken back";
    EXPECT_EQ(Title(), "a.mwd");
    CtrlS();
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "Ctrl+S writes a.mwd unasked";
    const auto saved = Load(A());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(Slots(*saved), cells);
    c.check();
    if (c.sameWithoutTheRoad) {
      EXPECT_TRUE(cantrel_test::ReadFileBytes(A()) == withoutTheRoad)
          << "a.mwd as the same steps without the road write it";
    }
    CloseWindow();
  }
}

// A save between a road and its undo fixes the file the window holds: the undo gives back the
// song, and Ctrl+S after it writes the file last saved, never the one held before the road.
TEST_F(UndoEdgesTest, ASaveBetweenARoadAndItsUndoKeepsTheFileItWrote) {
  struct SaveCase {
    const char* what;
    std::function<void()> road;
    std::function<void()> save;
    fs::path kept;  // the file Ctrl+S writes after the undo
  };
  const std::vector<SaveCase> cases = {
      {"Ctrl+S", [this] { OctaveUp(0); }, [this] { CtrlS(); }, A()},
      {"Save As b.mwd", [this] { OctaveUp(0); }, [this] { SaveAs(B()); }, B()},
      {"an opened file saved as b.mwd",
       [this] {
         const fs::path other = Files() / "other.mwd";
         {
           CSongData song;
           song.Reset(4, 4, 0, 1);
           fs::path target = other;
           ASSERT_TRUE(song.SaveAs(4, 0, &target, 1));
         }
         auto visit = VisitNextFileDialog(Native(other));
         PressButton(2);
         ASSERT_TRUE(visit->shown);
         ASSERT_EQ(Title(), "other.mwd");
       },
       [this] { SaveAs(B()); }, B()},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartHoldingA();
    if (HasFatalFailure()) return;
    const std::vector<int32_t> cells = Slots(*dlg->song);
    const std::vector<uint8_t> fileA = cantrel_test::ReadFileBytes(A());
    c.road();
    c.save();
    Pump();
    ASSERT_EQ(Title(), c.kept.filename().string());
    const std::vector<uint8_t> written = cantrel_test::ReadFileBytes(c.kept);

    CtrlZ();
    EXPECT_EQ(Slots(*dlg->song), cells) << "the song from before the road";
    EXPECT_EQ(Title(), c.kept.filename().string()) << "the file the save wrote stays held";
    EXPECT_EQ(dlg->SongPath(), c.kept);

    // A further edit, then Ctrl+S: the saved file takes it, unasked; a.mwd keeps what it had.
    OctaveUp(1);
    Sink().Clear();
    CtrlS();
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    const auto saved = Load(c.kept);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(Slots(*saved), Slots(*dlg->song));
    EXPECT_NE(cantrel_test::ReadFileBytes(c.kept), written);
    if (c.kept != A()) {
      EXPECT_EQ(cantrel_test::ReadFileBytes(A()), fileA) << "a.mwd untouched";
    }
    CloseWindow();
  }
}

// The open melody panel shows the song's cell at its cursor after every road that changes the
// song, and a syllable typed into its lyric box lands on that note, or is refused with a beep
// where no note starts.
// 新規 hides the melody panel, which stays hidden through the undo that brings the song back; a
// click on a note shows it again at that note.
TEST_F(UndoEdgesTest, ANewSongHidesTheMelodyPanelUntilANoteIsClicked) {
  StartHoldingA();
  ClickScoreRow(0, 2);
  window_test::PumpUntil([&] { return g_melodyPanel->isVisible(); });
  ASSERT_TRUE(g_melodyPanel->isVisible());
  Sink().QueueAnswer(plat::kIdOk);
  PressButton(1);
  Pump();
  EXPECT_FALSE(g_melodyPanel->isVisible()) << "新規 hides the panel";
  CtrlZ();
  EXPECT_FALSE(g_melodyPanel->isVisible()) << "the undo leaves it hidden";
  ClickScoreRow(1, 4);
  window_test::PumpUntil([&] { return g_melodyPanel->isVisible(); });
  EXPECT_TRUE(g_melodyPanel->isVisible());
  EXPECT_EQ(std::make_pair(dlg->melodyFields.cursorBar, dlg->melodyFields.cursorEighth),
            std::make_pair(1, 4));
  Boxes();
}

TEST_F(UndoEdgesTest, TheMelodyPanelFollowsEveryChangeOfTheSong) {
  struct PanelCase {
    const char* what;
    std::function<void()> road;
    bool noteAfter;  // a note starts at the panel's place after the road
  };
  const std::vector<PanelCase> cases = {
      {"the bar under the panel deleted (bar menu)",
       [this] { ASSERT_TRUE(ChooseFromBarMenu(0, bar_command::kDeleteBar, true)); }, true},
      {"a bar inserted before it (bar menu)",
       [this] { ASSERT_TRUE(ChooseFromBarMenu(0, bar_command::kInsertBar, true)); }, false},
      {"two bars inserted before it (編集)", [this] { EditRange(2, 1, 2); }, false},
      {"the bar transposed an octave up (bar menu)", [this] { OctaveUp(0); }, true},
      {"the metre converted to 6/8",
       [this] {
         Sink().QueueAnswer(plat::kIdOk);
         window_test::ChooseInList(dlg->metreList, 2);
         Pump();
       },
       false},
      {"an edit of its bar taken back with Ctrl+Z",
       [this] {
         OctaveUp(0);
         CtrlZ();
       },
       true},
  };
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(c.what);
    StartHoldingA();
    if (HasFatalFailure()) return;
    // The lyric mode, the panel on bar 1's third eighth, the lyric box clicked.
    if (dlg->config.inputMode != 1) PressButton(11);
    ASSERT_EQ(dlg->config.inputMode, 1);
    ClickScoreRow(0, 2);
    window_test::PumpUntil([&] {
      return dlg->melodyFields.cursorBar == 0 && dlg->melodyFields.cursorEighth == 2;
    });
    QLineEdit* box = g_melodyPanel->lyricBox;
    ASSERT_TRUE(box->isEnabled());
    c.road();
    Pump();

    // The panel shows the song's cell at its place.
    const MelodyPanelFields& m = dlg->melodyFields;
    ASSERT_LT(m.cursorBar, dlg->song->bar_count);
    const int value = dlg->song->GetSlotValue(m.cursorBar, m.cursorEighth, m.secondSixteenth == 1);
    EXPECT_EQ(m.pitch, value);
    EXPECT_EQ((value >= 0 || value == NoteSlotRap), c.noteAfter);
    EXPECT_EQ(box->isEnabled(), c.noteAfter) << "a rest's box is grey";

    // The box clicked and a syllable typed: it lands on the note shown; a grey box takes none.
    g_melodyPanel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(g_melodyPanel));
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
    QInputMethodEvent commit;
    commit.setCommitString(plat::ToQString("ゆ"));
    QCoreApplication::sendEvent(Focused(), &commit);
    auto lyricThere = [&] {
      char lyric[8] = {};
      dlg->song->GetSlotLyric(m.cursorBar, m.cursorEighth, lyric, m.secondSixteenth == 1);
      return std::string(lyric);
    };
    if (c.noteAfter) {
      window_test::PumpUntil([&] { return lyricThere() == "ゆ"; });
      EXPECT_EQ(lyricThere(), "ゆ") << "the syllable lands on the note shown";
    } else {
      Pump();
      EXPECT_EQ(lyricThere(), "");
      for (int c2 = 0; c2 < dlg->song->SongCells(); ++c2) {
        EXPECT_EQ(dlg->song->cells[c2].lyric[0][0], 0) << "no syllable stored anywhere";
      }
    }
    CloseWindow();
  }
}

}  // namespace
