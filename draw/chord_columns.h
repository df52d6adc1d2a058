// Where a score row's chords stand: which notes make a chord, the columns its voices take and
// the heads beside them, which note draws each stem, which way and how far, where ties and dots
// go, and where each column stands along the row; and where a rest stands clear of the notes.
// It takes the row's notes as written (each head's place found, its sign's column known; see
// SpellNotes in long_staff_picture.cpp) and the row's measures, and hands back plain numbers. It
// draws nothing; the row (long_staff_picture.cpp) draws heads, stems, dots and ties there.
//
// How a row sets its chords (the rules the source keeps):
// Chords       Notes struck at one tick, or spread over a few ticks (a ninety-sixth of the row:
//              a strummed chord, a played one), make one chord at the first one's tick.
// Stems        Each note whose value has a stem draws one; a chord's member without one (a
//              continuation) takes the stem of the note before it in the chord, else of the one
//              after it. The notes of one stem are a voice.
// Twice        A pitch one voice gives twice at one tick (drawn at one place) is one head, as a
//              player reads it: the head of its stem's note where that is one of them, else of
//              the first, showing the longer value (a tied one, else the longer `Note::length`:
//              its head, dots and tie); the others share it (`Head::same`). Given by two voices
//              (a note held from the bar before and struck again), it shows two heads side by
//              side, as a note sounding twice; a third voice adds no head.
// Columns      A column's heads from the lowest place up: a head a second above the last one in
//              the column, or on its place, stands a space right of the column, where a stem up
//              runs, so that heads a second apart stand side by side in whatever order the
//              chord's notes come; one a second above the last head beside the column too, or on
//              its place (the higher of two notes on one place in a cluster of four semitones
//              over three white keys, B C C# D), a space further right, and so on. Voices share a
//              column where their heads stand clear of each other so; where they cannot (the same
//              note held from the bar before and struck again, with seconds round it), the later
//              voice stands in a column of its own right of the earlier one, each with its stem,
//              as a player reads a tie ending on its head and the new note beside it.
// Stem's way   A stem points as its note asks (`Note::stemDown`). It runs at the right of the
//              column's heads where it points up, at their left where it points down, except
//              that a stem down with heads beside the column runs where a stem up would, between
//              them and the column's heads, so that the heads a second apart stand on either
//              side of it either way. It is drawn from the head at its tip (the highest under a
//              stem up, the lowest under a stem down) through every head to the farthest.
// Ties, dots   A lone head's tie curves away from its stem, under or over the head; in a column
//              of several heads the highest head's tie curves over it, the lowest's under it, and
//              those of the heads between run level with their heads from right of the column's
//              heads, curving the way of the nearer end, each a pixel above the one below it. The
//              dots of a column's heads stand in one column right of them all.
// Spacing      Each column stands at its tick's place, or right of it as far as its heads, signs,
//              stem, flags, dots and ties must to clear the columns before it (a pixel between);
//              a note struck later stands a head's width and a pixel on at the least, so that no
//              two notes struck apart read as one chord. Where that runs past the row's right
//              edge, the columns move back left, each as far as the ones after it need, down to
//              the row's first column; where even that does not fit, heads of neighbouring
//              columns share the pixel at their rims. A tie runs on to the row's end (its notes
//              go on in the next row), or short of the next column's ink in its way, down to half
//              its length.
// Room        Where the row has room, the columns keep the room asked for between the heads of
//              one staff (`Room`: an octave mark's text, line and hook): after the last heads it
//              names, before the next head of that staff, and for a room of one chord from the
//              last head of that staff before it to the first one after it; at the row's end,
//              before its right edge. The spacing keeps it only while the first column of every
//              eighth stays where it stands without it (a syllable printed under the row begins
//              under it) and no other column moves into the next eighth's place.
// Rests        A rest that would stand on the notes' ink moves off it by whole spaces, the
//              nearest way that keeps it clear (a pixel round it) and on the row; where a chord
//              moved beside another fills its column, it moves right of that chord's ink as well,
//              at most three heads' widths; where nothing is clear, it stays in its place.
#pragma once

#include "platform/core/rect.h"

#include <cstddef>
#include <functional>
#include <vector>

