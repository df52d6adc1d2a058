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

// Whether the font draws its letters apart without antialiasing: an "m" shows its three stems
// (at some sizes the hinting runs two of them together and "22ma" reads "22na", and below some
// size the digits run together as well).
bool TextSizeReads(const plat::LogFont& font);

// The sizes a score row's marks and labels may take: the font and those of its smaller sizes
// that read (TextSizeReads), each a pixel or more smaller than the one before, down to the
// smallest that reads and no further than `smallest` pixels of character height. Nothing
// smaller: a mark or a label that finds no clear place at these covers what it must (and says
// so) rather than shrink past reading.
const std::vector<plat::LogFont>& TextSizes(const plat::LogFont& font, int smallest);
