// The page layout of every screen mode at three display scales, in client pixels through the
// constant nominal frame: window size, bars, rows, the rectangles of the bar cells, headers,
// scroll bar, toolbar, knob and top line; and the toolbar as the started window shows it.
#include "app/page_geometry.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "draw/button_picture.h"
#include "tests/app/window/window_fixture.h"
#include "tests/support/digest.h"
#include "tests/support/test_support.h"

namespace {

struct R {
  int l, t, r, b;
};

::testing::AssertionResult Same(const PageRect& got, const R& want) {
  if (got.left == want.l && got.top == want.t && got.right == want.r && got.bottom == want.b) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "(" << got.left << "," << got.top << ")-(" << got.right << "," << got.bottom
         << ") instead of (" << want.l << "," << want.t << ")-(" << want.r << "," << want.b << ")";
}

struct LayoutCase {
  int mode, scale, windowWidth, windowHeight, barsPerRow, rows, rowHeight;
  R firstLabel, lastLabel, firstChord, firstMelody, lastScore, firstHeader;
  int headers;
  R scrollBar, exitButton, inputModeButton, knob, metreList;
};

// Worked out by hand from the mode table and the scale metrics; screen 1280 x 1024.
const LayoutCase kCases[] = {
  {0, 100, 800, 599, 3, 3, 96, {84,47,308,62}, {532,377,756,392}, {76,31,300,46}, {84,70,308,100}, {532,430,756,526}, {4,100,84,196}, 3, {758,47,774,512}, {727,527,780,557}, {624,0,697,30}, {35,60,65,90}, {76,10,117,30}},
  {0, 125, 800, 613, 3, 3, 96, {84,55,308,70}, {532,385,756,400}, {76,34,300,49}, {84,73,308,103}, {532,433,756,529}, {4,103,84,199}, 3, {758,55,774,520}, {727,531,780,561}, {624,1,697,31}, {35,65,65,95}, {78,13,120,33}},
  {0, 175, 800, 639, 3, 3, 96, {84,75,308,90}, {532,405,756,420}, {72,52,296,67}, {84,91,308,121}, {532,451,756,547}, {4,121,84,217}, 3, {758,87,774,512}, {727,547,780,577}, {624,1,697,31}, {35,84,65,114}, {78,21,120,41}},
  {1, 100, 1920, 1064, 8, 6, 96, {84,47,292,62}, {1670,872,1878,887}, {76,31,284,46}, {84,70,292,100}, {1670,925,1878,1021}, {4,100,84,196}, 12, {1880,47,1896,1007}, {1831,0,1904,30}, {624,0,727,30}, {20,35,70,85}, {76,10,117,30}},
  {1, 125, 1920, 1078, 8, 6, 96, {84,55,292,70}, {1670,880,1878,895}, {76,34,284,49}, {84,73,292,103}, {1670,928,1878,1024}, {4,103,84,199}, 12, {1880,55,1896,1015}, {1831,1,1904,31}, {624,1,727,31}, {20,40,70,90}, {78,13,120,33}},
  {1, 175, 1920, 1104, 8, 6, 96, {84,75,292,90}, {1670,900,1878,915}, {72,52,280,67}, {84,91,292,121}, {1670,946,1878,1042}, {4,121,84,217}, 12, {1880,87,1896,1007}, {1831,1,1904,31}, {624,1,727,31}, {20,59,70,109}, {78,21,120,41}},
  {2, 100, 1019, 599, 4, 3, 96, {84,47,308,62}, {756,377,980,392}, {76,31,300,46}, {84,70,308,100}, {756,430,980,526}, {4,100,84,196}, 3, {982,47,998,512}, {915,527,1003,557}, {624,0,727,30}, {20,35,70,85}, {76,10,117,30}},
  {2, 125, 1019, 613, 4, 3, 96, {84,55,308,70}, {756,385,980,400}, {76,34,300,49}, {84,73,308,103}, {756,433,980,529}, {4,103,84,199}, 3, {982,55,998,520}, {915,531,1003,561}, {624,1,727,31}, {20,40,70,90}, {78,13,120,33}},
  {2, 175, 1019, 639, 4, 3, 96, {84,75,308,90}, {756,405,980,420}, {72,52,296,67}, {84,91,308,121}, {756,451,980,547}, {4,121,84,217}, 3, {982,87,998,512}, {915,547,1003,577}, {624,1,727,31}, {20,59,70,109}, {78,21,120,41}},
  {3, 100, 1119, 740, 4, 4, 96, {84,47,308,62}, {756,542,980,557}, {76,31,300,46}, {84,70,308,100}, {756,595,980,691}, {4,100,84,196}, 4, {982,47,998,677}, {1014,646,1102,676}, {894,0,997,30}, {20,35,70,85}, {76,10,117,30}},
  {3, 125, 1119, 754, 4, 4, 96, {84,55,308,70}, {756,550,980,565}, {76,34,300,49}, {84,73,308,103}, {756,598,980,694}, {4,103,84,199}, 4, {982,55,998,685}, {1014,650,1102,680}, {894,1,997,31}, {20,40,70,90}, {97,13,148,33}},
  {3, 175, 1119, 780, 4, 4, 96, {84,75,308,90}, {756,570,980,585}, {72,52,296,67}, {84,91,308,121}, {756,616,980,712}, {4,121,84,217}, 4, {982,87,998,677}, {1014,654,1102,684}, {894,1,997,31}, {20,59,70,109}, {115,21,175,41}},
  {4, 100, 1183, 849, 4, 4, 120, {84,47,324,62}, {804,614,1044,629}, {76,31,316,46}, {84,70,324,100}, {804,667,1044,787}, {4,100,84,220}, 4, {1046,47,1062,773}, {1078,646,1166,676}, {958,0,1061,30}, {20,35,70,85}, {76,10,117,30}},
  {4, 125, 1183, 939, 4, 4, 120, {84,55,324,70}, {804,718,1044,733}, {76,34,316,49}, {84,85,324,115}, {804,778,1044,898}, {4,115,84,235}, 4, {1046,55,1062,781}, {1078,650,1166,680}, {958,1,1061,31}, {20,40,70,90}, {97,13,148,33}},
  {4, 175, 1183, 991, 4, 4, 120, {84,75,324,90}, {804,738,1044,753}, {72,42,312,57}, {84,105,324,135}, {804,798,1044,918}, {4,135,84,255}, 4, {1046,87,1062,773}, {1078,654,1166,684}, {958,1,1061,31}, {20,59,70,109}, {118,21,179,41}},
  {5, 100, 1019, 767, 4, 4, 96, {84,47,308,62}, {756,542,980,557}, {76,31,300,46}, {84,70,308,100}, {756,595,980,691}, {4,100,84,196}, 4, {982,47,998,677}, {915,694,1003,724}, {719,0,822,30}, {20,35,70,85}, {76,10,117,30}},
  {5, 125, 1019, 781, 4, 4, 96, {84,55,308,70}, {756,550,980,565}, {76,34,300,49}, {84,73,308,103}, {756,598,980,694}, {4,103,84,199}, 4, {982,55,998,685}, {915,698,1003,728}, {719,1,822,31}, {20,40,70,90}, {91,13,139,33}},
  {5, 175, 1019, 807, 4, 4, 96, {84,75,308,90}, {756,570,980,585}, {72,52,296,67}, {84,91,308,121}, {756,616,980,712}, {4,121,84,217}, 4, {982,87,998,677}, {915,712,1003,742}, {719,1,822,31}, {20,59,70,109}, {91,21,139,41}},
  {6, 100, 1119, 1064, 4, 6, 96, {84,47,308,62}, {756,872,980,887}, {76,31,300,46}, {84,70,308,100}, {756,925,980,1021}, {4,100,84,196}, 6, {982,47,998,1007}, {1014,646,1102,676}, {894,0,997,30}, {20,35,70,85}, {76,10,117,30}},
  {6, 125, 1119, 1078, 4, 6, 96, {84,55,308,70}, {756,880,980,895}, {76,34,300,49}, {84,73,308,103}, {756,928,980,1024}, {4,103,84,199}, 6, {982,55,998,1015}, {1014,650,1102,680}, {894,1,997,31}, {20,40,70,90}, {97,13,148,33}},
  {6, 175, 1119, 1104, 4, 6, 96, {84,75,308,90}, {756,900,980,915}, {72,52,296,67}, {84,91,308,121}, {756,946,980,1042}, {4,121,84,217}, 6, {982,87,998,1007}, {1014,654,1102,684}, {894,1,997,31}, {20,59,70,109}, {115,21,175,41}},
};

bool Inside(const PageRect& r, int width, int height) {
  return r.left >= 0 && r.top >= 0 && r.right <= width && r.bottom <= height;
}

TEST(PageLayoutTable, EveryModeAtThreeScales) {
  for (const LayoutCase& c : kCases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " at " + std::to_string(c.scale) + "%");
    PageLayout L;
    ASSERT_TRUE(ComputePageLayout(c.mode, c.scale, 1280, 1024, &L));
    EXPECT_EQ(L.geometry.width, c.windowWidth);
    EXPECT_EQ(L.geometry.height, c.windowHeight);
    EXPECT_EQ(L.clientWidth, c.windowWidth - 16);
    EXPECT_EQ(L.clientHeight, c.windowHeight - 39);
    EXPECT_EQ(L.geometry.barsPerRow, c.barsPerRow);
    EXPECT_EQ(L.geometry.rowsPerPage, c.rows);
    EXPECT_EQ(L.barsPerPage, c.barsPerRow * c.rows);
    EXPECT_EQ(L.geometry.scoreRowHeight, c.rowHeight);
    const int last = L.barsPerPage - 1;
    EXPECT_TRUE(Same(L.barLabels[0], c.firstLabel));
    EXPECT_TRUE(Same(L.barLabels[last], c.lastLabel));
    EXPECT_TRUE(Same(L.chordCells[0], c.firstChord));
    EXPECT_TRUE(Same(L.melodyBoxes[0], c.firstMelody));
    EXPECT_TRUE(Same(L.scoreRows[last], c.lastScore));
    EXPECT_TRUE(Same(L.headers[0], c.firstHeader));
    EXPECT_EQ(L.headerCount, c.headers);
    EXPECT_TRUE(Same(L.scrollBar, c.scrollBar));
    EXPECT_TRUE(Same(L.toolbar[0].rect, c.exitButton));
    EXPECT_TRUE(Same(L.toolbar[11].rect, c.inputModeButton));
    EXPECT_TRUE(Same(L.knob, c.knob));
    EXPECT_TRUE(Same(L.topLine[kTopMetreList], c.metreList));

    // Every bar cell: chord cells above the melody box above the score row, one width.
    for (int i = 0; i < L.barsPerPage; ++i) {
      EXPECT_LT(L.chordCells[i].top, L.melodyBoxes[i].top) << i;
      EXPECT_EQ(L.melodyBoxes[i].bottom, L.scoreRows[i].top) << i;
      EXPECT_EQ(L.scoreRows[i].Width(), L.barCellWidth) << i;
      EXPECT_EQ(L.scoreRows[i].Height(), c.rowHeight) << i;
      EXPECT_TRUE(Inside(L.scoreRows[i], L.clientWidth, L.clientHeight)) << i;
      EXPECT_TRUE(Inside(L.chordCells[i], L.clientWidth, L.clientHeight)) << i;
    }
    // The top line lies above the first chord cells; every button lies in the window.
    for (const PageRect& t : L.topLine) EXPECT_LE(t.bottom, L.chordCells[0].top);
    for (const ToolbarButtonPlace& b : L.toolbar) {
      EXPECT_TRUE(Inside(b.rect, L.clientWidth, L.clientHeight)) << b.code;
      EXPECT_EQ(b.rect.Height(), 30) << b.code;
      EXPECT_STRNE(b.caption, "") << b.code;
    }
  }
}

