// Rhythm edits of the song (triplets, halving and doubling, metre
// conversions, glissando and trill) and the passes that tidy rests.
#include <algorithm>
#include <cstring>
#include <vector>

#include "song/song_bytes.h"
#include "song/song_data.h"

using namespace song_bytes;

namespace {

// Tells sounding notes from the marker values (rest, hold, vacant) that share the slots.
bool IsPitch(int v) { return v >= 0 && v <= 127; }
int Clamp127(int v) { return v < 0 ? 0 : (v > 127 ? 127 : v); }

struct CellSpan {
  int begin, end;  // cell indexes, end excluded
};

}  // namespace

// ---------------------------------------------------------------------------
// Triplets

namespace {
// Cells of bars first..last (last -1 = the song's last bar), cut to the song.
CellSpan BarCells(const CSongData& song, int first, int last) {
  // A beat is two cells of an eighth each. The floor of one beat keeps the bar width positive when
  // the song's beat count is zero.
  const int per_bar = 2 * std::max<int>(song.beats_per_bar, 1);
  if (last < 0) last = song.bar_count - 1;
  if (first < 0) first = 0;
  const int n = song.SongCells();
  const int b = BarCell(first, per_bar, n);
  // Widened before the addition so that the largest int as last bar cannot overflow.
  const int e = BarCell(static_cast<long long>(last) + 1, per_bar, n);
  // If the last bar precedes the first, the span comes out empty and the callers' loops do
  // nothing.
  return {b, std::max(b, e)};
}
}  // namespace

// Turns cells of two sixteenths into cells of three parts with a long first note: (60, 62, vacant)
// becomes (60, hold, 62). A cell whose third slot is in use already has three parts and is left as
// it is.
void CSongData::SixteenthsToTriplet(int first, int last) {
  const CellSpan span = BarCells(*this, first, last);
  for (int c = span.begin; c < span.end; ++c) {
    NoteCell& cell = cells[c];
    if (cell.slot[2] != NoteSlotVacant) continue;
    cell.slot[2] = cell.slot[1];
    cell.slot[1] = NoteSlotHold;
    std::memcpy(cell.lyric[2], cell.lyric[1], 8);
    std::memset(cell.lyric[1], 0, 8);
  }
}

// Works beat by beat on pairs of cells, which together give six sixths of a beat, and shifts the
// onsets to the triplet places 0, 2 and 4. The span starts on a bar line, so a pair does not
// straddle two beats.
void CSongData::MakeTriplets(int first, int last) {
  const CellSpan span = BarCells(*this, first, last);
  // An event moved to a later slot of its cell takes its syllable along; the slot it left
  // holds on.
  const auto move = [](NoteCell& cell, int from, int to) {
    cell.slot[to] = cell.slot[from];
    std::memcpy(cell.lyric[to], cell.lyric[from], 8);
    cell.slot[from] = NoteSlotHold;
    std::memset(cell.lyric[from], 0, 8);
  };
  for (int c = span.begin; c + 1 < span.end; c += 2) {
    NoteCell& a = cells[c];
    NoteCell& b = cells[c + 1];
    const int32_t* A = a.slot;
    int32_t* B = b.slot;
    // Two sixteenths and an off-beat sixteenth: (60, 62, vacant)(hold, 64, vacant) becomes (60,
    // hold, 62)(hold, 64, hold), three even notes on sixths 0, 2 and 4.
    if (IsPitch(A[0]) && IsPitch(A[1]) && A[2] == NoteSlotVacant && B[0] == NoteSlotHold &&
        IsPitch(B[1]) && B[2] == NoteSlotVacant) {
      move(a, 1, 2);
      B[2] = NoteSlotHold;
    } else {
      // Otherwise the two cells are handled separately. Plain eighths (60, hold, vacant)(64, hold,
      // vacant) become (60, hold, hold)(hold, 64, hold), a swung pair of two thirds and one third.
      if (A[2] == NoteSlotVacant) move(a, 1, 2);
      if (B[2] == NoteSlotVacant && B[1] == NoteSlotHold) {
        move(b, 0, 1);
        B[2] = NoteSlotHold;
      }
    }
    // Two sixteenths in the second cell are squeezed into the last third of the beat: (64, 65,
    // vacant) becomes (hold, 64, 65). Slot 1 has to move out before slot 0 moves in, or its note
    // would be overwritten.
    if (IsPitch(B[0]) && IsPitch(B[1]) && B[2] == NoteSlotVacant) {
      move(b, 1, 2);
      move(b, 0, 1);
    }
  }
}

