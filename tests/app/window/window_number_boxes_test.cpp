// Every number box of the window and of its dialogs, typed into as the user types: the text
// selected with the keys, the digits, then Tab or Enter. A number one past either end, or with a
// digit too many, is never taken as another number: a box says the range and how to leave it, the
// box keeps the text as typed, selected, with the focus, and the song and the settings stay as
// they were, also when the dialog's own button is pressed then; Escape gives the old value back.
// The arrows and the wheel stop at the ends, and a number in range typed over the refused one is
// taken, also when the dialog's button (which takes no focus) ends the typing.
//
// Then the roads: whatever the user typed into a box (digits, full-width digits, a sign alone, the
// box emptied with BackSpace), every road that reads the boxes (save, Ctrl+S, export, play, Enter,
// exit, the dialogs' buttons, a click on a bar, the chord panel's table) first takes what the box
// shows, or stops with the box's refusal.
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

// A box's refusal: its range (and name), then how to leave it, with the value it keeps.
std::string Refusal(const std::string& range, int kept) {
  return range + "\nEscキーを押すと元の値(" + std::to_string(kept) +
         ")に戻ります。ほかは何も変わっていません。";
}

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
    if (end != Qt::Key_unknown) QTest::keyClick(box, end);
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
    std::vector<std::string> saidAtButton, saidAtEscape;
    bool stayedAtButton = false, heldAtButton = false;
    bool stayedAtEscape = false, heldAtEscape = false;
    QString shownAtEscape;
    int kept = 0;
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
      kept = box->value();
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
      // The way out the refusal tells: Escape gives back the value, and the dialog stays.
      QTest::keyClick(box, Qt::Key_Escape);
      QCoreApplication::processEvents();
      saidAtEscape = Boxes();
      shownAtEscape = box->text();
      stayedAtEscape = at->isVisible();
      heldAtEscape = Now() == before && box->value() == kept;
      if (!stayedAtEscape) return;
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
      if (c.where == Where::kWindow || c.where == Where::kChord) {
        TypeNumber(box, c.taken, Qt::Key_Tab);
        taken = box->value();
        closed = true;
        return;
      }
      if (c.where == Where::kBarEdit) {
        TypeNumber(box, c.taken, Qt::Key_Tab);
        taken = box->value();
        Click(static_cast<CCopyDlg*>(at)->buttonHosts[1]);  // 取消
      } else if (c.where == Where::kSearch) {
        TypeNumber(box, c.taken, Qt::Key_Tab);
        taken = box->value();
        QTest::keyClick(at, Qt::Key_Escape);
      } else {
        // Typed and left with the button that stores, which takes no focus: the number is taken.
        TypeNumber(box, c.taken, Qt::Key_unknown);
        PressSkin(StoreButton(c.where, at));
        taken = box->value();
      }
      closed = window_test::PumpUntil([at] { return !at->isVisible(); });
    });
    Pump();
    for (const Seen& s : seen) {
      SCOPED_TRACE(s.typed);
      const QString typed = QString::fromStdString(s.typed.substr(0, s.typed.find(' ')));
      EXPECT_EQ(s.said, std::vector<std::string>{Refusal(c.said, kept)});
      EXPECT_EQ(s.text, typed) << "the text stays as typed";
      EXPECT_EQ(s.selected, typed) << "selected for correction";
      EXPECT_TRUE(s.focused) << "the box keeps the focus";
      EXPECT_TRUE(s.held) << "the song, the settings and the box's value as before";
      EXPECT_FALSE(s.walkedOn) << "the refused Enter does not start the song";
    }
    if (c.where != Where::kWindow && c.where != Where::kChord) {
      EXPECT_EQ(saidAtButton, std::vector<std::string>{Refusal(c.said, kept)})
          << "the dialog's button";
      EXPECT_TRUE(stayedAtButton) << "the dialog stays with the text";
      EXPECT_TRUE(heldAtButton) << "nothing is stored";
    }
    EXPECT_EQ(saidAtEscape, std::vector<std::string>{}) << "Escape says nothing";
    EXPECT_EQ(shownAtEscape, QString::number(kept)) << "Escape shows the old value";
    EXPECT_TRUE(stayedAtEscape) << "Escape in the box does not leave the dialog";
    EXPECT_TRUE(heldAtEscape) << "Escape changes nothing else";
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

