// The ink a text leaves when drawn on one line in a font, measured once per font, text and
// rectangle size and kept: what the score rows place their marks and labels by, and record
// for their figures, without drawing them first.
#pragma once

#include "platform/qt/dc.h"

#include <string>
#include <vector>

struct TextInk {
  // The ink's box and pixels, from the top left corner of the rectangle the text is drawn in
  // (an empty box: no ink).
  plat::Rect box;
  std::vector<plat::Point> pixels;
};

// The ink of `text` drawn with DT_SINGLELINE (plus `format`) in a rectangle `width` x `height`
// whose top left corner is (0, 0), clipped to it as drawing clips it. The record stays valid
// until the next call.
const TextInk& MeasureTextInk(const plat::LogFont& font, const std::string& text, int width,
                              int height, unsigned format = 0);

// The font's cell height (ascent and descent) and the width of a text in it.
int TextCellHeight(const plat::LogFont& font);
int TextWidth(const plat::LogFont& font, const std::string& text);

// The font and its smaller sizes down to `smallest` pixels of character height, each a pixel or
// more smaller than the one before: the sizes a score row's marks and labels may take.
const std::vector<plat::LogFont>& TextSizes(const plat::LogFont& font, int smallest);
