// Every refusal of the bar-range edit dialog "編集", driven as the user drives it (the edit
// button, the operation picked in the list, the numbers typed into the boxes, "入力" clicked): a
// box says which number is wrong and what it may be, or why the edit cannot run; the dialog
// stays open with the numbers as typed; the file Ctrl+S writes is the one from before; and after
// one fix in the same dialog "入力" runs the edit, the file then being the one the edit gives
// when typed right at once, and one Ctrl+Z giving back the file from before.
#include "tests/app/window/user_driver.h"

#include "tests/engine/door_holder.h"
#include "util/gne.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using cantrel_test::Sink;

// The numbers typed into the dialog (0, or no target: left as the dialog shows them).
struct Numbers {
  Numbers(int f = 0, int l = 0, std::optional<int> t = std::nullopt) : first(f), last(l), target(t) {}
  int first;
  int last;
  std::optional<int> target;
};

struct Row {
  const char* what;
  int bars;        // the song's bars (typed into the bar-count box when not the new song's 8)
  int operation;   // the row of the operation list
  Numbers typed;   // typed before the first "入力"
  std::string said;
  std::optional<Numbers> fix;  // typed over the refused numbers (none: nothing to mend)
  int fixOperation = -1;       // another operation picked as the fix
  bool composing = false;      // another thread composes until the fix
};

// What the user met in the dialog at the refused "入力" and at the fixed one.
struct Met {
  bool opened = false;
  std::vector<std::string> refusal;  // the boxes of the refused "入力"
  bool stayedOpen = false;
  Numbers shown;                     // the numbers the dialog showed after the refusal
  bool taken = false;                // the fixed "入力" closed the dialog
  int operation = -1;                // the operation taken
  Numbers takenNumbers;              // the numbers it was taken with
  std::vector<std::string> afterFix;  // the boxes of the fixed "入力"
};

const char kComposeBusy[] =
    "ほかの作曲の処理中のため、自動作曲できません。処理が終わってから、もう一度入力してください。";

class EditRefusalsTest : public UserDrivenTest {
 protected:
  fs::path File() const { return cantrel_test::TempDir() / "edit_refusals" / "song.mwd"; }
  std::vector<uint8_t> Saved() const { return cantrel_test::ReadFileBytes(File()); }

  // The new song in 4/4, `bars` long, a note of its own on each of its first eight bars, saved
  // as song.mwd through the save button's dialog.
  void StartSong(int bars) {
    FreshSong();
    ASSERT_EQ(dlg->song->beats_per_bar, 4);
    if (bars != 8) {
      SelectBarCountText();
      for (QChar digit : QString::number(bars)) Type(Qt::Key(digit.unicode()));
      Type(Qt::Key_Return);
      ASSERT_EQ(dlg->song->bar_count, bars);
    }
    for (int bar = 0; bar < 8; ++bar) {
      dlg->song->SetNote(bar, 0, 60 + bar, CSongData::NoteValueIndex(1), false);
      dlg->song->SetNote(bar, 3, 72 - bar, CSongData::NoteValueIndex(1), false);
    }
    dlg->RefreshMelodyBox(1);
    dlg->RefreshScore(1);
    std::error_code error;
    fs::create_directories(File().parent_path());
    fs::remove(File(), error);
    dialogs.QueueFile(File());
    PressButton(3);
    ASSERT_TRUE(fs::exists(File()));
    Sink().Clear();
  }

  static Numbers Shown(CCopyDlg* d) {
    return {d->fromBox->value(), d->toBox->value(), d->targetBox->value()};
  }

  // The edit button; in its dialog the row's operation and numbers, "入力"; then, when `mend`,
  // the fix and "入力" again, else "取消". `composing` holds the engine as another thread's
  // composition does, from before the dialog until the fix.
  Met Visit(const Row& row, bool mend) {
    Met met;
    auto composing = row.composing ? std::make_shared<engine_test::DoorHolder>() : nullptr;
    InEditDialog([&met, &row, mend, composing](CCopyDlg* d) {
      met.opened = true;
      FillEditDialog(d, row.operation, row.typed.first, row.typed.last, row.typed.target);
      Click(d->buttonHosts[0]);
      met.refusal = Boxes();
      met.stayedOpen = d->isVisible();
      if (!met.stayedOpen) return;
      met.shown = Shown(d);
      if (composing) composing->Leave();
      if (!mend) {
        Click(d->buttonHosts[1]);
        return;
      }
      if (row.fixOperation >= 0) window_test::ChooseInList(d->operationList, row.fixOperation);
      TypeEditNumbers(d, row.fix->first, row.fix->last, row.fix->target);
      met.operation = d->operationList->currentData().toInt();
      met.takenNumbers = Shown(d);
      Click(d->buttonHosts[0]);
      met.afterFix = Boxes();
      met.taken = !d->isVisible();
      if (!met.taken) Click(d->buttonHosts[1]);
    });
    if (composing) composing->Leave();
    return met;
  }