TEST(PageLayoutTable, ModeOneIsTwoBlocksWithTheRightOneClearOfItsHeaders) {
  PageLayout L;
  ASSERT_TRUE(ComputePageLayout(1, 100, 1920, 1080, &L));
  ASSERT_EQ(L.barsPerPage, 48);
  ASSERT_EQ(L.headerCount, 12);
  // Row 0 holds bars 0-7 in two lines of the left block; row 3 starts the right block.
  EXPECT_EQ(L.barLabels[4].left, L.barLabels[0].left);
  EXPECT_EQ(L.barLabels[4].top, L.barLabels[0].top + 165);
  const PageRect right = L.barLabels[24];
  EXPECT_EQ(right.left, 208 * 4 + 92 + 50 + 80 - 8);
  EXPECT_EQ(right.top, L.barLabels[0].top);
  // The right block's header ends where its first bar begins.
  EXPECT_EQ(L.headers[6].right, right.left);
  EXPECT_EQ(L.headers[6].top, L.headers[0].top);
  // Right bar lines close each block of four.
  for (int c = 0; c < 48; ++c) EXPECT_EQ(L.rightBarLine[c], c % 4 == 3) << c;
  // The toolbar stands in the top line, the settings button among the upper three.
  for (const ToolbarButtonPlace& b : L.toolbar) EXPECT_LE(b.rect.bottom, L.chordCells[0].top + 15);
}

