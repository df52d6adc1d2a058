// Note passes and queries of a format-1 track that look at what sounds when: grace
// notes, notes another track shares, bank and program replacement, sounding and
// starting notes, the time around note events, and the phrase finders.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "music/controllers.h"
#include "music/midi1_track.h"

namespace {

// Edits and queries a track by what sounds at a tick, in one of two forms: note mode, where a note
// is one event with a duration, and event mode, where it is a note-on and a note-off. Methods tied
// to one form check it through NeedMode and give up with a neutral answer. The edits mark events
// as deleted and call Compact only after their loop, so indexes and tick tables taken beforehand
// stay valid. The phrase searches first build per-event tables of neighbouring note ticks and
// sounding counts, then scan those.
bool IsNoteOn(const MidiEvent& e) { return e.status == kStatusNoteOn && e.velocity > 0; }
bool IsNoteOff(const MidiEvent& e) {
  // By MIDI convention a note-on with velocity 0 ends a note, so both spellings have to be tested
  // wherever notes are counted down.
  return e.status == kStatusNoteOff || (e.status == kStatusNoteOn && e.velocity == 0);
}
bool IsNoteEvent(const MidiEvent& e) {
  // Takes in the note-mode status too, so the tick distance queries work on a track in either
  // mode.
  return e.status == kStatusNoteOn || e.status == kStatusNoteOff || e.status == kStatusNote;
}
bool IsPitch(int32_t note) { return note >= 0 && note < 128; }
bool IsCc(const MidiEvent& e, int32_t number) {
  return e.status == kStatusController && e.number == static_cast<uint32_t>(number);
}

bool NeedMode(const MidiTrack& t, int32_t mode) {
  if (t.mode == mode) return true;
  Midi1Track::ErrorMsg(kMdtkInternal);
  return false;
}

// The pitches sounding in a note-mode track, followed through an event-mode copy
// (a note-on sounds until the next note-off of its pitch; at one tick note-offs come
// first). Ticks are asked for in ascending order.
class SoundingWalk {
 public:
  // The walk owns its copy, so a caller may mark notes deleted in the track while walking without
  // changing what is reported as sounding.
  explicit SoundingWalk(const MidiTrack& notes) : copy_(notes, 0) { copy_.ToEventMode(); }
  // The flags (128) of the pitches sounding once every event at or before the tick
  // has happened.
  const uint8_t* At(int64_t tick) {
    while (next_ < copy_.event_count) {
      const MidiEvent& e = *copy_.events[next_];
      // tick_ moves only when an event is consumed, so a pending event is measured from the same
      // base next time. With an event at 100, At(50) stops before it and At(100) takes it.
      if (tick_ + e.delta > tick) break;
      tick_ += e.delta;
      ++next_;
      if (!IsPitch(e.note)) continue;
      if (IsNoteOn(e)) {
        flags_[e.note] = 1;
      } else if (IsNoteOff(e)) {
        flags_[e.note] = 0;
      }
    }
    // This points into the walk itself, and the next call to At overwrites it. Channels share one
    // flag per pitch.
    return flags_;
  }