// ---------------------------------------------------------------------------
// Halving and doubling

void CSongData::HalveNoteValues(int first, int last) {
  const int bpb = beats_per_bar;
  if (bpb <= 0 || first < 0 || first >= bar_count) return;
  last = std::min(last, bar_count - 1);
  const int nbars = last - first + 1;
  // The range shrinks to nbars * bpb cells. An odd number would end inside a beat and put the
  // later chords half a beat off their notes, so one bar of three beats is refused while two bars
  // give 6 cells, three whole beats.
  if (nbars < 1 || (nbars * bpb) % 2 != 0) {
    ReportError(0);
    return;
  }
  const int n = SongCells();
  const int per_bar = 2 * bpb;
  std::vector<NoteCell> src(cells, cells + kSongMaxCells);
  std::vector<ChordCell> src_chords(chords, chords + kSongMaxBeats);
  std::vector<uint8_t> src_bf(bass_first, bass_first + kSongMaxBeats);
  std::vector<uint8_t> src_bs(bass_second, bass_second + kSongMaxBeats);

  const int r0 = BarCell(first, per_bar, n);
  const int r1 = BarCell(static_cast<long long>(last) + 1, per_bar, n);
  int w = r0;  // write cell
  int half = 0;
  for (int r = r0; r < r1; ++r) {
    // Four source cells, two beats, make one result beat, which takes the chord and basses of the
    // first of the two; those of the second are dropped. With the range at cell 0, source cell 4
    // is beat 2 and lands on beat 1.
    if ((r - r0) % 4 == 0 && w / 2 < kSongMaxBeats) {
      const int sb = r / 2, tb = w / 2;
      chords[tb] = src_chords[sb];
      bass_first[tb] = src_bf[sb];
      bass_second[tb] = src_bs[sb];
    }
    NoteCell& t = cells[w];
    // Only the first slot of a source eighth survives, now as a sixteenth: cells 0 and 1 fill
    // slots 0 and 1 of cell 0. Events in their later slots are lost.
    t.slot[half] = src[r].slot[0];
    std::memcpy(t.lyric[half], src[r].lyric[0], 8);
    if (half == 1) {
      t.slot[2] = NoteSlotVacant;
      std::memset(t.lyric[2], 0, 8);
      ++w;
      half = 0;
    } else {
      half = 1;
    }
  }
  // The bars after the range move forward with their chords.
  for (int r = r1; r < n; ++r, ++w) {
    cells[w] = src[r];
    // The range was cut by an even number of cells, so r and w are even together and the chords
    // stay under their own notes.
    if ((r & 1) == 0) {
      chords[w / 2] = src_chords[r / 2];
      bass_first[w / 2] = src_bf[r / 2];
      bass_second[w / 2] = src_bs[r / 2];
    }
  }
  const int new_bars = w / per_bar;
  // Taken before bar_count changes, so that the loop below can empty the chords between the new
  // end and the old one.
  const int old_beats = SongBeats();
  bar_count = new_bars;
  for (int b = new_bars * bpb; b < old_beats; ++b) {
    SetField(chords[b].first, 8, "----");
    std::memset(chords[b].second, 0, 8);
    bass_first[b] = 0;
    bass_second[b] = 0;
  }
  UpdatePitchRange(-1);
}

