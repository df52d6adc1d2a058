// Every number box of the window and of its dialogs, typed into as the user types: the text
// selected with the keys, the digits, then Tab or Enter. A number one past either end, or with a
// digit too many, is never taken as another number: a box says the range, the box keeps the text
// as typed, selected, with the focus, and the song and the settings stay as they were, also when
// the dialog's own button is pressed then. The arrows and the wheel stop at the ends, and a number
// in range typed over the refused one is taken.
#include "tests/app/window/user_driver.h"

#include "dialogs/archive_dialog.h"
#include "dialogs/bar_edit_dialog.h"
#include "dialogs/chord_panel.h"
#include "dialogs/part_settings_dialogs.h"
#include "dialogs/settings_dialogs.h"
#include "dialogs/song_info_dialog.h"
#include "platform/qt/number_box.h"

#include <QLineEdit>
#include <QSpinBox>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using cantrel_test::Sink;

// Where a box is: the window, or a dialog the user opens from it.
enum class Where {
  kWindow,
  kSettings,    // 設定
  kHarmony,     // 曲情報 → the main accompaniment's "..."
  kSubHarmony,  // 曲情報 → the second accompaniment's "..."
  kBass,        // 曲情報 → the bass's "..."
  kDrums,       // 曲情報 → the rhythm's "..."
  kVocal,       // 曲情報 → the vocal's "..."
  kSolo,        // 曲情報 → the instrument solo's "..."
  kBarEdit,     // the edit button's dialog
  kSearch,      // the archive's 検索, its phrase search
  kChord,       // the chord panel, shown by a click on a chord cell
};

// The 曲情報 button of a part's dialog.
int SongInfoButton(Where where) {
  switch (where) {
    case Where::kHarmony: return 5;
    case Where::kSubHarmony: return 6;
    case Where::kBass: return 7;
    case Where::kDrums: return 8;
    case Where::kVocal: return 9;
    default: return 10;  // the solo
  }
}

struct BoxCase {
  std::string name;
  Where where;
  std::function<QSpinBox*(QWidget*)> box;  // the box on its window or dialog
  int low, high;
  const char* said;  // the refusal
  int taken;         // a number in range, typed last
  std::vector<int> alsoRefused = {};  // more than one past each end and the digit too many
  std::function<void(QWidget*)> prepare = nullptr;  // done first on its window or dialog
};

template <class D>
std::function<QSpinBox*(QWidget*)> On(QSpinBox* D::*member) {
  return [member](QWidget* at) { return static_cast<D*>(at)->*member; };
}

// What the song and the settings hold: compared before and after each refusal.
struct Held {
  std::vector<uint8_t> song;
  std::vector<uint8_t> settings;
  int tempo = 0;  // the window's tempo box, which the song takes when it is saved
  bool operator==(const Held& o) const {
    return song == o.song && settings == o.settings && tempo == o.tempo;
  }
};

// What one refusal left.
struct Seen {
  std::string typed;
  std::vector<std::string> said;
  QString text, selected;
  bool focused = false;
  bool held = false;    // the song and the settings as before
  bool walkedOn = false;  // Enter went on to the window (the song started)
};

