// A value the window or one of its dialogs accepts comes back as it was saved. Each control is
// set as the user sets it, at both ends of what it offers; the song is saved with 名前を付けて保存,
// opened again with 読込, and the window is closed and started again over the same user data
// folder. Each time the control shows its value, nothing is said, the next Ctrl+S writes the same
// song file and the next exit the same settings file.
#include "tests/app/window/saved_song.h"
#include "tests/app/window/user_driver.h"

#include "dialogs/part_settings_dialogs.h"
#include "dialogs/settings_dialogs.h"
#include "dialogs/song_detail_dialogs.h"
#include "dialogs/song_info_dialog.h"
#include "platform/core/folders.h"
#include "style/style_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVariant>

#include <filesystem>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

// Where a control is: the window itself, or a dialog the user opens from it.
enum class Place {
  kWindow,
  kSongInfo,        // 曲情報
  kClassification,  // 曲情報 → 分類
  kExtraInfo,       // 曲情報 → 拡張
  kHarmony,         // 曲情報 → the main accompaniment's "..." (channel 3)
  kSubHarmony,      // 曲情報 → the second accompaniment's "..." (channel 7)
  kBass,            // 曲情報 → the bass's "..." (channel 2)
  kDrums,           // 曲情報 → the rhythm's "..." (channel 9)
  kVocal,           // 曲情報 → the vocal's "..." (channel 1)
  kSolo,            // 曲情報 → the instrument solo's "..." (channel 15)
  kSettings,        // 設定
  kInout,           // 外部/印刷 → 設定 (入出力設定)
};

// The 曲情報 button that opens a place's dialog.
int SongInfoButton(Place place) {
  switch (place) {
    case Place::kClassification: return 2;
    case Place::kExtraInfo: return 4;
    case Place::kHarmony: return 5;
    case Place::kSubHarmony: return 6;
    case Place::kBass: return 7;
    case Place::kDrums: return 8;
    case Place::kVocal: return 9;
    case Place::kSolo: return 10;
    default: return -1;
  }
}

// One control at one value: how the user sets it on its window or dialog, and what it shows.
struct Row {
  std::string name;
  Place place;
  std::function<void(QWidget*)> set;
  std::function<QString(QWidget*)> shown;
  QString value;
};

// A number typed over a number box as the user types it: its window to the front, the text
// selected with the keys, the digits, then Tab to the next control.
void TypeNumber(QSpinBox* box, int value) {
  box->window()->activateWindow();
  (void)QTest::qWaitForWindowActive(box->window());
  box->setFocus();
  QTest::keyClick(box, Qt::Key_End);
  QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
  QTest::keyClicks(box, QString::number(value));
  QTest::keyClick(box, Qt::Key_Tab);
}

template <class D, class W>
W* On(QWidget* at, W* D::*control) {
  return static_cast<D*>(at)->*control;
}

template <class D>
Row Number(const std::string& name, Place place, QSpinBox* D::*box, int value) {
  return {name, place, [box, value](QWidget* at) { TypeNumber(On(at, box), value); },
          [box](QWidget* at) { return QString::number(On(at, box)->value()); },
          QString::number(value)};
}

// A list's row as "row n", its last row as "the last row" (the rows a list offers may depend on
// the screen or the style).
constexpr int kLastRow = -1;
QString RowName(QComboBox* list, int wanted) {
  const int row = list->currentIndex();
  if (wanted == kLastRow && row == list->count() - 1) return QStringLiteral("the last row");
  return QStringLiteral("row %1").arg(row);
}
template <class D>
Row List(const std::string& name, Place place, QComboBox* D::*list, int row) {
  return {name, place,
          [list, row](QWidget* at) {
            QComboBox* l = On(at, list);
            window_test::ChooseInList(l, row == kLastRow ? l->count() - 1 : row);
          },
          [list, row](QWidget* at) { return RowName(On(at, list), row); },
          row == kLastRow ? QStringLiteral("the last row") : QStringLiteral("row %1").arg(row)};
}