bool CSongData::DoubleNoteValues(int first, int last) {
  const int bpb = beats_per_bar;
  if (bpb <= 0 || first < 0 || first >= bar_count) return false;
  last = std::min(last, bar_count - 1);
  if (last < first) {
    ReportError(0);
    return false;
  }
  const int n = SongCells();
  const int per_bar = 2 * bpb;
  const int r0 = BarCell(first, per_bar, n);
  const int r1 = BarCell(static_cast<long long>(last) + 1, per_bar, n);
  // Only the cells of the range are counted a second time. The size is checked before anything is
  // written, so a refused call leaves the song unchanged.
  const int new_cells = n + (r1 - r0);
  if (new_cells > kSongMaxCells) {
    // The cell arrays end at 2048 eighths: refuse rather than cut the song.
    ReportError(0);
    return false;
  }
  // Each eighth of the range becomes two, each beat two: the song is widened in place from
  // its end, every cell and beat written at or after the place it is read from.
  const auto split_cell = [](const NoteCell& s, NoteCell& a, NoteCell& b) {
    a = NoteCell{};
    b = NoteCell{};
    // A vacant third slot marks a cell of two sixteenths, and each becomes an eighth of its own:
    // (60, 62, vacant) gives (60, hold, vacant)(62, hold, vacant).
    if (s.slot[2] == NoteSlotVacant) {
      a.slot[0] = s.slot[0];
      a.slot[1] = NoteSlotHold;
      a.slot[2] = NoteSlotVacant;
      std::memcpy(a.lyric[0], s.lyric[0], 8);
      b.slot[0] = s.slot[1];
      b.slot[1] = NoteSlotHold;
      b.slot[2] = NoteSlotVacant;
      std::memcpy(b.lyric[0], s.lyric[1], 8);
    } else {
      // Three parts spread over the six slots of two cells, on places 0, 2 and 4: (60, 62, 64)
      // gives (60, hold, 62)(hold, 64, hold). The syllables go to the same places.
      a.slot[0] = s.slot[0];
      a.slot[1] = NoteSlotHold;
      a.slot[2] = s.slot[1];
      std::memcpy(a.lyric[0], s.lyric[0], 8);
      std::memcpy(a.lyric[2], s.lyric[1], 8);
      b.slot[0] = NoteSlotHold;
      b.slot[1] = s.slot[2];
      b.slot[2] = NoteSlotHold;
      std::memcpy(b.lyric[1], s.lyric[2], 8);
    }
  };
  int w = new_cells;
  for (int c = n - 1; c >= 0; --c) {
    // Has to be a copy: near the front the write position meets the read position, and splitting
    // cell 0 clears cell 0 before its slots are used.
    const NoteCell s = cells[c];
    if (c < r0 || c >= r1) {
      cells[--w] = s;
      continue;
    }
    w -= 2;
    split_cell(s, cells[w], cells[w + 1]);
  }

  const int beats = SongBeats();
  // One more beat for each beat that starts inside the range. The backward loop below uses the
  // same test, so its write position ends exactly at beat 0.
  int new_beats = beats;
  for (int bt = 0; bt < beats; ++bt)
    if (2 * bt >= r0 && 2 * bt < r1) ++new_beats;
  const auto put_beat = [this](int at, const ChordCell& chord, uint8_t first, uint8_t second) {
    if (at >= kSongMaxBeats) return;
    chords[at] = chord;
    bass_first[at] = first;
    bass_second[at] = second;
  };
  int wb = new_beats;
  for (int bt = beats - 1; bt >= 0; --bt) {
    const ChordCell cc = chords[bt];
    const uint8_t bf = bass_first[bt], bs = bass_second[bt];
    if (!(2 * bt >= r0 && 2 * bt < r1)) {
      put_beat(--wb, cc, bf, bs);
      continue;
    }
    ChordCell one{}, two{};
    std::memcpy(one.first, cc.first, 8);
    // An empty second name means that the first chord lasts the whole beat. A beat of C and G
    // becomes a beat of C and a beat of G, while a beat of C alone becomes two beats of C.
    std::memcpy(two.first, cc.second[0] ? cc.second : cc.first, 8);
    wb -= 2;
    // Each new beat carries one chord, so the bass of its half of the old beat fills both bass
    // fields.
    put_beat(wb, one, bf, bf);
    put_beat(wb + 1, two, bs, bs);
  }
  bar_count = new_cells / per_bar;
  for (int bt = bar_count * bpb; bt < kSongMaxBeats; ++bt) {
    if (bt >= new_beats) {
      SetField(chords[bt].first, 8, "----");
      std::memset(chords[bt].second, 0, 8);
    }
  }
  UpdatePitchRange(-1);
  return true;
}

// ---------------------------------------------------------------------------
// Metre conversions