class NumberBoxesTest : public UserDrivenTest {
 protected:
  Held Now() const {
    Held h;
    h.song = dlg->song->SerializeToVector();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&dlg->config);
    h.settings.assign(bytes, bytes + sizeof dlg->config);
    h.tempo = dlg->tempoSpin->value();
    return h;
  }

  // The number typed over the box's text as the user types it, then `end`.
  static void TypeNumber(QSpinBox* box, int value, Qt::Key end) {
    box->window()->activateWindow();
    (void)QTest::qWaitForWindowActive(box->window());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(box, QString::number(value));
    QTest::keyClick(box, end);
    QCoreApplication::processEvents();
  }

  // Runs `act` on the window or on the dialog of `where`, opened as the user opens it. `act`
  // leaves a dialog itself.
  void At(Where where, const std::function<void(QWidget*)>& act) {
    bool opened = false;
    switch (where) {
      case Where::kWindow:
        act(dlg.get());
        opened = true;
        break;
      case Where::kSettings:
        WhenModal<CConfigDlg>([act](CConfigDlg* d) { act(d); }, &opened);
        PressButton(13);
        break;
      case Where::kChord:
        QTest::mouseClick(dlg->chordCellControls[0], Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
        Pump();
        opened = g_chordPanel->isVisible();
        if (opened) act(g_chordPanel);
        break;
      case Where::kBarEdit:
        InEditDialog([act, &opened](CCopyDlg* d) {
          opened = true;
          act(d);
        });
        break;
      case Where::kSearch: {
        auto* timer = new QTimer;
        QObject::connect(timer, &QTimer::timeout, [timer, act, &opened] {
          CArchiveDlg* a = CArchiveDlg::Instance();
          if (!a || !a->isVisible() || a->Scanning() || !a->personalList->isEnabled()) return;
          timer->stop();
          timer->deleteLater();
          Sink().Clear();  // the archive's own advice as it lists
          WhenModal<CSearchDlg>(
              [act](CSearchDlg* s) {
                window_test::ChooseInList(s->typeList, archive::kPhrase);
                act(s);
              },
              &opened);
          PressSkin(a->hosts[2]);  // "検索"
          // The archive is left once its web library's first fetch lets it go.
          window_test::PumpUntil([a] {
            if (a->isVisible()) PressSkin(a->hosts[1]);  // "取消"
            return !a->isVisible();
          });
          Sink().Clear();
        });
        timer->start(10);
        PressButton(7);
        break;
      }
      default: {
        bool inner = false;
        WhenModal<CSongInfoDlg>(
            [where, act, &inner](CSongInfoDlg* info) {
              if (where == Where::kVocal || where == Where::kSolo) {
                WhenModal<CMdyDlg>([act](CMdyDlg* d) { act(d); }, &inner);
              } else {
                WhenModal<CHarmonyDlg>([act](CHarmonyDlg* d) { act(d); }, &inner);
              }
              PressSkin(info->hosts[SongInfoButton(where)]);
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

  // The dialog's own button that stores what it shows (none on the window).
  static COffScreenControl* StoreButton(Where where, QWidget* at) {
    switch (where) {
      case Where::kSettings: return static_cast<CConfigDlg*>(at)->okHost;
      case Where::kHarmony:
      case Where::kSubHarmony:
      case Where::kBass:
      case Where::kDrums: return static_cast<CHarmonyDlg*>(at)->closeHost;
      case Where::kVocal:
      case Where::kSolo: return static_cast<CMdyDlg*>(at)->closeHost;
      case Where::kBarEdit: return static_cast<CCopyDlg*>(at)->buttonHosts[0];
      case Where::kSearch: return static_cast<CSearchDlg*>(at)->buttonHost;
      default: return nullptr;
    }
  }

  // One box walked: every refused number typed and ended with Tab and with Enter; the dialog's
  // button pressed over the last one; the ends stepped past with the arrows and the wheel; the
  // number in range typed and ended with Tab, and the dialog's button pressed (the edit and
  // search dialogs are left with their 取消, so that the song stays as it is for the next case).
  // The window and the chord panel have no such button: what their boxes take counts at once.
  void Walk(const BoxCase& c) {
    std::vector<int> refused = {c.low - 1, c.high + 1, c.high * 10};
    refused.insert(refused.end(), c.alsoRefused.begin(), c.alsoRefused.end());
    std::vector<Seen> seen;
    std::vector<std::string> saidAtButton;
    bool stayedAtButton = false, heldAtButton = false;
    int afterUp = 0, afterDown = 0, afterWheelUp = 0, afterWheelDown = 0;
    int taken = 0;
    bool closed = false;
    const Held before = Now();
    At(c.where, [&](QWidget* at) {
      if (c.prepare) c.prepare(at);
      QSpinBox* box = c.box(at);
      ASSERT_NE(qobject_cast<plat::NumberBox*>(box), nullptr);
      ASSERT_EQ(box->minimum(), c.low);
      ASSERT_EQ(box->maximum(), c.high);
      const int kept = box->value();
      for (const int value : refused) {
        for (const Qt::Key end : {Qt::Key_Tab, Qt::Key_Return}) {
          Seen s;
          s.typed = std::to_string(value) + (end == Qt::Key_Tab ? " Tab" : " Enter");
          TypeNumber(box, value, end);
          s.walkedOn = ArrangementStarted();
          s.said = Boxes();
          s.text = box->text();
          s.selected = box->findChild<QLineEdit*>()->selectedText();
          s.focused = QApplication::focusWidget() == box;
          s.held = Now() == before && box->value() == kept && at->isVisible();
          seen.push_back(s);
        }
      }
      if (COffScreenControl* button = StoreButton(c.where, at)) {
        PressSkin(button);
        QCoreApplication::processEvents();
        saidAtButton = Boxes();
        stayedAtButton = at->isVisible();
        heldAtButton = Now() == before;
        if (!stayedAtButton) return;
      }
      TypeNumber(box, c.high, Qt::Key_Tab);
      QTest::keyClick(box, Qt::Key_Up);
      afterUp = box->value();
      WheelOver(box, false);
      afterWheelUp = box->value();
      TypeNumber(box, c.low, Qt::Key_Tab);
      QTest::keyClick(box, Qt::Key_Down);
      afterDown = box->value();
      WheelOver(box, true);
      afterWheelDown = box->value();
      TypeNumber(box, c.taken, Qt::Key_Tab);
      taken = box->value();
      if (c.where == Where::kWindow || c.where == Where::kChord) {
        closed = true;
        return;
      }
      if (c.where == Where::kBarEdit) {
        Click(static_cast<CCopyDlg*>(at)->buttonHosts[1]);  // 取消
      } else if (c.where == Where::kSearch) {
        QTest::keyClick(at, Qt::Key_Escape);
      } else {
        PressSkin(StoreButton(c.where, at));
      }
      closed = window_test::PumpUntil([at] { return !at->isVisible(); });
    });
    Pump();
    for (const Seen& s : seen) {
      SCOPED_TRACE(s.typed);
      const QString typed = QString::fromStdString(s.typed.substr(0, s.typed.find(' ')));
      EXPECT_EQ(s.said, std::vector<std::string>{c.said});
      EXPECT_EQ(s.text, typed) << "the text stays as typed";
      EXPECT_EQ(s.selected, typed) << "selected for correction";
      EXPECT_TRUE(s.focused) << "the box keeps the focus";
      EXPECT_TRUE(s.held) << "the song, the settings and the box's value as before";
      EXPECT_FALSE(s.walkedOn) << "the refused Enter does not start the song";
    }
    if (c.where != Where::kWindow && c.where != Where::kChord) {
      EXPECT_EQ(saidAtButton, std::vector<std::string>{c.said}) << "the dialog's button";
      EXPECT_TRUE(stayedAtButton) << "the dialog stays with the text";
      EXPECT_TRUE(heldAtButton) << "nothing is stored";
    }
    EXPECT_EQ(afterUp, c.high) << "the up arrow stops at the top";
    EXPECT_EQ(afterWheelUp, c.high) << "the wheel stops at the top";
    EXPECT_EQ(afterDown, c.low) << "the down arrow stops at the bottom";
    EXPECT_EQ(afterWheelDown, c.low) << "the wheel stops at the bottom";
    EXPECT_EQ(taken, c.taken) << "a number in range is taken";
    EXPECT_TRUE(closed);
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "numbers in range are taken unasked";
  }
};

using W = CBrevantDlg;
using S = CConfigDlg;
using H = CHarmonyDlg;
using M = CMdyDlg;

// The metre list's row chosen as the user chooses it, its questions answered: 3/4 resets the
// song (OK, the title not brought back), 6/8 converts it (OK).
void ChooseMetre(CBrevantDlg* dlg, int row) {
  if (row == 1) {
    Sink().QueueAnswer(plat::kIdOk);
    Sink().QueueAnswer(plat::kIdCancel);
  }
  if (row == 2) Sink().QueueAnswer(plat::kIdOk);
  window_test::ChooseInList(dlg->metreList, row);
  QCoreApplication::processEvents();
  Sink().Clear();
}

TEST_F(NumberBoxesTest, TheWindowsBoxesRefuseANumberPastAnEndAndKeepItSelected) {
  struct WindowCase {
    int metre;
    BoxCase box;
  };
  const std::vector<WindowCase> cases = {
      {0, {"bar count in 4/4", Where::kWindow, On(&W::barCountSpin), 1, 256,
           "小節数には1から256までの数を入力してください。", 12}},
      {1, {"bar count in 3/4", Where::kWindow, On(&W::barCountSpin), 1, 341,
           "小節数には1から341までの数を入力してください。", 300}},
      {2, {"bar count in 6/8", Where::kWindow, On(&W::barCountSpin), 1, 341,
           "小節数には1から341までの数を入力してください。", 17}},
      {0, {"tempo", Where::kWindow, On(&W::tempoSpin), 30, 240,
           "テンポには30から240までの数を入力してください。", 150, {300, 25, 3}}},
  };
  Start();
  for (const WindowCase& c : cases) {
    SCOPED_TRACE(c.box.name);
    FreshSong();
    if (c.metre != 0) ChooseMetre(dlg.get(), c.metre);
    Walk(c.box);
    if (c.box.box(dlg.get()) == dlg->barCountSpin) {
      EXPECT_EQ(dlg->song->bar_count, c.box.taken);
    }
  }
}

TEST_F(NumberBoxesTest, TheSettingsBoxesRefuseANumberPastAnEndAndStoreNothing) {
  struct SettingsCase {
    BoxCase box;
    std::function<int(const ConfigData&)> stored;
  };
  const std::vector<SettingsCase> cases = {
      {{"鍵盤の下限", Where::kSettings, On(&S::keyboardLow), 48, 95,
        "鍵盤の下限には48から95までの数を入力してください。", 50},
       [](const ConfigData& c) { return int{c.keyboardLow}; }},
      {{"鍵盤の上限", Where::kSettings, On(&S::keyboardHigh), 48, 95,
        "鍵盤の上限には48から95までの数を入力してください。", 90, {96}},
       [](const ConfigData& c) { return int{c.keyboardHigh}; }},
      {{"五線の下限", Where::kSettings, On(&S::scoreLow), 40, 46,
        "五線の下限には40から46までの数を入力してください。", 45},
       [](const ConfigData& c) { return int{c.scoreLow}; }},
      {{"五線の上限", Where::kSettings, On(&S::scoreHigh), 78, 95,
        "五線の上限には78から95までの数を入力してください。", 90},
       [](const ConfigData& c) { return int{c.scoreHigh}; }},
      {{"曲頭ブランク小節数", Where::kSettings, On(&S::leadIn), 0, 8,
        "曲頭ブランク小節数には0から8までの数を入力してください。", 3},
       [](const ConfigData& c) { return int{c.leadInBars}; }},
      {{"MIDIｺﾏﾝﾄﾞ送出間隔", Where::kSettings, On(&S::interval), 0, 99,
        "MIDIｺﾏﾝﾄﾞ送出間隔には0から99までの数を入力してください。", 50},
       [](const ConfigData& c) { return int{c.commandInterval}; }},
      {{"入力音の音量", Where::kSettings, On(&S::velocity), 0, 127,
        "入力音の音量には0から127までの数を入力してください。", 100},
       [](const ConfigData& c) { return int{c.inputVelocity}; }},
  };
  Start();
  for (const SettingsCase& c : cases) {
    SCOPED_TRACE(c.box.name);
    Walk(c.box);
    EXPECT_EQ(c.stored(dlg->config), c.box.taken) << "stored by OK";
  }
}

TEST_F(NumberBoxesTest, ThePartBoxesRefuseANumberPastAnEndAndKeepThePart) {
  struct PartCase {
    BoxCase box;
    int channel;
    bool volume;  // the part's volume, else its density (or the layered notes' strength)
  };
  auto volume = [](const char* name, Where where, int low) {
    return BoxCase{name, where,
                   where == Where::kVocal || where == Where::kSolo ? On(&M::volume) : On(&H::volume),
                   low, 127,
                   low == 0 ? "音量には0から127までの数を入力してください。"
                            : "音量には1から127までの数を入力してください。",
                   100};
  };
  auto density = [](const char* name, Where where) {
    return BoxCase{name, where, On(&H::density), 20, 160,
                   "音の密度には20から160までの数を入力してください。", 120};
  };
  const std::vector<PartCase> cases = {
      {volume("伴奏(主) 音量", Where::kHarmony, 0), 3, true},
      {density("伴奏(主) 音の密度", Where::kHarmony), 3, false},
      {volume("伴奏(副) 音量", Where::kSubHarmony, 0), 7, true},
      {density("伴奏(副) 音の密度", Where::kSubHarmony), 7, false},
      {volume("ベース 音量", Where::kBass, 0), 2, true},
      {density("ベース 音の密度", Where::kBass), 2, false},
      {volume("ドラム 音量", Where::kDrums, 0), 9, true},
      {density("ドラム 音の密度", Where::kDrums), 9, false},
      {volume("歌 音量", Where::kVocal, 0), 1, true},
      {volume("ソロ 音量", Where::kSolo, 1), 15, true},
      {{"歌 重ねる音の強さ", Where::kVocal, On(&M::layered), 1, 127,
        "重ねる音の強さには1から127までの数を入力してください。", 90},
       1, false},
  };
  Start();
  // A style whose melody is layered an octave up, so that the layered notes' strength is offered:
  // category 8's slot 4.
  window_test::ChooseInList(dlg->categoryList, dlg->categoryList->count() - 1);
  window_test::ChooseInList(dlg->styleList, dlg->styleList->findData(4));
  Pump();
  Boxes();
  ASSERT_EQ(dlg->song->style.octave[1], 1);
  for (const PartCase& c : cases) {
    SCOPED_TRACE(c.box.name);
    Walk(c.box);
    const StyleRecord& style = dlg->song->style;
    const int stored = c.volume                 ? style.mixer[c.channel].volume
                       : c.box.low == 1         ? style.unison_velocity
                                                : style.density[c.channel];
    EXPECT_EQ(stored, c.box.taken) << "stored by 閉じる";
  }
}

TEST_F(NumberBoxesTest, TheEditSearchAndChordBoxesRefuseANumberPastAnEnd) {
  using C = CCopyDlg;
  using F = CSearchDlg;
  const std::vector<BoxCase> cases = {
      {"編集: the first bar", Where::kBarEdit, On(&C::fromBox), 1, 256,
       "1から256までの数を入力してください。", 3},
      {"編集: the last bar", Where::kBarEdit, On(&C::toBox), 1, 256,
       "1から256までの数を入力してください。", 4},
      {"編集: the bar copied to", Where::kBarEdit, On(&C::targetBox), 1, 256,
       "1から256までの数を入力してください。", 5},
      {"編集: the transposition", Where::kBarEdit, On(&C::targetBox), -12, 12,
       "-12から12までの数を入力してください。", -5, {},
       [](QWidget* at) {
         QComboBox* list = static_cast<CCopyDlg*>(at)->operationList;
         window_test::ChooseInList(list, list->findData(7));
       }},
      {"検索: the first bar", Where::kSearch, On(&F::firstSpin), 1, 257,
       "1から257までの数を入力してください。", 2},
      {"検索: the last bar", Where::kSearch, On(&F::lastSpin), 1, 257,
       "1から257までの数を入力してください。", 3},
      {"検索: 類似度", Where::kSearch, On(&F::similaritySpin), 0, 100,
       "類似度には0から100までの数を入力してください。", 70},
      {"the chord panel's 拍数", Where::kChord, On(&CChordDlg::beatsSpin), 1, 8,
       "拍数には1から8までの数を入力してください。", 3},
  };
  Start();
  for (const BoxCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshSong();
    Walk(c);
  }
}

}  // namespace
