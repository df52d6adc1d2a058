/*
 * Measures text by drawing it black on white into a scratch surface and collecting the pixels that
 * are no longer white. Cell heights, ink records, readability answers and size lists are each kept
 * in a static map keyed by the font, so repeated questions cost a lookup. The size list builds on
 * the readability test, which in turn builds on the ink of a single letter.
 */
#include "draw/text_ink.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

namespace {

constexpr size_t kKeptTexts = 4096;

using FontKey = std::tuple<std::string, int, int, int, int, int>;

// Fonts that agree in these six fields share their kept measures. A further field that changes the
// drawing must be added here, or one font would get another's results.
FontKey KeyOf(const plat::LogFont& f) {
  return FontKey{f.faceName, f.height, f.width, f.weight, f.italic, f.charSet};
}

// A surface to draw the text into: white, black text over a transparent background.
plat::Dc& Scratch(int width, int height) {
  static std::map<std::pair<int, int>, std::unique_ptr<plat::Dc>> surfaces;
  std::unique_ptr<plat::Dc>& dc = surfaces[{width, height}];
  if (!dc) {
    dc = std::make_unique<plat::Dc>(width, height);
    dc->SetBkMode(plat::TRANSPARENT);
    dc->SetTextColor(0);
  }
  // Surfaces are reused per size, so the earlier text must be wiped or its pixels would count as
  // ink.
  dc->FillSolidRect(plat::Rect{0, 0, width, height}, 0xFFFFFF);
  return *dc;
}

plat::Dc& Measurer() {
  static plat::Dc dc(1, 1);
  return dc;
}

}  // namespace

int TextCellHeight(const plat::LogFont& font) {
  static std::map<FontKey, int> cells;
  const auto [it, added] = cells.emplace(KeyOf(font), 0);
  if (added) {
    plat::Dc& dc = Measurer();
    dc.SelectFont(font);
    it->second = dc.GetTextMetrics().height;
  }
  return it->second;
}

int TextWidth(const plat::LogFont& font, const std::string& text) {
  plat::Dc& dc = Measurer();
  dc.SelectFont(font);
  return dc.GetTextExtent(text).cx;
}

const TextInk& MeasureTextInk(const plat::LogFont& font, const std::string& text, int width,
                              int height, unsigned format) {
  using Key = std::tuple<FontKey, std::string, int, int, unsigned>;
  static std::map<Key, TextInk> kept;
  // (A song's lyrics bring many texts: the measures kept are let go when they grow many.)
  if (kept.size() >= kKeptTexts) kept.clear();
  const auto [it, added] = kept.emplace(Key{KeyOf(font), text, width, height, format}, TextInk{});
  if (!added) return it->second;
  TextInk& ink = it->second;
  if (width <= 0 || height <= 0) return ink;
  // Drawn from the rectangle's corner, the text reaches no further than its width and a cell
  // either way: a smaller surface clips nothing more than the rectangle does.
  const int cell = TextCellHeight(font);
  int w = width, h = height;
  // Other formats may place the text away from the corner and need the full rectangle. For a 500 x
  // 100 rectangle, text width 40 and cell height 16, the surface shrinks to 72 x 32.
  if (format == 0) {
    w = std::min(width, TextWidth(font, text) + 2 * cell);
    h = std::min(height, 2 * cell);
  }
  plat::Dc& dc = Scratch(w, h);
  dc.SelectFont(font);
  dc.DrawText(text, plat::Rect{0, 0, width, height}, plat::DT_SINGLELINE | format);
  const QImage& image = dc.SelectedBitmap()->Image();
  // The bounds start inside out so that the first ink pixel sets all four. Right and bottom are
  // exclusive: a lone pixel at (3, 5) gives the box 3, 5, 4, 6.
  int left = w, top = h, right = 0, bottom = 0;
  for (int y = 0; y < h; ++y) {
    const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      if ((line[x] & 0xFFFFFF) == 0xFFFFFF) continue;
      ink.pixels.push_back(plat::Point{x, y});
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x + 1);
      bottom = std::max(bottom, y + 1);
    }
  }
  if (!ink.pixels.empty()) ink.box = plat::Rect{left, top, right, bottom};
  return ink;
}

bool TextSizeReads(const plat::LogFont& font) {
  static std::map<FontKey, bool> kept;
  const auto [it, added] = kept.emplace(KeyOf(font), false);
  if (!added) return it->second;
  const int cell = TextCellHeight(font);
  const TextInk& ink = MeasureTextInk(font, "m", 4 * cell, 2 * cell);
  for (int y = ink.box.top; y < ink.box.bottom && !it->second; ++y) {
    std::vector<bool> line(static_cast<size_t>(std::max(ink.box.right, 0)), false);
    for (const plat::Point& p : ink.pixels) {
      if (p.y == y) line[static_cast<size_t>(p.x)] = true;
    }
    int stems = 0;
    // Counts the runs of ink in the row: ink, gap, ink, gap, ink makes three stems, while two
    // stems run together leave two. One row with three is enough.
    for (size_t x = 0; x < line.size(); ++x) stems += line[x] && (x == 0 || !line[x - 1]) ? 1 : 0;
    it->second = stems >= 3;
  }
  return it->second;
}

const std::vector<plat::LogFont>& TextSizes(const plat::LogFont& font, int smallest) {
  static std::map<std::pair<FontKey, int>, std::vector<plat::LogFont>> kept;
  const auto [it, added] = kept.emplace(std::make_pair(KeyOf(font), smallest),
                                        std::vector<plat::LogFont>{});
  if (!added) return it->second;
  std::vector<plat::LogFont>& sizes = it->second;
  // (The font itself is always there, read it or not.)
  sizes.push_back(font);
  int last = TextCellHeight(font);
  for (int em = last - 1; em >= smallest; --em) {
    plat::LogFont smaller = font;
    smaller.height = -em;
    const int cell = TextCellHeight(smaller);
    // Two character heights can share a cell height, so a size is taken only when its cell is
    // smaller than the last one taken.
    if (cell < last && TextSizeReads(smaller)) {
      sizes.push_back(smaller);
      last = cell;
    }
  }
  return sizes;
}