bool CSongData::ConvertToSixEight() {
  if (beats_per_bar != 4) {
    ReportError(0);
    return false;
  }
  const int bars = bar_count;
  // One bar of four beats becomes two bars of three, so six beats per source bar have to fit.
  if (bars * 2 * 3 > kSongMaxBeats) {
    ReportError(0);
    return false;
  }
  // The result is half as long again as the source, so writing runs ahead of reading and would
  // destroy notes not yet converted without this copy.
  std::unique_ptr<CSongData> src = CopyFromBars(*this, 0, bars);
  const int src_cells = bars * 8;
  // Every slot of the source becomes one sixteenth of the result.
  int w = 0;  // sixteenth index of the result (2 per cell)
  int holds = 0;
  for (int c = 0; c < src_cells; ++c) {
    for (int s = 0; s < 3; ++s) {
      int v = src->cells[c].slot[s];
      // A cell of two sixteenths also yields three result slots, the vacant one prolonging the
      // second note: (60, 62, vacant) is read as 60, 62, hold.
      if (v == NoteSlotVacant) v = NoteSlotHold;
      if (v == NoteSlotHold) {
        // Twelve sixteenths fill one result bar. A note is followed by at most 11 holds, and the
        // twelfth becomes a rest; the count then starts again, so a longer silence gets a new rest
        // after every 12 slots.
        if (++holds == 12) {
          v = NoteSlotRest;
          holds = 0;
        }
      } else {
        holds = 0;
      }
      const int tc = w / 2, ts = w % 2;
      if (tc >= kSongMaxCells) break;
      cells[tc].slot[ts] = v;
      std::memcpy(cells[tc].lyric[ts], src->cells[c].lyric[s], 8);
      if (ts == 1) {
        cells[tc].slot[2] = NoteSlotVacant;
        std::memset(cells[tc].lyric[2], 0, 8);
      }
      ++w;
    }
  }
  // Chords: two source beats become three.
  auto second_name = [](const ChordCell& cc) { return cc.second[0] ? cc.second : cc.first; };
  auto put = [this](int t, const char* a, const char* b, uint8_t ba, uint8_t bb) {
    if (t >= kSongMaxBeats) return;
    char first[8], second[8];
    std::memcpy(first, a, 8);
    std::memcpy(second, b, 8);
    std::memcpy(chords[t].first, first, 8);
    // Equal halves are stored as one name with an empty second field, the form second_name reads
    // as a chord for the whole beat.
    if (FieldsEqual(first, second, 8))
      std::memset(chords[t].second, 0, 8);
    else
      std::memcpy(chords[t].second, second, 8);
    bass_first[t] = ba;
    bass_second[t] = bb;
  };
  // A source beat now lasts one and a half beats, so the second one starts in the middle of the
  // middle beat. Source beats C and G become C, then C changing to G, then G.
  for (int pair = 0; pair < bars * 2; ++pair) {
    const int b = pair * 2;
    const ChordCell x = src->chords[b];
    const ChordCell y = src->chords[b + 1];
    const uint8_t xf = src->bass_first[b], xs = src->bass_second[b];
    const uint8_t yf = src->bass_first[b + 1], ys = src->bass_second[b + 1];
    const int t = pair * 3;
    put(t, x.first, second_name(x), xf, xs);
    put(t + 1, second_name(x), y.first, xs, yf);
    put(t + 2, second_name(y), second_name(y), ys, yf);
  }
  // Three beats of two eighths: 6/8, not 3/4.
  beats_per_bar = 3;
  metre_kind = 2;
  bar_count = bars * 2;
  // Beats past the new end are reset together with their two cells, so that nothing left from
  // before shows up if the song is lengthened.
  for (int b = bar_count * 3; b < kSongMaxBeats; ++b) {
    SetField(chords[b].first, 8, "----");
    std::memset(chords[b].second, 0, 8);
    ClearCell(2 * b);
    ClearCell(2 * b + 1);
  }
  SetDivisionMode(2);
  UpdatePitchRange(-1);
  return true;
}