// The edit dialog's operation of the code chosen in its list, as the user chooses it.
std::function<void(QWidget*)> Operation(int code) {
  return [code](QWidget* at) {
    QComboBox* list = static_cast<CCopyDlg*>(at)->operationList;
    window_test::ChooseInList(list, list->findData(code));
  };
}

TEST_F(NumberBoxesTest, TheEditSearchAndChordBoxesRefuseANumberPastAnEnd) {
  using C = CCopyDlg;
  using F = CSearchDlg;
  const std::vector<BoxCase> cases = {
      {"編集: the first bar", Where::kBarEdit, On(&C::fromBox), 1, 256,
       "開始小節「小節目から」には1から256までの数を入力してください。", 3},
      {"編集: the last bar", Where::kBarEdit, On(&C::toBox), 1, 256,
       "終了小節「小節目までを」には1から256までの数を入力してください。", 4},
      {"編集: the bar copied to", Where::kBarEdit, On(&C::targetBox), 1, 256,
       "コピー先「小節目に」には1から256までの数を入力してください。", 5},
      {"編集: the transposition", Where::kBarEdit, On(&C::targetBox), -12, 12,
       "移調の値「の値で」には-12から12までの数を入力してください。", -5, {},
       [](QWidget* at) {
         QComboBox* list = static_cast<CCopyDlg*>(at)->operationList;
         window_test::ChooseInList(list, list->findData(7));
       }},
      // The boxes of the deletions of beats and of eighths are named by what they hold then.
      {"編集 削除(拍): the bar", Where::kBarEdit, On(&C::fromBox), 1, 256,
       "小節「小節目の」には1から256までの数を入力してください。", 3, {}, Operation(4)},
      {"編集 削除(拍): the beat", Where::kBarEdit, On(&C::toBox), 1, 4,
       "拍「拍目を」には1から4までの数を入力してください。", 2, {}, Operation(4)},
      {"編集 削除(8分音符): the eighth", Where::kBarEdit, On(&C::toBox), 1, 8,
       "8分音符「つ目を」には1から8までの数を入力してください。", 5, {}, Operation(5)},
      {"編集 移動: the bar moved to", Where::kBarEdit, On(&C::targetBox), 1, 256,
       "移動先「小節目に」には1から256までの数を入力してください。", 6, {}, Operation(1)},
      // The phrase is some of the song's bars: an 8-bar song's.
      {"検索: the first bar", Where::kSearch, On(&F::firstSpin), 1, 8,
       "開始小節には1から8までの数を入力してください。", 2},
      {"検索: the last bar", Where::kSearch, On(&F::lastSpin), 1, 8,
       "終了小節には1から8までの数を入力してください。", 3},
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

// 検索's bar boxes take each number as it is typed, and hide when another search type is chosen.
// A number past an end left in one of them, hidden then, neither stops 検索 nor is said: the bars it
// held before the typing are the ones kept (not "3" or "30" of "300", met on the way), and shown
// again, the box shows them.
TEST_F(NumberBoxesTest, ABarBoxOfTheSearchHiddenWithATextPastAnEndStopsNothing) {
  Start();
  FreshSong();
  for (const bool back : {false, true}) {
    SCOPED_TRACE(back ? "the phrase search chosen again" : "the title search");
    int kept = 0;
    std::vector<std::string> said;
    QString shownAgain;
    bool stayed = false;
    int firstBar = -1;
    At(Where::kSearch, [&](QWidget* at) {
      auto* s = static_cast<CSearchDlg*>(at);
      QSpinBox* box = s->firstSpin;
      ASSERT_TRUE(box->keyboardTracking());
      kept = box->value();
      TypeNumber(box, 300, Qt::Key_unknown);
      ASSERT_EQ(box->value(), kept);
      window_test::ChooseInList(s->typeList, archive::kTitle);
      ASSERT_FALSE(box->isVisible());
      if (back) {
        window_test::ChooseInList(s->typeList, archive::kPhrase);
        shownAgain = box->text();
      }
      PressSkin(s->buttonHost);  // 検索
      QCoreApplication::processEvents();
      said = Boxes();
      stayed = s->isVisible();
      firstBar = s->firstBar;
      if (stayed) QTest::keyClick(s, Qt::Key_Escape);
    });
    EXPECT_EQ(said, std::vector<std::string>{});
    EXPECT_FALSE(stayed) << "the search went on";
    EXPECT_EQ(firstBar, kept - 1) << "the bar held before the typing";
    if (back) {
      EXPECT_EQ(shownAgain, QString::number(kept)) << "shown again";
    }
  }
}

// ---------------------------------------------------------------------------------------- roads

namespace fs = std::filesystem;

// Watches, while it lives, for a dialog or menu a road opens (a modal dialog, a file dialog
// through the scripted answers, a popup menu): each is left and counted.
class OpenedWatch {
 public:
  explicit OpenedWatch(const plat::ScriptedFileDialogs& files)
      : files_(files), asked_(files.FileRequests().size()) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        ++modals_;
        QTest::keyClick(modal, Qt::Key_Escape);
      }
      if (QWidget* menu = QApplication::activePopupWidget()) {
        ++modals_;
        menu->close();
      }
    });
    timer_.start(10);
  }
  // Dialogs opened so far (file dialogs asked for included).
  int Opened() const {
    return modals_ + static_cast<int>(files_.FileRequests().size() - asked_);
  }

 private:
  const plat::ScriptedFileDialogs& files_;
  size_t asked_;
  int modals_ = 0;
  QTimer timer_;
};