TEST(PageLayoutTable, CaptionsAndBitmapsFollowTheModeAndScale) {
  struct Case {
    int mode, scale, code;
    const char* caption;
    int width, up, down;
    int tip;
  } cases[] = {
      {5, 100, 0, "  終　了", 88, 168, 167, 1039},
      {5, 125, 0, "  終了", 88, 168, 167, 1039},
      {5, 100, 13, "  設 定", 73, 230, 229, 0},
      {3, 100, 13, "  設　定", 88, 168, 167, 0},
      {5, 100, 11, " 音符/歌詞", 103, 170, 169, 1029},
      {0, 100, 0, " 終 了", 53, 233, 234, 1039},
      {0, 175, 7, "  ｱｰｶｲﾌﾞ", 73, 230, 229, 1007},
      {0, 100, 11, "  音/詞", 73, 230, 229, 1029},
      {0, 125, 11, "  音/詞", 73, 230, 229, 1029},
      {0, 100, 4, " 外部/印刷", 88, 168, 167, 1015},
      {1, 100, 8, "   再 生", 73, 230, 229, 1012},
      {1, 125, 8, "  再 生", 73, 230, 229, 1012},
      {1, 100, 4, " 外部/印刷", 88, 168, 167, 1015},
      {2, 125, 12, "ｽﾃｯﾌﾟ入力", 103, 170, 169, 0},
      {6, 100, 10, "  曲情報", 88, 168, 167, 1028},
  };
  for (const Case& c : cases) {
    PageLayout L;
    ASSERT_TRUE(ComputePageLayout(c.mode, c.scale, 1280, 1024, &L));
    const ToolbarButtonPlace& b = L.toolbar[c.code];
    EXPECT_EQ(std::string(b.caption), c.caption) << c.mode << "/" << c.scale << "/" << c.code;
    EXPECT_EQ(b.rect.Width(), c.width) << c.mode << "/" << c.code;
    EXPECT_EQ(b.upBitmap, c.up) << c.mode << "/" << c.code;
    EXPECT_EQ(b.downBitmap, c.down) << c.mode << "/" << c.code;
    EXPECT_EQ(b.tipId, c.tip) << c.code;
  }
  EXPECT_FALSE(ComputePageLayout(7, 100, 1280, 1024, nullptr));
}