bool CSongData::ConvertToFourFourTriplets() {
  if (beats_per_bar != 3) {
    ReportError(0);
    return false;
  }
  const int bars = bar_count;
  // Six cells per bar of three beats. Only their first two slots are read, so a bar supplies 12
  // sixteenths, which regrouped in threes fill 4 cells, or two beats of the new metre.
  const int src_cells = bars * 6;
  std::vector<NoteCell> src(cells, cells + kSongMaxCells);
  std::vector<ChordCell> src_chords(chords, chords + kSongMaxBeats);
  std::vector<uint8_t> src_bf(bass_first, bass_first + kSongMaxBeats);
  std::vector<uint8_t> src_bs(bass_second, bass_second + kSongMaxBeats);
  int w = 0;
  for (int c = 0; c < src_cells && c < kSongMaxCells; ++c) {
    for (int s = 0; s < 2; ++s, ++w) {
      const int tc = w / 3, ts = w % 3;
      cells[tc].slot[ts] = src[c].slot[s];
      std::memcpy(cells[tc].lyric[ts], src[c].lyric[s], 8);
    }
  }
  const int written_cells = (w + 2) / 3;
  for (int bar = 0; bar < bars; ++bar) {
    const int b = bar * 3, t = bar * 2;
    if (b + 2 >= kSongMaxBeats) break;
    chords[t] = src_chords[b];
    bass_first[t] = src_bf[b];
    bass_second[t] = src_bs[b];
    const ChordCell& m = src_chords[b + 1];
    // The new second beat starts halfway through the old middle beat, so it takes that beat's
    // second chord, or its only one, followed by the chord of the third beat. Old beats C, D
    // changing to E, G become C, then E changing to G.
    std::memcpy(chords[t + 1].first, m.second[0] ? m.second : m.first, 8);
    if (FieldsEqual(src_chords[b + 2].first, chords[t + 1].first, 8))
      std::memset(chords[t + 1].second, 0, 8);
    else
      std::memcpy(chords[t + 1].second, src_chords[b + 2].first, 8);
    bass_first[t + 1] = src_bs[b + 1];
    bass_second[t + 1] = src_bf[b + 2];
  }
  beats_per_bar = 4;
  metre_kind = 1;
  // Two old bars share one new bar, rounded up: 3 bars supply 6 beats and make 2 bars of 4, with
  // the last two beats filled below.
  const int new_bars = (bars + 1) / 2;
  const int new_beats = new_bars * 4;
  bar_count = new_bars;
  // An odd last bar leaves half a 4/4 bar: it holds a rest and the last chord.
  for (int c = written_cells; c < new_beats * 2 && c < kSongMaxCells; ++c) ClearCell(c);
  if (written_cells < new_beats * 2 && written_cells < kSongMaxCells)
    cells[written_cells].slot[0] = NoteSlotRest;
  for (int b = bars * 2; b < new_beats && b > 0 && b < kSongMaxBeats; ++b) {
    chords[b] = chords[b - 1];
    std::memset(chords[b].second, 0, 8);
    bass_first[b] = bass_second[b] = bass_second[b - 1];
  }
  for (int b = new_beats; b < kSongMaxBeats; ++b) {
    SetField(chords[b].first, 8, "----");
    std::memset(chords[b].second, 0, 8);
    ClearCell(2 * b);
    ClearCell(2 * b + 1);
  }
  SetDivisionMode(1);
  UpdatePitchRange(-1);
  return true;
}

void CSongData::ChangeMetre(int n) {
  const int old = beats_per_bar;
  if (n == old) return;
  // The product is taken in 64 bits so that a large bar count cannot wrap round and pass the test.
  if (n < 1 || n > 8 || static_cast<long long>(bar_count) * n > kSongMaxBeats) {
    ReportError(0);
    return;
  }
  // Beats change their index with the bar length, so the result is built in a separate song and
  // copied back when all bars have been read.
  std::unique_ptr<CSongData> fresh = std::make_unique<CSongData>();
  fresh->SetKeyName(key_index);
  fresh->bar_count = bar_count;
  fresh->beats_per_bar = n;
  fresh->ResetChords();
  for (int bar = 0; bar < bar_count; ++bar) {
    if (!((old == 4 && n == 3) || (old == 3 && n == 4))) {
      ReportError(0);
      continue;
    }
    // The first three beats keep their place in the bar, so going from 4 to 3 drops the fourth. In
    // bar 2, source beat 8 then goes to beat 6.
    for (int i = 0; i < 3; ++i) {
      const int sb = bar * old + i, tb = bar * n + i;
      fresh->chords[tb] = chords[sb];
      fresh->bass_first[tb] = bass_first[sb];
      fresh->bass_second[tb] = bass_second[sb];
      fresh->cells[2 * tb] = cells[2 * sb];
      fresh->cells[2 * tb + 1] = cells[2 * sb + 1];
    }
    // Going from 3 to 4, the added beat repeats the chord and basses of the third beat but none of
    // its notes.
    if (n == 4) {
      const int tb = bar * 4 + 3, sb = bar * 3 + 2;
      fresh->chords[tb] = chords[sb];
      fresh->bass_first[tb] = bass_first[sb];
      fresh->bass_second[tb] = bass_second[sb];
    }
  }
  std::memcpy(chords, fresh->chords, sizeof chords);
  std::memcpy(cells, fresh->cells, sizeof cells);
  std::memcpy(bass_first, fresh->bass_first, sizeof bass_first);
  std::memcpy(bass_second, fresh->bass_second, sizeof bass_second);
  beats_per_bar = n;
  UpdatePitchRange(-1);
}

