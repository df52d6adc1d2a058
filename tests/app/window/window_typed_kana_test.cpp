// A text the user types stays as typed though it begins with the bytes a debugging heap fills
// freed memory with: half-width ﾍﾍ (0xCD 0xCD), ﾌﾌ (0xCC 0xCC) and ﾝ (0xDD). Each is typed at the
// start of every text the song keeps, as the user types it: a syllable in the melody panel's
// lyric box, in the step editor (on a note's first part and on the second of two sixteenths)
// and poured with the Ctrl+L panel's 流し込み; every text box of
// 曲情報, of its 分類 and its 歌詞; every text of 拡張. The song is saved with 名前を付けて保存,
// opened with 読込, shown (the melody box drawn, the step editor, 曲情報 and its dialogs opened)
// and saved again with Ctrl+S: the file holds the same bytes, and every place shows what was
// typed.
#include "tests/app/window/saved_song.h"
#include "tests/app/window/user_driver.h"

#include "dialogs/lyric_panel.h"
#include "dialogs/song_detail_dialogs.h"
#include "dialogs/song_info_dialog.h"
#include "dialogs/step_dialog.h"
#include "tests/app/window/sung_syllables.h"

#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

// Text as an input method commits it.
void Commit(QWidget* box, const QString& text) {
  QInputMethodEvent commit;
  commit.setCommitString(text);
  QCoreApplication::sendEvent(box, &commit);
}

// A box's whole text replaced with the keys, then the text committed.
void Retype(QPlainTextEdit* box, const QString& text) {
  box->setFocus();
  QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(box, Qt::Key_Delete);
  Commit(box, text);
}