TEST(PageLayoutTable, TheWindowNeverGrowsPastTheAvailableScreen) {
  // Mode 1 on 1280 x 1024 would be 1920 wide: a smaller mode that fits takes its place.
  int mode = FittingScreenMode(1, 100, 1280, 1024, 1280, 1024);
  ModeGeometry g;
  ASSERT_TRUE(ModeGeometryFor(mode, 100, 1280, 1024, &g));
  EXPECT_NE(mode, 1);
  EXPECT_LE(g.width, 1280);
  EXPECT_LE(g.height, 1024);
  // A font DPI of 192 on 1920 x 1080: neither mode 1 nor mode 6 fits in height.
  mode = FittingScreenMode(1, 200, 1920, 1080, 1920, 1040);
  ASSERT_TRUE(ModeGeometryFor(mode, 200, 1920, 1080, &g));
  EXPECT_LE(g.height, 1040) << mode;
  EXPECT_TRUE(mode == 3 || mode == 5 || mode == 2 || mode == 0) << mode;
  // What fits stays; a tiny screen gets mode 0; a mode outside 0-6 is left to the caller.
  EXPECT_EQ(FittingScreenMode(5, 100, 1280, 1024, 1280, 1024), 5);
  EXPECT_EQ(FittingScreenMode(1, 100, 1920, 1080, 1920, 1080), 1);
  EXPECT_EQ(FittingScreenMode(5, 100, 640, 480, 640, 480), 0);
  EXPECT_EQ(FittingScreenMode(9, 100, 1280, 1024, 1280, 1024), 9);
}