// ---------------------------------------------------------------------------
// Glissando and trill

namespace {
// The pitch a run starts from: the cell's first slot, else the pitch that the
// previous cell's third part holds (moved one step by `step`).
int RunStart(const CSongData& song, int c, int step) {
  if (IsPitch(song.cells[c].slot[0])) return song.cells[c].slot[0];
  // With a previous third part of 64, an upward run starts at 65, while a trill passes step 0 and
  // starts on 64 itself. The result is -1 if neither place has a pitch, and the callers then
  // change nothing.
  if (c > 0 && IsPitch(song.cells[c - 1].slot[2])) return Clamp127(song.cells[c - 1].slot[2] + step);
  return -1;
}
}  // namespace

void CSongData::SetGlissando(int bar, int eighth, bool upward) {
  const int c = CellIndex(bar, eighth);
  if (c < 0) return;
  const int step = upward ? 1 : -1;
  const int start = RunStart(*this, c, step);
  if (start < 0) return;
  // Fills six slots, two cells, with semitone steps: from 60 upward (60, 61, 62)(63, 64, 65),
  // replacing what was there. At either end of the pitch range the last value repeats, so 125
  // gives 125, 126 and then 127 four times.
  for (int i = 0; i < 6; ++i) {
    const int k = c + i / 3;
    if (k >= kSongMaxCells) break;
    cells[k].slot[i % 3] = Clamp127(start + step * i);
  }
  UpdatePitchRange(-1);
}

void CSongData::SetTrill(int bar, int eighth) {
  const int c = CellIndex(bar, eighth);
  if (c < 0) return;
  const int p = RunStart(*this, c, 0);
  if (p < 0) return;
  // As many cells as a bar has, counted from the starting cell, so a trill begun inside a bar runs
  // on into the next.
  const int count = 2 * beats_per_bar;
  for (int i = 0; i < count * 3; ++i) {
    const int k = c + i / 3;
    if (k >= kSongMaxCells) break;
    // The alternation follows the running index and not the slot, so it continues across cells: 60
    // gives (60, 59, 60)(59, 60, 59). A trill on pitch 0 stays on 0.
    cells[k].slot[i % 3] = (i % 2 == 0) ? p : std::max(0, p - 1);
  }
  UpdatePitchRange(-1);
}

// ---------------------------------------------------------------------------
// Rest repairs

void CSongData::RestartRestsAtBeats() {
  // Going upward matters, as a rest written into the next cell is itself examined in the next
  // round. The bound leaves room for reading cell c + 1.
  for (int c = 0; c < kSongMaxCells - 1; ++c) {
    const int32_t* s = cells[c].slot;
    const bool second_sixteenth = s[1] == NoteSlotRest && s[2] == NoteSlotVacant;
    // An odd cell is the second eighth of its beat, so the cell after it opens a new beat. If the
    // silence goes on there as a hold, it is written as a rest again.
    const bool second_half = (c & 1) && s[0] == NoteSlotRest && s[1] == NoteSlotHold &&
                             (s[2] == NoteSlotHold || s[2] == NoteSlotVacant);
    if ((second_sixteenth || second_half) && cells[c + 1].slot[0] == NoteSlotHold)
      cells[c + 1].slot[0] = NoteSlotRest;
  }
}