  // The edit typed right at once: the operation and numbers the fix was taken with, "入力".
  bool TypedRightAtOnce(const Met& fixed) {
    bool taken = false;
    InEditDialog([&fixed, &taken](CCopyDlg* d) {
      FillEditDialog(d, fixed.operation, fixed.takenNumbers.first, fixed.takenNumbers.last,
                     fixed.takenNumbers.target);
      Click(d->buttonHosts[0]);
      taken = !d->isVisible();
      if (!taken) Click(d->buttonHosts[1]);
    });
    return taken;
  }
};

TEST_F(EditRefusalsTest, EachRefusalSaysWhyKeepsTheNumbersAndOneFixRunsTheEdit) {
  Start();
  const std::vector<Row> rows = {
      {"bars inserted past the song's 1024 beats", 250, 2, {1, 8},
       "曲は1024拍（この拍子で256小節）までです。挿入すると258小節になります。", Numbers{0, 6}},
      {"note values doubled past the song's 1024 beats", 250, 9, {1, 8},
       "曲は1024拍（この拍子で256小節）までです。音価を倍にすると258小節になります。", Numbers{0, 6}},
      {"bars copied past the song's 1024 beats", 255, 0, {1, 2, 3},
       "曲は1024拍（この拍子で256小節）までです。コピーすると257小節になります。", Numbers{0, 1}},
      {"bars moved into their own range", 8, 1, {2, 5, 4},
       "移動先「小節目に」は2以下か6以上で指定してください（移動する2〜5小節目の中へは移せません）。",
       Numbers{0, 0, 8}},
      {"an odd number of bars halved", 8, 8, {1, 3}, "小節の数は偶数でなければなりません。", Numbers{0, 4}},
      {"bars composed while another thread composes", 8, 14, {1, 2}, kComposeBusy, Numbers(), -1,
       true},
      {"a last bar past the song's end", 8, 3, {2, 12},
       "終了小節「小節目までを」は2〜8で指定してください（曲は8小節です）。", Numbers{0, 5}},
      {"a reversed range: bar 6 to bar 2", 8, 7, {6, 2},
       "終了小節「小節目までを」は6〜8で指定してください（開始小節より前になっています）。", Numbers{0, 7}},
      {"a beat of a bar past the song's end", 8, 4, {9, 2},
       "小節「小節目の」は1〜8で指定してください（曲は8小節です）。", Numbers{3, 0}},
      {"every bar of the song deleted", 8, 3, {1, 8},
       "すべての小節は削除できません（曲には1小節以上が必要です）。", Numbers{0, 7}},
      {"a 4/4 song too long for 6/8", 171, 11, {},
       "曲は1024拍までです。6/8拍子にすると1026拍（342小節）になります。", std::nullopt},
      // Last: the song it leaves is in 6/8, and so is the next new song.
      {"a 4/4 song converted from 6/8", 8, 10, {},
       "6/8拍子の曲ではないため、4/4拍子に変換できません。", Numbers(), 11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    StartSong(row.bars);
    if (HasFatalFailure()) return;
    const std::vector<uint8_t> before = Saved();
    ASSERT_EQ(before.size(), 121880u);

    // Refused, then given up: the song is the one from before.
    const Met refused = Visit(row, false);
    ASSERT_TRUE(refused.opened);
    EXPECT_EQ(refused.refusal, std::vector<std::string>{row.said});
    EXPECT_TRUE(refused.stayedOpen);
    CtrlS();
    EXPECT_TRUE(Saved() == before) << "a refused edit changes nothing";
    if (!row.fix) continue;

    // Refused again, then mended in the same dialog.
    GneSeedRandomWith(67);
    const Met met = Visit(row, true);
    ASSERT_TRUE(met.opened);
    EXPECT_EQ(met.refusal, std::vector<std::string>{row.said});
    if (!met.stayedOpen) {
      ADD_FAILURE() << "the refused edit keeps its dialog open";
      continue;
    }
    EXPECT_EQ(met.shown.first, row.typed.first > 0 ? row.typed.first : refused.shown.first);
    EXPECT_EQ(met.shown.last, row.typed.last > 0 ? row.typed.last : refused.shown.last);
    if (row.typed.target) {
      EXPECT_EQ(*met.shown.target, *row.typed.target);
    }
    EXPECT_TRUE(met.taken) << "the mended edit runs";
    EXPECT_EQ(met.afterFix, std::vector<std::string>{});
    CtrlS();
    const std::vector<uint8_t> mended = Saved();
    EXPECT_FALSE(mended == before) << "the edit ran";

    // One Ctrl+Z gives back the song from before; the same edit typed right at once gives the
    // same file.
    Type(Qt::Key_Z, Qt::ControlModifier);
    CtrlS();
    EXPECT_TRUE(Saved() == before) << "one Ctrl+Z takes the edit back";
    GneSeedRandomWith(67);
    EXPECT_TRUE(TypedRightAtOnce(met));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    CtrlS();
    EXPECT_TRUE(Saved() == mended) << "the mended edit is the edit typed right";
  }
}

}  // namespace
