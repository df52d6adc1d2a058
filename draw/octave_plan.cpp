#include "draw/octave_plan.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <map>
#include <tuple>

namespace octave_plan {

namespace {

// What a plan weighs, most first: a head with a sign of its own (more where it stands between
// the chord's other heads); a new mark where the row found no clear place for it before; a head
// drawn where its glyph reaches the row's top or foot (a mark may move it onto the row; a head
// takes a sign of its own for that alone only with `edgeSigns`, where it weighs more than a
// sign); a note of the range drawn moved; a chord under a mark whose heads stand where the mark's
// text or line would go (the layout may still find it room); a mark; an octave more than one in
// a mark; a moved head drawn beyond its staff's outer line, in its mark's band; an octave in a
// chord's shift. Ending a mark weighs nothing.
constexpr long long kOwnWeight = 1000000;
constexpr long long kInnerSignWeight = 20000;
constexpr long long kRefusedWeight = 100000000;
constexpr long long kLeavesWeight = 50000;
// (Where a head reaching the row's top or foot takes a sign rather: more than a sign weighs.)
constexpr long long kLeavesForSignWeight = 3000000;
constexpr long long kMovedWeight = 10000;
constexpr long long kCrowdedWeight = 2000;
constexpr long long kMarkWeight = 100;
constexpr long long kOctaveWeight = 30;
constexpr long long kInBandWeight = 10;
// The staves' outer lines (F5 and G2).
constexpr int kTopLine = 77;
constexpr int kBottomLine = 43;
// The most octaves a mark says (three: "22ma", "22mb"), and a sign of a note beyond a piano's keys.
constexpr int kMostMark = 36;
constexpr int kMostShift = 60;
constexpr int kNone = INT_MIN;

// A way of drawing a chord's distinct pitches (lowest first).
struct Way {
  std::vector<int> drawn;
  std::vector<int> own;  // the semitones its own sign says, kNone: none
  // The shift each band's mark must say at the chord (kNone: the chord has no head of the band).
  int upper = kNone;
  int lower = kNone;
  long long cost = 0;
  // Heads of each band's staff stand where a new mark's text of the band would go, or its line.
  bool crowdsAbove = false;
  bool crowdsBelow = false;
  bool linesAbove = false;
  bool linesBelow = false;
  // The band's "22ma"/"22mb" is needed by no head of the chord: it may only go on over it.
  bool spareAbove = false;
  bool spareBelow = false;
};

bool InMiddle(int drawn) { return drawn > kHighestBelow && drawn < kLowestAbove; }

bool OnPiano(int pitch) { return pitch >= kLowestKey && pitch <= kHighestKey; }

// The shifts a band's mark may say at a chord: none, and those of the band's kind (up above the
// upper staff, down below the lower one) that bring one of its pitches onto the row.
std::vector<int> Shifts(const std::vector<int>& p, int low, int high, Band band) {
  std::vector<int> shifts;
  shifts.reserve(kMostMark / 12 + 1);
  shifts.push_back(0);
  for (int octaves = 1; octaves * 12 <= kMostMark; ++octaves) {
    const int k = band == Band::kAbove ? 12 * octaves : -12 * octaves;
    for (int pitch : p) {
      if (OnPiano(pitch) && pitch - k >= low && pitch - k <= high) {
        shifts.push_back(k);
        break;
      }
    }
  }
  return shifts;
}

// Whether a band's mark saying `k` at a chord whose heads of the band sound at `pitches` is needed
// there: "22ma" and "22mb" are, where a piano's note needs them, one that no mark of fewer
// octaves brings onto the row, or brings only where its head stands in the mark's band (where no
// mark's line passes over it). A mark that begins where it is needed may go on over chords that
// do not need it.
bool Needed(int k, const std::vector<int>& pitches, const Options& o) {
  if (std::abs(k) < kMostMark) return true;
  const int fewer = k > 0 ? k - 12 : k + 12;
  const Band band = k > 0 ? Band::kAbove : Band::kBelow;
  for (int pitch : pitches) {
    const int d = pitch - fewer;
    if (k > 0 ? d > o.high : d < o.low) return true;
    if (o.crowds && o.crowds(d, band, false)) return true;
  }
  return false;
}

// Whether the marks a way asks for are ones engravers write: up above, down below (so a head on
// the middle-C line stands under none); and where a "22ma"/"22mb" is not needed (see Needed).
bool Allowed(const std::vector<int>& p, Way* way, const Options& o) {
  Way& w = *way;
  if (w.upper != kNone && w.upper < 0) return false;
  if (w.lower != kNone && w.lower > 0) return false;
  // (The pitches of the heads a band's mark reads, gathered only for a mark that may be spare.)
  const auto spare = [&](int k, bool upper) {
    if (k == kNone || std::abs(k) < kMostMark) return false;
    std::vector<int> pitches;
    for (size_t i = 0; i < p.size(); ++i) {
      if (i >= w.drawn.size() || w.drawn[i] == kNone) continue;
      if (i < w.own.size() && w.own[i] != kNone) continue;
      if (upper ? w.drawn[i] >= kLowestAbove - 3 : w.drawn[i] <= kHighestBelow + 3) {
        pitches.push_back(p[i]);
      }
    }
    return !Needed(k, pitches, o);
  };
  w.spareAbove = spare(w.upper, true);
  w.spareBelow = spare(w.lower, false);
  return true;
}

// The ways of drawing a chord whose heads all read by their staves' marks: its lowest `m`
// pitches on the lower staff (or the middle-C line) under a mark saying kL, the others on the
// upper staff (or the line) under kU, in the order of their pitches. A head on the middle-C
// line needs both marks to say one thing.
void PlainWays(const std::vector<int>& p, const Options& o, std::vector<Way>* ways) {
  const int n = static_cast<int>(p.size());
  // (A note beyond a piano's keys carries a sign of its own.)
  if (!std::all_of(p.begin(), p.end(), OnPiano)) return;
  const std::vector<int> above = Shifts(p, o.low, o.high, Band::kAbove);
  const std::vector<int> below = Shifts(p, o.low, o.high, Band::kBelow);
  const std::vector<int> none{kNone};
  for (int m = 0; m <= n; ++m) {
    for (int kL : m > 0 ? below : none) {
      for (int kU : m < n ? above : none) {
        Way w;
        w.upper = kU;
        w.lower = kL;
        w.drawn.reserve(static_cast<size_t>(n));
        bool ok = true;
        int previous = -1;
        for (int i = 0; i < n && ok; ++i) {
          const bool lower = i < m;
          const int d = p[i] - (lower ? kL : kU);
          ok = d >= o.low && d <= o.high && d > previous;
          if (!ok) break;
          if (InMiddle(d)) {
            // (On the line both marks read it.)
            int& other = lower ? w.upper : w.lower;
            const int self = lower ? kL : kU;
            if (other == kNone) other = self;
            ok = other == self;
          } else {
            ok = lower ? d <= kHighestBelow : d >= kLowestAbove;
          }
          previous = d;
          w.drawn.push_back(d);
        }
        if (!ok || !Allowed(p, &w, o)) continue;
        w.own.assign(static_cast<size_t>(n), kNone);
        ways->push_back(std::move(w));
      }
    }
  }
}

// Where no plain way exists: the ways in which the heads its staff's marks cannot say carry a
// sign of their own, drawn the fewest octaves off that brings them onto the row at a pitch no
// other head takes (nor one where its sign found no clear place before), and clear of the row's
// top and foot where some octave within a sign's reach allows it.
void SignedWays(const std::vector<int>& p, int place, const Options& o, std::vector<Way>* ways) {
  const int n = static_cast<int>(p.size());
  const std::vector<int> above = Shifts(p, o.low, o.high, Band::kAbove);
  const std::vector<int> below = Shifts(p, o.low, o.high, Band::kBelow);
  for (int m = 0; m <= n; ++m) {
    for (int kL : below) {
      for (int kU : above) {
        Way w;
        w.drawn.assign(static_cast<size_t>(n), kNone);
        w.own.assign(static_cast<size_t>(n), kNone);
        int previous = -1;
        for (int i = 0; i < n; ++i) {
          const bool lower = i < m;
          const int d = p[i] - (lower ? kL : kU);
          const bool sided = InMiddle(d) ? kU == kL : lower ? d <= kHighestBelow : d >= kLowestAbove;
          // (Where heads reaching the row's top or foot take signs, only a place on the row.)
          const bool on = !o.edgeSigns || (d >= o.inkLow && d <= o.inkHigh);
          if (OnPiano(p[i]) && d >= o.low && d <= o.high && on && d > previous && sided) {
            w.drawn[static_cast<size_t>(i)] = d;
            previous = d;
            if (lower || InMiddle(d)) w.lower = kL;
            if (!lower || InMiddle(d)) w.upper = kU;
          }
        }
        if (!Allowed(p, &w, o)) continue;
        // The others, each the fewest octaves (one at least: a sign says a move) from its pitch
        // onto a free place of the row (else onto a place another head takes: the two stand side
        // by side).
        int signed_ = 0;
        for (int i = 0; i < n; ++i) {
          if (w.drawn[static_cast<size_t>(i)] != kNone) continue;
          // (Preferably a second or more from every other head, else on a place of its own
          // beside another head, else on the row's top or foot, and only then on a place another
          // head takes; each the fewest octaves away. With `edgeSigns`, a place on the row whose
          // sign found no clear place before comes before the row's top or foot: a sign clearing
          // the ink round it still reads, a head cut off at the row's edge does not.)
          int best = kNone, near = kNone, taken = kNone, edge = kNone, crowded = kNone;
          // (A piano's note's sign says no more than a mark does.)
          const int most = OnPiano(p[i]) ? kMostMark : kMostShift;
          for (int k = 12; k <= most && best == kNone; k += 12) {
            for (int d : {p[i] - k, p[i] + k}) {
              if (d < o.low || d > o.high || best != kNone) continue;
              const bool refused = std::find(o.refusedSigns.begin(), o.refusedSigns.end(),
                                             std::make_pair(place, d)) != o.refusedSigns.end();
              if (refused && !o.edgeSigns) continue;
              if (std::find(w.drawn.begin(), w.drawn.end(), d) != w.drawn.end()) {
                if (taken == kNone && !refused) taken = d;
                continue;
              }
              const bool close = std::any_of(w.drawn.begin(), w.drawn.end(), [d](int other) {
                return other != kNone && std::abs(other - d) <= 2;
              });
              if (close) {
                if (near == kNone && !refused) near = d;
                continue;
              }
              if (d > o.inkHigh || d < o.inkLow) {
                if (edge == kNone && !refused) edge = d;
                continue;
              }
              if (refused) {
                if (crowded == kNone) crowded = d;
                continue;
              }
              best = d;
            }
          }
          if (o.nearSigns && best != kNone && crowded != kNone &&
              std::abs(p[i] - best) - std::abs(p[i] - crowded) >= 24) {
            best = crowded;
          }
          if (best == kNone) best = near;
          if (best == kNone) best = crowded;
          if (best == kNone) best = edge;
          if (best == kNone) best = taken;
          if (best == kNone) break;
          w.drawn[static_cast<size_t>(i)] = best;
          w.own[static_cast<size_t>(i)] = p[i] - best;
          ++signed_;
        }
        if (std::find(w.drawn.begin(), w.drawn.end(), kNone) != w.drawn.end()) continue;
        // (A sign standing between the chord's other heads reads less readily than one over
        // its top head or under its lowest one.)
        const auto [lowest, highest] = std::minmax_element(w.drawn.begin(), w.drawn.end());
        for (int i = 0; i < n; ++i) {
          const int d = w.drawn[static_cast<size_t>(i)];
          if (w.own[static_cast<size_t>(i)] != kNone && d != *lowest && d != *highest) {
            w.cost += kInnerSignWeight;
          }
        }
        if (signed_ == 0) continue;
        w.cost += kOwnWeight * signed_;
        ways->push_back(std::move(w));
      }
    }
  }
}

// What a way weighs in itself, and where its heads stand in the bands.
void Weigh(const std::vector<int>& p, const Options& o, Way* w) {
  const int n = static_cast<int>(p.size());
  for (int i = 0; i < n; ++i) {
    const int d = w->drawn[static_cast<size_t>(i)];
    const bool own = w->own[static_cast<size_t>(i)] != kNone;
    if (d != p[i] && p[i] >= o.low && p[i] <= o.high) w->cost += kMovedWeight;
    if (d > o.inkHigh || d < o.inkLow) w->cost += o.edgeSigns ? kLeavesForSignWeight : kLeavesWeight;
    if (d != p[i] && !own && (d > kTopLine || d < kBottomLine)) w->cost += kInBandWeight;
    if (o.crowds) {
      if (d >= kLowestAbove - 3 && o.crowds(d, Band::kAbove, true)) w->crowdsAbove = true;
      if (d <= kHighestBelow + 3 && o.crowds(d, Band::kBelow, true)) w->crowdsBelow = true;
      if (d >= kLowestAbove - 3 && o.crowds(d, Band::kAbove, false)) w->linesAbove = true;
      if (d <= kHighestBelow + 3 && o.crowds(d, Band::kBelow, false)) w->linesBelow = true;
    }
  }
  if (w->upper != kNone) w->cost += std::abs(w->upper) / 12;
  if (w->lower != kNone) w->cost += std::abs(w->lower) / 12;
}

// Keeps of ways drawing a chord alike and asking the same of the marks the lightest, and of
// ways with signs of their own those with the fewest (all where `signs`: the marks the plain
// ways ask for found no clear place before).
void Prune(std::vector<Way>* ways, bool signs) {
  // (The fewest of the ways that may begin a mark: a spare "22ma" only goes on.)
  long long fewest = LLONG_MAX;
  for (const Way& w : *ways) {
    if (!w.spareAbove && !w.spareBelow) fewest = std::min(fewest, w.cost / kOwnWeight);
  }
  // (The ways kept in the order of what they draw and ask, each the first of the lightest of
  // those alike.)
  const auto key = [](const Way& w) {
    return std::tie(w.drawn, w.own, w.upper, w.lower, w.spareAbove, w.spareBelow);
  };
  std::vector<Way*> order;
  order.reserve(ways->size());
  for (Way& w : *ways) {
    if (signs || w.cost / kOwnWeight <= fewest) order.push_back(&w);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&key](const Way* a, const Way* b) { return key(*a) < key(*b); });
  std::vector<Way> kept;
  for (size_t i = 0; i < order.size();) {
    Way* lightest = order[i];
    size_t j = i + 1;
    for (; j < order.size() && key(*order[j]) == key(*lightest); ++j) {
      if (order[j]->cost < lightest->cost) lightest = order[j];
    }
    kept.push_back(std::move(*lightest));
    i = j;
  }
  *ways = std::move(kept);
}

// What a new mark of the band at chord c saying `shift` weighs.
long long MarkCost(const Options& o, int c, Band band, int shift) {
  long long cost = kMarkWeight;
  cost += kOctaveWeight * (std::abs(shift) / 12 - 1);
  for (const auto& refused : o.refused) {
    if (refused.first == c && refused.second == band) {
      cost += kRefusedWeight;
      break;
    }
  }
  return cost;
}

// A row whose notes all fit the range under one shift, their heads then all on the staff of that
// shift's band, is moved as a whole under one mark of that staff, which speaks for every head: by
// the fewest octaves, or by one more where that keeps its heads from standing where the mark's
// text or line would go. Not where the row found no clear place for that mark before, nor where a
// note lies beyond a piano's keys.
bool WholeRow(const std::vector<Note>& notes, int chords, const Options& o, Plan* plan) {
  int lowest = 128, highest = -1;
  for (const Note& n : notes) {
    if (n.pitch < 0) continue;
    lowest = std::min(lowest, n.pitch);
    highest = std::max(highest, n.pitch);
  }
  if (!OnPiano(lowest) || !OnPiano(highest)) return false;
  int fewest = 0;
  if (highest > o.high) fewest = 12 * ((highest - o.high + 11) / 12);
  if (lowest < o.low) fewest = -12 * ((o.low - lowest + 11) / 12);
  if (fewest == 0 || std::abs(fewest) > kMostMark) return false;
  for (const int k : {fewest, fewest + (fewest > 0 ? 12 : -12)}) {
    if (std::abs(k) > kMostMark) continue;
    const int top = highest - k, bottom = lowest - k;
    if (bottom < o.low || top > o.high) continue;
    const bool upper = k > 0 && bottom >= kLowestAbove, lower = k < 0 && top <= kHighestBelow;
    if (!upper && !lower) continue;
    const Band band = upper ? Band::kAbove : Band::kBelow;
    if (std::find(o.refused.begin(), o.refused.end(), std::make_pair(0, band)) != o.refused.end()) {
      return false;
    }
    // (Its first heads where its text would go, the others where its line would.)
    int first = INT_MAX;
    for (const Note& n : notes) first = n.pitch >= 0 ? std::min(first, n.start) : first;
    const auto crowds = [&](int drawn, const Note& n) {
      return o.crowds && o.crowds(drawn, band, n.start == first);
    };
    bool crowded = false;
    for (const Note& n : notes) {
      if (n.pitch >= 0) crowded = crowded || crowds(n.pitch - k, n);
    }
    if (crowded && k == fewest) {
      // (Try one octave more; else move it all the same.)
      const int further = k + (k > 0 ? 12 : -12);
      bool fits = std::abs(further) <= kMostMark && lowest - further >= o.low &&
                  highest - further <= o.high &&
                  (upper ? lowest - further >= kLowestAbove : highest - further <= kHighestBelow);
      bool clear = true;
      for (const Note& n : notes) {
        if (n.pitch >= 0) clear = clear && !crowds(n.pitch - further, n);
      }
      if (fits && clear) continue;
    }
    for (size_t i = 0; i < notes.size(); ++i) {
      if (notes[i].pitch < 0) continue;
      Head& h = plan->heads[i];
      h.drawn = notes[i].pitch - k;
      h.marked = true;
      h.band = band;
    }
    plan->marks.push_back(Mark{band, k, 0, chords - 1});
    return true;
  }
  return false;
}

}  // namespace