 private:
  MidiTrack copy_;
  int32_t next_ = 0;
  int64_t tick_ = 0;
  uint8_t flags_[128] = {};
};

int32_t Highest(const uint8_t* flags) {
  for (int32_t p = 127; p >= 0; --p) {
    if (flags[p]) return p;
  }
  return -1;
}

// Per event: the tick of the nearest note event strictly later (-1 when none) and
// strictly earlier (-1 when none).
struct NoteNeighbours {
  std::vector<int64_t> tick, next, previous;
};

// Both passes handle all events of one tick as a group. The group receives the tick found so far
// before its own notes are considered, which keeps the neighbours strictly later or earlier. With
// note events at 0, 100, 100 and 250, both events at 100 get next 250 and previous 0.
NoteNeighbours Neighbours(const MidiTrack& track) {
  NoteNeighbours n;
  n.tick = track.EventTicks();
  const auto count = static_cast<size_t>(track.event_count);
  n.next.assign(count, -1);
  n.previous.assign(count, -1);
  int64_t later = -1;
  for (size_t end = count; end > 0;) {
    size_t start = end - 1;
    while (start > 0 && n.tick[start - 1] == n.tick[end - 1]) --start;
    bool has_note = false;
    for (size_t i = start; i < end; ++i) {
      n.next[i] = later;
      has_note |= IsNoteEvent(*track.events[i]);
    }
    if (has_note) later = n.tick[start];
    end = start;
  }
  int64_t earlier = -1;
  for (size_t start = 0; start < count;) {
    size_t end = start + 1;
    while (end < count && n.tick[end] == n.tick[start]) ++end;
    bool has_note = false;
    for (size_t i = start; i < end; ++i) {
      n.previous[i] = earlier;
      has_note |= IsNoteEvent(*track.events[i]);
    }
    if (has_note) earlier = n.tick[start];
    start = end;
  }
  return n;
}

// Notes sounding once each event of an event-mode track has happened.
std::vector<int32_t> SoundingAfter(const MidiTrack& track) {
  std::vector<int32_t> sounding(static_cast<size_t>(track.event_count), 0);
  std::vector<uint8_t> on(16 * 128, 0);
  int32_t count = 0;
  for (int32_t i = 0; i < track.event_count; ++i) {
    const MidiEvent& e = *track.events[i];
    if (IsPitch(e.note) && e.channel >= 0 && e.channel < 16 && (IsNoteOn(e) || IsNoteOff(e))) {
      uint8_t& flag = on[static_cast<size_t>(e.channel) * 128 + static_cast<size_t>(e.note)];
      const uint8_t now = IsNoteOn(e) ? 1 : 0;
      // Adds 1, 0 or -1. Striking a note that already sounds, or ending one that does not, adds 0,
      // so the count cannot drift or fall below zero.
      count += now - flag;
      flag = now;
    }
    // Events that are not notes carry the count forward, so a caller can look up any index,
    // including the one just before a note-on.
    sounding[static_cast<size_t>(i)] = count;
  }
  return sounding;
}

}  // namespace

// ---------------------------------------------------------------- passes

void Midi1Track::MergeGraceNotes(int32_t length) {
  if (!NeedMode(*this, kTrackNotes)) return;
  const int32_t half = length / 2;
  const std::vector<int64_t> ticks = EventTicks();
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& grace = *events[i];
    if (grace.status != kStatusNote || grace.duration > half) continue;
    int32_t j = i + 1;
    while (j < event_count && events[j]->status != kStatusNote) ++j;
    // No note follows this one, so no later event can lead into one either.
    if (j >= event_count) break;
    const MidiEvent& next = *events[j];
    // The second note must be exactly one semitone higher, on the same channel and longer than
    // half. The last condition keeps a run of short chromatic notes from being folded together.
    if (next.delta > half || next.note != grace.note + 1 || next.duration <= half ||
        next.channel != grace.channel) {
      continue;
    }
    // The grace note becomes the note it leads into, from its own start.
    grace.note = next.note;
    grace.velocity = next.velocity;
    // The merged note still ends where the second one did. With length 120, a note at 100 lasting
    // 30 that leads into one at 130 lasting 240 gets 130 + 240 - 100 = 270 ticks.
    grace.duration = SaturatedDelta(ticks[static_cast<size_t>(j)] + next.duration -
                                    ticks[static_cast<size_t>(i)]);
    events[j]->MarkDeleted();
    i = j;
  }
  Compact();
}

void Midi1Track::DropNotesSharedWith(const MidiTrack& other) {
  if (!NeedMode(*this, kTrackNotes) || !NeedMode(other, kTrackNotes)) return;
  SoundingWalk mine(*this);
  SoundingWalk theirs(other);
  const std::vector<int64_t> ticks = EventTicks();
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (e.status != kStatusNote || !IsPitch(e.note)) continue;
    const int64_t t = ticks[static_cast<size_t>(i)];
    const uint8_t* there = theirs.At(t);
    bool shared = false;
    // Compares pitch classes, not pitches: note 64 starts at 4 and tests 4, 16, 28 and so on, so
    // the same note in any octave of the other track counts as shared.
    for (int32_t p = e.note % 12; p < 128 && !shared; p += 12) shared = there[p] != 0;
    // The highest pitch sounding in this track at that tick is kept even when shared, so the top
    // line survives.
    if (shared && Highest(mine.At(t)) != e.note) e.MarkDeleted();
  }
  Compact();
}