template <class D>
Row Check(const std::string& name, Place place, QCheckBox* D::*box, bool on) {
  return {name, place,
          [box, on](QWidget* at) {
            QCheckBox* b = On(at, box);
            if (b->isChecked() == on) return;
            b->setFocus();
            QTest::keyClick(b, Qt::Key_Space);
          },
          [box](QWidget* at) {
            return On(at, box)->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
          },
          on ? QStringLiteral("on") : QStringLiteral("off")};
}

// A text (CP932 literal) typed over a box.
template <class D>
Row Text(const std::string& name, Place place, QLineEdit* D::*box, const char* text) {
  const QString typed = plat::ToQString(text);
  return {name, place, [box, typed](QWidget* at) { window_test::TypeOver(On(at, box), typed); },
          [box](QWidget* at) { return On(at, box)->text(); }, typed};
}

// 拡張's edit of extended text `index`.
Row ExtraText(const std::string& name, int index, const char* text) {
  const QString typed = plat::ToQString(text);
  return {name, Place::kExtraInfo,
          [index, typed](QWidget* at) {
            window_test::TypeOver(static_cast<CExtraInfoDlg*>(at)->edits[index], typed);
          },
          [index](QWidget* at) { return static_cast<CExtraInfoDlg*>(at)->edits[index]->text(); },
          typed};
}

// Every genre and remark box 分類 shows, all on or all off.
Row ClassFlags(bool on) {
  auto boxes = [](QWidget* at) {
    auto* d = static_cast<CGroupDlg*>(at);
    std::vector<QCheckBox*> shown;
    for (QCheckBox* b : d->genre)
      if (b->isVisible()) shown.push_back(b);
    for (QCheckBox* b : d->remark)
      if (b->isVisible()) shown.push_back(b);
    return shown;
  };
  const QString value = on ? QStringLiteral("all on") : QStringLiteral("all off");
  return {on ? "every class flag" : "no class flag", Place::kClassification,
          [boxes, on](QWidget* at) {
            for (QCheckBox* b : boxes(at)) {
              if (b->isChecked() == on) continue;
              b->setFocus();
              QTest::keyClick(b, Qt::Key_Space);
            }
          },
          [boxes](QWidget* at) {
            int checked = 0;
            const std::vector<QCheckBox*> shown = boxes(at);
            for (QCheckBox* b : shown) checked += b->isChecked();
            if (checked == 0) return QStringLiteral("all off");
            if (checked == static_cast<int>(shown.size())) return QStringLiteral("all on");
            return QStringLiteral("%1 of %2 on").arg(checked).arg(shown.size());
          },
          value};
}

// The metre list's row, with the questions it asks and their answers: 3/4 resets the song (OK,
// and the title is not brought back), 6/8 converts it (OK). A fresh window is in 4/4.
Row Metre(int row) {
  return {"metre row " + std::to_string(row), Place::kWindow,
          [row](QWidget* at) {
            std::vector<std::string> asked;
            if (row == 1) {
              Sink().QueueAnswer(plat::kIdOk);
              Sink().QueueAnswer(plat::kIdCancel);
              asked = {"拍子を変更すると、曲データがリセットされます。", "曲タイトル等を復元しますか？"};
            }
            if (row == 2) {
              Sink().QueueAnswer(plat::kIdOk);
              asked = {"4/4拍子３連系を6/8拍子に変更します。"};
            }
            window_test::ChooseInList(static_cast<CBrevantDlg*>(at)->metreList, row);
            EXPECT_EQ(Sink().Texts(), asked);
            Sink().Clear();
          },
          [](QWidget* at) {
            return QStringLiteral("row %1").arg(static_cast<CBrevantDlg*>(at)->metreList->currentIndex());
          },
          QStringLiteral("row %1").arg(row)};
}

// The style list's row of a style slot.
Row StyleSlot(int slot) {
  return {"the style of slot " + std::to_string(slot), Place::kWindow,
          [slot](QWidget* at) {
            QComboBox* styles = static_cast<CBrevantDlg*>(at)->styleList;
            window_test::ChooseInList(styles, styles->findData(slot));
          },
          [](QWidget* at) {
            return static_cast<CBrevantDlg*>(at)->styleList->currentData().toString();
          },
          QString::number(slot)};
}

using W = CBrevantDlg;
using I = CSongInfoDlg;
using H = CHarmonyDlg;
using M = CMdyDlg;
using S = CConfigDlg;