// What the user puts into one of the window's boxes.
struct Entry {
  const char* name;
  QSpinBox* CBrevantDlg::*box;
  QString text;       // typed over the selected text; empty: the box emptied with BackSpace
  int used;           // the number every road uses then; 0: the box refuses the text
  const char* range;  // the refusal's first sentence
};

// The roads that read the window's boxes, each taken as the user takes it.
enum class Road { kSaveAs, kCtrlS, kExport, kPlayButton, kEnter, kExit, kClose };

const char* RoadName(Road road) {
  switch (road) {
    case Road::kSaveAs: return "保存";
    case Road::kCtrlS: return "Ctrl+S";
    case Road::kExport: return "ｴｸｽﾎﾟｰﾄ";
    case Road::kPlayButton: return "the play button";
    case Road::kEnter: return "Enter";
    case Road::kExit: return "終了";
    default: return "the desktop's close request";
  }
}

// What a road used: the tempo and the bars of the file it wrote.
struct Used {
  bool wrote = false;
  int tempo = 0;
  int bars = 0;  // a song file's bar count; a MIDI file's: the bar of its last note (from 1)
};

class NumberBoxRoadsTest : public NumberBoxesTest {
 protected:
  fs::path Files() const { return cantrel_test::TempDir() / "roads"; }
  void SetUp() override {
    NumberBoxesTest::SetUp();
    std::error_code error;
    fs::create_directories(Files(), error);
  }

  // A fresh 8-bar song at tempo 120 (the tempo box is the window's: no new song resets it).
  void Fresh() {
    FreshSong();
    dlg->tempoSpin->setValue(120);
    Boxes();
  }

  // The box clicked into, then the entry's text typed as the user types it: over the text
  // selected with the keys, digit keys, or characters as an input method hands them over; or the
  // box emptied from its end with BackSpace.
  void TypeInto(QSpinBox* box, const QString& text) {
    ClickIntoBox(box);
    if (text.isEmpty()) {
      for (int i = box->text().size(); i > 0; --i) Type(Qt::Key_Backspace);
      return;
    }
    Type(Qt::Key_Home, Qt::ShiftModifier);
    for (const QChar c : text) {
      if (c.unicode() >= '0' && c.unicode() <= '9') {
        Type(static_cast<Qt::Key>(Qt::Key_0 + c.digitValue()));
      } else if (c == QLatin1Char('-')) {
        Type(Qt::Key_Minus);
      } else {
        QTest::sendKeyEvent(QTest::Click, Focused(), Qt::Key_unknown, QString(c), Qt::NoModifier);
      }
    }
    Pump();
  }

  // The score row of the page's second bar, and a place near its left end.
  QWidget* BarRow() const { return dlg->scoreControls[1]; }
  QPoint BarRowMiddle() const { return QPoint(4, BarRow()->height() / 2); }