void Midi1Track::ReplaceBankAndProgram(int32_t msb, int32_t lsb, int32_t program, int32_t old_msb,
                                       int32_t old_lsb, int32_t old_program) {
  // Each program change that follows bank selects on its channel, with the indexes
  // of the bank selects then in force.
  struct Choice {
    int32_t program, msb, lsb;
  };
  std::vector<Choice> choices;
  int32_t bank_msb[16];
  int32_t bank_lsb[16];
  // An index of -1 means no bank select seen yet on the channel. A program change counts as a
  // choice only once both halves of the bank have been seen.
  std::fill(std::begin(bank_msb), std::end(bank_msb), -1);
  std::fill(std::begin(bank_lsb), std::end(bank_lsb), -1);
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.channel < 0 || e.channel >= 16) continue;
    if (IsCc(e, cc::kBankMsb)) {
      bank_msb[e.channel] = i;
    } else if (IsCc(e, cc::kBankLsb)) {
      bank_lsb[e.channel] = i;
    } else if (e.status == kStatusProgram && bank_msb[e.channel] >= 0 && bank_lsb[e.channel] >= 0) {
      choices.push_back({i, bank_msb[e.channel], bank_lsb[e.channel]});
    }
  }
  auto is = [&](const Choice& c, int32_t m, int32_t l, int32_t p) {
    return events[c.msb]->value == m && events[c.lsb]->value == l && events[c.program]->value == p;
  };
  const bool has_new = std::any_of(choices.begin(), choices.end(),
                                   [&](const Choice& c) { return is(c, msb, lsb, program); });
  // Matches are gathered before anything is written, because several program changes can rest on
  // the same bank selects. Rewriting those for the first would make the second stop matching.
  std::vector<Choice> old;
  for (const Choice& c : choices) {
    if (is(c, old_msb, old_lsb, old_program)) old.push_back(c);
  }
  // The replacement happens only if the new bank and program are already chosen somewhere in this
  // track; otherwise the track stays unchanged.
  if (!has_new || old.empty()) return;
  for (const Choice& c : old) {
    events[c.program]->value = program;
    events[c.msb]->value = msb;
    events[c.lsb]->value = lsb;
  }
}

// ---------------------------------------------------------------- notes by time

int Midi1Track::HasMatchingNote(int32_t from, int32_t to, const MidiEvent& note,
                                int with_velocity) const {
  if (!NeedMode(*this, kTrackNotes)) return 0;
  int64_t t = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    t += e.delta;
    if (t > to) break;
    if (t < from || e.status != kStatusNote) continue;
    // The range includes both ends. Channel is not compared, and velocity only on request.
    if (e.note == note.note && e.duration == note.duration &&
        (!with_velocity || e.velocity == note.velocity)) {
      return 1;
    }
  }
  return 0;
}

int32_t Midi1Track::SharedNotePercent(const MidiTrack& other, int32_t tolerance) const {
  if (!NeedMode(*this, kTrackNotes) || !NeedMode(other, kTrackNotes)) return 0;
  struct Start {
    int64_t tick;
    const MidiEvent* note;
  };
  std::vector<Start> theirs;
  int64_t t = 0;
  for (int32_t i = 0; i < other.event_count; ++i) {
    t += other.events[i]->delta;
    if (other.events[i]->status == kStatusNote) theirs.push_back({t, other.events[i]});
  }
  int64_t total = 0;
  int64_t matched = 0;
  t = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    t += e.delta;
    if (e.status != kStatusNote) continue;
    ++total;
    // The starts were collected in track order and so are sorted by tick, which the binary search
    // needs. With tolerance 10, a note at 100 is compared with starts from 90 to 110 inclusive.
    auto it = std::lower_bound(theirs.begin(), theirs.end(), t - tolerance,
                               [](const Start& s, int64_t tick) { return s.tick < tick; });
    for (; it != theirs.end() && it->tick <= t + tolerance; ++it) {
      if (it->note->note == e.note && it->note->duration == e.duration) {
        ++matched;
        break;
      }
    }
  }
  // The share is of this track's notes, so swapping the tracks can change it. One note of the
  // other track may match several here. Fractions are dropped: 2 of 3 gives 66.
  return total == 0 ? 0 : static_cast<int32_t>(matched * 100 / total);
}

int32_t Midi1Track::NotesSoundingAt(uint8_t* flags, int32_t tick) const {
  // Cleared before the mode check, so a refused call leaves silence in the flags;
  // HighestNoteSoundingAt depends on that to answer -1.
  std::fill(flags, flags + 128, 0);
  if (!NeedMode(*this, kTrackNotes)) return 0;
  SoundingWalk walk(*this);
  const uint8_t* sounding = walk.At(tick);
  std::copy(sounding, sounding + 128, flags);
  return static_cast<int32_t>(std::count(flags, flags + 128, 1));
}