std::string MarkText(int shift) {
  const int octaves = std::abs(shift) / 12;
  if (octaves == 1) return shift > 0 ? "8va" : "8vb";
  return std::to_string(7 * octaves + 1) + (shift > 0 ? "ma" : "mb");
}

std::string SignText(int shift) { return "(" + MarkText(shift) + ")"; }

namespace {

Plan Planned(const std::vector<Note>& notes, const Options& o) {
  Plan plan;
  const int count = static_cast<int>(notes.size());
  plan.heads.assign(static_cast<size_t>(count), Head());
  plan.chordOf.assign(static_cast<size_t>(count), -1);
  std::map<int, std::vector<int>> ticks;  // start: its notes
  bool outside = false;
  for (int i = 0; i < count; ++i) {
    const Note& n = notes[static_cast<size_t>(i)];
    if (n.pitch < 0) continue;
    ticks[n.start].push_back(i);
    plan.heads[static_cast<size_t>(i)].drawn = n.pitch;
    outside = outside || n.pitch < std::max(o.low, o.inkLow) ||
              n.pitch > std::min(o.high, o.inkHigh);
  }
  {
    int c = 0;
    for (const auto& tick : ticks) {
      for (int i : tick.second) plan.chordOf[static_cast<size_t>(i)] = c;
      ++c;
    }
  }
  if (!outside) return plan;
  if (WholeRow(notes, static_cast<int>(ticks.size()), o, &plan)) return plan;

  struct Chord {
    std::vector<int> pitches;
    std::vector<Way> ways;
    bool refused = false;  // a new mark or a sign at it found no clear place before
  };
  std::vector<Chord> chords;
  for (const auto& tick : ticks) {
    Chord chord;
    for (int i : tick.second) chord.pitches.push_back(notes[static_cast<size_t>(i)].pitch);
    std::sort(chord.pitches.begin(), chord.pitches.end());
    chord.pitches.erase(std::unique(chord.pitches.begin(), chord.pitches.end()), chord.pitches.end());
    PlainWays(chord.pitches, o, &chord.ways);
    // (Where a new mark at the chord found no clear place before, its heads may rather carry
    // signs of their own.)
    const int place = static_cast<int>(chords.size());
    const auto at = [place](const auto& r) { return r.first == place; };
    const bool refused = std::any_of(o.refused.begin(), o.refused.end(), at) ||
                         std::any_of(o.refusedEnds.begin(), o.refusedEnds.end(), at);
    const auto free = [](const Way& w) { return !w.spareAbove && !w.spareBelow; };
    // (Likewise where every way the marks alone can say sets a head on the row's top or foot,
    // where such heads take signs.)
    const auto onRow = [&o, &free](const Way& w) {
      return free(w) && std::all_of(w.drawn.begin(), w.drawn.end(), [&o](int d) {
               return d >= o.inkLow && d <= o.inkHigh;
             });
    };
    if (refused || std::none_of(chord.ways.begin(), chord.ways.end(), free) ||
        (o.edgeSigns && std::none_of(chord.ways.begin(), chord.ways.end(), onRow))) {
      SignedWays(chord.pitches, place, o, &chord.ways);
    }
    if (std::none_of(chord.ways.begin(), chord.ways.end(), free)) {
      // (Where every other place was refused, or the row is too short for any octave of a
      // pitch: each head the fewest octaves onto the row, else as near to it as the row goes,
      // saying how far off it is; no mark speaks for them, each band's mark ends before it.)
      Way w;
      w.upper = w.lower = 0;
      for (int pitch : chord.pitches) {
        int d = pitch;
        while (d > o.high && d - 12 >= o.low) d -= 12;
        while (d < o.low && d + 12 <= o.high) d += 12;
        w.drawn.push_back(std::clamp(d, o.low, o.high));
        w.own.push_back(pitch == w.drawn.back() ? kNone : pitch - w.drawn.back());
      }
      w.cost = kOwnWeight * static_cast<long long>(chord.pitches.size());
      chord.ways.push_back(std::move(w));
    }
    chord.refused = refused;
    chords.push_back(std::move(chord));
  }
  for (Chord& chord : chords) {
    for (Way& w : chord.ways) Weigh(chord.pitches, o, &w);
    Prune(&chord.ways, chord.refused);
  }

  // The marks in force in the two bands between chords (0: none): a plan by chords. A mark runs
  // on over chords with no head of its band; ending one weighs nothing, but at a chord where its
  // hook found no room before (`hold`: the mark in force must go on past its last chord) as much
  // as a new mark refused.
  struct State {
    int upper = 0;
    int lower = 0;
    bool holdUpper = false;
    bool holdLower = false;
    bool operator<(const State& o) const {
      return std::tie(upper, lower, holdUpper, holdLower) <
             std::tie(o.upper, o.lower, o.holdUpper, o.holdLower);
    }
  };
  struct Step {
    long long cost = 0;
    State from;
    size_t way = 0;
  };
  const auto holds = [&](int c, Band band) {
    return std::find(o.refusedEnds.begin(), o.refusedEnds.end(), std::make_pair(c, band)) !=
           o.refusedEnds.end();
  };
  std::vector<std::map<State, Step>> steps(chords.size());
  const std::map<State, Step> start{{State{}, Step{}}};
  for (size_t c = 0; c < chords.size(); ++c) {
    const Chord& chord = chords[c];
    const int place = static_cast<int>(c);
    for (const auto& [state, step] : c == 0 ? start : steps[c - 1]) {
      for (size_t k = 0; k < chord.ways.size(); ++k) {
        const Way& w = chord.ways[k];
        // (A "22ma"/"22mb" the chord does not need only goes on over it.)
        if ((w.spareAbove && state.upper != w.upper) || (w.spareBelow && state.lower != w.lower)) {
          continue;
        }
        long long cost = step.cost + w.cost;
        State next = state;
        for (const Band band : {Band::kAbove, Band::kBelow}) {
          const bool above = band == Band::kAbove;
          const int says = above ? w.upper : w.lower;
          if (says == kNone) continue;
          int& inForce = above ? next.upper : next.lower;
          bool& hold = above ? next.holdUpper : next.holdLower;
          // (Heads standing where a new mark's text would go, or where a mark's line would.)
          if (says != inForce) {
            if (hold) cost += kRefusedWeight;
            if (says != 0) cost += MarkCost(o, place, band, says);
            if (says != 0 && (above ? w.crowdsAbove : w.crowdsBelow)) cost += kCrowdedWeight;
            inForce = says;
          }
          hold = says != 0 && holds(place, band);
          if (says != 0 && (above ? w.linesAbove : w.linesBelow)) cost += kCrowdedWeight;
        }
        auto it = steps[c].find(next);
        if (it == steps[c].end() || cost < it->second.cost) steps[c][next] = Step{cost, state, k};
      }
    }
  }
  const std::map<State, Step>& now = steps.empty() ? start : steps.back();
  // (A mark in force at the row's end ends at its last chord there.)
  const auto total = [&](const State& s, const Step& step) {
    return step.cost + (s.holdUpper ? kRefusedWeight : 0) + (s.holdLower ? kRefusedWeight : 0);
  };
  State state = now.begin()->first;
  for (const auto& [s, step] : now) {
    if (total(s, step) < total(state, now.at(state))) state = s;
  }
  std::vector<size_t> chosen(chords.size());
  for (size_t c = chords.size(); c-- > 0;) {
    const Step& step = steps[c].at(state);
    chosen[c] = step.way;
    state = step.from;
  }

  // The heads, and the marks where what a band must say changes, each to the last chord with
  // heads of its band it speaks for.
  std::pair<int, int> inForce{0, 0};
  int open[2] = {-1, -1};  // per band, the mark in force (its index), -1: none
  size_t c = 0;
  for (const auto& tick : ticks) {
    const Chord& chord = chords[c];
    const Way& w = chord.ways[chosen[c]];
    for (const Band band : {Band::kAbove, Band::kBelow}) {
      const int says = band == Band::kAbove ? w.upper : w.lower;
      int& was = band == Band::kAbove ? inForce.first : inForce.second;
      int& mark = open[band == Band::kAbove ? 0 : 1];
      if (says == kNone) continue;
      if (says != was) {
        mark = -1;
        if (says != 0) {
          mark = static_cast<int>(plan.marks.size());
          plan.marks.push_back(Mark{band, says, static_cast<int>(c), static_cast<int>(c)});
        }
      }
      if (mark >= 0) plan.marks[static_cast<size_t>(mark)].last = static_cast<int>(c);
      was = says;
    }
    for (int i : tick.second) {
      const int pitch = notes[static_cast<size_t>(i)].pitch;
      const size_t k = static_cast<size_t>(
          std::lower_bound(chord.pitches.begin(), chord.pitches.end(), pitch) - chord.pitches.begin());
      Head& h = plan.heads[static_cast<size_t>(i)];
      h.drawn = w.drawn[k];
      if (w.own[k] != kNone) {
        h.ownSign = true;
        h.own = w.own[k];
        h.marked = true;
        h.band = h.own < 0 ? Band::kBelow : Band::kAbove;
      } else if (!InMiddle(h.drawn)) {
        const bool upper = h.drawn >= kLowestAbove;
        const int says = upper ? w.upper : w.lower;
        h.marked = says != 0 && says != kNone;
        h.band = upper ? Band::kAbove : Band::kBelow;
      }
    }
    ++c;
  }
  std::stable_sort(plan.marks.begin(), plan.marks.end(),
                   [](const Mark& a, const Mark& b) { return a.chord < b.chord; });
  return plan;
}

}  // namespace

Plan Make(const std::vector<Note>& notes, const Options& o) {
  Plan plan = Planned(notes, o);
  plan.leaves = std::any_of(plan.heads.begin(), plan.heads.end(), [&o](const Head& h) {
    return h.drawn >= 0 && (h.drawn > o.inkHigh || h.drawn < o.inkLow);
  });
  return plan;
}

std::vector<int> Read(const std::vector<Note>& notes, const Plan& plan, const std::vector<int>& at) {
  std::vector<int> read(notes.size(), -1);
  for (size_t i = 0; i < notes.size(); ++i) {
    const int c = plan.chordOf[i];
    if (c < 0) continue;
    const Head& h = plan.heads[i];
    if (h.ownSign) {
      read[i] = h.drawn + h.own;
      continue;
    }
    // (The marks whose extent holds the head's chord.)
    int upper = 0, lower = 0;
    for (const Mark& m : plan.marks) {
      if (m.chord <= c && c <= m.last) (m.band == Band::kAbove ? upper : lower) = m.shift;
    }
    const int staff = StaffOf(at[i]);
    if (staff == 0 && upper != lower) continue;
    read[i] = h.drawn + (staff > 0 ? upper : lower);
  }
  return read;
}

}  // namespace octave_plan
