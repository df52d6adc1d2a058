#include "draw/staff_layout.h"

#include "platform/core/line_steps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>

namespace staff_layout {

InkMap::InkMap(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      kinds_(static_cast<size_t>(width_) * height_) {}

void InkMap::Fill(const Box& box, uint16_t kind) {
  const int left = std::max(box.left, 0), right = std::min(box.right, width_);
  const int top = std::max(box.top, 0), bottom = std::min(box.bottom, height_);
  for (int y = top; y < bottom; ++y) {
    uint16_t* line = &kinds_[static_cast<size_t>(y) * width_];
    for (int x = left; x < right; ++x) line[x] |= kind;
  }
}

void InkMap::Set(int x, int y, uint16_t kind) {
  if (x >= 0 && y >= 0 && x < width_ && y < height_) {
    kinds_[static_cast<size_t>(y) * width_ + x] |= kind;
  }
}

void InkMap::Line(int x0, int y0, int x1, int y1, uint16_t kind) {
  plat::StepLine(x0, y0, x1, y1, [&](int x, int y) { Set(x, y, kind); });
}

uint16_t InkMap::At(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  return kinds_[static_cast<size_t>(y) * width_ + x];
}

int MarkGap(double spacing) { return std::max(4, static_cast<int>(spacing * 2 / 3)); }

Dashes MarkDashes(double spacing) {
  return Dashes{std::max(2, static_cast<int>(std::lround(spacing / 3))),
                std::max(2, static_cast<int>(std::lround(spacing / 2))),
                std::max(2, static_cast<int>(std::lround(spacing / 3)))};
}

int LastDash(const Dashes& dashes, int start, int hook) {
  const int step = dashes.dash + dashes.gap;
  const int from = hook - step - start;
  return start + (from > 0 ? (from + step - 1) / step * step : 0);
}

namespace {

// How many pixels of some kinds of ink any box of the row holds, from running sums. Pixels
// off the row hold none.
class InkCount {
 public:
  // Sums with only their first line and column set, for Together to fill.
  explicit InkCount(const InkMap& ink)
      : width_(ink.Width()), height_(ink.Height()), sums_(Take()) {
    sums_.resize(static_cast<size_t>(width_ + 1) * (height_ + 1));
    std::fill(sums_.begin(), sums_.begin() + width_ + 1, 0);
    for (int y = 1; y <= height_; ++y) At(0, y) = 0;
  }
  // Counts three kinds of ink of the row in one pass over its pixels. The kinds lie in a
  // pixel's low nine bits (see the call).
  static constexpr uint16_t kTogetherKinds = 0x1FF;
  static void Together(const InkMap& ink, InkCount* a, uint16_t ka, InkCount* b, uint16_t kb,
                       InkCount* c, uint16_t kc) {
    // (The counts of a line run on side by side, the first two in the halves of one number:
    // each pixel adds what its kinds count for all three at once, read from a table by the
    // kinds' bits.)
    std::array<uint64_t, kTogetherKinds + 1> adds{};
    std::array<int, kTogetherKinds + 1> addsC{};
    for (size_t p = 0; p < adds.size(); ++p) {
      adds[p] = ((p & ka) ? 1 : 0) | (uint64_t{(p & kb) ? 1u : 0u} << 32);
      addsC[p] = (p & kc) ? 1 : 0;
    }
    const int width = ink.Width(), w = width + 1;
    for (int y = 0; y < ink.Height(); ++y) {
      const uint16_t* pixels = ink.Pixels(y);
      const size_t above = static_cast<size_t>(y) * w, here = above + w;
      const int* aa = &a->sums_[above];
      const int* ba = &b->sums_[above];
      const int* ca = &c->sums_[above];
      int* ah = &a->sums_[here];
      int* bh = &b->sums_[here];
      int* ch = &c->sums_[here];
      uint64_t line = 0;
      int lineC = 0;
      for (int x = 0; x < width; ++x) {
        const uint16_t p = pixels[x] & kTogetherKinds;
        line += adds[p];
        lineC += addsC[p];
        ah[x + 1] = aa[x + 1] + static_cast<int>(line & 0xFFFFFFFFu);
        bh[x + 1] = ba[x + 1] + static_cast<int>(line >> 32);
        ch[x + 1] = ca[x + 1] + lineC;
      }
    }
  }
  ~InkCount() { Spare().push_back(std::move(sums_)); }
  InkCount(const InkCount&) = delete;
  InkCount& operator=(const InkCount&) = delete;
  int In(const Box& box) const {
    const int left = std::clamp(box.left, 0, width_), right = std::clamp(box.right, 0, width_);
    const int top = std::clamp(box.top, 0, height_), bottom = std::clamp(box.bottom, 0, height_);
    if (left >= right || top >= bottom) return 0;
    return At(right, bottom) - At(left, bottom) - At(right, top) + At(left, top);
  }
  // The pixels of the lines from `top` to `bottom` left of each x from `from` to `to` (each
  // clamped to the row), into `out`: In of a box of those lines is then
  // out[right - from] - out[left - from], its sides within `from` and `to`.
  void Columns(int top, int bottom, int from, int to, int* out) const {
    top = std::clamp(top, 0, height_);
    bottom = std::clamp(bottom, 0, height_);
    const int* above = &sums_[static_cast<size_t>(top) * (width_ + 1)];
    const int* below = &sums_[static_cast<size_t>(std::max(bottom, top)) * (width_ + 1)];
    // (Off the row a column holds what the row's edge column does: the row's own columns are
    // taken without clamping each.)
    int x = from;
    for (; x <= to && x < 0; ++x) out[x - from] = below[0] - above[0];
    const int last = std::min(to, width_);
    for (; x <= last; ++x) out[x - from] = below[x] - above[x];
    for (; x <= to; ++x) out[x - from] = below[width_] - above[width_];
  }
  int Width() const { return width_; }

 private:
  // (The sums of the rows laid out one after another take the room the last ones gave back,
  // rather than the heap's each time.)
  static std::vector<std::vector<int>>& Spare() {
    thread_local std::vector<std::vector<int>> spare;
    return spare;
  }
  static std::vector<int> Take() {
    std::vector<std::vector<int>>& spare = Spare();
    if (spare.empty()) return {};
    std::vector<int> sums = std::move(spare.back());
    spare.pop_back();
    return sums;
  }
  int& At(int x, int y) { return sums_[static_cast<size_t>(y) * (width_ + 1) + x]; }
  int At(int x, int y) const { return sums_[static_cast<size_t>(y) * (width_ + 1) + x]; }
  int width_, height_;
  std::vector<int> sums_;
};

// How many pixels of level runs of ink a box of the row holds, line by line: each line of the
// row summed when first asked for (the marks' lines ask for a few lines of their bands only). A
// rule counts the pixels of runs at least `run` long of some kinds of ink on the line (a beam
// lying along a mark's line or crossing it at a slant, not one crossing it steeply), or, `beside`,
// of such ink on the line above or below it (a flag or a beam meeting a line along it, as a
// stem crossing it does not); `near`, those of the lines above and below too. A count by several
// rules sums them all.
class RunCount {
 public:
  struct Rule {
    uint16_t kinds = 0;
    int run = 1;
    bool beside = false;
    bool near = false;
  };
  RunCount(const InkMap& ink, std::vector<Rule> rules)
      : ink_(ink), rules_(std::move(rules)), lines_(static_cast<size_t>(ink.Height())),
        known_(static_cast<size_t>(ink.Height()), 0) {}
  int In(const Box& box) const {
    const int width = ink_.Width();
    const int left = std::clamp(box.left, 0, width), right = std::clamp(box.right, 0, width);
    const int top = std::clamp(box.top, 0, ink_.Height());
    const int bottom = std::clamp(box.bottom, 0, ink_.Height());
    int count = 0;
    for (int y = top; y < bottom && left < right; ++y) {
      const std::vector<int>& line = Line(y);
      if (!line.empty()) count += line[static_cast<size_t>(right)] - line[static_cast<size_t>(left)];
    }
    return count;
  }

 private:
  // Adds 1 to `line` (made where empty) at each pixel of line y in a run of the rule's.
  void Add(const Rule& rule, int y, std::vector<int>* line) const {
    const int width = ink_.Width();
    const uint16_t* pixels = ink_.Pixels(y);
    const uint16_t* above = y > 0 ? ink_.Pixels(y - 1) : nullptr;
    const uint16_t* below = y + 1 < ink_.Height() ? ink_.Pixels(y + 1) : nullptr;
    const auto on = [&](int x) {
      if (!rule.beside) return (pixels[x] & rule.kinds) != 0;
      return (above && (above[x] & rule.kinds)) || (below && (below[x] & rule.kinds));
    };
    for (int x = 0; x < width;) {
      if (!on(x)) {
        ++x;
        continue;
      }
      int end = x + 1;
      while (end < width && on(end)) ++end;
      if (end - x >= rule.run) {
        if (line->empty()) line->assign(static_cast<size_t>(width) + 1, 0);
        for (int k = x; k < end; ++k) ++(*line)[static_cast<size_t>(k) + 1];
      }
      x = end;
    }
  }
  // (The running sum of line y, empty where it holds no run that long, as most lines.)
  const std::vector<int>& Line(int y) const {
    std::vector<int>& line = lines_[static_cast<size_t>(y)];
    if (known_[static_cast<size_t>(y)]) return line;
    known_[static_cast<size_t>(y)] = 1;
    for (const Rule& rule : rules_) {
      for (int dy = rule.near ? -1 : 0; dy <= (rule.near ? 1 : 0); ++dy) {
        if (y + dy >= 0 && y + dy < ink_.Height()) Add(rule, y + dy, &line);
      }
    }
    for (size_t x = 1; x < line.size(); ++x) line[x] += line[x - 1];
    return line;
  }
  const InkMap& ink_;
  const std::vector<Rule> rules_;
  mutable std::vector<std::vector<int>> lines_;
  mutable std::vector<char> known_;
};

// The pixels two boxes share.
int Overlap(const Box& a, const Box& b) {
  const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// The row's edge: a mark keeps a pixel clear of the bar lines at x = 0 and W - 1.
constexpr int kEdge = 2;
// The pixel kept clear round the ink a mark or a label may not cover.
constexpr int kClear = 1;
// The pixels kept clear beside a mark's hook, between it and another mark.
constexpr int kHookGap = 2;

// The bands of the row: above the upper staff (from the row's top to its top staff line) and
// below the lower one (from its bottom staff line to the row's foot). A row without staves
// (fewer than two lines) is one band, its whole height.
class Bands {
 public:
  Bands(const std::vector<int>& lines, int height) : height_(height) {
    if (lines.size() < 2) return;
    staves_ = true;
    first_ = lines.front();
    last_ = lines.back();
    // The staves' inner lines: the widest gap between two drawn lines lies between them.
    int widest = -1;
    for (size_t i = 1; i < lines.size(); ++i) {
      if (lines[i] - lines[i - 1] > widest) {
        widest = lines[i] - lines[i - 1];
        upper_ = lines[i - 1];
        lower_ = lines[i];
      }
    }
  }
  // Bands: the tops a box of height h may take in its band, its box at most reaching onto the
  // band's staff line, a pixel clear of the row's top and foot (the band's edge nearest the
  // staff where it is taller than the band).
  void Tops(Band band, int h, int* lo, int* hi) const {
    // (A pixel clear of the row's top and foot, where it is tall enough.)
    *lo = height_ - h >= 2 ? 1 : 0;
    *hi = std::max(height_ - h - 1, *lo);
    if (!staves_) return;
    if (band == Band::kAbove) {
      *hi = std::max(std::min(first_ + 1 - h, *hi), *lo);
    } else {
      *lo = std::min(last_, *hi);
    }
  }
  // The middle of the band between the staves (of the row without them): where a label's side
  // of the row, above or below, ends.
  int Middle() const { return staves_ ? (upper_ + lower_) / 2 : height_ / 2; }
  // How far a box stands from its band's best place: next to its staff, a pixel clear of the
  // line (the middle of a row without staves).
  int Distance(Band band, const Box& b) const {
    if (!staves_) return std::abs(b.top - (height_ - b.Height()) / 2);
    if (band == Band::kAbove) return std::abs(first_ - 1 - b.bottom);
    return std::abs(b.top - (last_ + 2));
  }

 private:
  int height_;
  bool staves_ = false;
  int first_ = 0, last_ = 0, upper_ = 0, lower_ = 0;
};

// The counts a place is weighed by.
struct Counts {
  Counts(const Scene& scene)
      : fixed(scene.ink), strokes(scene.ink), lines(scene.ink),
        along(scene.ink, {{kBeamInk, BeamRun(scene.spacing), false, true},
                          {kBeamInk, SlantRun(scene.spacing), false, false},
                          {kStrokeInk, kBesideRun, true, false}}),
        homes(Homes(scene)),
        bands(scene.staffLines, scene.height) {
    static_assert(((kFixedInk | kStrokeInk | kStaffLineInk) & ~InkCount::kTogetherKinds) == 0,
                  "the kinds counted together lie in the table's bits");
    InkCount::Together(scene.ink, &fixed, kFixedInk, &strokes, kStrokeInk, &lines, kStaffLineInk);
  }
  // The room each label needs in its home, its full size's ink against the home's outer edge
  // (a chord name's top, a lyric's foot) and the gap round it: what a mark keeps off where it
  // can, so that a mark and a label of one band stand one over the other where the band is tall
  // enough.
  static std::vector<Box> Homes(const Scene& scene) {
    std::vector<Box> homes;
    const int gap = MarkGap(scene.spacing);
    for (const Label& l : scene.labels) {
      if (l.sizes.empty()) continue;
      const LabelSize& full = l.sizes.front();
      const int left = l.home.left + full.dx;
      const int top = std::max(l.home.top, 0), bottom = std::min(l.home.bottom, scene.height);
      const bool upper = top + bottom < scene.height;
      const int h = full.ink.height + 1;
      homes.push_back(Box{left - gap, upper ? top : bottom - h, left + full.ink.width + gap,
                          upper ? top + h : bottom});
    }
    return homes;
  }
  // (A beam's level run longer than a dash and its gap, where no dash of a line along it shows.)
  static int BeamRun(double spacing) {
    const Dashes d = MarkDashes(spacing);
    return d.dash + d.gap + 1;
  }
  // (A beam's level run longer than a dash: on a line crossing it, it reads as the line's own
  // ink running on, and the line as lost in the beam.)
  static int SlantRun(double spacing) { return MarkDashes(spacing).dash + 1; }
  // (A flag or a beam along a line, over or under it, for four pixels or more: the line reads
  // as that stroke's edge, not as a dash.)
  static constexpr int kBesideRun = 4;
  InkCount fixed, strokes, lines;
  // (`along`, of the ink a mark's line is lost in: beams lying along it, on it or touching it
  // (see BeamRun), those crossing it at a slant shallow enough to hide its dashes (see
  // SlantRun), and flags and beams along it, over or under it (see kBesideRun).)
  RunCount along;
  std::vector<Box> homes;
  Bands bands;
};

// Reading: a mark's text begins at `from` or after it (clear of the heads on its band's side of
// the ticks before the first head it speaks for; the row's start for a mark of the first tick)
// and at `at` (the left of that head) or before it; its hook stands at `hook` or right of it (a
// pixel clear of the last head it speaks for, or of its last chord's column: see ReadingRuns),
// at `end` at the most (a pixel clear of the next head of its staff, or of the row's edge), else
// at `latest` at the most (touching that head).
struct Run {
  int mark = 0;
  Band band = Band::kAbove;
  int from = 0;
  int at = 0;
  int hook = 0;
  int end = 0;
  int latest = 0;
  bool open = false;  // no hook: its line runs on to the row's end
};

std::vector<Run> ReadingRuns(const Scene& scene) {
  const auto side = [](const Mark& mark, const Head& h) {
    return mark.band == Band::kAbove ? h.upper : h.lower;
  };
  // The left of the first head each mark speaks for (of any head at its tick where none of its
  // staff stands there).
  std::vector<int> firsts;
  for (const Mark& mark : scene.marks) {
    int at = scene.width, any = scene.width;
    for (const Head& h : scene.heads) {
      if (h.tick != mark.tick) continue;
      any = std::min(any, h.box.left);
      if (side(mark, h)) at = std::min(at, h.box.left);
    }
    firsts.push_back(at == scene.width ? any : at);
  }
  std::vector<Run> runs;
  for (size_t m = 0; m < scene.marks.size(); ++m) {
    const Mark& mark = scene.marks[m];
    if (mark.sizes.empty()) continue;
    int from = kEdge;  // the right of the heads of its staff before the mark's first head
    int right = 0;  // of the heads it speaks for
    // (Its last chord's column: the right of those heads but the ones of that chord standing
    // right of its others, seconds set right of the stem.)
    int lastLeft = scene.width;
    for (const Head& h : scene.heads) {
      if (h.tick == mark.last && side(mark, h)) lastLeft = std::min(lastLeft, h.box.left);
    }
    int column = 0;
    // The left of the next head of its staff, else the bar line at the row's end (the hook
    // stands in the band, beyond the bar line's reach, and may come as near to it as to a head);
    // the left of that head's sign where the hook has room before it, as the sign belongs to
    // the head.
    int next = scene.width - 1, sign = scene.width - 1;
    for (const Head& h : scene.heads) {
      if (!side(mark, h)) continue;
      if (h.tick < mark.tick) from = std::max(from, h.box.right);
      if (h.tick >= mark.tick && h.tick <= mark.last) right = std::max(right, h.box.right);
      if (h.tick >= mark.tick && (h.tick < mark.last || h.box.left <= lastLeft)) {
        column = std::max(column, h.box.right);
      }
      if (h.tick > mark.last) next = std::min(next, h.box.left);
      if (h.tick > mark.last && h.signLeft >= 0) sign = std::min(sign, h.signLeft);
    }
    if (sign - 2 >= right + 1) next = std::min(next, sign);
    // Where the next mark of its band begins at the next head of its staff, leaving no room
    // before that mark's text for the hook and the gap beside it, the hook stands right of its
    // last chord's column, over a second set right of the stem there: it ends at that chord all
    // the same.
    int hook = right + 1;
    size_t after = scene.marks.size();
    for (size_t o = 0; o < scene.marks.size(); ++o) {
      const Mark& other = scene.marks[o];
      if (o != m && other.band == mark.band && other.tick > mark.last && !other.sizes.empty() &&
          (after == scene.marks.size() || other.tick < scene.marks[after].tick)) {
        after = o;
      }
    }
    if (after < scene.marks.size() && column < right) {
      const int text = firsts[after];
      if (text <= next && text - hook <= kHookGap && text - (column + 1) > kHookGap) {
        hook = column + 1;
      }
    }
    runs.push_back(
        Run{static_cast<int>(m), mark.band, from, firsts[m], hook, next - 2, next - 1, mark.open});
  }
  return runs;
}

// A mark's place: the box of its text, its dashed line and its hook.
struct Shape {
  Box text;
  Box line;
  Box hook;
};

// The pixel line a mark's line runs along: level with the top of its text above the staff, with
// its foot below the staff, so that its hook reaches from the far side of the text towards the
// staff and the band under the line is left to the labels.
int LineLevel(Band band, const Box& text) {
  return band == Band::kAbove ? text.top : text.bottom - 1;
}

// How a mark's place meets the row, weighed in the order of the fields (see the header).
struct MarkCost {
  // Hard: the fixed ink covered (and a label's home given back, the row's foot, the heads its
  // extent takes in that it does not speak for), then other marks and their gap met: where no
  // place keeps clear of both, a mark rather crowds another mark than hides a note.
  int notes = 0;
  int fixed = 0;
  // (What it covers, and the stems, flags and beams its text crosses: a dark line through the
  // letters cuts them, so that the row rather plans its octaves again.)
  int Covered() const { return notes + fixed + strokes; }
  int strokes = 0;
  int lines = 0;
  int dashes = 0;  // stems, flags and beams its line and hook cross
  int homes = 0;
  int touch = 0;  // staff line pixels next to it
  int room = 0;
  int distance = 0;
  int ends = 0;  // of `notes`, those its end breaks (see PlacedMark)
  auto Key() const {
    return std::tie(notes, fixed, strokes, lines, dashes, homes, touch, room, distance);
  }
  bool operator<(const MarkCost& o) const { return Key() < o.Key(); }
  // One size: what the size of the row's marks is chosen by, the hard rules, then the
  // crossings and the homes taken.
  auto SizeKey() const { return std::tie(notes, fixed, strokes, lines, dashes, homes, touch); }
  void Add(const MarkCost& o) {
    notes += o.notes;
    fixed += o.fixed;
    strokes += o.strokes;
    lines += o.lines;
    dashes += o.dashes;
    homes += o.homes;
    touch += o.touch;
  }
};

struct MarkPlace {
  Shape shape;
  MarkCost cost;
};

// The kinds of ink the marks and labels weigh, each in a pixel's low byte.
constexpr uint16_t kWeighed = kFixedInk | kStrokeInk | kStaffLineInk;
static_assert(kWeighed <= 0xFF, "a pixel's kinds weighed fit in a byte");

// The ink of boxes of the rows laid out, as the marks and labels weigh it (a byte a pixel),
// each box's ink kept once and numbered in the order kept, found by a hash of it and its box.
struct InkShots {
  struct Shot {
    Box box;
    std::string kinds;
  };
  std::deque<Shot> kept;
  std::unordered_multimap<uint64_t, size_t> byHash;
  void Clear() {
    kept.clear();
    byHash.clear();
  }
};

// The row's ink as the memories know it, while the row is placed (its ink does not change
// meanwhile): the ink of each box asked for (clipped to the row) is hashed as it lies in the row
// and compared with the ink kept of that hash, once, so that a key names the ink it was found by
// with the number of the ink kept alike.
class InkRecall {
 public:
  InkRecall(const InkMap& ink, InkShots* shots) : ink_(ink), shots_(*shots) {}
  // The number of the ink kept alike with the row's in `box`, or -1 where none is.
  int64_t Find(const Box& box) { return See(box).shot; }
  // The same, the row's ink in `box` kept first where none alike was.
  size_t Keep(const Box& box) {
    Seen& seen = See(box);
    if (seen.shot < 0) {
      seen.shot = static_cast<int64_t>(shots_.kept.size());
      shots_.kept.push_back(InkShots::Shot{seen.box, Kinds(seen.box)});
      shots_.byHash.emplace(seen.hash, shots_.kept.size() - 1);
    }
    return static_cast<size_t>(seen.shot);
  }

 private:
  struct Seen {
    Box box;
    uint64_t hash = 0;
    int64_t shot = -1;
  };
  Seen& See(const Box& asked) {
    Box box{std::max(asked.left, 0), std::max(asked.top, 0), std::min(asked.right, ink_.Width()),
            std::min(asked.bottom, ink_.Height())};
    if (box.IsEmpty()) box = Box{};
    for (Seen& s : seen_) {
      if (s.box == box) return s;
    }
    Seen seen{box, Hash(box), -1};
    const auto [from, to] = shots_.byHash.equal_range(seen.hash);
    for (auto it = from; it != to && seen.shot < 0; ++it) {
      const InkShots::Shot& shot = shots_.kept[it->second];
      if (shot.box == box && Alike(shot.kinds, box)) seen.shot = static_cast<int64_t>(it->second);
    }
    seen_.push_back(seen);
    return seen_.back();
  }
  // (Four pixels a word, a line's words mixed in four lanes of their own.)
  static uint64_t Mix(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
  }
  uint64_t Hash(const Box& box) const {
    constexpr uint64_t kFour = kWeighed * 0x0001000100010001ull;
    const auto pair = [](int a, int b) {
      return uint64_t{static_cast<uint32_t>(a)} | uint64_t{static_cast<uint32_t>(b)} << 32;
    };
    uint64_t h = Mix(Mix(0, pair(box.left, box.top)), pair(box.right, box.bottom));
    const size_t across = static_cast<size_t>(box.Width());
    std::array<uint64_t, 4> lanes{1, 2, 3, 4};
    for (int y = box.top; y < box.bottom; ++y) {
      const uint16_t* line = ink_.Pixels(y) + box.left;
      size_t x = 0;
      for (; x + 16 <= across; x += 16) {
        for (size_t k = 0; k < 4; ++k) {
          uint64_t word;
          std::memcpy(&word, line + x + 4 * k, sizeof word);
          lanes[k] = Mix(lanes[k], word & kFour);
        }
      }
      // (The rest four at a time, the last few in one word.)
      for (size_t k = 0; x < across; x += 4, ++k) {
        uint64_t word = 0;
        for (size_t j = 0; j < 4 && x + j < across; ++j) word |= uint64_t{line[x + j]} << (16 * j);
        lanes[k] = Mix(lanes[k], word & kFour);
      }
    }
    for (const uint64_t lane : lanes) h = Mix(h, lane);
    return h;
  }
  bool Alike(const std::string& kinds, const Box& box) const {
    const size_t across = static_cast<size_t>(box.Width());
    const auto* kept = reinterpret_cast<const unsigned char*>(kinds.data());
    for (int y = box.top; y < box.bottom; ++y, kept += across) {
      const uint16_t* line = ink_.Pixels(y) + box.left;
      unsigned differ = 0;
      for (size_t x = 0; x < across; ++x) differ |= (line[x] & kWeighed) ^ kept[x];
      if (differ != 0) return false;
    }
    return true;
  }
  std::string Kinds(const Box& box) const {
    const size_t across = static_cast<size_t>(box.Width());
    std::string kinds(across * static_cast<size_t>(box.Height()), '\0');
    auto* out = reinterpret_cast<unsigned char*>(kinds.data());
    for (int y = box.top; y < box.bottom; ++y, out += across) {
      const uint16_t* line = ink_.Pixels(y) + box.left;
      for (size_t x = 0; x < across; ++x) out[x] = static_cast<unsigned char>(line[x] & kWeighed);
    }
    return kinds;
  }
  const InkMap& ink_;
  InkShots& shots_;
  std::vector<Seen> seen_;
};

// What the places of a row were found by, and what they were: found again by the numbers they
// were weighed by and the ink of a box of the row (see InkRecall), both in the key, so that two
// keys are alike only where all they hold is.
template <typename Found>
class Memory {
 public:
  // What was found by `numbers` and the row's ink in `box` as it is now, where kept.
  Found* Find(InkRecall* ink, const std::vector<int>& numbers, const Box& box) {
    const int64_t shot = ink->Find(box);
    if (shot < 0) return nullptr;
    const auto same = found_.find(Key(numbers, static_cast<size_t>(shot)));
    return same == found_.end() ? nullptr : &same->second;
  }
  // Keeps `found` (where it stays while the memory keeps it) as found by them.
  Found& Keep(InkRecall* ink, const std::vector<int>& numbers, const Box& box, Found found) {
    const size_t shot = ink->Keep(box);
    return found_.insert_or_assign(Key(numbers, shot), std::move(found)).first->second;
  }
  size_t Size() const { return found_.size(); }
  void Clear() { found_.clear(); }

 private:
  // (The number of the ink, then the numbers: the key's length tells how many they are.)
  static std::string Key(const std::vector<int>& numbers, size_t shot) {
    const uint64_t ink = shot;
    std::string key(sizeof ink + numbers.size() * sizeof(int), '\0');
    std::memcpy(key.data(), &ink, sizeof ink);
    std::memcpy(key.data() + sizeof ink, numbers.data(), numbers.size() * sizeof(int));
    return key;
  }
  std::unordered_map<std::string, Found> found_;
};

// A place of a mark, by the top left of its text and its hook (its line runs between them: see
// Spots::ShapeOf), and what it weighs whatever marks stand round it (all but `fixed` and `room`):
// the notes it covers and the stems its text crosses at once, the rest once asked for (by any
// row that finds it in its memory: all it weighs is in the memory's key).
struct Spot {
  int left = 0;
  int top = 0;
  Box hook;
  MarkCost cost;
  bool weighed = false;
};
// Every place of a mark of one size (its text w by h, its line beginning `after` past it), in
// the order they are weighed (by left, then by top); those covering nothing with no stem or beam
// under its text; and the box any of them reaches.
struct Spots {
  std::vector<Spot> all;
  std::vector<size_t> clean;
  Box reach;
  int ideal = 0;
  int w = 0;
  int h = 0;
  int after = 0;
  Band band = Band::kAbove;
  // (The line at its level, from `after` past the text to the hook.)
  Shape ShapeOf(const Spot& spot) const {
    const Box text{spot.left, spot.top, spot.left + w, spot.top + h};
    const int y = LineLevel(band, text);
    return Shape{text, Box{text.right + after, y, spot.hook.left, y + 1}, spot.hook};
  }
  // The box holding a place's text, line and hook.
  static Box All(const Shape& shape) {
    Box all = shape.text;
    for (const Box& part : {shape.line, shape.hook}) {
      if (!part.IsEmpty()) all = Joined(all, part);
    }
    return all;
  }
  // The box holding both.
  static Box Joined(const Box& a, const Box& b) {
    return Box{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
               std::max(a.bottom, b.bottom)};
  }
};

// The places of marks a row found while it was laid out, by all they were weighed by (see
// SpotsOf): a row laid out again, with other octaves planned, finds the places of a mark whose
// run, size and band's ink did not change at once.
using SpotMemory = Memory<Spots>;

// The places of the row's marks, by mark and size, kept while the row's marks are placed again
// with other label homes given back (the row's ink does not change meanwhile): the memory's, and
// which of them the row has weighed (a place weighed reads as crossing the stems before its line
// too from then on, as it was found afresh for each row).
class MarkSpots {
 public:
  struct Held {
    Spots* spots = nullptr;
    std::vector<char> weighed;
  };
  MarkSpots(SpotMemory* memory, InkRecall* ink) : memory_(*memory), ink_(ink) {}
  SpotMemory& Remembered() const { return memory_; }
  InkRecall* Ink() const { return ink_; }
  MarkSpots(const MarkSpots&) = delete;
  MarkSpots& operator=(const MarkSpots&) = delete;
  // The places held for `key`, or new empty ones (`made` then true).
  Held& Of(const std::tuple<int, int, int>& key, bool* made) {
    *made = false;
    for (auto& [k, held] : held_) {
      if (k == key) return held;
    }
    *made = true;
    held_.emplace_back(key, Held());
    return held_.back().second;
  }

 private:
  std::deque<std::pair<std::tuple<int, int, int>, Held>> held_;
  SpotMemory& memory_;
  InkRecall* ink_;
};

// A mark placed near the places weighed, and the box holding it with the room kept round it.
struct Neighbour {
  const Shape* shape;
  Box keeps;
};

class MarkPlanner {
 public:
  MarkPlanner(const Scene& scene, const Counts& counts, const std::vector<Box>& reserved,
              MarkSpots* kept)
      : scene_(scene), counts_(counts), reserved_(reserved), gap_(MarkGap(scene.spacing)),
        space_(std::max(gap_, static_cast<int>(scene.spacing))),
        pad_(static_cast<int>(scene.spacing / 3)), dashes_(MarkDashes(scene.spacing)),
        bridged_(std::max(dashes_.gap + 1, static_cast<int>(1.5 * scene.spacing))), kept_(*kept) {}

  // The best place of a mark of extent `e` for a run, with the marks placed before it.
  MarkPlace Seek(const Run& run, const Extent& e, const std::vector<Shape>& placed) const {
    const std::vector<MarkPlace> places = Clear(run, e, placed, 1);
    return places.front();
  }

  // Whether some place of the mark covers nothing and crosses no stem or beam with its text,
  // with the marks placed before it: only those places can be clear whatever else moves.
  bool MayBeClear(const Run& run, const Extent& e) const { return !ViewOf(run, e).clean->empty(); }
  bool ClearOf(const Run& run, const Extent& e, const std::vector<Shape>& placed) const {
    const View& view = ViewOf(run, e);
    const Spots& spots = *view.held->spots;
    const std::vector<Neighbour> near = Near(spots, placed);
    for (const size_t i : *view.clean) {
      const Shape shape = spots.ShapeOf(spots.all[i]);
      if (Marks(shape, Spots::All(shape), near) == 0) return true;
    }
    return false;
  }

  // The best place, then (where `most` > 1) the other places clear of what a mark never covers,
  // best first, at most `most` of them in all.
  std::vector<MarkPlace> Clear(const Run& run, const Extent& e, const std::vector<Shape>& placed,
                               size_t most) const {
    const View& view = ViewOf(run, e);
    Spots& spots = *view.held->spots;
    char* const weighed = view.held->weighed.data();
    const std::vector<Neighbour> near = Near(spots, placed);
    MarkPlace best;
    bool found = false;
    std::vector<MarkPlace> clear;
    for (size_t i = 0; i < spots.all.size(); ++i) {
      Spot& spot = spots.all[i];
      const int notes = view.notes.empty() ? spot.cost.notes : view.notes[i];
      // (A place covering more notes than the best found cannot be better.)
      if (found && notes > best.cost.notes && (most <= 1 || notes > 0)) continue;
      const Shape shape = spots.ShapeOf(spot);
      // (What holds it matters only where a mark is near.)
      const Box all = near.empty() ? shape.text : Spots::All(shape);
      const int fixed = Marks(shape, all, near);
      if (found && std::make_pair(notes, fixed) >
                       std::make_pair(best.cost.notes, best.cost.fixed) &&
          (most <= 1 || notes + fixed > 0)) {
        continue;
      }
      const bool listed = most > 1 && notes + fixed == 0;
      MarkCost cost = Weighed(shape, spot, &weighed[i], run, spots.ideal);
      cost.notes = notes;
      cost.fixed = fixed;
      // Prefers 5: room round the other marks.
      for (const Neighbour& n : near) {
        if (!Meet(all, n.keeps)) continue;
        cost.room += Overlap(shape.text, n.shape->text.Grown(space_, 1));
      }
      if (listed) clear.push_back(MarkPlace{shape, cost});
      if (!found || cost < best.cost) {
        best = MarkPlace{shape, cost};
        found = true;
      }
    }
    std::sort(clear.begin(), clear.end(),
              [](const MarkPlace& a, const MarkPlace& b) { return a.cost < b.cost; });
    std::vector<MarkPlace> places{best};
    for (const MarkPlace& c : clear) {
      if (places.size() >= most) break;
      if (c.shape.text.left != best.shape.text.left || c.shape.text.top != best.shape.text.top) {
        places.push_back(c);
      }
    }
    return places;
  }

 private:
  // (`here`: that the row has weighed it.)
  const MarkCost& Weighed(const Shape& shape, Spot& spot, char* here, const Run& run,
                          int ideal) const {
    if (!spot.weighed) {
      Weigh(shape, run, ideal, &spot.cost);
      spot.weighed = true;
    }
    *here = 1;
    return spot.cost;
  }

  // The places of a mark as the homes given back to this planner's labels weigh them: the notes
  // each covers (none kept: as kept), and those covering nothing with no stem under their text.
  // (A place the row has weighed counts the stems before its line among those its text crosses:
  // see MarkSpots.)
  struct View {
    MarkSpots::Held* held = nullptr;
    std::vector<int> notes;
    const std::vector<size_t>* clean = nullptr;
    std::vector<size_t> ownClean;
  };
  const View& ViewOf(const Run& run, const Extent& e) const {
    MarkSpots::Held* held = &SpotsOf(run, e);
    for (auto& [k, view] : views_) {
      if (k == held) return view;
    }
    views_.emplace_back(held, View());
    View& view = views_.back().second;
    view.held = held;
    const Spots& spots = *held->spots;
    view.clean = &spots.clean;
    std::vector<Box> homes;
    for (const Box& r : reserved_) {
      if (Meet(spots.reach, r)) homes.push_back(r);
    }
    if (homes.empty()) return view;
    view.notes.reserve(spots.all.size());
    // (Of the places covering nothing, those crossing no stem as found: `spots.clean`.)
    auto clean = spots.clean.begin();
    for (size_t i = 0; i < spots.all.size(); ++i) {
      const Spot& spot = spots.all[i];
      const Shape shape = spots.ShapeOf(spot);
      int notes = spot.cost.notes;
      for (const Box& r : homes) notes += Overlap(shape.text, r) + Overlap(shape.line, r);
      view.notes.push_back(notes);
      const bool cleanAsFound = clean != spots.clean.end() && *clean == i;
      if (cleanAsFound) ++clean;
      if (notes == 0 && cleanAsFound && (!held->weighed[i] || spot.cost.strokes == 0)) {
        view.ownClean.push_back(i);
      }
    }
    view.clean = &view.ownClean;
    return view;
  }

  // The places of a run's mark of extent `e`, weighed once while the row's marks are placed
  // (the row's ink does not change meanwhile), the homes given back aside.
  MarkSpots::Held& SpotsOf(const Run& run, const Extent& e) const {
    const int w = std::max(e.width, 1), h = std::max(e.height, 1);
    bool made = false;
    MarkSpots::Held& held = kept_.Of(std::make_tuple(run.mark, w, h), &made);
    if (!made) return held;
    // Never covers the row's edge; Reading: from the heads before the run to its first head (a
    // row moved as a whole looks no further than its first head, over or under it where the
    // first place clear of the notes lies after it).
    const int first = kEdge, last = scene_.width - kEdge - w;
    int lo = std::max(run.from, first), hi = std::min(run.at, last);
    if (hi < lo) lo = hi = std::clamp(run.at, first, std::max(first, last));
    // Bands: in the band of the mark's kind.
    int topLo = 0, topHi = 0;
    counts_.bands.Tops(run.band, h, &topLo, &topHi);
    // (Found before, for the same run, size and band's ink, in a row laid out again.)
    SpotMemory& memory = kept_.Remembered();
    Box lines;
    const std::vector<int> numbers = SpotKey(run, w, h, lo, hi, topLo, topHi, &lines);
    held.spots = memory.Find(kept_.Ink(), numbers, lines);
    if (!held.spots) {
      held.spots = &memory.Keep(kept_.Ink(), numbers, lines, Spots());
      Find(run, w, h, lo, hi, topLo, topHi, held.spots);
    }
    held.weighed.assign(held.spots->all.size(), 0);
    return held;
  }

  // The places of a run's mark of width w and height h, from lo to hi and with their tops from
  // topLo to topHi, into `found`.
  void Find(const Run& run, int w, int h, int lo, int hi, int topLo, int topHi,
            Spots* found) const {
    Spots& spots = *found;
    spots.ideal = std::clamp(run.at - pad_ - w, lo, hi);
    spots.w = w;
    spots.h = h;
    spots.after = dashes_.after;
    spots.band = run.band;
    spots.all.reserve(static_cast<size_t>(hi - lo + 1) * static_cast<size_t>(topHi - topLo + 1));
    // (Where the heads, not the text, set where its hook begins, the hook depends on the
    // place's top and on where the dashes fall alone, and so does what its end breaks: found
    // once for each.)
    struct End {
      Box hook;
      int ends = 0;
    };
    const int step = dashes_.dash + dashes_.gap;
    std::vector<End> byEnd(static_cast<size_t>(std::max(topHi - topLo + 1, 0) * step));
    std::vector<char> known(byEnd.size(), 0);
    bool any = false;
    for (int left = lo; left <= hi; ++left) {
      for (int top = topLo; top <= topHi; ++top) {
        const Box text{left, top, left + w, top + h};
        const size_t k = static_cast<size_t>(top - topLo) * static_cast<size_t>(step) +
                         static_cast<size_t>((text.right + dashes_.after) % step);
        const bool byHeads = text.right + dashes_.after + dashes_.dash < run.hook;
        const bool kept = byHeads && known[k];
        Spot spot;
        spot.left = left;
        spot.top = top;
        if (kept) spot.hook = byEnd[k].hook;
        const Shape shape = kept ? spots.ShapeOf(spot) : ShapeOf(run, text);
        const int ends = kept ? byEnd[k].ends : Ends(run, shape);
        if (byHeads && !known[k]) {
          byEnd[k] = End{shape.hook, ends};
          known[k] = 1;
        }
        spot.hook = shape.hook;
        spot.cost.ends = ends;
        spot.cost.notes = Notes(run, shape, ends);
        spot.cost.strokes = counts_.strokes.In(text.Grown(kClear, kClear));
        if (spot.cost.notes == 0 && spot.cost.strokes == 0) spots.clean.push_back(spots.all.size());
        // (A place's text is never empty: its box holds all it reaches.)
        const Box all = Spots::All(shape);
        spots.reach = any ? Spots::Joined(spots.reach, all) : all;
        any = true;
        spots.all.push_back(spot);
      }
    }
  }

  // All that the places of a run's mark of width w and height h, from lo to hi and with their
  // tops from topLo to topHi, are weighed by: the run, the size, the row's measures and staves,
  // the labels' homes, and the ink of the lines a place, its line and its hook may reach (the
  // text's lines and, for the hook reaching from the line towards the staff, the hook's length,
  // the pixel clear round it and the one past its foot, a few lines more), all across the row,
  // as a line's runs of a beam are read along all of it: the numbers, and in `lines` the box of
  // that ink.
  std::vector<int> SpotKey(const Run& run, int w, int h, int lo, int hi, int topLo, int topHi,
                           Box* lines) const {
    constexpr int kReach = 6;
    const InkMap& ink = scene_.ink;
    const int y0 = std::clamp(topLo - kReach, 0, ink.Height());
    const int y1 = std::clamp(topHi + h + kReach, y0, ink.Height());
    int64_t spacing = 0;
    static_assert(sizeof spacing == sizeof scene_.spacing, "the spacing's bits fit");
    std::memcpy(&spacing, &scene_.spacing, sizeof spacing);
    std::vector<int> numbers{run.band == Band::kAbove ? 1 : 0,
                             run.from,
                             run.at,
                             run.hook,
                             run.end,
                             run.latest,
                             run.open ? 1 : 0,
                             w,
                             h,
                             lo,
                             hi,
                             topLo,
                             topHi,
                             scene_.width,
                             scene_.height,
                             ink.Width(),
                             ink.Height(),
                             static_cast<int>(spacing & 0xFFFFFFFF),
                             static_cast<int>(spacing >> 32),
                             y0,
                             y1,
                             static_cast<int>(scene_.staffLines.size()),
                             static_cast<int>(counts_.homes.size())};
    numbers.insert(numbers.end(), scene_.staffLines.begin(), scene_.staffLines.end());
    for (const Box& home : counts_.homes) {
      numbers.insert(numbers.end(), {home.left, home.top, home.right, home.bottom});
    }
    *lines = Box{0, y0, ink.Width(), y1};
    return numbers;
  }

  // The marks placed whose text, line, hook or the room kept round them a place of `spots` may
  // meet.
  std::vector<Neighbour> Near(const Spots& spots, const std::vector<Shape>& placed) const {
    std::vector<Neighbour> near;
    const int dx = std::max({space_, gap_, 2}) + 1;
    for (const Shape& m : placed) {
      if (Meet(spots.reach, m.text.Grown(dx, 2)) || Meet(spots.reach, m.line.Grown(dx, 2)) ||
          Meet(spots.reach, m.hook.Grown(dx, 2))) {
        // (The box holding all it keeps round it.)
        const Box text = m.text.Grown(std::max({space_, gap_, 2}), 1);
        const Box line = m.line.Grown(kClear, kClear), hook = m.hook.Grown(kHookGap, kClear);
        near.push_back(Neighbour{&m, Spots::Joined(Spots::Joined(text, line), hook)});
      }
    }
    return near;
  }

  // The notes' ink that reads as the line at y going on past its hook at `hook`: any within a
  // dash's gap of it, and a sign's level with the line (one of its strokes, drawn as a dash is)
  // within the room an eye still bridges as one line, a space and a half, as where a stem
  // breaks it.
  int GoesOn(const Box& hook, int y) const {
    const int near = hook.right + dashes_.gap + 2;
    int ink = counts_.fixed.In(Box{hook.right + kClear, y, near, y + 1});
    const int to = std::min(hook.right + bridged_, scene_.ink.Width() - 1);
    // (Signs are fixed ink: where there is none, no sign.)
    if (y < 0 || y >= scene_.ink.Height() || counts_.fixed.In(Box{near, y, to + 1, y + 1}) == 0) {
      return ink;
    }
    const uint16_t* line = scene_.ink.Pixels(y);
    for (int x = std::max(near, 0); x <= to; ++x) ink += (line[x] & kAccidentalInk) != 0;
    return ink;
  }

  // The pixel just past the end of a hook reaching down from a line above the staff, or up from
  // one below it: a hook ends where that pixel is white.
  static Box FootOf(const Box& hook, Band band) {
    return band == Band::kAbove ? Box{hook.left, hook.bottom, hook.right, hook.bottom + 1}
                                : Box{hook.left, hook.top - 1, hook.right, hook.top};
  }

  // The pixels between a mark's text and its line's first dash, level with the line: a stem or
  // a sign's stroke there reads as the line beginning at it, or as no line at all.
  static Box BeforeLine(const Shape& shape) {
    return Box{shape.text.right, shape.line.top, shape.line.left, shape.line.top + 1};
  }

  // The signs' pixels right of a mark's text, within the room an eye bridges as one line and
  // along the text's height and a pixel over and under it: a sign's stroke there, drawn as a
  // dash is, reads as the mark's line beginning at it (its upright as the line's hook), and the
  // mark as ending there.
  int SignsAfterText(const Box& text) const {
    const Box after{std::max(text.right, 0), std::max(text.top - 1, 0),
                    std::min(text.right + bridged_ + 1, scene_.ink.Width()),
                    std::min(text.bottom + 1, scene_.ink.Height())};
    if (after.IsEmpty() || counts_.fixed.In(after) == 0) return 0;
    int ink = 0;
    for (int y = after.top; y < after.bottom; ++y) {
      const uint16_t* line = scene_.ink.Pixels(y);
      for (int x = after.left; x < after.right; ++x) ink += (line[x] & kAccidentalInk) != 0;
    }
    return ink;
  }

  // The line and hook of a mark whose text stands in `text`: the line at its level (see
  // LineLevel), from a little after the text (a dash at least) to the hook; the hook right of the
  // last head the mark speaks for, a pixel clear of it and of the next head of its staff where
  // there is room, and reaching from the line towards the staff within the text's height.
  // (Of the places between the heads, the first whose hook keeps clear of the notes' ink, else
  // the one covering least; touching a head only where no other is left; a hook of two pixels
  // where the notes leave no room for a longer one.)
  Shape ShapeOf(const Run& run, const Box& text) const {
    const int h = text.Height();
    const int y = LineLevel(run.band, text);
    const int start = text.right + dashes_.after;
    // (An open mark's line runs on to a pixel before the bar line at the row's end.)
    if (run.open) {
      const int end = std::max(scene_.width - kEdge, start + dashes_.dash);
      return Shape{text, Box{start, y, end, y + 1}, Box{end, y, end, y}};
    }
    const int full = std::max(2, (h - 1) / 2);
    const auto hookAt = [&](int x, int length) {
      return run.band == Band::kAbove ? Box{x, y, x + 1, y + length + 1}
                                      : Box{x, y - length, x + 1, y + 1};
    };
    const int first = std::max(run.hook, start + dashes_.dash);
    Box hook = hookAt(first, full);
    // (The stems, flags and beams the last dash, which runs on into the hook at x, or the hook
    // cross or touch: a stem through the corner reads as the stem's own flag, and the line as
    // ending at the stem.)
    const auto strokesAtEnd = [&](const Box& b) {
      const int last = LastDash(dashes_, start, b.left);
      return counts_.strokes.In(Box{last - 1, y, b.left, y + 1}) +
             counts_.strokes.In(b.Grown(1, 0));
    };
    std::pair<int, int> least{-1, -1};
    const auto consider = [&](int x) {
      if (least == std::make_pair(0, 0)) return;
      // (What reads as the line going on past the hook is the same whatever its length.)
      const int on = GoesOn(hookAt(x, 2), y);
      for (const int length : {full, 2}) {
        if (least == std::make_pair(0, 0)) return;
        const Box b = hookAt(x, length);
        const std::pair<int, int> cost{counts_.fixed.In(b.Grown(kClear, kClear)) + on,
                                       strokesAtEnd(b)};
        if (least.first < 0 || cost < least) {
          hook = b;
          least = cost;
        }
      }
    };
    for (int x = first; x <= run.end; ++x) consider(x);
    consider(std::max(run.hook - 1, start + dashes_.dash));
    if (run.latest > run.end) consider(std::max(run.latest, first));
    return Shape{text, Box{start, y, hook.left, y + 1}, hook};
  }

  // Never covers: the fixed ink and the pixel round the text, the line and the hook, a label's
  // home given back to it (weighed apart: see ViewOf), the row's foot (a mark taller than the
  // row), and no head of its staff that it does not speak for in its extent (each pixel it
  // reaches past the room between them counting as a line of its text's height) ...
  // (`ends`: of them, those of its hook and of the head after it: see Ends.)
  int Notes(const Run& run, const Shape& shape, int ends) const {
    const Box& box = shape.text;
    // (A line along a beam, on it or touching it, is lost in it, and its mark reads as going
    // on to the row's end.)
    int notes = counts_.fixed.In(box.Grown(kClear, kClear)) +
                counts_.fixed.In(shape.line.Grown(kClear, kClear)) +
                counts_.fixed.In(BeforeLine(shape)) + SignsAfterText(box) +
                counts_.along.In(shape.line);
    notes += std::max(box.bottom - scene_.height, 0) * box.Width();
    return notes + ends + std::max(run.from - box.left, 0) * box.Height();
  }
  // Of what a place covers, what its end breaks: what its hook covers and the head after it it
  // reaches (the same for every place of a hook and a text's height).
  int Ends(const Run& run, const Shape& shape) const {
    const int h = shape.text.Height();
    // (An open mark's end: its line reaching past the row's end.)
    if (run.open) return std::max(shape.line.right - (scene_.width - kEdge), 0) * h;
    // (A hook against a stem, flag or beam reads as that stroke's flag: it breaks the rule as
    // a head would.)
    // (A hook whose foot stands on ink, a stem or a head running on from it, does not end: it
    // reads as that stroke, and the line as running on with no hook: it breaks the rule as a
    // line reaching a text's height further would.)
    const Box& hook = shape.hook;
    const Box foot = FootOf(hook, run.band);
    const bool stands = counts_.fixed.In(foot) + counts_.strokes.In(foot) > 0;
    return counts_.fixed.In(hook.Grown(kClear, kClear)) + GoesOn(hook, shape.line.top) +
           counts_.strokes.In(hook.Grown(1, 0)) + (stands ? h : 0) +
           std::max(hook.left - run.latest, 0) * h;
  }
  // ... another mark and the gap kept round a placed mark (round its text, and a pixel round
  // its line and hook, two beside the hook).
  int Marks(const Shape& shape, const Box& all, const std::vector<Neighbour>& placed) const {
    int fixed = 0;
    for (const Neighbour& n : placed) {
      if (!Meet(all, n.keeps)) continue;
      const Shape& m = *n.shape;
      fixed += Overlap(shape.text, m.text.Grown(gap_, 1));
      for (const Box& mine : {shape.text, shape.line, shape.hook}) {
        fixed += Overlap(mine, m.line.Grown(kClear, kClear)) +
                 Overlap(mine, m.hook.Grown(kHookGap, kClear));
      }
      fixed += Overlap(shape.line, m.text.Grown(kClear, kClear)) +
               Overlap(shape.hook, m.text.Grown(kHookGap, kClear));
    }
    return fixed;
  }

  // What a place weighs by the row's ink, the labels' homes and its band (not by the other
  // marks).
  void Weigh(const Shape& shape, const Run& run, int ideal, MarkCost* cost) const {
    const Box& box = shape.text;
    MarkCost& c = *cost;
    // Prefers 1 and 2: no stem, flag, beam or staff line crossed (touching a stem or a beam
    // counts as crossing it: the letters would run into it). Stems and beams are crossed only
    // where every place clear of them breaks a hard rule.
    const Box near = box.Grown(kClear, kClear);
    c.strokes = counts_.strokes.In(near) + counts_.strokes.In(BeforeLine(shape));
    c.lines = counts_.lines.In(box);
    // Prefers 3: no stem, flag or beam under its line or hook.
    c.dashes = counts_.strokes.In(shape.line) + counts_.strokes.In(shape.hook);
    // Prefers 4: no label's ink at its home covered (the fewest labels); then a pixel clear of
    // the staff lines.
    for (const Box& home : counts_.homes) {
      c.homes += Meet(box, home) || Meet(shape.line, home) || Meet(shape.hook, home) ? 1 : 0;
    }
    c.touch = counts_.lines.In(near) - c.lines;
    // Prefers 6: nearest to just before its head, next to its staff.
    c.distance = std::abs(box.left - ideal) + counts_.bands.Distance(run.band, box);
  }

  const Scene& scene_;
  const Counts& counts_;
  const std::vector<Box>& reserved_;  // label homes the marks give up
  const int gap_;    // between two marks at least
  const int space_;  // ... where there is room
  const int pad_;    // between a mark and the head it stands just before
  const Dashes dashes_;
  const int bridged_;  // the widest break in a dashed line an eye still bridges
  MarkSpots& kept_;
  mutable std::deque<std::pair<const MarkSpots::Held*, View>> views_;
};

// The other places a mark before one with no clear place tries, at most.
constexpr size_t kMoves = 48;

PlacedMark Placed(int mark, const MarkPlace& place, size_t size) {
  const MarkCost& c = place.cost;
  const bool clearing =
      c.strokes > 0 && c.notes == 0 && c.fixed == 0 && c.lines == 0 && c.touch == 0;
  return PlacedMark{mark, place.shape.text, place.shape.line, place.shape.hook, size,
                    c.Covered(), c.notes, c.ends, clearing};
}

// One size for all marks: the plan of every size from `from`, the best kept (what it weighs
// into `weighs`).
std::vector<PlacedMark> PlaceMarks(const Scene& scene, const Counts& counts,
                                   const std::vector<Box>& reserved, MarkSpots* kept,
                                   size_t from = 0, MarkCost* weighs = nullptr) {
  const std::vector<Run> runs = ReadingRuns(scene);
  size_t sizes = 0;
  for (const Run& run : runs) sizes = std::max(sizes, scene.marks[run.mark].sizes.size());
  const MarkPlanner planner(scene, counts, reserved, kept);
  std::vector<PlacedMark> best;
  MarkCost bestTotal;
  size_t bestSize = 0;
  for (size_t k = from; k < sizes; ++k) {
    std::vector<PlacedMark> marks;
    std::vector<Shape> placed;
    MarkCost total;
    std::vector<MarkCost> costs;
    for (size_t i = 0; i < runs.size(); ++i) {
      const Run& run = runs[i];
      const std::vector<Extent>& extents = scene.marks[run.mark].sizes;
      const size_t size = std::min(k, extents.size() - 1);
      MarkPlace place = planner.Seek(run, extents[size], placed);
      // A mark that finds no clear place moves the mark before it in its band (else the one
      // before it) to another clear place of its own, where that leaves it one.
      size_t j = i;
      for (size_t b = i; b-- > 0 && j == i;) j = runs[b].band == run.band ? b : j;
      if (j == i && i > 0) j = i - 1;
      // (Only where some place of it is clear of the notes and the stems, else no move helps.)
      if (place.cost.Covered() > 0 && j < i && planner.MayBeClear(run, extents[size])) {
        std::vector<Shape> others = placed;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(j));
        const Run& before = runs[j];
        const std::vector<Extent>& its = scene.marks[before.mark].sizes;
        const size_t itsSize = std::min(k, its.size() - 1);
        for (const MarkPlace& moved : planner.Clear(before, its[itsSize], others, kMoves)) {
          if (moved.cost.Covered() > 0) continue;
          std::vector<Shape> tried = placed;
          tried[j] = moved.shape;
          if (!planner.ClearOf(run, extents[size], tried)) continue;
          const MarkPlace again = planner.Seek(run, extents[size], tried);
          if (again.cost.Covered() > 0) continue;
          placed[j] = moved.shape;
          marks[j] = Placed(before.mark, moved, itsSize);
          costs[j] = moved.cost;
          place = again;
          break;
        }
      }
      placed.push_back(place.shape);
      marks.push_back(Placed(run.mark, place, size));
      costs.push_back(place.cost);
    }
    for (const MarkCost& c : costs) total.Add(c);
    if (k == from || std::make_tuple(total.SizeKey(), k) <
                         std::make_tuple(bestTotal.SizeKey(), bestSize)) {
      best = std::move(marks);
      bestTotal = total;
      bestSize = k;
    }
    // (No smaller size does better than one that crosses nothing.)
    if (bestTotal.SizeKey() == MarkCost{}.SizeKey()) break;
  }
  // (A text that a mark placed after it comes within a pixel of keeps what it crosses: the paper
  // round it would not show.)
  for (PlacedMark& m : best) {
    if (!m.clearing) continue;
    const Box round = m.box.Grown(kClear, kClear);
    for (const PlacedMark& o : best) {
      if (&o == &m) continue;
      if (Meet(round, o.box) || Meet(round, o.line) || Meet(round, o.hook)) m.clearing = false;
    }
  }
  if (weighs) *weighs = bestTotal;
  return best;
}

// How a label's place meets the row, weighed in the order of the fields.
struct LabelCost {
  int notes = 0;  // never: the fixed ink (heads, accidentals, ledger lines, glyphs) and the
                  // pixel round it, the marks' and the other labels' ink
  int fixed = 0;  // hard: the gap round the marks and the other labels, the row's edges
  int far = 0;    // slid right of its home by more than half its reach
  int away = 0;   // out of its home: 1 on its side of the row, 2 on the other side
  int strokes = 0;
  int crossed = 0;  // the staff lines' pixels under its ink, then
  int lines = 0;    // ... those under it and a pixel round it (a line touched, not crossed)
  int homes = 0;
  size_t size = 0;
  int distance = 0;
  auto Key() const {
    return std::tie(notes, fixed, far, away, strokes, crossed, lines, homes, size, distance);
  }
  bool operator<(const LabelCost& o) const { return Key() < o.Key(); }
  bool Hard() const { return notes == 0 && fixed == 0; }
  // Crossing nothing in its home.
  bool Clear() const {
    return Hard() && far == 0 && away == 0 && strokes == 0 && lines == 0 && homes == 0;
  }
};

// Where one label may stand and how each place is weighed.
class LabelPlanner {
 public:
  LabelPlanner(const Scene& scene, const Counts& counts, const std::vector<PlacedMark>& marks,
               const std::vector<Box>& homes)
      : scene_(scene), counts_(counts), marks_(marks), homes_(homes),
        gap_(MarkGap(scene.spacing)) {}

  struct Best {
    PlacedLabel label;
    LabelCost cost;
    bool found = false;
  };

  // The ink of some kinds within a pixel of a place.
  struct Round {
    int fixed = 0;
    int strokes = 0;
    int crossed = 0;
    int lines = 0;
  };

  // The best place of label `i` in its home, the labels before it placed.
  Best Home(size_t i, const std::vector<Box>& placed) const {
    const Label& label = scene_.labels[i];
    const Box& home = homes_[i];
    Best best;
    if (label.sizes.empty()) return best;
    const Box side = Side(i);
    // In its home, in the largest size that finds a place there crossing nothing.
    for (size_t k = 0; k < label.sizes.size(); ++k) {
      Scan(i, k, home.top, home.bottom, 0, side, placed, &best);
      if (best.found && best.cost.Clear()) break;
    }
    return best;
  }

  // The best place of label `i`, the labels before it placed, from the best in its home;
  // `further`: also away from its home where no place in it near enough keeps the hard rules.
  PlacedLabel Seek(size_t i, const std::vector<Box>& placed, bool further, Best best) const {
    const Label& label = scene_.labels[i];
    const Box& home = homes_[i];
    if (label.sizes.empty()) return best.label;
    const Box side = Side(i);
    // Further from its home where no place in it near enough keeps the hard rules: on its
    // side of the row (crossing the staff's lines or a stem) and a little left of its home,
    // then anywhere on the row's height.
    for (int away = 1; further && away <= 2; ++away) {
      if (best.found && best.cost.Hard() && best.cost.far == 0) break;
      const int top = away == 1 ? std::min(side.top, home.top) : 0;
      const int bottom = away == 1 ? std::max(side.bottom, home.bottom) : scene_.height;
      for (size_t k = 0; k < label.sizes.size(); ++k) {
        Scan(i, k, top, bottom, away, side, placed, &best);
        if (best.found && best.cost.Hard() && best.cost.far == 0 && best.cost.strokes == 0 &&
            best.cost.lines == 0) {
          break;
        }
      }
    }
    if (!best.found) {
      // Too large for the row: the smallest at the home's corner.
      const size_t k = label.sizes.size() - 1;
      const LabelSize& size = label.sizes[k];
      const Box box{home.left, home.top, home.left + std::max(size.ink.width, 1),
                    home.top + std::max(size.ink.height, 1)};
      best.cost = Weigh(i, box, k, side, Near(box, placed));
      best.label = PlacedLabel{box, k, 0};
    }
    best.label.covered = best.cost.notes + best.cost.fixed;
    // Never over a note, a mark or another label: a label with no place clear of them is left
    // out.
    best.label.shown = best.cost.notes == 0;
    best.label.home = best.cost.far == 0 && best.cost.away == 0;
    best.label.plain = best.cost.Hard() && best.cost.far == 0 && best.cost.strokes == 0 &&
                       best.cost.crossed == 0;
    best.label.stroked = best.cost.strokes > 0;
    return best.label;
  }

 private:
  // Its side of the row: chord names above the middle of the band between the staves, lyrics
  // below it.
  Box Side(size_t i) const {
    const Box& home = homes_[i];
    const int middle = counts_.bands.Middle();
    const bool above = home.top + home.Height() / 2 < middle;
    return Box{0, above ? 0 : middle, scene_.width, above ? middle : scene_.height};
  }

  // Where the label's ink starts as its home puts it, in size `k`.
  int Start(const Label& label, size_t k) const { return label.home.left + label.sizes[k].dx; }

  // Every place of size `k` with its top from `top` to `bottom` less its height, from the
  // home's left to the last place its reach allows; `further`: also a little left of its home
  // (a quarter of its reach), and as far left as it needs to keep the gap before the row's
  // right edge.
  void Scan(size_t i, size_t k, int top, int bottom, int further, const Box& side,
            const std::vector<Box>& placed, Best* best) const {
    const Label& label = scene_.labels[i];
    const Box& home = homes_[i];
    const LabelSize& size = label.sizes[k];
    const int w = std::max(size.ink.width, 1), h = std::max(size.ink.height, 1);
    // A label with a reach starts before it.
    int lastLeft = label.reach > 0 ? std::min(home.right - w, Start(label, k) + label.reach - 1)
                                   : home.right - w;
    int firstLeft = home.left;
    if (further > 0) {
      firstLeft = std::max(std::min(home.left, scene_.width - 1 - gap_ - w) - label.reach / 4,
                           1 + gap_);
      lastLeft = std::max(lastLeft, firstLeft);
    }
    const Box region{firstLeft, std::max(top, 0), lastLeft + w, std::min(bottom, scene_.height)};
    const std::vector<Box> others = Near(region, placed);
    // (The homes of the labels after it that a place may take.)
    std::vector<Box> later;
    for (size_t j = i + 1; j < homes_.size(); ++j) {
      if (Meet(region, homes_[j])) later.push_back(homes_[j]);
    }
    // (The ink round each place, a pixel clear of it, is counted from sums over the lines of its
    // row of places taken once for the row: each place then takes two of them. The sums reach
    // a pixel past the first and the last place, off the row where they are.)
    const int from = firstLeft - kClear;
    const int to = lastLeft + w + kClear;
    const size_t columns = static_cast<size_t>(std::max(to - from, 0)) + 1;
    std::vector<int> sums(4 * columns);
    int* const fixed = sums.data();
    int* const strokes = fixed + columns;
    int* const lines = strokes + columns;
    int* const crossed = lines + columns;  // (of the places' own lines only)
    // (Of the boxes a place may meet and the homes it may take, those level with a line of
    // places: the others meet none of its places, nor the gap round them.)
    std::vector<Box> othersHere, laterHere;
    othersHere.reserve(others.size());
    laterHere.reserve(later.size());
    // (Where the best found covers nothing, a place further right of its beat than it, and
    // every place right of that, weighs more: the left past which a line of places stops.)
    const auto stopAt = [&]() {
      if (!best->found || best->cost.notes != 0 || best->cost.fixed != 0 || label.reach <= 0) {
        return lastLeft;
      }
      return std::min(lastLeft, Start(label, k) + label.reach / 2 + best->cost.far);
    };
    int stop = stopAt();
    // (The places of a line that break a hard rule whatever they cover: those meeting a mark, a
    // label or the gap round them, or the gap kept from the row's edges. Where the best found
    // keeps the hard rules, none of them can be better.)
    std::vector<char> breaks(static_cast<size_t>(std::max(lastLeft - firstLeft + 1, 0)));
    const auto breaking = [&](int first, int last) {
      first = std::max(first, firstLeft);
      last = std::min(last, lastLeft);
      if (first <= last) {
        std::fill(breaks.begin() + (first - firstLeft), breaks.begin() + (last - firstLeft + 1), 1);
      }
    };
    for (int y = std::max(top, 0); y + h <= std::min(bottom, scene_.height); ++y) {
      counts_.fixed.Columns(y - kClear, y + h + kClear, from, to, fixed);
      // (The stems and staff lines round the places of the line, once a place is weighed.)
      bool crossings = false;
      std::fill(breaks.begin(), breaks.end(), 0);
      breaking(firstLeft, gap_);
      breaking(scene_.width - gap_ - w, lastLeft);
      othersHere.clear();
      for (const Box& o : others) {
        if (std::min(y + h, o.bottom + 1) - std::max(y, o.top - 1) > 0) {
          othersHere.push_back(o);
          breaking(o.left - gap_ - w + 1, o.right + gap_ - 1);
        }
      }
      laterHere.clear();
      for (const Box& o : later) {
        if (std::min(y + h, o.bottom) - std::max(y, o.top) > 0) laterHere.push_back(o);
      }
      for (int left = firstLeft; left <= stop; ++left) {
        const Box box{left, y, left + w, y + h};
        const size_t l = static_cast<size_t>(left - firstLeft);
        const size_t r = l + static_cast<size_t>(w + 2 * kClear);
        // (A place that covers more notes than the best found cannot be better.)
        const int around = fixed[r] - fixed[l];
        if (best->found && around > best->cost.notes) continue;
        if (best->found && breaks[l] && best->cost.Hard()) continue;
        if (!crossings) {
          counts_.strokes.Columns(y - kClear, y + h + kClear, from, to, strokes);
          counts_.lines.Columns(y - kClear, y + h + kClear, from, to, lines);
          counts_.lines.Columns(y, y + h, from, to, crossed);
          crossings = true;
        }
        const Round round{around, strokes[r] - strokes[l],
                          crossed[r - kClear] - crossed[l + kClear], lines[r] - lines[l]};
        const LabelCost cost = Weigh(i, box, k, side, othersHere, &laterHere,
                                     best->found ? &best->cost : nullptr, &round);
        if (!best->found || cost < best->cost) {
          *best = Best{PlacedLabel{box, k, 0}, cost, true};
          stop = stopAt();
        }
      }
    }
  }

  // The boxes of the marks and of the labels placed that a place within `region` may meet,
  // with the gap round them.
  std::vector<Box> Near(const Box& region, const std::vector<Box>& placed) const {
    std::vector<Box> near;
    for (const PlacedMark& m : marks_) {
      for (const Box& part : {m.box, m.line, m.hook}) {
        if (Meet(region, part.Grown(gap_, 1))) near.push_back(part);
      }
    }
    for (const Box& l : placed) {
      if (Meet(region, l.Grown(gap_, 1))) near.push_back(l);
    }
    return near;
  }

  // `others`: the marks' boxes and those of the labels placed (those the place may meet).
  // (With a `bound`, weighing stops as soon as the place weighs more than it: what is left of
  // the cost then cannot make it the lighter.)
  // (`later`: the homes of the labels after it that it may take, where known.)
  // (`round`: the ink a pixel round the place, where counted already.)
  LabelCost Weigh(size_t i, const Box& box, size_t k, const Box& side,
                  const std::vector<Box>& others, const std::vector<Box>* later = nullptr,
                  const LabelCost* bound = nullptr, const Round* round = nullptr) const {
    const Label& label = scene_.labels[i];
    const Box& home = homes_[i];
    const LabelSize& size = label.sizes[k];
    LabelCost c;
    c.notes = round ? round->fixed : counts_.fixed.In(box.Grown(kClear, kClear));
    // The row's edges: the gap kept from the bar lines at x = 0 and W - 1, which it never
    // covers.
    c.fixed = (std::max(1 + gap_ - box.left, 0) +
               std::max(box.right - (scene_.width - 1 - gap_), 0)) *
              box.Height();
    c.notes += (std::max(1 - box.left, 0) + std::max(box.right - (scene_.width - 1), 0)) *
               box.Height();
    // A chord name reads as its beat's while it stands less than half its reach right of it.
    if (label.reach > 0) c.far = std::max(box.left - Start(label, k) - label.reach / 2, 0);
    if (box.left < home.left || box.right > home.right || box.top < home.top ||
        box.bottom > home.bottom) {
      c.away = box.top >= side.top && box.bottom <= side.bottom ? 1 : 2;
    }
    // The marks and the other labels: their ink never, the gap round it hard (between chord
    // names, or lyrics, and marks; between two labels, so that two syllables do not read as one
    // word).
    const auto meet = [&](const Box& other) {
      const int ink = Overlap(box, other);
      c.notes += ink;
      c.fixed += Overlap(box, other.Grown(gap_, 1)) - ink;
    };
    for (const Box& other : others) meet(other);
    if (bound && std::tie(c.notes, c.fixed, c.far, c.away) >
                     std::tie(bound->notes, bound->fixed, bound->far, bound->away)) {
      return c;
    }
    const Box near = box.Grown(kClear, kClear);
    c.strokes = round ? round->strokes : counts_.strokes.In(near);
    c.crossed = round ? round->crossed : counts_.lines.In(box);
    c.lines = round ? round->lines : counts_.lines.In(near);
    if (bound && std::tie(c.notes, c.fixed, c.far, c.away, c.strokes, c.crossed, c.lines) >
                     std::tie(bound->notes, bound->fixed, bound->far, bound->away,
                              bound->strokes, bound->crossed, bound->lines)) {
      return c;
    }
    // The homes of the labels still to come.
    if (later) {
      for (const Box& h : *later) c.homes += Overlap(box, h);
    } else {
      for (size_t j = i + 1; j < homes_.size(); ++j) c.homes += Overlap(box, homes_[j]);
    }
    c.size = k;
    c.distance = std::abs(box.left - Start(label, k)) +
                 std::abs(box.top - (label.home.top + size.dy));
    return c;
  }

  const Scene& scene_;
  const Counts& counts_;
  const std::vector<PlacedMark>& marks_;
  const std::vector<Box>& homes_;  // clipped to the row
  const int gap_;
};

}  // namespace

// The places labels found in their homes, each by all it was weighed by: the row's size and
// gap, the middle between its staves, the label, the homes after it, the marks and labels
// round its home and the ink there (its kinds that a label weighs).
struct LabelMemory::Kept {
  // (And the places of the row's marks.)
  SpotMemory spots;
  Memory<LabelPlanner::Best> found;
  // (The ink the keys of both were found by.)
  InkShots ink;
  // (Many rows laid out with one memory: what it keeps is let go when it grows large, before a
  // row is placed, never while it is.)
  void MakeRoom() {
    if (spots.Size() < 1024 && found.Size() < 4096) return;
    spots.Clear();
    found.Clear();
    ink.Clear();
  }
};

LabelMemory::LabelMemory() = default;
LabelMemory::~LabelMemory() = default;

namespace {

// What a memory keeps, made once it is first asked for (a row without labels asks for none),
// with room made in it.
LabelMemory::Kept* KeptIn(LabelMemory* memory) {
  if (!memory->kept) memory->kept = std::make_unique<LabelMemory::Kept>();
  memory->kept->MakeRoom();
  return memory->kept.get();
}

}  // namespace

namespace {

std::vector<PlacedLabel> PlaceLabels(const Scene& scene, const Counts& counts,
                                     const std::vector<PlacedMark>& marks, bool further,
                                     LabelMemory::Kept* found, InkRecall* ink) {
  // The home boxes clipped to the row.
  std::vector<Box> homes;
  for (const Label& label : scene.labels) {
    homes.push_back(Box{std::max(label.home.left, 0), std::max(label.home.top, 0),
                        std::min(label.home.right, scene.width),
                        std::min(label.home.bottom, scene.height)});
  }
  const LabelPlanner planner(scene, counts, marks, homes);
  const int gap = MarkGap(scene.spacing);
  std::vector<PlacedLabel> out;
  std::vector<Box> placed;
  for (size_t i = 0; i < scene.labels.size(); ++i) {
    // (What a label may meet in its home.)
    const Box region = homes[i];
    const Label& label = scene.labels[i];
    const Box around = region.Grown(kClear, kClear);
    // (The key: the numbers it is weighed by, then the ink round its home.)
    std::vector<int> numbers;
    numbers.reserve(4 * (label.sizes.size() + homes.size() + 3 * marks.size() + placed.size()) +
                    16);
    numbers.insert(numbers.end(),
                   {scene.width, scene.height, gap, counts.bands.Middle(), label.home.left,
                    label.home.top, label.home.right, label.home.bottom, label.reach});
    const auto box = [&numbers](const Box& b) {
      numbers.insert(numbers.end(), {b.left, b.top, b.right, b.bottom});
    };
    for (const LabelSize& size : label.sizes) {
      numbers.insert(numbers.end(), {size.dx, size.dy, size.ink.width, size.ink.height});
    }
    numbers.push_back(-1);
    for (size_t j = i + 1; j < homes.size(); ++j) {
      if (Meet(region, homes[j])) box(homes[j]);
    }
    numbers.push_back(-1);
    for (const PlacedMark& m : marks) {
      for (const Box& part : {m.box, m.line, m.hook}) {
        if (Meet(region, part.Grown(gap, 1))) box(part);
      }
    }
    for (const Box& l : placed) {
      if (Meet(region, l.Grown(gap, 1))) box(l);
    }
    numbers.push_back(-1);
    if (const LabelPlanner::Best* same = found->found.Find(ink, numbers, around)) {
      out.push_back(planner.Seek(i, placed, further, *same));
    } else {
      const LabelPlanner::Best best = planner.Home(i, placed);
      out.push_back(planner.Seek(i, placed, further, best));
      found->found.Keep(ink, numbers, around, best);
    }
    if (out.back().shown) placed.push_back(out.back().box);
  }
  return out;
}

}  // namespace

namespace {

int Covered(const Placement& p) {
  int covered = 0;
  for (const PlacedMark& m : p.marks) covered += m.covered;
  for (const PlacedLabel& l : p.labels) covered += l.covered;
  return covered;
}

// The labels that found no plain place (see PlacedLabel), and of them (where asked) those that
// a smaller size of the marks may help: crossing no stem, flag or beam (which the notes set
// wherever the marks stand), whose home the hook of a mark reaches into (with the gap kept round
// it) where its text, not its heads, sets where that hook stands (a dash after the text).
int NotPlain(const Scene& scene, const Placement& p, int* byMarks = nullptr) {
  const int gap = MarkGap(scene.spacing);
  const Dashes dashes = MarkDashes(scene.spacing);
  int count = 0;
  int marked = 0;
  for (size_t i = 0; i < p.labels.size() && i < scene.labels.size(); ++i) {
    if (p.labels[i].plain) continue;
    ++count;
    if (p.labels[i].stroked) continue;
    const Box& home = scene.labels[i].home;
    for (const PlacedMark& m : p.marks) {
      const bool byText = m.hook.left <= m.box.right + dashes.after + dashes.dash + 1;
      if (byText && Meet(home, m.hook.Grown(gap, 1))) {
        ++marked;
        break;
      }
    }
  }
  if (byMarks) *byMarks = marked;
  return count;
}

}  // namespace

Placement Place(const Scene& scene, bool further, LabelMemory* memory) {
  LabelMemory own;
  LabelMemory::Kept* found = KeptIn(memory ? memory : &own);
  InkRecall ink(scene.ink, &found->ink);
  const Counts counts(scene);
  Placement p;
  std::vector<Box> reserved;
  MarkSpots kept(&found->spots, &ink);
  MarkCost weighs;
  p.marks = PlaceMarks(scene, counts, reserved, &kept, 0, &weighs);
  p.labels = PlaceLabels(scene, counts, p.marks, false, found, &ink);
  // A label that finds no clear place in its home gets it back from the marks, which find
  // other places (crossing what they must), as long as that leaves less covered.
  for (int round = 0; round < 3 && Covered(p) > 0; ++round) {
    for (size_t i = 0; i < p.labels.size(); ++i) {
      if (p.labels[i].covered == 0) continue;
      const Box& home = scene.labels[i].home;
      reserved.push_back(Box{std::max(home.left, 0), std::max(home.top, 0),
                             std::min(home.right, scene.width),
                             std::min(home.bottom, scene.height)});
    }
    Placement q;
    MarkCost its;
    q.marks = PlaceMarks(scene, counts, reserved, &kept, 0, &its);
    q.labels = PlaceLabels(scene, counts, q.marks, false, found, &ink);
    bool marksClear = true;
    for (const PlacedMark& m : q.marks) marksClear = marksClear && m.covered == 0;
    if (!marksClear || Covered(q) >= Covered(p)) break;
    p = std::move(q);
    weighs = its;
  }
  // A label that the marks leave no plain place in its home (a name pushed past half its beat,
  // or across a stem or a staff line, by a mark's text, line or hook) may find one beside the
  // marks' smaller sizes, whose lines and hooks end sooner: the first smaller size that leaves
  // more labels plain, its marks crossing and covering no more, is taken.
  int crowded = 0;
  const int notPlain = NotPlain(scene, p, &crowded);
  if (crowded > 0) {
    size_t sizes = 0, size = 0;
    for (const Mark& m : scene.marks) sizes = std::max(sizes, m.sizes.size());
    for (const PlacedMark& m : p.marks) size = std::max(size, m.size);
    for (size_t from = size + 1; from < sizes; ++from) {
      Placement q;
      MarkCost its;
      q.marks = PlaceMarks(scene, counts, reserved, &kept, from, &its);
      if (its.SizeKey() > weighs.SizeKey()) continue;
      q.labels = PlaceLabels(scene, counts, q.marks, false, found, &ink);
      if (Covered(q) > Covered(p) || NotPlain(scene, q) >= notPlain) continue;
      p = std::move(q);
      break;
    }
  }
  // Then a label that still finds none there stands further from its home.
  if (further && Covered(p) > 0) {
    p.labels = PlaceLabels(scene, counts, p.marks, true, found, &ink);
  }
  return p;
}

void PlaceFurther(const Scene& scene, Placement* placement, LabelMemory* memory) {
  if (Covered(*placement) == 0) return;
  const Counts counts(scene);
  LabelMemory own;
  LabelMemory::Kept* found = KeptIn(memory ? memory : &own);
  InkRecall ink(scene.ink, &found->ink);
  placement->labels = PlaceLabels(scene, counts, placement->marks, true, found, &ink);
}

}  // namespace staff_layout