void Midi1Track::NotesStartingAt(int32_t* list, int32_t* count, int32_t tick) const {
  *count = 0;
  if (!NeedMode(*this, kTrackNotes)) return;
  // Collecting into flags first reports a pitch struck twice at the tick once and makes the list
  // ascending. The caller's list needs room for up to 128 entries.
  bool starts[128] = {};
  int64_t t = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    t += e.delta;
    if (t > tick) break;
    if (t == tick && e.status == kStatusNote && e.velocity > 0 && IsPitch(e.note)) {
      starts[e.note] = true;
    }
  }
  for (int32_t p = 0; p < 128; ++p) {
    if (starts[p]) list[(*count)++] = p;
  }
}

int32_t Midi1Track::HighestNoteSoundingAt(int32_t tick) const {
  uint8_t flags[128];
  NotesSoundingAt(flags, tick);
  return Highest(flags);
}

// ---------------------------------------------------------------- time around note events

int32_t Midi1Track::TicksToNextNoteEvent(int32_t index) const {
  if (index < 0 || index >= event_count) return -1;
  int64_t ticks = 0;
  for (int32_t i = index + 1; i < event_count; ++i) {
    ticks += events[i]->delta;
    // Events at the same tick as the index are passed over, so a chord's other notes do not count
    // as the next event.
    if (ticks > 0 && IsNoteEvent(*events[i])) return SaturatedDelta(ticks);
  }
  return -1;
}

int Midi1Track::HasGapAfter(int32_t index, int32_t length) const {
  // With no later note event the distance is -1, so for a length of 0 or more the end of the track
  // is not a gap here, unlike in FindPhraseBoundary.
  return TicksToNextNoteEvent(index) >= length ? 1 : 0;
}

int32_t Midi1Track::TicksSincePreviousNoteEvent(int32_t index) const {
  if (index < 0 || index >= event_count) return -1;
  int64_t ticks = 0;
  for (int32_t i = index; i > 0; --i) {
    // An event's delta is the distance from its predecessor, so it is added before the predecessor
    // is examined.
    ticks += events[i]->delta;
    if (ticks > 0 && IsNoteEvent(*events[i - 1])) return SaturatedDelta(ticks);
  }
  return -1;
}

int32_t Midi1Track::TicksBackToStatus(int32_t index, uint32_t status_value) const {
  if (index < 0 || index >= event_count) return -1;
  int64_t ticks = 0;
  for (int32_t i = index; i > 0; --i) {
    ticks += events[i]->delta;
    if (ticks > 0 && events[i - 1]->status == status_value) return SaturatedDelta(ticks);
  }
  // A status that is not found gives the event's own absolute tick, not -1.
  return SaturatedDelta(ticks + events[0]->delta);  // back to the start
}

int32_t Midi1Track::NextNoteAfterRest(int32_t index, int32_t length) const {
  if (!NeedMode(*this, kTrackEvents)) return -1;
  const std::vector<int32_t> sounding = SoundingAfter(*this);
  int64_t t = 0;
  int64_t rest_from = -1;  // tick of the note-off that began the silence
  // The walk starts at the first event, not at index, so that a rest already under way at index is
  // measured from its true beginning.
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    t += e.delta;
    const int32_t before = i > 0 ? sounding[static_cast<size_t>(i - 1)] : 0;
    if (IsNoteOn(e) && before == 0 && rest_from >= 0 && i > index && t - rest_from >= length) {
      return i;
    }
    // Only a note-off that really brings the count to zero starts a rest; a stray one during
    // silence must not restart the measurement. Silence before the first note is no rest.
    if (IsNoteOff(e) && sounding[static_cast<size_t>(i)] == 0 && before > 0) rest_from = t;
    if (sounding[static_cast<size_t>(i)] > 0) rest_from = -1;
  }
  return -1;
}