// The lists at their first rows and the numbers at their lowest, in the order a user meets them
// (a metre or style chosen resets what follows it).
std::vector<Row> WindowLows() {
  return {Metre(0),
          List("style category", Place::kWindow, &W::categoryList, 0),
          List("style", Place::kWindow, &W::styleList, 0),
          List("key", Place::kWindow, &W::keyList, 0),
          Number("bar count in 4/4", Place::kWindow, &W::barCountSpin, 1),
          Number("tempo", Place::kWindow, &W::tempoSpin, 30),
          List("country", Place::kClassification, &CGroupDlg::countryList, 0),
          Text("reading initial", Place::kClassification, &CGroupDlg::initial, "ア"),
          ClassFlags(false),
          // Names that begin as freed memory of old writers did ("ﾝ" 0xDD, "ﾌ" 0xCC).
          Text("lyricist", Place::kSongInfo, &I::lyricist, "ﾝｺﾞﾛ"),
          ExtraText("artist", 5, "ﾌﾌﾌ")};
}
std::vector<Row> WindowHighs() {
  return {Metre(2),
          List("style category", Place::kWindow, &W::categoryList, kLastRow),
          List("style", Place::kWindow, &W::styleList, kLastRow),
          List("key", Place::kWindow, &W::keyList, kLastRow),
          Number("bar count in 6/8", Place::kWindow, &W::barCountSpin, 1),
          Number("tempo", Place::kWindow, &W::tempoSpin, 240),
          List("country", Place::kClassification, &CGroupDlg::countryList, kLastRow),
          Text("reading initial", Place::kClassification, &CGroupDlg::initial, "ab"),
          ClassFlags(true),
          ExtraText("reading", 4, "ﾍﾍﾍ")};
}

std::vector<Row> SettingsLows() {
  return {Number("keyboard low", Place::kSettings, &S::keyboardLow, 48),
          Number("keyboard high", Place::kSettings, &S::keyboardHigh, 72),
          Check("guide", Place::kSettings, &S::guide, false),
          Number("score low", Place::kSettings, &S::scoreLow, 40),
          Number("score high", Place::kSettings, &S::scoreHigh, 78),
          List("MIDI input", Place::kSettings, &S::midiInList, 0),
          List("MIDI output", Place::kSettings, &S::midiOutList, 0),
          Number("lead-in bars", Place::kSettings, &S::leadIn, 0),
          Number("command interval", Place::kSettings, &S::interval, 0),
          Check("exclusive", Place::kSettings, &S::exclusive, false),
          List("layout", Place::kSettings, &S::layoutList, 0),
          Check("advice", Place::kSettings, &S::advice, false),
          Check("web library hidden", Place::kSettings, &S::hideWeb, false),
          List("audio quality", Place::kSettings, &S::qualityList, 0),
          Check("thicken for mobile", Place::kSettings, &S::thicken, false),
          Number("input velocity", Place::kSettings, &S::velocity, 0),
          Text("encoder", Place::kInout, &CInoutConfigDlg::pathBox, ""),
          List("lyric events", Place::kInout, &CInoutConfigDlg::lyricEvents, 0)};
}
std::vector<Row> SettingsHighs() {
  return {Number("keyboard low", Place::kSettings, &S::keyboardLow, 71),
          Number("keyboard high", Place::kSettings, &S::keyboardHigh, 95),
          Check("guide", Place::kSettings, &S::guide, true),
          Number("score low", Place::kSettings, &S::scoreLow, 46),
          Number("score high", Place::kSettings, &S::scoreHigh, 95),
          List("MIDI input", Place::kSettings, &S::midiInList, kLastRow),
          List("MIDI output", Place::kSettings, &S::midiOutList, kLastRow),
          Number("lead-in bars", Place::kSettings, &S::leadIn, 8),
          Number("command interval", Place::kSettings, &S::interval, 99),
          Check("exclusive", Place::kSettings, &S::exclusive, true),
          List("layout", Place::kSettings, &S::layoutList, kLastRow),
          Check("advice", Place::kSettings, &S::advice, true),
          Check("web library hidden", Place::kSettings, &S::hideWeb, true),
          List("audio quality", Place::kSettings, &S::qualityList, kLastRow),
          Check("thicken for mobile", Place::kSettings, &S::thicken, true),
          Number("input velocity", Place::kSettings, &S::velocity, 127),
          Text("encoder", Place::kInout, &CInoutConfigDlg::pathBox, "/opt/エンコーダ/lame"),
          List("lyric events", Place::kInout, &CInoutConfigDlg::lyricEvents, kLastRow)};
}