  // The road's first step: the click or the keys with which the user takes it.
  void Begin(Road road) {
    switch (road) {
      case Road::kSaveAs: PressButton(3); break;
      case Road::kCtrlS: Type(Qt::Key_S, Qt::ControlModifier); break;
      case Road::kExport: PressButton(4); break;
      case Road::kPlayButton: PressButton(8); break;
      case Road::kEnter: Type(Qt::Key_Return); break;
      case Road::kExit: PressButton(0); break;
      case Road::kClose: dlg->close(); break;
    }
    Pump();
  }

  // The whole road, its file read back.
  Used Take(Road road, const std::string& name) {
    Used used;
    const fs::path song = Files() / (name + ".mwd");
    const fs::path midi = Files() / (name + ".mid");
    std::error_code error;
    fs::remove(song, error);
    fs::remove(midi, error);
    fs::path written = song;
    switch (road) {
      case Road::kSaveAs:
      case Road::kCtrlS:
        dialogs.QueueFile(song);
        Begin(road);
        break;
      case Road::kExport:
        dialogs.QueueFile(midi);
        ExternalMenu(1015);
        written = midi;
        break;
      case Road::kPlayButton:
      case Road::kEnter: {
        Begin(road);
        written = dlg->outputPath;
        break;
      }
      case Road::kExit:
      case Road::kClose: {
        written = dlg->userDataFolder / "data_kv.dat";
        fs::remove(written, error);
        Begin(road);
        window_test::PumpUntil([this] { return !dlg->isVisible(); });
        CloseWindow();
        break;
      }
    }
    if (written.extension() == ".mwd" || road == Road::kExit || road == Road::kClose) {
      int bars = 0, beats = 4, key = 0, metre = 1;
      bool read = false;
      std::unique_ptr<CSongData> saved =
          CSongData::LoadFromFile(written, &bars, &beats, &key, &metre, &read);
      if (saved && read) {
        used.wrote = true;
        used.tempo = saved->info.GetInt(SongInfoBlock::kTempo);
        used.bars = saved->bar_count;
      }
      return used;
    }
    // The arrangement ends in the file: read with mido, its tempo and the bar of its last note.
    window_test::PumpUntil([this] { return !ComposeWorkerRunning() && dlg->isEnabled(); }, 120000);
    Pump();
    int division = 0;
    std::vector<std::string> lines;
    if (!fs::exists(written) || !cantrel_test::MidoEventLines(written, &division, &lines)) {
      return used;
    }
    used.wrote = true;
    long long last = 0;
    for (const std::string& line : lines) {
      long long tick = 0, value = 0;
      if (std::sscanf(line.c_str(), "tempo %lld %lld", &tick, &value) == 2 && tick == 0) {
        used.tempo = static_cast<int>((60000000LL + value / 2) / value);
      }
      int channel = 0;
      if (std::sscanf(line.c_str(), "note %d %lld", &channel, &tick) == 2) {
        last = std::max(last, tick);
      }
    }
    used.bars = static_cast<int>(last / (division * 4)) + 1;
    // A song that plays is stopped as the user stops it.
    if (road != Road::kExport && g_isPlaying.load() == 1) PressButton(8);
    return used;
  }