int32_t Midi1Track::FindPhraseBoundary(int32_t index, int direction, int32_t length) {
  if (!NeedMode(*this, kTrackEvents)) return -1;
  // This reorders the track itself, and the returned index refers to the new order. Without it, a
  // note starting at the tick where another ends would hide the moment of silence between them.
  MoveNoteOffsBeforeNoteOns();
  if (event_count == 0) return -1;
  index = std::clamp(index, 0, event_count - 1);
  const NoteNeighbours n = Neighbours(*this);
  const std::vector<int32_t> sounding = SoundingAfter(*this);
  auto silent = [&](int32_t i) { return sounding[static_cast<size_t>(i)] == 0; };
  auto gap_after = [&](int32_t i) {
    const auto u = static_cast<size_t>(i);
    // A missing later note event counts as a long enough gap, so the end of the track can be a
    // boundary; gap_before treats the start likewise.
    return n.next[u] < 0 || n.next[u] - n.tick[u] >= length;
  };
  auto gap_before = [&](int32_t i) {
    const auto u = static_cast<size_t>(i);
    return n.previous[u] < 0 || n.tick[u] - n.previous[u] >= length;
  };
  int32_t at = -1;     // a silent position with the rest on the searched side
  int32_t other = -1;  // forwards the next note-on after a rest, backwards the previous
                       // note-off before one
  if (direction == 1) {
    for (int32_t i = index; i < event_count && at < 0; ++i) {
      if (silent(i) && gap_after(i)) at = i;
    }
    // An index late in a rest fails gap_after because the next note is too close. Looking
    // separately for the note-on that ends the rest still finds that boundary.
    for (int32_t i = index + 1; i < event_count && other < 0; ++i) {
      const bool quiet_before = i == 0 || silent(i - 1);
      if (IsNoteOn(*events[i]) && quiet_before && gap_before(i)) other = i;
    }
  } else {
    // Every direction other than 1 searches backwards.
    for (int32_t i = index; i >= 0 && at < 0; --i) {
      if (silent(i) && gap_before(i)) at = i;
    }
    for (int32_t i = index - 1; i >= 0 && other < 0; --i) {
      if (IsNoteOff(*events[i]) && silent(i) && gap_after(i)) other = i;
    }
  }
  if (at < 0) return other;
  if (other < 0) return at;
  // Nearness is counted in events, not ticks, and a tie goes to the silent position. From index
  // 10, candidates at 14 and 12 give 12.
  return std::abs(other - index) < std::abs(at - index) ? other : at;
}

int32_t Midi1Track::FindRepeatedPhrase(int32_t* start, int32_t* end, int32_t length) const {
  *start = -1;
  *end = -1;
  if (!NeedMode(*this, kTrackNotes) || length <= 0) return 0;
  Midi1Track copy(*this, 0);
  copy.KeepOnlyNotes();
  copy.MergeGraceNotes(length);
  // The comparison below needs exactly equal tick distances, so the copy is evened out first. The
  // reported start and end are therefore ticks of this copy.
  copy.Quantize(1, length, 0, 0);
  struct Note {
    int64_t tick;
    int32_t pitch, duration;
  };
  std::vector<Note> notes;
  int64_t t = 0;
  for (int32_t i = 0; i < copy.event_count; ++i) {
    const MidiEvent& e = *copy.events[i];
    t += e.delta;
    if (e.status == kStatusNote) notes.push_back({t, e.note, e.duration});
  }
  // run[j] for the row i: how many notes from i on equal those from j on, pitch for
  // pitch at the same distances, the first run ending before the second begins.
  const auto count = static_cast<int32_t>(notes.size());
  // Only two rows are kept: below holds the results for i + 1 while row is filled for i. The extra
  // element keeps j + 1 in range.
  std::vector<int32_t> below(static_cast<size_t>(count) + 1, 0);
  std::vector<int32_t> row(static_cast<size_t>(count) + 1, 0);
  int32_t best = 0;
  int32_t best_i = -1;
  for (int32_t i = count - 1; i >= 0; --i) {
    // After the swap this row still holds older results, and pairs with different pitches are
    // skipped without writing, so they must read as 0.
    std::fill(row.begin(), row.end(), 0);
    for (int32_t j = count - 1; j > i; --j) {
      const Note& a = notes[static_cast<size_t>(i)];
      const Note& b = notes[static_cast<size_t>(j)];
      if (a.pitch != b.pitch) continue;
      int32_t run = 1;
      if (j + 1 < count) {
        const Note& a2 = notes[static_cast<size_t>(i) + 1];
        const Note& b2 = notes[static_cast<size_t>(j) + 1];
        if (a2.tick - a.tick == b2.tick - b.tick) run += below[static_cast<size_t>(j) + 1];
      }
      // For evenly spaced pitches 60 62 60 62, the pair 1 and 3 gives 1, then the pair 0 and 2
      // gives 1 + 1 = 2, which the distance of 2 just allows. Repeats of a single pitch are capped
      // the same way: neighbours can only give 1.
      run = std::min(run, j - i);
      row[static_cast<size_t>(j)] = run;
      if (run >= best) {  // on equal counts the earlier first occurrence
        best = run;
        best_i = i;
      }
    }
    std::swap(row, below);
  }
  // No pitch occurs twice, so start and end stay -1. A single repeated pitch already counts as a
  // phrase of one note.
  if (best_i < 0) return 0;
  const Note& first = notes[static_cast<size_t>(best_i)];
  const Note& last = notes[static_cast<size_t>(best_i + best - 1)];
  *start = SaturatedDelta(first.tick);
  *end = SaturatedDelta(last.tick + last.duration);
  return best;
}
