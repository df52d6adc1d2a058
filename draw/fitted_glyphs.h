// The staff's signs drawn to the pixel grid, for the sizes where their masks would put more
// than two cells on a pixel. Scaled down that far, a sharp's four strokes swell into one
// another and its hollow closes: it reads as a square, and a flat or a natural grows as heavy.
// Drawn here instead, every stroke is one pixel wide and stands on whole pixels, and the hollow
// between the strokes stays open, so that a sharp, a flat and a natural keep the shapes a
// player tells them by. Each drawing fills the box its mask would fill, with its strokes where
// the mask has them.
#pragma once

#include "draw/skin_resources.h"

// Whether a glyph drawn at `k` pixels per mask cell takes its fitted drawing.
bool UsesFittedGlyph(Glyph glyph, double k);

// The glyph drawn in a box of `size` x `size` pixels (1 = ink), for the sharp, the flat and the
// natural; an empty mask for the others.
const GlyphMask& FittedGlyph(Glyph glyph, int size);