  // The roads of the window, each after each entry typed. A number in range (in digits or in
  // full-width digits), a sign alone and an emptied box reach the file as what the box shows
  // once the road has begun; a number past an end stops the road with its box's refusal, and no
  // dialog opens, nothing is written or played, the song stays.
  void Roads(const std::vector<Road>& roads, const std::vector<Entry>& entries) {
    Start();
    for (const Road road : roads) {
      int baselineBars = 0;  // the bar of a MIDI file's last note for an 8-bar song
      for (const Entry& e : entries) {
        if (road == Road::kEnter && e.box != &W::tempoSpin) continue;  // Enter plays from there
        SCOPED_TRACE(std::string(RoadName(road)) + " after " + e.name);
        if (!dlg) Start();
        Fresh();
        QSpinBox* box = dlg.get()->*e.box;
        const std::vector<uint8_t> before = dlg->song->SerializeToVector();
        const int kept = box->value();
        TypeInto(box, e.text);
        if (e.used == 0) {
          OpenedWatch watch(dialogs);
          Begin(road);
          EXPECT_EQ(Boxes(), std::vector<std::string>{Refusal(e.range, kept)});
          EXPECT_EQ(watch.Opened(), 0) << "no dialog";
          EXPECT_FALSE(ArrangementStarted()) << "nothing arranged or played";
          EXPECT_TRUE(dlg->isVisible()) << "the window stays";
          EXPECT_EQ(dlg->song->SerializeToVector(), before) << "the song stays";
          EXPECT_EQ(Focused(), box);
          EXPECT_EQ(box->findChild<QLineEdit*>()->selectedText(), box->text());
          Type(Qt::Key_Escape);
          EXPECT_EQ(box->value(), kept);
          continue;
        }
        const bool tempo = e.box == &W::tempoSpin;
        const bool midi = road == Road::kExport || road == Road::kPlayButton || road == Road::kEnter;
        if (road == Road::kEnter && (e.text.isEmpty() || e.text == QLatin1String("-"))) {
          // Enter over a text without a number only shows the box's value again: no song starts.
          Begin(road);
          EXPECT_FALSE(ArrangementStarted()) << "no song starts";
          EXPECT_EQ(box->text(), QString::number(e.used));
          EXPECT_EQ(Boxes(), std::vector<std::string>{});
          continue;
        }
        const Used used = Take(road, "road");
        ASSERT_TRUE(used.wrote) << "the road wrote nothing";
        EXPECT_EQ(used.tempo, tempo ? e.used : 120);
        const int bars = tempo ? 8 : e.used;
        if (midi) {
          if (baselineBars == 0 && bars == 8) baselineBars = used.bars;
          ASSERT_NE(baselineBars, 0) << "an entry of 8 bars comes first";
          EXPECT_EQ(used.bars - baselineBars, bars - 8) << "the bars arranged";
        } else {
          EXPECT_EQ(used.bars, bars);
        }
        if (dlg) {
          EXPECT_EQ(box->text(), QString::number(e.used)) << "the box shows what the road used";
          EXPECT_EQ(Boxes(), std::vector<std::string>{});
        }
      }
    }
  }
};

std::vector<Entry> WindowEntries() {
  const QString wide150 = QString(QChar(0xFF11)) + QChar(0xFF15) + QChar(0xFF10);
  const QString wide12 = QString(QChar(0xFF11)) + QChar(0xFF12);
  const char* tempo = "テンポには30から240までの数を入力してください。";
  const char* bars = "小節数には1から256までの数を入力してください。";
  return {
      {"tempo 150", &W::tempoSpin, QStringLiteral("150"), 150, tempo},
      {"tempo １５０ in full-width digits", &W::tempoSpin, wide150, 150, tempo},
      {"tempo 300", &W::tempoSpin, QStringLiteral("300"), 0, tempo},
      {"tempo -", &W::tempoSpin, QStringLiteral("-"), 120, tempo},
      {"the tempo box emptied", &W::tempoSpin, QString(), 120, tempo},
      {"12 bars", &W::barCountSpin, QStringLiteral("12"), 12, bars},
      {"１２ bars in full-width digits", &W::barCountSpin, wide12, 12, bars},
      {"257 bars", &W::barCountSpin, QStringLiteral("257"), 0, bars},
      {"the bar-count box emptied", &W::barCountSpin, QString(), 8, bars},
  };
}

TEST_F(NumberBoxRoadsTest, TheSaveRoadsKeepWhatTheWindowsBoxesShow) {
  Roads({Road::kSaveAs, Road::kCtrlS, Road::kExit}, WindowEntries());
}

TEST_F(NumberBoxRoadsTest, TheExportAndPlayArrangeWhatTheWindowsBoxesShow) {
  Roads({Road::kExport, Road::kPlayButton, Road::kEnter}, WindowEntries());
}

// The desktop's close request (the title bar, a logout) cannot be asked back: the window goes,
// keeping what its boxes show once the typing is taken: a number in range as typed, and for a
// number past an end or a text without one, the value the box held, which it shows again.
TEST_F(NumberBoxRoadsTest, TheDesktopsCloseRequestKeepsWhatTheBoxesShow) {
  for (const Entry& e : WindowEntries()) {
    SCOPED_TRACE(e.name);
    Start();
    Fresh();
    TypeInto(dlg.get()->*e.box, e.text);
    const bool tempo = e.box == &W::tempoSpin;
    const int shown = e.used != 0 ? e.used : tempo ? 120 : 8;
    const Used used = Take(Road::kClose, "close");
    ASSERT_TRUE(used.wrote);
    EXPECT_EQ(used.tempo, tempo ? shown : 120);
    EXPECT_EQ(used.bars, tempo ? 8 : shown);
    EXPECT_EQ(Boxes(), std::vector<std::string>{}) << "nothing to answer";
  }
}