TEST(PageLayoutTable, PlayCaptionsSwapBetweenFormsOfOneWidth) {
  EXPECT_STREQ(SwapPlayCaption("  再　生", 0), "  停　止");
  EXPECT_STREQ(SwapPlayCaption("  停　止", 1), "  再　生");
  EXPECT_STREQ(SwapPlayCaption("   再 生", 0), "   停 止");
  EXPECT_STREQ(SwapPlayCaption(" 停 止", 1), " 再 生");
  EXPECT_STREQ(SwapPlayCaption("  再 生", 1), "  再 生") << "already the play form";
  EXPECT_STREQ(SwapPlayCaption("other", 0), "other");
}

TEST(PageLayoutTable, TheLastPageHoldsTheMetresLastBar) {
  // 4/4: 256 bars; 3/4: 341 bars.
  EXPECT_EQ(LastTopRow(4, 4, 4), 60);  // bars 240-255
  EXPECT_EQ(LastTopRow(3, 4, 4), 82);  // bars 328-343 hold bar 340
  EXPECT_EQ(LastTopRow(4, 8, 6), 26);  // bars 208-255
  EXPECT_EQ(LastTopRow(3, 3, 3), 111);
  EXPECT_EQ(LastTopRow(4, 4, 80), 0);
  for (int beats : {3, 4}) {
    for (int perRow : {3, 4, 8}) {
      const int top = LastTopRow(beats, perRow, 4);
      const int lastBar = 1024 / beats - 1;
      EXPECT_GE(lastBar, top * perRow) << beats << "/" << perRow;
      EXPECT_LT(lastBar, (top + 4) * perRow) << beats << "/" << perRow;
    }
  }
}

}  // namespace