namespace chord_columns {

using Rect = plat::Rect;

// A note of the row, as the row writes it.
struct Note {
  int pitch = -1;  // as drawn (negative: a rest or another sign, which the columns pass over)
  int sounds = -1;  // the pitch it sounds (drawn an octave or more off under a mark or a sign)
  int start = 0;   // its tick
  int type = 0;    // its value
  int length = 0;  // how long its value lasts (any unit; of one pitch given twice, the longer shows)
  bool stem = false;     // its value has a stem of its own
  bool flagged = false;  // that stem carries flags
  int dots = 0;
  bool tie = false;
  bool drawn = false;  // written on the row (else passed over)
  int top = 0;         // its head's top
  int at = 0;          // the white key whose line or space its head stands on
  bool sign = false;   // a sign stands before its head
  int signOffset = 0;  // how far left of the chord's first column of signs its sign's stands
  bool stemDown = false;  // the way its stem points by its own pitch (and its pair's, its marks)
};

// Room kept between the heads of one staff (heads on the middle C's line belong to both): `after`
// pixels from the right of the last head of the staff struck from tick `first` to `last` to the
// left of the next one, and where `around` > 0, that many from the right of the last head of the
// staff before `first` to the left of the first one after `last`.
struct Room {
  int first = 0;
  int last = 0;
  bool upper = true;  // the staff: above the middle C's line (else below it)
  int after = 3;
  int around = 0;
};

// The row's measures.
struct Row {
  double s = 10;     // the spacing of its lines
  int width = 0;
  int height = 0;    // a tie keeps off its top and foot lines of pixels (0: any height)
  int origin = 0;    // x where tick 0 lies
  int firstLeft = 0;  // the left of a head at tick 0
  int ticksPerRow = 960;
  // How far right of its head's left a note's first dot stands, and each next one of the one
  // before.
  int dotSpacing = 0;
  int accidentalSize = 0;  // the pixels a sign covers each way
  // The box of the ink of a tie drawn from (x, y), its cells scaled by `scale`, curving over
  // (flip) or under its head.
  std::function<Rect(int x, int y, double scale, bool flip)> tieInk;
  // The box of the ink of the stem (and its flags) of a note of `type` drawn in a column at x 0
  // from the head at its tip (its top at `tip`), pointing down or up; none: a stem reaches 3.5
  // spaces above its tip's top, or 4.5 below it.
  std::function<Rect(int type, int tip, bool down)> stemInk;
  std::vector<Room> rooms;  // where the row has room (see Room in the rules above)
};

// Where a tie starts right of its chord's column and below its head's top, whether it curves
// over the head, and its cells' size (a space's eighth, less where the next notes are near).
struct Tie {
  int dx = 4;
  int dy = 8;
  bool flip = false;
  double scale = 1;
};

// How a note is drawn in its column.
struct Head {
  int displacement = 0;  // how far right of its chord's column its head stands
  int slide = 0;         // how far right of its tick's place its chord's column stands
  bool down = false;     // its stem points down (a head with no stem: the way its tie avoids)
  bool between = false;  // pointing down, its stem runs at the column's right (see Stem's way)
  int stemmer = -1;      // the note that draws its chord's stem (-1: none)
  int tipTop = 0;        // the tops of the stem's heads at its tip and at its other end
  int farTop = 0;
  int same = -1;         // the note whose head it shares, the same pitch given twice (-1: its own)
  int shows = -1;        // the note whose value its head shows: itself, or one that shares it
  Tie tie;
  int dotX = 0;  // where its dots start right of its chord's column
  // Its sign stands left of a stem down drawn from its column, whichever note draws it (all the
  // column's signs in one line, a pixel clear of the stem).
  bool signLeftOfStem = false;
};

// A column of heads: its tick, its heads (from the lowest up), its left on the row and the
// boxes of its ink from that left: its heads, its stems and flags (`stems` of them), its signs
// and dots, and last its ties (`ties` of them, each as long as the shortest the spacing lets it
// be).
struct Column {
  int tick = 0;
  std::vector<int> heads;
  int place = 0;
  std::vector<Rect> ink;
  int stems = 0;
  int signs = 0;  // the boxes of its signs, after its stems
  int ties = 0;
  bool IsStem(size_t box) const { return box >= heads.size() && box < heads.size() + stems; }
  bool IsSign(size_t box) const {
    return box >= heads.size() + stems && box < heads.size() + stems + signs;
  }
};

struct Columns {
  std::vector<Head> heads;      // per note
  std::vector<Column> columns;  // along the row
  // The row had no room for every sign clear of the heads, stems and flags before it.
  bool signsCrowded = false;
};

// How many ticks after a chord's first note its other notes may come (a strummed chord, a
// played one) and still be one chord: a ninety-sixth of the row.
inline int ChordSpread(int ticksPerRow) { return ticksPerRow / 96; }

// The chords of the row set in columns and the columns spaced along it.
Columns ChordDisplacements(const std::vector<Note>& notes, const Row& row);

// The ink of a column of `heads` (from the lowest up, their displacements and stemmers set) from
// the column's left; sets the way of each head's stem and tie, its stem's reach and its dots'
// place in `placed`. Its boxes: the heads', then `stems` of its stems and flags, `signs` of its
// signs, its dots, and last `ties` of its ties.
std::vector<Rect> ColumnInk(const std::vector<Note>& notes, const Row& row,
                            const std::vector<int>& heads, std::vector<Head>* placed, int* stems,
                            int* signs, int* ties);

// How far a rest moves from its place: right, and down (negative: up).
struct RestOffset {
  int dx = 0;
  int lift = 0;
};

// Where a rest whose ink box stands at `home` goes on a row of `width` x `height` at spacing s,
// clear of the boxes of the ink drawn before it (`parts`).
RestOffset PlaceRest(const Rect& home, const std::vector<Rect>& parts, double s, int width,
                     int height);

}  // namespace chord_columns