// Every road of the window, taken as the user takes it over a number past an end typed into the
// tempo box or the bar-count box (the keys and the buttons take no focus, so the typing has not
// ended): each stops with that box's refusal, opens nothing, starts nothing and leaves the song,
// the cursor and the panels as they were, with the text in its box for mending.
TEST_F(NumberBoxRoadsTest, EveryRoadOfTheWindowStopsAtANumberItsBoxRefuses) {
  struct RoadCase {
    const char* name;
    std::function<void()> take;
  };
  auto button = [this](int code) { return [this, code] { PressButton(code); }; };
  auto ctrl = [](Qt::Key key) { return [key] { Type(key, Qt::ControlModifier); }; };
  const std::vector<RoadCase> roads = {
      {"終了", button(0)},
      {"新規", button(1)},
      {"読込", button(2)},
      {"保存", button(3)},
      {"外部/印刷", button(4)},
      {"やり直し", button(5)},
      {"編集", button(6)},
      {"ｱｰｶｲﾌﾞ", button(7)},
      {"再生", button(8)},
      {"曲情報", button(10)},
      {"ｽﾃｯﾌﾟ入力", button(12)},
      {"設定", button(13)},
      {"Ctrl+S", ctrl(Qt::Key_S)},
      {"Ctrl+Space", ctrl(Qt::Key_Space)},
      {"Ctrl+Z", ctrl(Qt::Key_Z)},
      {"Ctrl+A", ctrl(Qt::Key_A)},
      {"Enter", [] { Type(Qt::Key_Return); }},
      {"a click on a bar", [this] { ClickScoreRow(3, 2); }},
      {"a click on a chord cell",
       [this] {
         QTest::mouseClick(dlg->chordCellControls[2], Qt::LeftButton, Qt::NoModifier,
                           QPoint(4, 4));
       }},
      {"a right click on a bar (the bar menu)",
       [this] { QTest::mouseClick(BarRow(), Qt::RightButton, Qt::NoModifier, BarRowMiddle()); }},
      {"a double click on a bar (the range)",
       [this] { QTest::mouseDClick(BarRow(), Qt::LeftButton, Qt::NoModifier, BarRowMiddle()); }},
  };
  std::vector<Entry> refused;
  for (const Entry& e : WindowEntries()) {
    if (e.used == 0) refused.push_back(e);
  }
  ASSERT_EQ(refused.size(), 2u);
  Start();
  for (const Entry& e : refused) {
    for (const RoadCase& road : roads) {
      SCOPED_TRACE(std::string(road.name) + " after " + e.name);
      Fresh();
      ClickScoreRow(0);
      if (g_melodyPanel) g_melodyPanel->hide();
      QSpinBox* box = dlg.get()->*e.box;
      const int kept = box->value();
      const std::vector<uint8_t> before = dlg->song->SerializeToVector();
      const int cursor = dlg->cursorBar, range = dlg->rangeFirst;
      TypeInto(box, e.text);
      {
        OpenedWatch watch(dialogs);
        road.take();
        Pump();
        EXPECT_EQ(watch.Opened(), 0) << "no dialog or menu";
      }
      EXPECT_EQ(Boxes(), std::vector<std::string>{Refusal(e.range, kept)});
      EXPECT_FALSE(ArrangementStarted()) << "nothing arranged or played";
      EXPECT_EQ(g_isPlaying.load(), 0);
      EXPECT_TRUE(dlg->isVisible()) << "the window stays";
      EXPECT_EQ(dlg->song->SerializeToVector(), before) << "the song stays";
      EXPECT_EQ(dlg->cursorBar, cursor) << "the cursor stays";
      EXPECT_EQ(dlg->rangeFirst, range) << "no range marked";
      EXPECT_FALSE(g_melodyPanel && g_melodyPanel->isVisible()) << "no panel opens";
      EXPECT_EQ(box->value(), kept);
      EXPECT_EQ(Focused(), box);
      EXPECT_EQ(box->findChild<QLineEdit*>()->selectedText(), e.text);
      Type(Qt::Key_Escape);
      EXPECT_EQ(box->text(), QString::number(kept)) << "Escape gives the value back";
    }
  }
}

