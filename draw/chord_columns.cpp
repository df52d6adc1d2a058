#include "draw/chord_columns.h"

#include "draw/staff_layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>

namespace chord_columns {

namespace {

// Raises `need` (how far right of each of the `reach` columns before it a column must stand) and
// lowers `most` (how far right each column may stand) so that the row's rooms are kept.
void KeepRooms(const std::vector<Note>& notes, const std::vector<Head>& placed,
               const std::vector<Column>& columns, const Row& row, size_t reach,
               std::vector<int>* need, std::vector<int>* most) {
  const int side = static_cast<int>(std::ceil(row.s));
  constexpr int kNone = -(1 << 20);
  // Where a column's heads of a staff struck from `from` to `to` begin and end right of the
  // column's left (right kNone: it has none).
  struct Heads {
    int left = 1 << 20;
    int right = kNone;
  };
  const auto staffHeads = [&](size_t c, bool upper, long long from, long long to) {
    Heads h;
    for (int i : columns[c].heads) {
      const size_t k = static_cast<size_t>(i);
      const int at = notes[k].at, start = notes[k].start;
      if ((upper ? at < 60 : at > 60) || start < from || start > to) continue;
      h.left = std::min(h.left, placed[k].displacement);
      h.right = std::max(h.right, placed[k].displacement + side);
    }
    return h;
  };
  const size_t n = columns.size();
  // Column b must stand `room` pixels from the right of a's heads to the left of its own.
  const auto keep = [&](size_t a, const Heads& ha, size_t b, const Heads& hb, int room) {
    if (b <= a || b - 1 - a >= reach) return;
    int& d = (*need)[b * reach + (b - 1 - a)];
    d = std::max(d, ha.right + room - hb.left);
  };
  for (const Room& m : row.rooms) {
    // (The columns of the last head of its staff before the room, of its last head, and of the
    // first one after it.)
    size_t before = n, last = n, after = n;
    Heads hb, hl, ha;
    for (size_t c = 0; c < n; ++c) {
      const Heads b = staffHeads(c, m.upper, LLONG_MIN, m.first - 1LL);
      if (b.right != kNone) before = c, hb = b;
      const Heads l = staffHeads(c, m.upper, m.first, m.last);
      if (l.right != kNone) last = c, hl = l;
      const Heads a = staffHeads(c, m.upper, m.last + 1LL, LLONG_MAX);
      if (a.right != kNone && after == n) after = c, ha = a;
    }
    if (after == n) {
      // (Before the row's right edge.)
      const int edge = row.width - 1;
      if (last < n) (*most)[last] = std::min((*most)[last], edge - m.after - hl.right);
      if (m.around > 0 && before < n) {
        (*most)[before] = std::min((*most)[before], edge - m.around - hb.right);
      }
      continue;
    }
    if (last < n) keep(last, hl, after, ha, m.after);
    if (m.around > 0 && before < n) keep(before, hb, after, ha, m.around);
  }
}

}  // namespace

Columns ChordDisplacements(const std::vector<Note>& notes, const Row& row) {
  const size_t count = notes.size();
  Columns result;
  std::vector<Head>& placed = result.heads;
  Head blank;
  blank.dotX = row.dotSpacing;
  placed.assign(count, blank);
  for (size_t i = 0; i < count; ++i) placed[i].shows = static_cast<int>(i);
  std::map<int, std::vector<int>> chords;
  for (size_t i = 0; i < count; ++i) {
    const Note& n = notes[i];
    if (n.pitch < 0 || !n.drawn) continue;
    // Notes struck together, spread over a few ticks (a strummed chord, a played one), make one
    // chord at the first one's tick.
    auto chord = chords.upper_bound(n.start);
    if (chord != chords.begin()) --chord;
    if (chord == chords.end() || chord->first > n.start ||
        n.start - chord->first > ChordSpread(row.ticksPerRow)) {
      chord = chords.emplace(n.start, std::vector<int>()).first;
    }
    chord->second.push_back(static_cast<int>(i));
  }
  // Each note that has a stem draws one; a chord's member (a continuation) takes the stem of
  // the note before it at the chord, else of the one after it.
  for (auto& [start, all] : chords) {
    for (size_t k = 0; k < all.size(); ++k) {
      const size_t i = static_cast<size_t>(all[k]);
      if (notes[i].stem) {
        placed[i].stemmer = all[k];
      } else if (k > 0) {
        placed[i].stemmer = placed[static_cast<size_t>(all[k - 1])].stemmer;
      }
    }
    for (size_t k = all.size(); k-- > 1;) {
      const size_t i = static_cast<size_t>(all[k - 1]);
      if (placed[i].stemmer < 0) placed[i].stemmer = placed[static_cast<size_t>(all[k])].stemmer;
    }
  }
  // A pitch one voice (the notes of one stem) gives twice at one tick is one head, as a player
  // reads it: that of the stem's note where it is one of them (it draws the stem), else of the
  // first; it shows the longest value among them: a tied one (it goes on), else the longest.
  // Given by two voices, it shows two heads side by side, as a note sounding twice; a third
  // voice adds none. (`shown`: the notes with the dots and ties their heads show.)
  std::vector<Note> shown(notes);
  for (auto& [start, all] : chords) {
    std::vector<int> order(all);
    std::stable_partition(order.begin(), order.end(),
                          [&](int i) { return placed[static_cast<size_t>(i)].stemmer == i; });
    std::vector<int> own;
    for (int i : order) {
      const size_t k = static_cast<size_t>(i);
      const Note& n = notes[k];
      int times = 0;
      for (int j : own) {
        const Note& o = notes[static_cast<size_t>(j)];
        if (o.sounds != n.sounds || o.pitch != n.pitch || o.start != n.start) continue;
        const bool voice = placed[static_cast<size_t>(j)].stemmer == placed[k].stemmer;
        if (voice || ++times == 2) {
          placed[k].same = j;
          Head& head = placed[static_cast<size_t>(j)];
          const Note& longest = notes[static_cast<size_t>(head.shows)];
          if (voice && (n.tie != longest.tie ? n.tie : n.length > longest.length)) head.shows = i;
          break;
        }
      }
      if (placed[k].same < 0) own.push_back(i);
    }
    for (int i : own) {
      Note& n = shown[static_cast<size_t>(i)];
      const Note& longest = notes[static_cast<size_t>(placed[static_cast<size_t>(i)].shows)];
      n.dots = longest.dots;
      n.tie = longest.tie;
    }
    std::sort(own.begin(), own.end());
    all = std::move(own);
  }
  const double s = row.s;
  const int way = static_cast<int>(s);
  // Whether two heads meet: the same note, or places less than a third apart.
  auto meet = [&](int a, int b) {
    const size_t x = static_cast<size_t>(a), y = static_cast<size_t>(b);
    return notes[x].pitch == notes[y].pitch || std::abs(notes[x].top - notes[y].top) < 0.75 * s;
  };
  // Sorts a column's heads from the lowest up and sets each one's place in it: whether they
  // stand clear of each other so.
  auto arrange = [&](std::vector<int>& heads) {
    std::stable_sort(heads.begin(), heads.end(), [&](int a, int b) {
      const Note& na = notes[static_cast<size_t>(a)];
      const Note& nb = notes[static_cast<size_t>(b)];
      if (na.top != nb.top) return na.top > nb.top;
      return na.pitch < nb.pitch;
    });
    // (The last head in the column: a head a second from it, or on its place, goes beside; one
    // that meets the last head beside it too, as in a cluster of four semitones over three white
    // keys, a space further right, and so on. Heads stand clear of each other so only where none
    // goes further than beside.)
    bool clear = true;
    std::vector<int> last{heads.front()};  // the last head in the column, then at each place
                                           // right of it
    placed[static_cast<size_t>(heads.front())].displacement = 0;
    for (size_t k = 1; k < heads.size(); ++k) {
      const int b = heads[k];
      size_t at = 0;
      while (at < last.size() && meet(b, last[at])) ++at;
      if (at == last.size()) last.push_back(b);
      last[at] = b;
      placed[static_cast<size_t>(b)].displacement = static_cast<int>(at) * way;
      clear = clear && at < 2;
    }
    return clear;
  };
  std::vector<Column>& columns = result.columns;
  for (auto& [start, all] : chords) {
    // The voices (the notes of one stem), in the order of their notes, each into the first
    // column whose heads none of its own meets.
    std::vector<std::vector<int>> voices;
    for (int i : all) {
      const int stemmer = placed[static_cast<size_t>(i)].stemmer;
      auto voice = std::find_if(voices.begin(), voices.end(), [&](const std::vector<int>& v) {
        return placed[static_cast<size_t>(v.front())].stemmer == stemmer;
      });
      if (voice == voices.end()) {
        voices.emplace_back(1, i);
      } else {
        voice->push_back(i);
      }
    }
    const size_t first = columns.size();
    for (const std::vector<int>& voice : voices) {
      size_t c = first;
      for (; c < columns.size(); ++c) {
        std::vector<int> both(columns[c].heads);
        both.insert(both.end(), voice.begin(), voice.end());
        if (arrange(both)) break;
      }
      if (c == columns.size()) {
        columns.emplace_back();
        columns.back().tick = start;
      }
      columns[c].heads.insert(columns[c].heads.end(), voice.begin(), voice.end());
    }
    for (size_t c = first; c < columns.size(); ++c) {
      std::vector<int>& heads = columns[c].heads;
      arrange(heads);
      columns[c].ink = ColumnInk(shown, row, heads, &placed, &columns[c].stems, &columns[c].signs,
                                 &columns[c].ties);
    }
  }
  // The spacing: each column's least place after the columns before it (the last few, which
  // are all a column's ink can reach), then, where the row's end is passed, back left.
  constexpr size_t kReach = 8;
  const int span = row.width - row.origin;
  auto columnOf = [&](int tick) {
    return row.firstLeft + static_cast<int>(static_cast<long long>(span) * tick / row.ticksPerRow);
  };
  const size_t n = columns.size();
  // need[c * kReach + k]: how far right of column c - 1 - k column c must stand (none: kNone),
  // a pixel clear of its ink; tight: the same with the heads' rims shared.
  constexpr int kNone = -(1 << 20);
  std::vector<int> need(n * kReach, kNone), tight(n * kReach, kNone);
  // (bare: the heads alone, their rims shared, where the row has no room for the rest: a sign or
  // a stem on the ink before it reads ill, two heads on each other read as neither.)
  std::vector<int> bare(n * kReach, kNone);
  // (The same with each sign and head clear of the stems and flags of the columns before it
  // however far apart their ticks are: a sign on the flags of the note before reads as neither.)
  std::vector<int> clear(n * kReach, kNone);
  // (Of those, the signs clear of the stems and flags: what the row keeps first where it has no
  // room for all.)
  std::vector<int> signsClear(n * kReach, kNone);
  std::vector<int> place(n), most(n);
  for (size_t c = 0; c < n; ++c) {
    // (A tie runs on to the row's end: the notes it goes on to stand in the next row.)
    int right = 0;
    for (size_t b = 0; b + columns[c].ties < columns[c].ink.size(); ++b) {
      right = std::max(right, columns[c].ink[b].right);
    }
    most[c] = row.width - 1 - right;
    for (size_t k = 0; k < kReach && k < c; ++k) {
      const Column& e = columns[c - 1 - k];
      int& d = need[c * kReach + k];
      int& t = tight[c * kReach + k];
      int& h = bare[c * kReach + k];
      int& cd = clear[c * kReach + k];
      int& sd = signsClear[c * kReach + k];
      for (size_t ia = 0; ia < e.ink.size(); ++ia) {
        const Rect& a = e.ink[ia];
        for (size_t ib = 0; ib < columns[c].ink.size(); ++ib) {
          const Rect& b = columns[c].ink[ib];
          if (a.top >= b.bottom || b.top >= a.bottom) continue;
          // (Stems and flags keep clear of those of the columns less than a sixteenth before
          // them; on the grid they have their room.)
          if ((e.IsStem(ia) || columns[c].IsStem(ib)) &&
              columns[c].tick - e.tick >= row.ticksPerRow / 16) {
            if (!e.IsStem(ia) || !columns[c].IsStem(ib)) cd = std::max(cd, a.right + 1 - b.left);
            if (e.IsStem(ia) && columns[c].IsSign(ib)) sd = std::max(sd, a.right + 1 - b.left);
            continue;
          }
          d = std::max(d, a.right + 1 - b.left);
          // (The heads come first in a column's ink.)
          const bool heads = ia < e.heads.size() && ib < columns[c].heads.size();
          t = std::max(t, a.right + 1 - b.left - (heads ? 2 : 0));
          if (heads) h = std::max(h, a.right + 1 - b.left - 2);
        }
      }
    }
    // A column stands right of the one before it, whatever their ink: a note struck later a
    // head's width and a pixel on (sharing the pixel at the rims where the row is narrow), so
    // that no two notes struck apart read as one chord and a mark between them has its place.
    if (c > 0) {
      const int gap = columns[c].tick != columns[c - 1].tick ? static_cast<int>(std::ceil(s)) + 1 : 1;
      need[c * kReach] = std::max(need[c * kReach], gap);
      tight[c * kReach] = std::max(tight[c * kReach], gap - 1);
      bare[c * kReach] = std::max(bare[c * kReach], gap - 1);
    }
    for (size_t k = 0; k < kReach && k < c; ++k) {
      clear[c * kReach + k] = std::max(clear[c * kReach + k], need[c * kReach + k]);
      signsClear[c * kReach + k] = std::max(signsClear[c * kReach + k], need[c * kReach + k]);
    }
  }
  // Places the columns as far apart as `need` asks; whether they stand so within the row (not
  // squeezed back left: whether they stand so without it).
  auto space = [&](const std::vector<int>& need, bool squeeze = true) {
    bool over = false;
    for (size_t c = 0; c < n; ++c) {
      place[c] = columnOf(columns[c].tick);
      for (size_t k = 0; k < kReach && k < c; ++k) {
        const int d = need[c * kReach + k];
        if (d != kNone) place[c] = std::max(place[c], place[c - 1 - k] + d);
      }
      over = over || place[c] > most[c];
    }
    if (!over) return true;
    if (!squeeze) return false;
    const int least = std::min(place[0], most[0]);
    bool fits = true;
    for (size_t c = n; c-- > 0;) {
      place[c] = std::min(place[c], most[c]);
      for (size_t k = 0; k < kReach && c + 1 + k < n; ++k) {
        const int d = need[(c + 1 + k) * kReach + k];
        if (d != kNone) place[c] = std::min(place[c], place[c + 1 + k] - d);
      }
      fits = fits && place[c] >= least;
      place[c] = std::max(place[c], least);
    }
    return fits;
  };
  // (Raises the columns' needs in `work` to those `asked`, column by column, those that take the
  // least room first, each kept only while the row has room for it.)
  const auto raise = [&](std::vector<int>* work, const std::vector<int>& asked) {
    std::vector<int>& w = *work;
    space(w, false);
    const std::vector<int> base = place;
    std::vector<std::pair<int, size_t>> order;
    for (size_t c = 1; c < n; ++c) {
      int* own = &w[c * kReach];
      const int* kept = &asked[c * kReach];
      if (std::equal(own, own + kReach, kept)) continue;
      const std::vector<int> was(own, own + kReach);
      for (size_t k = 0; k < kReach; ++k) own[k] = std::max(own[k], kept[k]);
      space(w, false);
      int takes = 0;
      for (size_t d = c; d < n; ++d) takes = std::max(takes, place[d] - base[d]);
      order.emplace_back(takes, c);
      std::copy(was.begin(), was.end(), own);
    }
    std::stable_sort(order.begin(), order.end());
    for (const auto& [takes, c] : order) {
      int* own = &w[c * kReach];
      const int* kept = &asked[c * kReach];
      const std::vector<int> was(own, own + kReach);
      for (size_t k = 0; k < kReach; ++k) own[k] = std::max(own[k], kept[k]);
      if (!space(w)) std::copy(was.begin(), was.end(), own);
    }
  };
  // (Signs and heads clear of the stems and flags before them where the row has that room, if
  // need be squeezed back left; else as the grid gives them room, each column then kept clear
  // of the flags before it, from the row's start, as long as the row still has the room: the
  // signs first, the heads after them. Where the row is too narrow for that, heads of
  // neighbouring columns may share the pixel at their rims, as heads a third apart do; where it
  // is too narrow even for that, the heads keep clear of each other first, then each column
  // the rest as the row has room.)
  if (space(clear)) {
    need = clear;
  } else if (space(need)) {
    raise(&need, signsClear);
    result.signsCrowded = !std::equal(need.begin(), need.end(), signsClear.begin(),
                                      [](int kept, int asked) { return kept >= asked; });
    raise(&need, clear);
    space(need);
  } else {
    result.signsCrowded = true;
    if (!space(tight)) {
      std::vector<int> heads = bare;
      raise(&heads, tight);
      space(heads);
    }
  }
  // Where the row has room, the rooms asked for between the heads of a staff, as long as the
  // first column of every eighth stays where it is and no other moves into the next eighth's
  // place.
  if (!row.rooms.empty()) {
    const std::vector<int> plain = place;
    std::vector<int> roomy = need, roomyMost = most;
    KeepRooms(notes, placed, columns, row, kReach, &roomy, &roomyMost);
    std::swap(most, roomyMost);
    bool kept = space(roomy, false);
    std::swap(most, roomyMost);
    const int eighth = std::max(row.ticksPerRow / 8, 1);
    for (size_t c = 0; c < n && kept; ++c) {
      const int own = columns[c].tick / eighth;
      const bool first = c == 0 || columns[c - 1].tick / eighth != own;
      kept = place[c] == plain[c] || (!first && place[c] + way < columnOf((own + 1) * eighth));
    }
    if (!kept) place = plain;
  }
  // A tie runs on right to the row's end, or short of the next column's ink in its way, down to
  // half its length.
  for (size_t c = 0; c < n; ++c) {
    for (int i : columns[c].heads) {
      const size_t k = static_cast<size_t>(i);
      if (!shown[k].tie) continue;
      Tie& tie = placed[k].tie;
      tie.scale = s / 8;
      const int x = place[c] + tie.dx;
      const Rect full = row.tieInk(x, notes[k].top + tie.dy, s / 8, tie.flip);
      int room = full.right;
      for (size_t d = c + 1; d < n && d <= c + kReach; ++d) {
        for (const Rect& b : columns[d].ink) {
          if (b.top < full.bottom && full.top < b.bottom) room = std::min(room, place[d] + b.left - 1);
        }
      }
      if (room < full.right) tie.scale = std::max(s / 16, s / 8 * (room - x) / std::max(1, full.right - x));
    }
  }
  for (size_t c = 0; c < n; ++c) {
    columns[c].place = place[c];
    for (int i : columns[c].heads) {
      placed[static_cast<size_t>(i)].slide = place[c] - columnOf(notes[static_cast<size_t>(i)].start);
    }
  }
  return result;
}

std::vector<Rect> ColumnInk(const std::vector<Note>& notes, const Row& row,
                            const std::vector<int>& heads, std::vector<Head>* placed, int* stems,
                            int* signs, int* ties) {
  std::vector<Head>& p = *placed;
  const double s = row.s;
  const int side = static_cast<int>(std::ceil(s));
  // (How far right of the column its heads stand beside it, the farthest.)
  int beside = 0;
  for (int i : heads) beside = std::max(beside, p[static_cast<size_t>(i)].displacement);
  // (Each head and each sign a box of its own, so that a column's signs may stand in the room
  // between the heads of the one before.)
  std::vector<Rect> ink;
  for (int i : heads) {
    const int x = p[static_cast<size_t>(i)].displacement;
    const int top = notes[static_cast<size_t>(i)].top;
    ink.push_back(Rect{x, top, x + side, top + side});
  }
  // The stems, each from the head at its tip through every head of it to the farthest: the
  // highest is its tip under a stem up, the lowest under a stem down; heads beside the column
  // stand right of it, where a stem up runs: a stem down that has them runs there too, between
  // them and the column's heads.
  bool anyDown = false;
  const size_t headBoxes = ink.size();
  std::vector<int> stemmers;
  for (int i : heads) {
    const int stemmer = p[static_cast<size_t>(i)].stemmer;
    if (stemmer == i) stemmers.push_back(i);
  }
  for (int stemmer : stemmers) {
    const bool down = notes[static_cast<size_t>(stemmer)].stemDown;
    int top = 1 << 20, bottom = -(1 << 20);
    bool between = false;
    for (int i : heads) {
      const size_t k = static_cast<size_t>(i);
      if (p[k].stemmer != stemmer) continue;
      top = std::min(top, notes[k].top);
      bottom = std::max(bottom, notes[k].top);
      between = between || (down && p[k].displacement != 0);
    }
    const int tip = down ? bottom : top, far = down ? top : bottom;
    for (int i : heads) {
      const size_t k = static_cast<size_t>(i);
      if (p[k].stemmer != stemmer) continue;
      p[k].down = down;
      p[k].between = between;
      p[k].tipTop = tip;
      p[k].farTop = far;
    }
    anyDown = anyDown || (down && !between);
    const bool flagged = notes[static_cast<size_t>(stemmer)].flagged;
    const int stem = static_cast<int>(7 * s / 8);
    // (As far as the drawn stem reaches, where the row says how far that is.)
    const Rect drawn = row.stemInk
                           ? row.stemInk(notes[static_cast<size_t>(stemmer)].type, tip, down)
                           : Rect{0, 1 << 20, 0, -(1 << 20)};
    if (down) {
      const int end = std::max(tip + static_cast<int>(4.5 * s), drawn.bottom);
      const int x = between ? stem : -1;
      ink.push_back(Rect{x, top, x + 1, end});
      if (flagged) ink.push_back(Rect{x, tip + 2 * side, x + side / 2 + 2, end});
    } else {
      const int end = std::min(tip - static_cast<int>(3.5 * s), drawn.top);
      ink.push_back(Rect{stem, end, stem + 1, bottom + side});
      if (flagged) ink.push_back(Rect{stem, end, stem + side / 2 + 2, tip - side});
    }
  }
  *stems = static_cast<int>(ink.size() - headBoxes);
  // (A head with no stem of its chord: its direction for its tie.)
  for (int i : heads) {
    const size_t k = static_cast<size_t>(i);
    if (p[k].stemmer < 0) p[k].down = notes[k].stemDown;
  }
  // The signs, left of the heads (and of a stem down, a pixel clear of it, as the row draws
  // them).
  const int stemLeft = static_cast<int>(7 * s / 8 - s);
  const int clearOfStem =
      anyDown ? std::max(0, static_cast<int>(-1.2 * s) + row.accidentalSize - stemLeft) + 1 : 0;
  for (int i : heads) {
    const Note& n = notes[static_cast<size_t>(i)];
    p[static_cast<size_t>(i)].signLeftOfStem = anyDown;
    if (!n.sign) continue;
    const int top = std::max(n.top - static_cast<int>(s / 3), 0);
    ink.push_back(Rect{-static_cast<int>(1.2 * s) - n.signOffset - 1 - clearOfStem, top, 0,
                       top + row.accidentalSize});
  }
  *signs = static_cast<int>(ink.size() - headBoxes) - *stems;
  // Dots right of their heads. The ties: a lone head's curves away from its stem, under or over
  // the head; the highest head's over it, the lowest's under it, and those of the heads between
  // run level with their heads from right of the column's heads, curving the way of the nearer
  // end, so that none crosses another or a head.
  // (Ties of heads close together stand apart, each a pixel above the one below it.)
  std::vector<Rect> tieInk;
  constexpr int kTieAway = 8;  // an outer tie's glyph from its head's top, over or under
  int below = 1 << 20;  // the top of the ink of the tie below
  for (size_t t = 0; t < heads.size(); ++t) {
    const size_t k = static_cast<size_t>(heads[t]);
    if (!notes[k].tie) continue;
    Tie& tie = p[k].tie;
    const bool over = heads.size() == 1 ? p[k].down : t + 1 == heads.size() || 2 * t + 1 > heads.size();
    const int top = notes[k].top;
    tie.flip = over;
    if (heads.size() == 1 || t == 0 || t + 1 == heads.size()) {
      tie.dx = p[k].displacement + 4;
      tie.dy = over ? -kTieAway : kTieAway;
    } else {
      tie.dx = side + beside + 1;
      tie.dy = 0;
    }
    Rect box = row.tieInk(tie.dx, top + tie.dy, s / 8, tie.flip);
    if (box.IsEmpty()) continue;
    // (A tie that would run off the row's top or foot stands nearer its head, by a space at
    // most, a tie over its head no nearer than touching its top; a lone head's tie over it that
    // would still leave the row curves under it instead, right of its stem, where that keeps it
    // on the row.)
    if (row.height > 0) {
      const auto beyond = [&row](const Rect& b, bool up) {
        return up ? 1 - b.top : b.bottom - (row.height - 1);
      };
      const auto room = [top](const Rect& b, bool up) { return up ? top - b.bottom : 1 << 20; };
      // (The glyph's ink box is measured again at each step: its rounding differs off the row.)
      const auto nearer = [&](Tie* t, Rect* b, bool up) {
        const int most = static_cast<int>(s);
        for (int moved = 0; beyond(*b, up) > 0 && moved < most;) {
          const int dy = std::min({beyond(*b, up), most - moved, room(*b, up)});
          if (dy <= 0) break;
          moved += dy;
          t->dy += up ? dy : -dy;
          *b = row.tieInk(t->dx, top + t->dy, s / 8, t->flip);
        }
      };
      nearer(&tie, &box, over);
      if (over && heads.size() == 1 && beyond(box, over) > 0) {
        Tie under = tie;
        under.flip = false;
        under.dy = kTieAway;
        Rect other = row.tieInk(under.dx, top + under.dy, s / 8, false);
        nearer(&under, &other, false);
        if (!other.IsEmpty() && beyond(other, false) <= 0) {
          tie = under;
          box = other;
        }
      }
      // (The tie over a column's highest head that would still leave the row runs level with
      // its head from right of the column's heads, as the ties of the heads between do, else
      // curves under it as a lone head's does, where that keeps it on the row clear of the
      // column's other heads.)
      if (over && heads.size() > 1 && beyond(box, true) > 0) {
        const auto clear = [&](const Rect& b) {
          if (b.IsEmpty() || beyond(b, true) > 0 || beyond(b, false) > 0) return false;
          for (size_t h = 0; h < headBoxes; ++h) {
            if (h != t && staff_layout::Meet(b, ink[h])) return false;
          }
          return true;
        };
        Tie level = tie;
        level.dx = side + beside + 1;
        level.dy = 0;
        Rect other = row.tieInk(level.dx, top, s / 8, true);
        if (clear(other)) {
          tie = level;
          box = other;
        } else {
          Tie under = tie;
          under.flip = false;
          under.dy = kTieAway;
          other = row.tieInk(under.dx, top + under.dy, s / 8, false);
          nearer(&under, &other, false);
          if (clear(other)) {
            tie = under;
            box = other;
          }
        }
      }
    }
    if (box.bottom >= below) {
      const int up = box.bottom - below + 1;
      tie.dy -= up;
      box = row.tieInk(tie.dx, top + tie.dy, s / 8, tie.flip);
    }
    below = box.top;
    // (The spacing gives a tie the room of its shortest: see ChordDisplacements.)
    tieInk.push_back(Rect{box.left, box.top, box.left + box.Width() / 2 + 1, box.bottom});
  }
  // The dots of the column's heads in one column right of them all.
  const int dotX = std::max(row.dotSpacing, side + beside + 1);
  for (int i : heads) {
    const size_t k = static_cast<size_t>(i);
    const Note& n = notes[k];
    p[k].dotX = dotX;
    if (const int dots = n.dots) {
      ink.push_back(Rect{dotX, n.top, dotX + row.dotSpacing * (dots - 1) + side, n.top + side});
    }
  }
  *ties = static_cast<int>(tieInk.size());
  ink.insert(ink.end(), tieInk.begin(), tieInk.end());
  return ink;
}

RestOffset PlaceRest(const Rect& home, const std::vector<Rect>& parts, double s, int width,
                     int height) {
  auto clear = [&](int dx, int lift) {
    const Rect box{home.left + dx - 1, home.top + lift - 1, home.right + dx + 1,
                   home.bottom + lift + 1};
    if (home.top + lift < 0 || home.bottom + lift > height || box.right > width) return false;
    for (const Rect& part : parts) {
      if (staff_layout::Meet(part, box)) return false;
    }
    return true;
  };
  RestOffset offset;
  bool found = home.IsEmpty() || clear(0, 0);
  const int most = 3 * static_cast<int>(std::ceil(s));
  // (By whole spaces up or down, the nearest first, then a pixel further right each round.)
  for (int d = 0; !found && d <= most; ++d) {
    for (int m = d == 0 ? 1 : 0; !found && m * s < height; ++m) {
      for (const int way : {-1, 1}) {
        const int l = static_cast<int>(std::lround(way * m * s));
        if (clear(d, l)) {
          offset = RestOffset{d, l};
          found = true;
          break;
        }
      }
    }
  }
  return offset;
}

}  // namespace chord_columns
