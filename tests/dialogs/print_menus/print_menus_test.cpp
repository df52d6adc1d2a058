// The external input/output menu and the print options, driven through their handlers.
#include "tests/support/event_wait.h"
#include "dialogs/print_menus.h"

#include "draw/button_picture.h"
#include "draw/offscreen_control.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <vector>

namespace {

// Messages are dropped, and the scale can be changed before a dialog is created, as the placement
// test for the print options does.
class FakeOwner : public CDialogOwner {
 public:
  void PostToMain(uint32_t, uintptr_t, intptr_t) override {}
  int InputMode() const override { return 1; }
  int DisplayScale() const override { return scale; }
  int scale = 100;
};

// Runs the event loop until the dialog has closed.
void WaitClosed(const QDialog& d) {
  // The outcome of the wait is not returned, so callers check the visibility themselves
  // afterwards.
  cantrel_test::PumpUntil([&d] { return !d.isVisible(); });
}

// The button pictures keep captions and font heights in static state shared by all dialogs, so it
// is reset on both sides of each test.
class PrintMenusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CButtonPicture2::ResetState();
    CButtonPicture3::ResetState();
  }
  void TearDown() override {
    CButtonPicture2::ResetState();
    CButtonPicture3::ResetState();
  }
  FakeOwner owner;
};

TEST_F(PrintMenusTest, MenuButtonsGiveTheirChoices) {
  struct Case {
    int button, choice;
    bool closes;
  };
  // Button 2 closes with choice 0, the value the menu starts with, so only its import count tells
  // it from a menu left alone. Button 6 runs the settings and leaves the menu open.
  const Case cases[] = {{0, 1, true}, {1, 2, true}, {2, 0, true}, {3, 3, true},
                        {4, 4, true}, {5, 5, true}, {6, 0, false}, {7, 6, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    CMidiDlg menu;
    menu.SetOwner(&owner);
    // The menu hands the settings on without reading them: any address stands for them.
    ConfigData* const config = reinterpret_cast<ConfigData*>(&owner);
    menu.settings = config;
    int imports = 0;
    std::vector<ConfigData*> settingsRuns;
    menu.showImportTool = [&] { ++imports; };
    menu.runSettings = [&](ConfigData* s) { settingsRuns.push_back(s); };
    menu.Create();
    menu.show();
    EXPECT_EQ(CMidiDlg::Current(), &menu);
    EXPECT_EQ(menu.Choice(), 0);
    menu.OnButton(c.button);
    if (c.closes) {
      WaitClosed(menu);
      EXPECT_FALSE(menu.isVisible());
      EXPECT_EQ(menu.result(), QDialog::Accepted);
    } else {
      // Staying open cannot be waited for as an event, so a fixed pause gives a delayed close the
      // time to show itself.
      QTest::qWait(400);
      EXPECT_TRUE(menu.isVisible());
    }
    EXPECT_EQ(menu.Choice(), c.choice);
    EXPECT_EQ(imports, c.button == 2 ? 1 : 0);
    // The settings hook must run once, with the very pointer given to the menu, and for no other
    // button.
    EXPECT_EQ(settingsRuns, c.button == 6 ? std::vector<ConfigData*>{config}
                                          : std::vector<ConfigData*>{});
    menu.close();
  }
  // Each menu is closed and destroyed inside the loop, so no pointer to the last one may remain
  // here.
  EXPECT_EQ(CMidiDlg::Current(), nullptr);
}

TEST_F(PrintMenusTest, MenuButtonPlaces) {
  CMidiDlg menu;
  menu.SetOwner(&owner);
  menu.Create();
  EXPECT_EQ(menu.objectName(), "215");
  struct Place {
    const char* host;
    QRect rect;
  };
  // Two columns at x 10 and 120, and four rows. The first three rows are 40 apart, while the last
  // stands 50 below the third, at 140.
  const Place places[] = {{"1067", QRect(10, 10, 88, 30)},  {"1015", QRect(10, 50, 88, 30)},
                          {"1016", QRect(120, 10, 88, 30)}, {"1017", QRect(10, 90, 88, 30)},
                          {"1018", QRect(120, 90, 88, 30)}, {"1019", QRect(120, 50, 88, 30)},
                          {"1020", QRect(10, 140, 88, 30)}, {"1021", QRect(120, 140, 88, 30)}};
  for (const Place& p : places) {
    auto* host = menu.findChild<COffScreenControl*>(p.host);
    // Stops the test before a missing button would be dereferenced.
    ASSERT_NE(host, nullptr) << p.host;
    EXPECT_EQ(host->geometry(), p.rect) << p.host;
  }
  EXPECT_EQ(CButtonPicture2::Caption(4), "  楽譜印刷");
  EXPECT_EQ(CButtonPicture2::Caption(3), "  楽譜画像");
}

TEST_F(PrintMenusTest, WideDialogFontsSizeTheCaptions) {
  for (bool wide : {false, true}) {
    SCOPED_TRACE(wide);
    // Without this, heights left by the earlier round could pass for those of this one.
    CButtonPicture2::ResetState();
    CMidiDlg menu;
    QFont f = menu.font();
    // The font has to be in place before Create, since the heights are read right after it.
    f.setPixelSize(wide ? 24 : 8);
    menu.setFont(f);
    menu.Create();
    for (int i = 0; i < 8; ++i) {
      // With the small font every height is 0. With the large one buttons 6 and 7 still give 0,
      // button 2 gives 12 and the others 16.
      const int want = !wide || i == 6 || i == 7 ? 0 : i == 2 ? 12 : 16;
      EXPECT_EQ(CButtonPicture2::FontHeight(i), want) << i;
    }
  }
}

TEST_F(PrintMenusTest, PrintOptionsButtonPlaceByScale) {
  struct Case {
    int scale, top;
  };
  // The last two scales, 250 and 110, are not among the five steps before them, and both expect
  // 150, the place for 125.
  for (const Case& c : {Case{100, 130}, Case{125, 150}, Case{150, 180}, Case{175, 210},
                        Case{200, 240}, Case{250, 150}, Case{110, 150}}) {
    SCOPED_TRACE(c.scale);
    CButtonPicture3::ResetState();
    owner.scale = c.scale;
    CPrintDlg d;
    d.SetOwner(&owner);
    d.Create();
    // The host is looked up by type alone, without an object name.
    auto* host = d.findChild<COffScreenControl*>();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->geometry(), QRect(40, c.top, 88, 30));
  }
}