// The parts of a style in which every part sounds and the melody is layered an octave up (so that
// the layered notes' strength is offered): category 8's slot 4. `row` is 0 for the first rows
// and lowest numbers, kLastRow for the last rows and highest numbers.
std::vector<Row> Parts(int row) {
  const bool low = row == 0;
  std::vector<Row> rows = {
      List("style category", Place::kWindow, &W::categoryList, kLastRow), StyleSlot(4),
      List("vocal", Place::kSongInfo, &I::vocal, row),
      List("solo", Place::kSongInfo, &I::solo, row),
      List("harmony", Place::kSongInfo, &I::harmony, row),
      List("sub-harmony", Place::kSongInfo, &I::subHarmony, row),
      List("bass", Place::kSongInfo, &I::bass, row),
      List("division", Place::kSongInfo, &I::division, row)};
  for (Place part : {Place::kHarmony, Place::kSubHarmony, Place::kBass, Place::kDrums}) {
    const std::string name = part == Place::kHarmony      ? "harmony's "
                             : part == Place::kSubHarmony ? "sub-harmony's "
                             : part == Place::kBass       ? "bass's "
                                                          : "drums' ";
    // The drums' octave list is hidden.
    if (part != Place::kDrums) rows.push_back(List(name + "octave", part, &H::octaveList, row));
    rows.push_back(List(name + "pattern", part, &H::patternList, row));
    rows.push_back(Number(name + "density", part, &H::density, low ? 20 : 160));
    rows.push_back(Number(name + "volume", part, &H::volume, low ? 0 : 127));
  }
  rows.push_back(Number("vocal volume", Place::kVocal, &M::volume, low ? 0 : 127));
  rows.push_back(Number("layered notes", Place::kVocal, &M::layered, low ? 1 : 127));
  rows.push_back(Number("solo volume", Place::kSolo, &M::volume, low ? 1 : 127));
  return rows;
}

struct Group {
  std::string name;
  std::vector<Row> rows;
  int exportedTempo = 0;  // when not 0: an export after 読込 plays at this tempo
};

void PrintTo(const Group& g, std::ostream* out) { *out << g.name; }

