// How a score row draws notes that leave its range: which notes it draws an octave or more away
// from where they sound, and the octave marks that say so. It takes the row's notes and range and
// hands back, per note, the pitch its head is drawn at and what tells a player how it sounds, and
// the marks of each band, by the place of their chords among the row's. It draws nothing; the
// row (long_staff_picture.cpp) draws the heads there and places the marks (staff_layout.h).
//
// How a player reads the row (the rule every plan keeps):
// Staves       The row is a grand staff: a head drawn above the middle-C line belongs to the
//              upper staff, one below it to the lower staff, one on it to both.
// Marks        A mark above the upper staff speaks for the upper staff, one below the lower staff
//              for the lower staff, as engravers draw them: its text at the first head it speaks
//              for, then a dashed line to the last one, ending in a hook. It says of every head
//              of its staff from its text to its hook how many octaves higher ("8va", "15ma",
//              "22ma") or lower ("8vb", "15mb", "22mb") it sounds than it is written, and of
//              none outside; a head of its staff under no mark reads where it stands. Above the
//              upper staff stand only up marks, below the lower staff only down marks, and
//              "22ma"/"22mb" only where a piano's note (21-108) needs it (no smaller mark brings
//              it onto the row). Every mark ends within the row. A head on the middle-C line is
//              read by both bands, which then agree (so it stands under no mark).
// Own signs    A head no mark of its staff can say, and every note beyond a piano's keys, carries
//              a sign of its own next to it, the mark's text in parentheses ("(8vb)", "(15ma)"
//              ...), which speaks for that head alone and overrides its staff's mark.
//
// What the plan prefers: every head read by its staff's marks (a head with a sign of its own
// only where no drawing of its chord inside the row's height lets the marks say it); notes of the
// range where they are written unless a mark of their staff says otherwise; the fewest notes of
// the range drawn moved; the fewest marks (a mark runs on over chords with no head of its band,
// and ending one costs nothing); the fewest octaves. The heads of a chord keep the order of their
// pitches, no two at one pitch. A mark the row could not place clear of the notes is planned
// again elsewhere (see `Options::refused`).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace octave_plan {

// The pitches from which a head surely stands above the middle-C line, and up to which it surely
// stands below it, however the row spells it; the three between may stand on it.
constexpr int kLowestAbove = 62;
constexpr int kHighestBelow = 58;
// A piano's keys: the notes the marks say; a note beyond them carries a sign of its own.
constexpr int kLowestKey = 21;
constexpr int kHighestKey = 108;

enum class Band { kAbove, kBelow };

// A note of the row: its pitch (negative: a rest or another sign, which the plan passes over) and
// its start tick.
struct Note {
  int pitch = -1;
  int start = 0;
};

struct Options {
  int low = 0;
  int high = 127;
  // The pitches of the range whose heads stay on the row: a head drawn beyond them reaches the
  // row's top or foot, and is drawn there only where no mark can move it (nor, with
  // `edgeSigns`, a sign of its own).
  int inkLow = 0;
  int inkHigh = 127;
  // Whether such a head, where no mark can move it, takes a sign of its own that brings it onto
  // the row (else it is drawn there).
  bool edgeSigns = false;
  // With `edgeSigns`, whether a head's sign refused at an octave stays there where every free
  // octave lies two or more further (a sign clearing the ink round it reads more readily than one
  // saying two octaves more, its head in another staff).
  bool nearSigns = false;
  // Whether a head drawn at `drawn` leaves a new mark of the band no room at its chord (it stands
  // where the mark's text would go; `text` false: where a mark's line going on over it would).
  std::function<bool(int drawn, Band band, bool text)> crowds;
  // New marks (the place of the chord among the row's, the band) that found no clear place when
  // the row last laid its plan out; and marks ending at a chord (the place of their last chord,
  // the band) that found no room for their hook after it.
  std::vector<std::pair<int, Band>> refused;
  std::vector<std::pair<int, Band>> refusedEnds;
  // Heads with signs of their own (the place of the chord, the pitch the head was drawn at) whose
  // sign found no clear place there.
  std::vector<std::pair<int, int>> refusedSigns;
};

// How a note is drawn: the pitch of its head, and where none of its staff's marks can say how it
// sounds, its own sign (the semitones from its head to its sound).
struct Head {
  int drawn = -1;  // -1: no head (a rest)
  bool ownSign = false;
  int own = 0;
  // The band of the mark speaking for it when that mark moves it (its stem turns away from that
  // band), or the side its own sign stands on; none: drawn where it sounds under no mark.
  bool marked = false;
  Band band = Band::kAbove;
};

// A mark of a band: what it says (semitones from the written to the sounding pitch, never 0),
// the place of the first chord whose heads of its band it speaks for, and of the last one (the
// chords between with heads of its band it speaks for too).
struct Mark {
  Band band = Band::kAbove;
  int shift = 0;
  int chord = 0;
  int last = 0;
};

struct Plan {
  std::vector<Head> heads;  // per note
  std::vector<Mark> marks;  // by chord, the upper band's first at a chord
  std::vector<int> chordOf;  // per note, the place of its chord (-1: a rest)
  // A head is drawn where its glyph reaches the row's top or foot.
  bool leaves = false;
};

Plan Make(const std::vector<Note>& notes, const Options& options);

// The text of a mark saying `shift` semitones (whole octaves, not 0): "8va", "15ma" ... up,
// "8vb", "15mb" ... down.
std::string MarkText(int shift);
// The text of a head's own sign saying `shift`: the mark's text in parentheses, "(8vb)" ...
std::string SignText(int shift);

// The staff a head drawn at `drawn` (as written, on line or space `at`, its white key) belongs to:
// +1 the upper, -1 the lower, 0 both (the middle-C line).
inline int StaffOf(int at) { return at > 60 ? 1 : at < 60 ? -1 : 0; }

// What a player reads of each note of the plan, by the rule above, with the heads standing at
// the white keys `at` (per note; its written pitch is the plan's drawn pitch): the pitch it
// sounds, or -1 where the marks speaking for a head on the middle-C line disagree.
std::vector<int> Read(const std::vector<Note>& notes, const Plan& plan, const std::vector<int>& at);

}  // namespace octave_plan