// Every rectangle, flag and caption of every mode on three screens, folded into a digest: the
// layout code may be rearranged, the page it lays out stays the same. The page at a scale of
// exactly 100 has a digest of its own, so that a change made for the larger scales shows
// whether it reached it.
namespace {

uint64_t LayoutDigest(const std::vector<int>& scales) {
  cantrel_test::Digest digest;
  const auto rect = [&digest](const PageRect& r) {
    for (int v : {r.left, r.top, r.right, r.bottom}) digest.Int(v);
  };
  for (int mode = 0; mode < 7; ++mode) {
    for (int scale : scales) {
      for (const auto& screen : {std::pair<int, int>{1280, 1024}, {1920, 1080}, {1024, 768}}) {
        PageLayout L;
        EXPECT_TRUE(ComputePageLayout(mode, scale, screen.first, screen.second, &L));
        const ModeGeometry& g = L.geometry;
        for (int v : {g.barsPerRow, g.rowsPerPage, g.width, g.height, int{g.moved}, g.x, g.y,
                      g.scoreRowHeight, L.clientWidth, L.clientHeight, L.barsPerPage,
                      L.barCellWidth, L.rowPitch, L.headerCount}) {
          digest.Int(v);
        }
        for (int c = 0; c < kMaxBarCells; ++c) {
          for (const PageRect* r : {&L.barLabels[c], &L.chordCells[c], &L.melodyBoxes[c],
                                    &L.scoreRows[c]}) {
            rect(*r);
          }
          digest.Int(L.rightBarLine[c]);
        }
        for (const PageRect& r : L.headers) rect(r);
        for (const PageRect& r : L.topLine) rect(r);
        for (const PageRect* r : {&L.scrollBar, &L.knob, &L.counter}) rect(*r);
        for (const ToolbarButtonPlace& b : L.toolbar) {
          for (int v : {b.code, b.upBitmap, b.downBitmap, b.tipId}) digest.Int(v);
          rect(b.rect);
          digest.Bytes(b.caption, std::strlen(b.caption));
        }
      }
    }
  }
  return digest.value;
}

}  // namespace

TEST(PageLayout, EveryModeAndScaleIsPinned) {
  EXPECT_EQ(LayoutDigest({100}), 0x7c467e0f75fe0c32ull) << "at 100%";
  EXPECT_EQ(LayoutDigest({125, 150, 175, 200, 225, 250, 275, 300}), 0x84d8eadb67c25b5aull)
      << "at 125-300% in steps of 25";
}

// ------------------------------------------------------------- nothing of the page meets