// A fixed text field of the song, up to its end.
std::string Field(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

// Where the song keeps the alias and the keyword: behind the lyrics text, in its area.
constexpr size_t kAliasAt = 1536;
constexpr size_t kKeywordAt = 1792;

struct Beginning {
  const char* name;
  const char* text;  // CP932
};

void PrintTo(const Beginning& b, std::ostream* out) { *out << b.name; }

// What the user types, each text beginning with the same bytes (CP932).
struct Typed {
  std::string panel, step, pourFirst, pourSecond;  // the syllables of the first four eighths
  std::string second;  // the syllable of the second sixteenth of the fifth eighth
  std::string title, composer, lyricist, alias, keyword, original, initial, lyrics;
  std::string extra[8];                                // 拡張's texts (6 is the comment)
};

Typed TextsBeginningWith(const std::string& b) {
  Typed t;
  t.panel = b;
  t.step = b + "ｱ";
  t.pourFirst = b + "ｲ";
  t.pourSecond = b + "ｳ";
  t.second = b + "ｴ";
  t.title = b + "ﾀｲﾄﾙ";
  t.composer = b + "ｻｯｷｮｸ";
  t.lyricist = b + "ｻｸｼ";
  t.alias = b + "ﾍﾞﾂﾒｲ";
  t.keyword = b + "ｷｰﾜｰﾄﾞ";
  t.original = b + "ｹﾞﾝﾀﾞｲ";
  t.initial = b;
  t.lyrics = b + "ﾗﾗﾗ";
  for (int i = 0; i < 8; ++i) t.extra[i] = b + "ｶｸﾁｮｳ" + std::to_string(i);
  return t;
}

// The step list's rows (three a cell) of the syllables: the first parts of the first four eighths,
// the second part of the fifth.
constexpr int kStepRows[] = {0, 3, 6, 9, 13};

class TypedKanaTest : public UserDrivenTest, public ::testing::WithParamInterface<Beginning> {
 protected:
  static QString Q(const std::string& cp932) { return plat::ToQString(cp932.c_str()); }

  // Eighth notes on the first eight eighths of bar 1 but the fifth, which holds two sixteenths,
  // shown on the score.
  void WriteNotes() {
    for (int e = 0; e < 8; ++e) {
      if (e == 4) {
        dlg->song->SetNote(0, e, 67, CSongData::NoteValueIndex(0.5), false);
        dlg->song->SetNote(0, e, 69, CSongData::NoteValueIndex(0.5), true);
        continue;
      }
      dlg->song->SetNote(0, e, 60 + e, CSongData::NoteValueIndex(1), false);
    }
    ASSERT_EQ(dlg->song->cells[4].slot[1], 69);
    dlg->RefreshScore(1);
    dlg->RefreshMelodyBox(1);
  }

  // The syllables typed: the first note's in the melody panel's lyric box, the second's and the
  // second sixteenth's in the step editor, the third's and fourth's poured from the Ctrl+L panel.
  void TypeSyllables(const Typed& t) {
    ClickScoreRow(0, 0);
    QLineEdit* box = g_melodyPanel->lyricBox;
    ASSERT_TRUE(box->isEnabled());
    box->setFocus();
    Commit(box, Q(t.panel));
    QTest::keyClick(box, Qt::Key_Return);
    Pump();
    StepEdit(3, -1, Q(t.step));     // the second eighth's first part
    StepEdit(13, -1, Q(t.second));  // the fifth eighth's second part
    ClickScoreRow(0, 2);
    CLyricInputDlg* panel = OpenLyricPanelWithKeys();
    ASSERT_NE(panel, nullptr);
    Retype(panel->textBox, Q(t.pourFirst + " " + t.pourSecond));
    QTest::mouseClick(panel->buttons[1], Qt::LeftButton);  // "流し込み"
    Pump();
    QTest::keyClick(panel, Qt::Key_Escape);
    Pump();
  }

  // 曲情報 opened with its button; `act` runs on it, then on the dialogs of its buttons 分類 (2),
  // 拡張 (4) and 歌詞 (1) opened from it in turn; each is closed with its own button, and
  // 曲情報 with OK.
  struct InfoVisit {
    std::function<void(CSongInfoDlg*)> info;
    std::function<void(CGroupDlg*)> group;
    std::function<void(CExtraInfoDlg*)> extra;
    std::function<void(CLyricDlg*)> lyrics;
  };
  void VisitSongInfo(const InfoVisit& v) {
    bool opened = false, group = false, extra = false, lyrics = false;
    WhenModal<CSongInfoDlg>(
        [&](CSongInfoDlg* info) {
          v.info(info);
          WhenModal<CGroupDlg>(
              [&](CGroupDlg* d) {
                v.group(d);
                PressSkin(d->closeHost);
              },
              &group);
          PressSkin(info->hosts[2]);
          WhenModal<CExtraInfoDlg>(
              [&](CExtraInfoDlg* d) {
                v.extra(d);
                PressSkin(d->closeHost);
              },
              &extra);
          PressSkin(info->hosts[4]);
          WhenModal<CLyricDlg>(
              [&](CLyricDlg* d) {
                v.lyrics(d);
                PressSkin(d->buttonHosts[0]);  // "閉じる"
              },
              &lyrics);
          PressSkin(info->hosts[1]);
          PressSkin(info->hosts[0]);  // OK
        },
        &opened);
    PressButton(10);
    Pump();
    EXPECT_TRUE(opened && group && extra && lyrics) << "a dialog of 曲情報 did not open";
  }

  void TypeSongInformation(const Typed& t) {
    VisitSongInfo(
        {[&](CSongInfoDlg* d) {
           window_test::TypeOver(d->title, Q(t.title));
           window_test::TypeOver(d->composer, Q(t.composer));
           window_test::TypeOver(d->lyricist, Q(t.lyricist));
           window_test::TypeOver(d->alias, Q(t.alias));
           window_test::TypeOver(d->keyword, Q(t.keyword));
           window_test::TypeOver(d->original, Q(t.original));
         },
         [&](CGroupDlg* d) { window_test::TypeOver(d->initial, Q(t.initial)); },
         [&](CExtraInfoDlg* d) {
           for (int i = 0; i < 8; ++i) {
             if (i == 6) {
               Retype(d->comment, Q(t.extra[i]));
             } else {
               window_test::TypeOver(d->edits[i], Q(t.extra[i]));
             }
           }
         },
         [&](CLyricDlg* d) { Retype(d->lyricBox, Q(t.lyrics)); }});
  }

  // What the places of the texts show, each as the CP932 text it shows.
  std::map<std::string, std::string> ShownTexts() {
    std::map<std::string, std::string> shown;
    // The melody box, drawn.
    dlg->RefreshMelodyBox(1);
    const std::vector<std::string> box = window_test::BoxTexts();
    shown["melody box 1"] = box[0];
    shown["melody box 2"] = box[1];
    shown["melody box 3"] = box[2];
    shown["melody box 4"] = box[3];
    shown["melody box 5"] = box[4];
    // The step editor's rows of the four notes' first slots, and its editor of the first.
    bool opened = false;
    WhenModal<CStepDlg>(
        [&](CStepDlg* d) {
          for (const int row : kStepRows) {
            shown["step row " + std::to_string(row)] = plat::FromQString(d->list->item(row)->text());
          }
          bool edited = false;
          WhenModal<CStepEditDlg>(
              [&](CStepEditDlg* e) {
                shown["step editor"] = plat::FromQString(e->lyricBox->text());
                PressSkin(e->buttonHosts[0]);  // "閉じる"
                window_test::PumpUntil([e] { return !e->isVisible(); });
              },
              &edited);
          QListWidget* list = d->list;
          const QPoint at = list->visualItemRect(list->item(0)).center();
          QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
          QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
          EXPECT_TRUE(edited);
          PressSkin(d->buttonHosts[0]);  // "閉じる"
        },
        &opened);
    PressButton(12);
    window_test::PumpUntil([] { return !CStepDlg::Instance(); });
    EXPECT_TRUE(opened);
    // 曲情報 and its dialogs.
    auto text = [](QLineEdit* e) { return plat::FromQString(e->text()); };
    VisitSongInfo({[&](CSongInfoDlg* d) {
                     shown["title"] = text(d->title);
                     shown["composer"] = text(d->composer);
                     shown["lyricist"] = text(d->lyricist);
                     shown["alias"] = text(d->alias);
                     shown["keyword"] = text(d->keyword);
                     shown["original"] = text(d->original);
                   },
                   [&](CGroupDlg* d) { shown["initial"] = text(d->initial); },
                   [&](CExtraInfoDlg* d) {
                     for (int i = 0; i < 8; ++i) {
                       shown["extra " + std::to_string(i)] =
                           i == 6 ? plat::FromQString(d->comment->toPlainText()) : text(d->edits[i]);
                     }
                   },
                   [&](CLyricDlg* d) { shown["lyrics"] = plat::FromQString(d->lyricBox->toPlainText()); }});
    return shown;
  }

  // What every place should show: the typed texts (a step row ends with its syllable).
  static std::map<std::string, std::string> Expected(const Typed& t) {
    return {{"melody box 1", t.panel},     {"melody box 2", t.step},
            {"melody box 3", t.pourFirst}, {"melody box 4", t.pourSecond},
            {"melody box 5", t.second},
            {"step editor", t.panel},      {"title", t.title},
            {"composer", t.composer},      {"lyricist", t.lyricist},
            {"alias", t.alias},            {"keyword", t.keyword},
            {"original", t.original},      {"initial", t.initial},
            {"lyrics", t.lyrics},          {"extra 0", t.extra[0]},
            {"extra 1", t.extra[1]},       {"extra 2", t.extra[2]},
            {"extra 3", t.extra[3]},       {"extra 4", t.extra[4]},
            {"extra 5", t.extra[5]},       {"extra 6", t.extra[6]},
            {"extra 7", t.extra[7]}};
  }
  static void ExpectShown(std::map<std::string, std::string> shown, const Typed& t, const char* when) {
    const std::string syllables[] = {t.panel, t.step, t.pourFirst, t.pourSecond, t.second};
    for (int i = 0; i < 5; ++i) {
      const std::string key = "step row " + std::to_string(kStepRows[i]);
      const std::string& row = shown[key];
      const std::string& s = syllables[i];
      EXPECT_TRUE(row.size() >= s.size() && row.compare(row.size() - s.size(), s.size(), s) == 0)
          << key << " shows \"" << row << "\", " << when;
      shown.erase(key);
    }
    EXPECT_EQ(shown, Expected(t)) << when;
  }

  // The texts as the saved file holds them.
  static std::map<std::string, std::string> SavedTexts(const fs::path& file) {
    int bars = 0, beats = 4, key = 0, metre = 1;
    std::unique_ptr<CSongData> s = CSongData::LoadFromFile(file, &bars, &beats, &key, &metre);
    std::map<std::string, std::string> saved;
    if (!s) return saved;
    saved["melody box 1"] = Field(s->cells[0].lyric[0], 8);
    saved["melody box 2"] = Field(s->cells[1].lyric[0], 8);
    saved["melody box 3"] = Field(s->cells[2].lyric[0], 8);
    saved["melody box 4"] = Field(s->cells[3].lyric[0], 8);
    saved["melody box 5"] = Field(s->cells[4].lyric[1], 8);
    saved["step editor"] = saved["melody box 1"];
    saved["title"] = s->info.GetText(SongInfoBlock::kTitle, SongInfoBlock::kTitleSize);
    saved["composer"] = s->info.GetText(SongInfoBlock::kComposer, SongInfoBlock::kComposerSize);
    saved["lyricist"] = s->info.GetText(SongInfoBlock::kLyricist, SongInfoBlock::kLyricistSize);
    saved["alias"] = Field(s->lyrics_area + kAliasAt, 256);
    saved["keyword"] = Field(s->lyrics_area + kKeywordAt, 256);
    saved["original"] = s->ExtraText(8);
    saved["initial"] = Field(s->info.Field(SongInfoBlock::kShortText), 2);
    saved["lyrics"] = Field(s->lyrics_area, kAliasAt);
    for (int i = 0; i < 8; ++i) saved["extra " + std::to_string(i)] = s->ExtraText(i);
    return saved;
  }
};

TEST_P(TypedKanaTest, TextsBeginningWithFreedMemoryBytesAreKeptAndShownAsTyped) {
  const Typed t = TextsBeginningWith(GetParam().text);
  Start();
  WriteNotes();
  TypeSyllables(t);
  ASSERT_FALSE(HasFatalFailure());
  TypeSongInformation(t);
  Boxes();  // 拡張 says once that its first text is no code of a known form

  // 名前を付けて保存: the file holds every text as typed.
  const fs::path file = cantrel_test::TempDir() / "typed_kana.mwd";
  std::error_code error;
  fs::remove(file, error);
  dialogs.QueueFile(file);
  PressButton(3);
  const std::vector<uint8_t> saved = cantrel_test::ReadFileBytes(file);
  ASSERT_EQ(saved.size(), kSongImageSize) << "名前を付けて保存 wrote no song";
  EXPECT_EQ(SavedTexts(file), Expected(t)) << "the file saved";

  // 読込, every place shown, Ctrl+S: the same bytes; every place shows what was typed.
  dialogs.QueueFile(file);
  PressButton(2);
  EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "読込";
  ExpectShown(ShownTexts(), t, "after 読込");
  Boxes();
  CtrlS();
  EXPECT_TRUE(window_test::SameFileBytes(cantrel_test::ReadFileBytes(file), saved))
      << "the song file written again by Ctrl+S after 読込 and showing";
  // Shown once more, as the file now holds it.
  ExpectShown(ShownTexts(), t, "after Ctrl+S");
}

INSTANTIATE_TEST_SUITE_P(Beginnings, TypedKanaTest,
                         ::testing::Values(Beginning{"He", "ﾍﾍ"}, Beginning{"Fu", "ﾌﾌ"},
                                           Beginning{"N", "ﾝ"}),
                         [](const ::testing::TestParamInfo<Beginning>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