void CSongData::NormalizeRests() {
  const int n = SongCells();
  // Starts as a rest, so holds before the first event count as silence.
  int last = NoteSlotRest;
  for (int c = 0; c + 1 < n; ++c) {
    int32_t* s = cells[c].slot;
    const bool bar_first = IsBarStartCell(c);
    for (int k = 0; k < 3; ++k) {
      if (last == NoteSlotRest && s[k] == NoteSlotRest) {
        // A rest that follows a rest continues it.
        if (k > 0) {
          s[k] = NoteSlotHold;
        } else if (!bar_first) {
          // The end of each round writes a rest after a cell whose last part is a rest. That rest
          // must be kept here, or the next round would turn it straight back into a hold.
          const int32_t* p = c > 0 ? cells[c - 1].slot : nullptr;
          const bool prev_keeps =
              p && ((p[1] == NoteSlotRest && p[2] == NoteSlotVacant) || p[2] == NoteSlotRest);
          if (!prev_keeps) s[0] = NoteSlotHold;
        }
      }
      // Holds and vacant slots are no events of their own, so the last real note or rest stays in
      // force through them.
      if (s[k] != NoteSlotHold && s[k] != NoteSlotVacant) last = s[k];
      // Silence that reaches a bar line is restated there: in the second of two silent bars the
      // opening hold becomes a rest.
      if (k == 0 && bar_first && s[0] == NoteSlotHold && last == NoteSlotRest)
        s[0] = NoteSlotRest;
    }
    if (((s[1] == NoteSlotRest && s[2] == NoteSlotVacant) || s[2] == NoteSlotRest) &&
        cells[c + 1].slot[0] == NoteSlotHold)
      cells[c + 1].slot[0] = NoteSlotRest;
  }
}

bool CSongData::ClearRestLyrics() {
  bool cleared = false;
  for (auto& cell : cells) {
    for (int s = 0; s < 3; ++s) {
      if (TakesLyric(cell.slot[s])) continue;
      for (char& byte : cell.lyric[s]) {
        // Noted before the byte is wiped. All eight bytes are tested and cleared, so text behind a
        // terminator counts as well.
        cleared = cleared || byte != 0;
        byte = 0;
      }
    }
  }
  return cleared;
}

// Treats the song as one row of slots and lets a note ring through a rest that ends at once in
// another note: (60, rest, 62) becomes (60, hold, 62). A rest followed by a hold is longer and
// stays.
void CSongData::FillShortRests() {
  const int total = SongCells() * 3;
  auto at = [this](int i) -> int32_t& { return cells[i / 3].slot[i % 3]; };
  int last = -1;
  for (int i = 0; i + 2 < total; ++i) {
    int32_t& v = at(i);
    if (v == NoteSlotRest && IsPitch(last)) {
      int next = at(i + 1);
      // In a cell of two sixteenths the vacant slot is skipped to reach the next cell: for (60,
      // rest, vacant)(62, ...) the pitch is found two slots on. The loop bound keeps that
      // look-ahead inside the song.
      if (next == NoteSlotVacant) next = at(i + 2);
      if (IsPitch(next)) v = NoteSlotHold;
    }
    if (v >= NoteSlotRest) last = v;
  }
}

bool CSongData::RepairSlotValues() {
  bool changed = false;
  const int n = SongCells();
  for (int c = 0; c < n; ++c) {
    int32_t* s = cells[c].slot;
    for (int k = 0; k < 3; ++k)
      if (s[k] < NoteSlotVacant) {
        // A vacant third slot leaves a valid cell of two sixteenths, whereas the first two slots
        // need an event, so they get a rest.
        s[k] = k == 2 ? NoteSlotVacant : NoteSlotRest;
        changed = true;
      }
  }
  return changed;
}

// Looks only at the first two slots, the third being left alone, and reports an error for each
// value replaced, where RepairSlotValues just answers whether it changed anything.
void CSongData::RepairLowSlots() {
  const int n = SongCells();
  for (int c = 0; c < n; ++c)
    for (int k = 0; k < 2; ++k)
      if (cells[c].slot[k] < NoteSlotRap) {
        cells[c].slot[k] = NoteSlotRest;
        ReportError(0);
      }
}