std::vector<Row> Joined(std::vector<Row> a, const std::vector<Row>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<Group> Groups() {
  return {
      {"FirstRowsAndLowestNumbers", Joined(WindowLows(), SettingsLows()), 30},
      {"LastRowsAndHighestNumbers", Joined(WindowHighs(), SettingsHighs()), 240},
      {"PartsAtTheirFirstRowsAndLowestNumbersIn34",
       Joined({Metre(1), Number("bar count in 3/4", Place::kWindow, &W::barCountSpin, 341)},
              Parts(0))},
      {"PartsAtTheirLastRowsAndHighestNumbersIn34",
       Joined({Metre(1), Number("bar count in 3/4", Place::kWindow, &W::barCountSpin, 1)},
              Parts(kLastRow))},
      {"MostBarsIn44", {Metre(0), Number("bar count in 4/4", Place::kWindow, &W::barCountSpin, 256)}},
      {"MostBarsIn68", {Metre(2), Number("bar count in 6/8", Place::kWindow, &W::barCountSpin, 341)}},
  };
}

class SavedValuesBase : public UserDrivenTest {
 protected:
  void SetUp() override {
    UserDrivenTest::SetUp();
    backend.AddNullDevice("second output");
    inputs.AddPort("first input");
    inputs.AddPort("second input");
  }

  static fs::path SettingsFile() { return plat::UserDataFolder() / "setup_kv.ini"; }

  // Runs `act` on the window or on the dialog of `place`, opened as the user opens it; a dialog is
  // then closed with its own button, which stores what it shows.
  void At(Place place, const std::function<void(QWidget*)>& act) {
    bool opened = false;
    switch (place) {
      case Place::kWindow:
        act(dlg.get());
        Pump();
        return;
      case Place::kSettings:
        WhenModal<CConfigDlg>(
            [act](CConfigDlg* d) {
              act(d);
              PressSkin(d->okHost);
            },
            &opened);
        PressButton(13);
        break;
      case Place::kInout:
        window_test::WhenShown<CMidiDlg>([act, &opened](CMidiDlg* menu) {
          WhenModal<CInoutConfigDlg>(
              [act](CInoutConfigDlg* d) {
                act(d);
                PressSkin(d->okHost);
              },
              &opened);
          PressSkin(menu->findChild<COffScreenControl*>(QStringLiteral("1020")));  // 設定
          QTest::keyClick(menu, Qt::Key_Escape);
        });
        PressButton(4);
        break;
      default: {
        bool inner = true;
        WhenModal<CSongInfoDlg>(
            [place, act, &inner](CSongInfoDlg* info) {
              if (place == Place::kSongInfo) {
                act(info);
              } else if (place == Place::kClassification) {
                InSubDialog<CGroupDlg>(info, place, act, &inner);
              } else if (place == Place::kExtraInfo) {
                InSubDialog<CExtraInfoDlg>(info, place, act, &inner);
              } else if (place == Place::kVocal || place == Place::kSolo) {
                InSubDialog<CMdyDlg>(info, place, act, &inner);
              } else {
                InSubDialog<CHarmonyDlg>(info, place, act, &inner);
              }
              PressSkin(info->hosts[0]);  // 閉じる
            },
            &opened);
        PressButton(10);
        opened = opened && inner;
      }
    }
    Pump();
    ASSERT_TRUE(opened) << "the dialog did not open";
  }
  template <class D>
  static void InSubDialog(CSongInfoDlg* info, Place place, const std::function<void(QWidget*)>& act,
                          bool* opened) {
    WhenModal<D>(
        [act](D* d) {
          act(d);
          PressSkin(d->closeHost);
        },
        opened);
    PressSkin(info->hosts[SongInfoButton(place)]);
  }

  // The rows set in their order, the rows of one place in one visit.
  void SetAll(const std::vector<Row>& rows) {
    for (size_t i = 0; i < rows.size();) {
      size_t end = i;
      while (end < rows.size() && rows[end].place == rows[i].place) ++end;
      At(rows[i].place, [&rows, i, end](QWidget* at) {
        for (size_t r = i; r < end; ++r) rows[r].set(at);
      });
      i = end;
    }
  }
  // Every row shows its value; the controls are looked at where the user looks.
  void ExpectShown(const std::vector<Row>& rows, const char* when) {
    for (size_t i = 0; i < rows.size();) {
      size_t end = i;
      while (end < rows.size() && rows[end].place == rows[i].place) ++end;
      At(rows[i].place, [&rows, i, end, when](QWidget* at) {
        for (size_t r = i; r < end; ++r) {
          EXPECT_EQ(rows[r].shown(at), rows[r].value) << rows[r].name << ", " << when;
        }
      });
      i = end;
    }
  }

  // The exit button; the window goes, writing the working song and the settings.
  void Exit() {
    PressButton(0);
    window_test::PumpUntil([&] { return !dlg->isVisible(); });
    CloseWindow();
  }

  // The first tempo of a MIDI file as mido reads it, in microseconds a quarter; 0 when none.
  static int FirstTempo(const fs::path& file) {
    int division = 0;
    std::vector<std::string> lines;
    if (!cantrel_test::MidoEventLines(file, &division, &lines)) return 0;
    for (const std::string& line : lines) {
      std::istringstream in(line);
      std::string kind;
      long tick = 0;
      int tempo = 0;
      if (in >> kind >> tick >> tempo && kind == "tempo") return tempo;
    }
    return 0;
  }
};

class SavedValuesTest : public SavedValuesBase, public ::testing::WithParamInterface<Group> {};

TEST_P(SavedValuesTest, EachControlShowsItsValueAfterOpeningAndAfterARestartAndSavesTheSameBytes) {
  const Group& group = GetParam();
  if (group.exportedTempo) CANTREL_NEED_MIDO();
  Start();
  SetAll(group.rows);
  EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "setting the values";

  // 名前を付けて保存.
  const fs::path file = cantrel_test::TempDir() / "a.mwd";
  dialogs.QueueFile(file);
  PressButton(3);
  const std::vector<uint8_t> saved = cantrel_test::ReadFileBytes(file);
  ASSERT_EQ(saved.size(), kSongImageSize) << "名前を付けて保存 wrote no song";

  // 読込.
  dialogs.QueueFile(file);
  PressButton(2);
  EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "読込";
  ExpectShown(group.rows, "after 読込");
  CtrlS();
  EXPECT_TRUE(window_test::SameFileBytes(cantrel_test::ReadFileBytes(file), saved))
      << "the song file written again by Ctrl+S after 読込";
  if (group.exportedTempo) {
    // 外部/印刷 → ｴｸｽﾎﾟｰﾄ: the song plays at the tempo it was saved with.
    const fs::path midi = cantrel_test::TempDir() / "a.mid";
    dialogs.QueueFile(midi);
    ExternalMenu(1015);
    window_test::PumpUntil([&] { return !ComposeWorkerRunning() && dlg->isEnabled(); }, 120000);
    Pump();
    EXPECT_EQ(FirstTempo(midi), 60000000 / group.exportedTempo) << "set_tempo of the export";
    Boxes();
  }
  Exit();
  const std::vector<uint8_t> settings = cantrel_test::ReadFileBytes(SettingsFile());
  ASSERT_EQ(settings.size(), 1340u);

  // The window started again over the same user data folder.
  StartWithItsMessages();
  EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "the start";
  ExpectShown(group.rows, "after a restart");
  CtrlS();
  EXPECT_TRUE(window_test::SameFileBytes(cantrel_test::ReadFileBytes(file), saved))
      << "the song file written again by Ctrl+S after a restart";
  Exit();
  EXPECT_EQ(cantrel_test::ReadFileBytes(SettingsFile()), settings) << "the settings file";
}

INSTANTIATE_TEST_SUITE_P(Groups, SavedValuesTest, ::testing::ValuesIn(Groups()),
                         [](const ::testing::TestParamInfo<Group>& info) { return info.param.name; });

// A song file without a style of its own (an older layout) that sets no instruments (0 and 0)
// takes those of its built-in style when opened with 読込: the vocal and solo the style's melody,
// the accompaniments its harmony and sub-harmony. One that carries its style keeps its 0s (the
// groups above).
TEST_F(SavedValuesBase, AnOlderFileThatSetsNoInstrumentsTakesThoseOfItsStyle) {
  Start();
  const StyleRecord& style = StyleTableSlot(8, 4);
  ASSERT_NE(style.instrument[1], 0);
  ASSERT_NE(style.instrument[3], 0);
  auto song = std::make_unique<CSongData>();
  song->Reset(8, 4, 0, 1);
  song->info.SetInt(SongInfoBlock::kStyleCategory, 8);
  song->info.SetInt(SongInfoBlock::kStyleSlot, 4);
  for (size_t field : {SongInfoBlock::kMelodyProgram, SongInfoBlock::kSoloProgram,
                       SongInfoBlock::kAccompProgram, SongInfoBlock::kAccomp2Program}) {
    song->info.SetInt(field, 0);
  }
  std::vector<uint8_t> image = song->SerializeToVector();
  image.resize(kNoStyleLayoutSize);
  const fs::path file = cantrel_test::TempDir() / "old.mwd";
  cantrel_test::WriteFileBytes(file, image);

  dialogs.QueueFile(file);
  PressButton(2);  // 読込
  // The lists are looked at, not set.
  const std::vector<Row> rows = {List("vocal", Place::kSongInfo, &I::vocal, style.instrument[1]),
                                 List("solo", Place::kSongInfo, &I::solo, style.instrument[1]),
                                 List("harmony", Place::kSongInfo, &I::harmony, style.instrument[3]),
                                 List("sub-harmony", Place::kSongInfo, &I::subHarmony,
                                      style.instrument[7])};
  ExpectShown(rows, "after 読込");
}

}  // namespace