namespace {

struct Element {
  std::string name;
  PageRect rect;
};

bool Meet(const PageRect& a, const PageRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string Show(const Element& e) {
  const PageRect& r = e.rect;
  return e.name + " (" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" +
         std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// Everything the window shows of a layout, as it places it: each edit of the top line shares
// one control with its spin.
std::vector<Element> ElementsOf(const PageLayout& L) {
  std::vector<Element> out;
  for (const ToolbarButtonPlace& b : L.toolbar) {
    out.push_back({"button " + std::to_string(b.code), b.rect});
  }
  out.push_back({"knob", L.knob});
  out.push_back({"counter", L.counter});
  out.push_back({"scroll bar", L.scrollBar});
  for (int c = 0; c < L.barsPerPage; ++c) {
    const std::string n = std::to_string(c);
    out.push_back({"bar label " + n, L.barLabels[c]});
    out.push_back({"chord cells " + n, L.chordCells[c]});
    out.push_back({"melody box " + n, L.melodyBoxes[c]});
    out.push_back({"score row " + n, L.scoreRows[c]});
  }
  for (int h = 0; h < L.headerCount; ++h) {
    out.push_back({"header row " + std::to_string(h), L.headers[h]});
  }
  const PageRect* t = L.topLine;
  const auto joined = [](PageRect edit, const PageRect& spin) {
    edit.right = spin.right;
    return edit;
  };
  out.push_back({"metre label", t[kTopMetreLabel]});
  out.push_back({"metre list", t[kTopMetreList]});
  out.push_back({"key list", t[kTopKeyList]});
  out.push_back({"tempo", joined(t[kTopTempoEdit], t[kTopTempoSpin])});
  out.push_back({"bar count", joined(t[kTopBarCountEdit], t[kTopBarCountSpin])});
  out.push_back({"bar count label", t[kTopBarCountLabel]});
  out.push_back({"style origin", t[kTopStyleOrigin]});
  out.push_back({"category list", t[kTopCategoryList]});
  out.push_back({"style list", t[kTopStyleList]});
  return out;
}

// The pairs of elements that meet, and the elements that reach past the window's edges; the
// counter stands on the knob by design.
std::vector<std::string> Meetings(const std::vector<Element>& elements, int width, int height) {
  std::vector<std::string> out;
  for (size_t a = 0; a < elements.size(); ++a) {
    const PageRect& r = elements[a].rect;
    if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height) {
      out.push_back(Show(elements[a]) + " reaches past the window's edge");
    }
    for (size_t b = a + 1; b < elements.size(); ++b) {
      if (!Meet(r, elements[b].rect)) continue;
      const std::string& x = elements[a].name;
      const std::string& y = elements[b].name;
      if ((x == "knob" && y == "counter") || (x == "counter" && y == "knob")) continue;
      out.push_back(Show(elements[a]) + " meets " + Show(elements[b]));
    }
  }
  return out;
}

std::string Listed(const std::vector<std::string>& lines, size_t most = 12) {
  std::string text;
  for (size_t i = 0; i < lines.size() && i < most; ++i) text += "\n  " + lines[i];
  if (lines.size() > most) text += "\n  ... and " + std::to_string(lines.size() - most) + " more";
  return text;
}

}  // namespace

// Every element of the page (buttons, knob, counter, scroll bar, bar labels, chord cells, melody
// boxes, score rows, header rows, the top line's lists, edits and labels) stands clear of every
// other and inside the window, in every mode at every display scale from 100 to 300 % (the
// scale is the screen's resolution in per cent, truncated: any whole number can occur), on a
// small screen, a full-HD one and a 4K one. The chord cells above all stand clear of the score
// rows above them, whose foot holds the lowest notes with their ledger lines.
TEST(PageLayout, NothingOfThePageMeetsInAnyModeAtAnyScale) {
  for (int mode = 0; mode < kScreenModeCount; ++mode) {
    for (int scale = 100; scale <= 300; ++scale) {
      for (const auto& screen :
           {std::pair<int, int>{1280, 1024}, {1920, 1080}, {3840, 2160}}) {
        PageLayout L;
        ASSERT_TRUE(ComputePageLayout(mode, scale, screen.first, screen.second, &L));
        const std::string where = "mode " + std::to_string(mode) + " at " +
                                  std::to_string(scale) + "% on a screen " +
                                  std::to_string(screen.first) + " wide";
        const std::vector<std::string> met =
            Meetings(ElementsOf(L), L.clientWidth, L.clientHeight);
        EXPECT_TRUE(met.empty()) << where << ":" << Listed(met);
        // Each bar cell in its order: chord cells, label, melody box.
        for (int c = 0; c < L.barsPerPage; ++c) {
          EXPECT_LE(L.chordCells[c].bottom, L.barLabels[c].top) << where << ", bar cell " << c;
          EXPECT_GT(L.melodyBoxes[c].top, L.barLabels[c].bottom) << where << ", bar cell " << c;
        }
      }
    }
  }
}

// ------------------------------------------------------------------- the page on the window

namespace {

std::string Describe(const QWidget* w) {
  const QRect g = w->geometry();
  return std::string(w->metaObject()->className()) + " " + w->objectName().toStdString() +
         " (" + std::to_string(g.left()) + "," + std::to_string(g.top()) + ")-(" +
         std::to_string(g.right() + 1) + "," + std::to_string(g.bottom() + 1) + ")";
}

class PageOnTheWindow : public WindowTest {
 protected:
  void TearDown() override {
    SetDisplayScaleOverride(0.0);
    WindowTest::TearDown();
  }
  // The started window in the mode: every control it shows inside the window and clear of
  // every other (the counter stands on the knob), and each button with room for its caption.
  void CheckPage(int mode, int scale, int screenWidth) {
    SCOPED_TRACE("mode " + std::to_string(mode) + " at " + std::to_string(scale) +
                 "% on a screen " + std::to_string(screenWidth) + " wide");
    dlg->config.screenLayout = static_cast<int8_t>(mode);
    dlg->RebuildLayout();
    ASSERT_EQ(dlg->config.screenLayout, mode);
    Pump();
    const bool failedBefore = HasFailure();
    const QRect window = dlg->rect();
    std::vector<const QWidget*> shown;
    for (const QObject* o : dlg->children()) {
      const auto* w = qobject_cast<const QWidget*>(o);
      if (w && !w->isWindow() && w->isVisible()) shown.push_back(w);
    }
    const auto onKnob = [this](const QWidget* a, const QWidget* b) {
      return (a == dlg->knobControl && b == dlg->counterControl) ||
             (a == dlg->counterControl && b == dlg->knobControl);
    };
    for (size_t a = 0; a < shown.size(); ++a) {
      EXPECT_TRUE(window.contains(shown[a]->geometry())) << Describe(shown[a]);
      for (size_t b = a + 1; b < shown.size(); ++b) {
        if (onKnob(shown[a], shown[b])) continue;
        EXPECT_FALSE(shown[a]->geometry().intersects(shown[b]->geometry()))
            << Describe(shown[a]) << " meets " << Describe(shown[b]);
      }
    }
    for (int code = 0; code < kToolbarButtonCount; ++code) {
      const QWidget* button = dlg->toolbarControls[code];
      ASSERT_TRUE(button->isVisible()) << code;
      const QRect r = button->geometry();
      plat::Dc* dc = CButtonPicture::Surface(code);
      ASSERT_NE(dc, nullptr) << code;
      const plat::Size text = dc->GetTextExtent(CButtonPicture::Caption(code));
      // The caption starts two pixels in, centred in the band from 2 to 28.
      EXPECT_LE(2 + text.cx, r.width()) << Describe(button) << " caption " << code;
      EXPECT_LE(text.cy, 26) << code;
      EXPECT_EQ(r.height(), 30) << code;
    }
    // The window as it shows: kept in the folder CANTREL_LAYOUT_SHOTS names, and in the
    // system's temporary folder for the first layout that fails.
    const char* folder = std::getenv("CANTREL_LAYOUT_SHOTS");
    const bool failed = HasFailure() && !failedBefore;
    if (folder || failed) {
      const std::string name = "cantrel-layout-" + std::to_string(mode) + "-" +
                               std::to_string(scale) + "-" + std::to_string(screenWidth) +
                               ".png";
      const std::filesystem::path to =
          (folder ? std::filesystem::path(folder) : std::filesystem::temp_directory_path()) /
          name;
      dlg->grab().toImage().save(QString::fromStdString(to.string()));
      if (failed) ADD_FAILURE() << "the window is in " << to;
    }
  }
};

// Every layout on the started window, at every quarter step of display scale from 100 to
// 300 %: the toolbar buttons, knob, counter, top line, scroll bar, bar labels, chord cells,
// melody boxes, score rows and header rows each inside the window and clear of all the others,
// and every button wide and tall enough for its caption in the font it draws it with. On a
// large screen every mode fits at every scale; on a smaller one the layouts that fit, whose
// windows have less room to spare.
TEST_F(PageOnTheWindow, NothingMeetsInEveryModeAndScale) {
  struct Screen {
    int width, height;
  };
  int laidOut = 0;
  for (const Screen screen : {Screen{1920, 1200}, Screen{1280, 1024}}) {
    SetScreenSizeOverride(screen.width, screen.height);
    for (int scale = 100; scale <= 300; scale += 25) {
      dlg.reset();
      SetDisplayScaleOverride(scale / 100.0);
      Start();
      ASSERT_EQ(g_displayScale, scale);
      for (int mode = 0; mode < kScreenModeCount; ++mode) {
        if (FittingScreenMode(mode, scale, screen.width, screen.height, screen.width,
                              screen.height) != mode) {
          EXPECT_NE(screen.width, 1920) << "mode " << mode << " at " << scale << "%";
          continue;
        }
        ++laidOut;
        CheckPage(mode, scale, screen.width);
      }
    }
  }
  // On the smaller screen modes 1 and 6 never fit, nor mode 4 from 200 % on.
  EXPECT_EQ(laidOut, 7 * 9 + 4 * 5 + 4 * 5);
}

}  // namespace