TEST_F(PrintMenusTest, PrintOptionsReadTheBoxes) {
  CPrintDlg d;
  d.SetOwner(&owner);
  d.Create();
  EXPECT_EQ(d.objectName(), "235");
  EXPECT_EQ(d.windowTitle(), "Print setting");
  auto* title = d.findChild<QCheckBox*>("1152");
  auto* lyric = d.findChild<QCheckBox*>("1150");
  auto* chord = d.findChild<QCheckBox*>("1151");
  ASSERT_TRUE(title && lyric && chord);
  EXPECT_EQ(title->text(), "Song title");
  EXPECT_EQ(lyric->text(), "Lyric");
  EXPECT_EQ(chord->text(), "Chord");
  // All boxes start checked, so the two cleared below must turn into 0 while the title stays 1.
  EXPECT_TRUE(title->isChecked() && lyric->isChecked() && chord->isChecked());
  EXPECT_EQ(CButtonPicture3::Caption(0), "    O  K");

  d.show();
  lyric->setChecked(false);
  chord->setChecked(false);
  d.OnButton(0);
  // The button reads the boxes at once and ends the dialog a moment later.
  EXPECT_EQ(d.title, 1);
  EXPECT_EQ(d.lyrics, 0);
  EXPECT_EQ(d.chords, 0);
  EXPECT_TRUE(d.isVisible());
  WaitClosed(d);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(PrintMenusTest, PrintOptionsClosedByTheFrameKeepEverything) {
  CPrintDlg d;
  d.SetOwner(&owner);
  d.Create();
  d.show();
  // Two boxes are changed first: if closing by the frame read them, title and lyrics would come
  // out as 0. The values are taken by the OK button alone.
  d.findChild<QCheckBox*>("1150")->setChecked(false);
  d.findChild<QCheckBox*>("1152")->setChecked(false);
  d.close();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.title, 1);
  EXPECT_EQ(d.lyrics, 1);
  EXPECT_EQ(d.chords, 1);
}

}  // namespace