// The emptied boxes of the dialogs: a box emptied with BackSpace keeps no digit met on the way.
// Left by Tab, by the dialog's button at once or by Enter, the dialog stores the value the box
// held; the song file and the settings keep it, and a range edit takes the last bar it showed.
TEST_F(NumberBoxRoadsTest, ADialogsBoxEmptiedWithBackSpaceKeepsItsValue) {
  enum class Leave { kTabThenButton, kButton };
  Start();
  for (const Leave leave : {Leave::kTabThenButton, Leave::kButton}) {
    const char* how = leave == Leave::kButton ? "the button at once" : "Tab, then the button";
    auto empty = [leave](QSpinBox* box, COffScreenControl* store) {
      box->window()->activateWindow();
      (void)QTest::qWaitForWindowActive(box->window());
      box->setFocus();
      QTest::keyClick(box, Qt::Key_End);
      for (int i = box->text().size(); i > 0; --i) QTest::keyClick(box, Qt::Key_Backspace);
      if (leave == Leave::kTabThenButton) QTest::keyClick(box, Qt::Key_Tab);
      PressSkin(store);
      QCoreApplication::processEvents();
    };
    {
      SCOPED_TRACE(std::string("曲情報 → 伴奏(主) 音量 88, ") + how);
      Fresh();
      dlg->song->style.mixer[3].volume = 88;
      At(Where::kHarmony, [&](QWidget* at) {
        auto* d = static_cast<CHarmonyDlg*>(at);
        empty(d->volume, d->closeHost);
        window_test::PumpUntil([at] { return !at->isVisible(); });
      });
      EXPECT_EQ(dlg->song->style.mixer[3].volume, 88);
      const fs::path file = Files() / "volume.mwd";
      std::error_code error;
      fs::remove(file, error);
      dialogs.QueueFile(file);
      Type(Qt::Key_S, Qt::ControlModifier);
      int bars = 0, beats = 4, key = 0, metre = 1;
      std::unique_ptr<CSongData> saved =
          CSongData::LoadFromFile(file, &bars, &beats, &key, &metre);
      ASSERT_NE(saved, nullptr);
      EXPECT_EQ(saved->style.mixer[3].volume, 88) << "the song file keeps 88";
      EXPECT_EQ(Boxes(), std::vector<std::string>{});
    }
    {
      SCOPED_TRACE(std::string("設定 入力音の音量 64, ") + how);
      dlg->config.inputVelocity = 64;
      At(Where::kSettings, [&](QWidget* at) {
        auto* d = static_cast<CConfigDlg*>(at);
        empty(d->velocity, d->okHost);
        window_test::PumpUntil([at] { return !at->isVisible(); });
      });
      EXPECT_EQ(dlg->config.inputVelocity, 64);
      EXPECT_EQ(Boxes(), std::vector<std::string>{});
    }
    {
      SCOPED_TRACE(std::string("編集 自動でﾒﾛﾃﾞｨとｺｰﾄﾞ作成, the last bar 12 emptied, ") + how);
      Fresh();
      TypeBarCount(12);
      ASSERT_EQ(dlg->song->bar_count, 12);
      ClickScoreRow(11);  // the cursor on bar 12: the dialog proposes it
      bool opened = false;
      InEditDialog([&](CCopyDlg* d) {
        opened = true;
        window_test::ChooseInList(d->operationList, 14);
        ASSERT_EQ(d->toBox->text(), QStringLiteral("12"));
        TypeOverNumber(d->fromBox, 1);
        empty(d->toBox, d->buttonHosts[0]);
        if (d->isVisible()) Click(d->buttonHosts[1]);
      });
      ASSERT_TRUE(opened);
      const int perBar = dlg->song->beats_per_bar * 2;
      for (int bar = 0; bar < 12; ++bar) {
        bool note = false;
        for (int c = bar * perBar; c < (bar + 1) * perBar; ++c) {
          for (const int32_t slot : dlg->song->cells[c].slot) note = note || (slot >= 0 && slot <= 127);
        }
        EXPECT_TRUE(note) << "bar " << bar + 1 << " composed";
      }
      EXPECT_EQ(Boxes(), std::vector<std::string>{});
    }
  }
}

// 編集's 取消 drops what the boxes hold: a number past an end typed and left there neither stops it
// nor is said, and the song stays as it was.
TEST_F(NumberBoxRoadsTest, TheEditDialogsCancelLeavesARefusedNumberUnsaid) {
  Start();
  Fresh();
  const std::vector<uint8_t> before = dlg->song->SerializeToVector();
  bool opened = false, closed = false;
  InEditDialog([&](CCopyDlg* d) {
    opened = true;
    d->toBox->setFocus();
    QTest::keyClick(d->toBox, Qt::Key_End);
    QTest::keyClick(d->toBox, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClicks(d->toBox, QStringLiteral("999"));
    Click(d->buttonHosts[1]);  // 取消
    closed = window_test::PumpUntil([d] { return !d->isVisible(); });
  });
  ASSERT_TRUE(opened);
  EXPECT_TRUE(closed) << "取消 left the dialog open";
  EXPECT_EQ(Boxes(), std::vector<std::string>{});
  EXPECT_EQ(dlg->song->SerializeToVector(), before);
}

// The chord panel's 拍数: beats typed (in digits or full-width digits) count for the chord then
// clicked in the panel's table, which takes no focus, in one step; a number past an end stops the
// click; an emptied box keeps the beats it had.
TEST_F(NumberBoxRoadsTest, TheChordPanelsTableTakesTheBeatsTyped) {
  struct BeatsCase {
    const char* name;
    QString typed;  // empty: the box emptied with BackSpace
    int beats;      // the beats Dm takes; 0: refused
  };
  const std::vector<BeatsCase> cases = {
      {"2", QStringLiteral("2"), 2},
      {"２ in full-width digits", QString(QChar(0xFF12)), 2},
      {"3", QStringLiteral("3"), 3},
      {"9", QStringLiteral("9"), 0},
      {"the box emptied", QString(), -1},  // the beats it showed
  };
  Start();
  for (const BeatsCase& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    // G on the second beat: a chord entered over two beats before Dm would show in the undo.
    dlg->song->SetChord(0, 1, 7, 0, 1, 0, false);
    const std::vector<uint8_t> before = dlg->song->SerializeToVector();
    int kept = 0;
    std::vector<std::string> said;
    At(Where::kChord, [&](QWidget* at) {
      auto* panel = static_cast<CChordDlg*>(at);
      QSpinBox* box = panel->beatsSpin;
      kept = box->value();
      panel->activateWindow();
      (void)QTest::qWaitForWindowActive(panel);
      box->setFocus();
      QTest::keyClick(box, Qt::Key_End);
      if (c.typed.isEmpty()) {
        for (int i = box->text().size(); i > 0; --i) QTest::keyClick(box, Qt::Key_Backspace);
      } else {
        QTest::keyClick(box, Qt::Key_Home, Qt::ShiftModifier);
        for (const QChar ch : c.typed) {
          QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
      }
      int row = -1, column = -1;
      panel->FindChordInTable("Dm", &row, &column);
      ASSERT_GE(row, 0);
      ClickGridButton(panel->tableHost, CChordDlg::kTableRows, CChordDlg::kTableColumns, row,
                      column);
      said = Boxes();
      if (c.beats == 0) QTest::keyClick(box, Qt::Key_Escape);
    });
    if (c.beats == 0) {
      EXPECT_EQ(said, std::vector<std::string>{
                          Refusal("拍数には1から8までの数を入力してください。", kept)});
      EXPECT_EQ(dlg->song->SerializeToVector(), before) << "no chord entered";
      continue;
    }
    EXPECT_EQ(said, std::vector<std::string>{});
    const int beats = c.beats > 0 ? c.beats : kept;
    for (int beat = 0; beat < 4; ++beat) {
      int root = -1, type = -1, key = 0, bass = -1;
      dlg->song->GetChord(0, beat, &root, &type, &key, &bass, 0);
      const bool dm = beat < beats;
      EXPECT_EQ(root, dm ? 2 : beat == 1 ? 7 : 0) << "beat " << beat + 1;
      EXPECT_EQ(type, dm ? 1 : 0) << "beat " << beat + 1;
    }
    // The click is one step: the beats taken and the chord entered go back together.
    dlg->activateWindow();
    (void)QTest::qWaitForWindowActive(dlg.get());
    Type(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(dlg->song->SerializeToVector(), before) << "one Ctrl+Z undoes the click";
  }
}

}  // namespace
