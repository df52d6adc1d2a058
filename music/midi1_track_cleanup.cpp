// Clean-ups and queries of a format-1 track: redundant controller and program
// changes, note passes that thin or reshape notes, and small queries.
#include <algorithm>
#include <deque>
#include <vector>

#include "music/controllers.h"
#include "music/midi1_track.h"

namespace {

// Channel numbers index the per-channel arrays of 16 below, so this test has to come before each
// such access.
bool IsChannel(int32_t channel) { return channel >= 0 && channel < 16; }
bool IsCc(const MidiEvent& e, int32_t number) {
  return e.status == kStatusController && e.number == static_cast<uint32_t>(number);
}
// A note-on with velocity 0 counts as a note-off, as MIDI defines it, so for one event IsNoteOn
// and IsNoteOff are never both true.
bool IsNoteOn(const MidiEvent& e) { return e.status == kStatusNoteOn && e.velocity > 0; }
bool IsNoteOff(const MidiEvent& e) {
  return e.status == kStatusNoteOff || (e.status == kStatusNoteOn && e.velocity == 0);
}
// Guards the tables of 128 pitches; a note outside 0 to 127 would index past their ends.
bool InTable(const MidiEvent& e) { return e.note >= 0 && e.note < 128; }

// Reports the error itself, so a caller only has to return, which leaves the track as it was.
bool NeedMode(const MidiTrack& t, int32_t mode) {
  if (t.mode == mode) return true;
  Midi1Track::ErrorMsg(kMdtkInternal);
  return false;
}
bool NeedModes12(const MidiTrack& t) {
  if (t.mode == kTrackEvents || t.mode == kTrackNotes) return true;
  Midi1Track::ErrorMsg(kMdtkInternal);
  return false;
}

constexpr uint32_t kMixControllers[5] = {7, 11, 39, 43, 10};

}  // namespace

// ---------------------------------------------------------------- controllers and programs

void Midi1Track::RemoveRepeatedMixControllers() {
  // Works in either mode, because only controller events are read and changed.
  if (!NeedModes12(*this)) return;
  for (uint32_t number : kMixControllers) {
    // Each controller number gets its own walk with fresh memory. The start value -1 matches no
    // real controller value, so the first change on a channel stays.
    int32_t previous[16];
    std::fill(std::begin(previous), std::end(previous), -1);
    for (int32_t i = 0; i < event_count; ++i) {
      MidiEvent& e = *events[i];
      if (e.status != kStatusController || e.number != number || !IsChannel(e.channel)) continue;
      // With values 100, 100, 90, 100 only the second goes: the comparison is with the value
      // directly before, not with all earlier ones.
      if (e.value == previous[e.channel]) e.MarkDeleted();
      previous[e.channel] = e.value;
    }
  }
  // Marked events keep their slot during the walk, so indices stay valid; the list is closed up
  // once at the end. The other passes here follow the same pattern.
  Compact();
}

void Midi1Track::RemoveUnheardControllers(const int32_t* excepted, int32_t count) {
  bool skip[128] = {};
  // Numbers outside 0 to 127 are ignored, and a null list means no exceptions.
  for (int32_t k = 0; k < count && excepted != nullptr; ++k) {
    if (excepted[k] >= 0 && excepted[k] < 128) skip[excepted[k]] = true;
  }
  // Per channel and number: the last change and whether a note was heard since.
  std::vector<int32_t> last(16 * 128, -1);
  // Both tables are flat, with key channel * 128 + number: channel 2, controller 7 sits at 263.
  std::vector<uint8_t> heard(16 * 128, 0);
  int sounding[16] = {};
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (!IsChannel(e.channel)) continue;
    const int ch = e.channel;
    if (IsNoteOn(e) || e.status == kStatusNote) {
      // A note makes the current value of every controller on its channel audible, so the whole
      // row of 128 flags is set.
      for (size_t n = 0; n < 128; ++n) heard[static_cast<size_t>(ch) * 128 + n] = 1;
      // Only a separate note-on raises the count. A kStatusNote event carries its own duration and
      // has no note-off that would lower it again.
      if (e.status == kStatusNoteOn) ++sounding[ch];
      continue;
    }
    if (IsNoteOff(e)) {
      // A stray note-off must not push the count below zero, or a later sounding note would be
      // taken for silence.
      if (sounding[ch] > 0) --sounding[ch];
      continue;
    }
    if (e.status != kStatusController || e.number >= 128 || skip[e.number]) continue;
    const size_t key = static_cast<size_t>(ch) * 128 + static_cast<size_t>(e.number);
    if (last[key] >= 0 && (e.value == last[key] || !heard[key])) {
      e.MarkDeleted();
      continue;
    }
    last[key] = e.value;
    // A change made while a note sounds is heard at once; one made in silence waits for the next
    // note to set its flag.
    heard[key] = sounding[ch] > 0 ? 1 : 0;
  }
  Compact();
}

// Of several pans on a channel with no note event between them only the last survives. The array
// holds event indices, not values, and a note-on, note-off or whole note ends the run.
void Midi1Track::MergeConsecutivePans() {
  int32_t previous[16];
  std::fill(std::begin(previous), std::end(previous), -1);
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (!IsChannel(e.channel)) continue;
    if (IsNoteOn(e) || IsNoteOff(e) || e.status == kStatusNote) {
      previous[e.channel] = -1;
    } else if (IsCc(e, cc::kPan)) {
      // The earlier pan goes and the new one becomes the candidate: pans 20, 64, 90 before a note
      // leave just 90.
      if (previous[e.channel] >= 0) events[previous[e.channel]]->MarkDeleted();
      previous[e.channel] = i;
    }
  }
  Compact();
}

// Drops a volume change that another one replaces before any note starts. A candidate is the index
// of a volume set in silence; a starting note clears it, because the value is then in use. A
// candidate still open at the end of the track is kept.
void Midi1Track::RemoveUnusedVolumes() {
  int32_t candidate[16];
  int sounding[16] = {};
  std::fill(std::begin(candidate), std::end(candidate), -1);
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (!IsChannel(e.channel)) continue;
    const int ch = e.channel;
    if (IsNoteOn(e) || e.status == kStatusNote) {
      candidate[ch] = -1;
      if (e.status == kStatusNoteOn) ++sounding[ch];
    } else if (IsNoteOff(e)) {
      if (sounding[ch] > 0) --sounding[ch];
    } else if (IsCc(e, cc::kVolume)) {
      if (candidate[ch] >= 0) events[candidate[ch]]->MarkDeleted();
      // A volume that arrives while a note sounds shapes that note, so it never becomes a
      // candidate for deletion.
      candidate[ch] = sounding[ch] == 0 ? i : -1;
    }
  }
  Compact();
}

// Follows bank and program through the track and keeps just the notes played under the wanted
// combination. The state is shared by all channels and starts at 0, 0, 0, so notes ahead of any
// selection survive only if all three arguments are 0.
void Midi1Track::KeepBankAndProgram(int32_t bank_msb, int32_t bank_lsb, int32_t program) {
  if (!NeedMode(*this, kTrackNotes)) return;
  int msb = 0;
  int lsb = 0;
  int current = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (IsCc(e, cc::kBankMsb)) {
      // The state is updated even when the event itself is deleted; otherwise notes after an
      // unwanted bank would be judged by the previous one.
      msb = e.value;
      if (e.value != bank_msb) e.MarkDeleted();
    } else if (IsCc(e, cc::kBankLsb)) {
      lsb = e.value;
      if (e.value != bank_lsb) e.MarkDeleted();
    } else if (e.status == kStatusProgram) {
      current = e.value;
      if (e.value != program) e.MarkDeleted();
    } else if (e.status == kStatusNote) {
      if (msb != bank_msb || lsb != bank_lsb || current != program) e.MarkDeleted();
    }
  }
  Compact();
  // Runs after the notes are gone, since bends that served only those notes may now be
  // superfluous.
  RemoveRedundantBends();
}

// Returns 1 if a program change was found and overwritten, 0 if the track has none; it does not
// insert one.
int Midi1Track::SetFirstProgram(int32_t program) {
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusProgram) {
      events[i]->value = program;
      return 1;
    }
  }
  return 0;
}

// Merges two programs into one, but only when both occur in the track. If either is absent nothing
// changes, so this is not a general rename.
void Midi1Track::ReplaceProgram(int32_t kept, int32_t replaced) {
  bool has_kept = false;
  bool has_replaced = false;
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status != kStatusProgram) continue;
    has_kept |= events[i]->value == kept;
    has_replaced |= events[i]->value == replaced;
  }
  if (!has_kept || !has_replaced) return;
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusProgram && events[i]->value == replaced) events[i]->value = kept;
  }
}

void Midi1Track::SetMixControllersMax() {
  for (int32_t i = 0; i < event_count; ++i) {
    if (IsCc(*events[i], cc::kVolume) || IsCc(*events[i], cc::kExpression)) events[i]->value = 127;
  }
}

void Midi1Track::SetValueOfFirstStatus(uint32_t status_value, int32_t value) {
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == status_value) {
      // Only the low byte is stored: 300 becomes 44, and -1 becomes 255.
      events[i]->value = value & 0xFF;
      return;
    }
  }
}

void Midi1Track::DeleteByStatus(uint32_t status_value, int rule) {
  for (int32_t i = 0; i < event_count; ++i) {
    const bool same = events[i]->status == status_value;
    // Rule 1 keeps just the given status and marks everything else; any other rule marks the given
    // status.
    if (rule == 1 ? !same : same) events[i]->MarkDeleted();
  }
  Compact();
}

// ---------------------------------------------------------------- note passes

void Midi1Track::ShortenRepeatedNotes() {
  if (!NeedMode(*this, kTrackNotes)) return;
  const std::vector<int64_t> ticks = EventTicks();
  // From the end back: the start of the next note of each channel and pitch.
  std::vector<int64_t> next(16 * 128, -1);
  for (int32_t i = event_count - 1; i >= 0; --i) {
    MidiEvent& e = *events[i];
    if (e.status != kStatusNote || !IsChannel(e.channel) || !InTable(e)) continue;
    const size_t key = static_cast<size_t>(e.channel) * 128 + static_cast<size_t>(e.note);
    const int64_t at = ticks[static_cast<size_t>(i)];
    if (next[key] >= 0 && next[key] < at + e.duration) {
      e.duration = static_cast<int32_t>(next[key] - at);
      if (e.duration <= 0) {
        e.MarkDeleted();
        // A note deleted here must not become the next start. Of two equal notes on one tick the
        // one later in the list stays, and earlier notes are measured against it.
        continue;
      }
    }
    next[key] = at;
  }
  Compact();
}

void Midi1Track::DeleteNotesByPitch(int32_t pitch, int rule) {
  if (!NeedMode(*this, kTrackNotes)) return;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (e.status != kStatusNote) continue;
    // Rule 1 removes the given pitch; any other rule removes all notes except that pitch.
    if (rule == 1 ? e.note == pitch : e.note != pitch) e.MarkDeleted();
  }
  Compact();
}

void Midi1Track::DeleteLowerOctaveDoubles() {
  if (!NeedMode(*this, kTrackNotes)) return;
  const std::vector<int64_t> ticks = EventTicks();
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& a = *events[i];
    if (a.status != kStatusNote) continue;
    // Events on one tick are neighbours in the list, so the inner loop can stop at the first
    // different tick.
    for (int32_t j = i + 1; j < event_count && ticks[static_cast<size_t>(j)] == ticks[static_cast<size_t>(i)]; ++j) {
      MidiEvent& b = *events[j];
      // Either note may have been marked by an earlier pair, so both statuses are read again for
      // each pair.
      if (b.status != kStatusNote || a.status != kStatusNote) continue;
      if (b.note == a.note + 12) a.MarkDeleted();
      if (a.note == b.note + 12) b.MarkDeleted();
    }
  }
  Compact();
}

void Midi1Track::KeepTopNoteOfChords(int32_t from, int32_t to) {
  const std::vector<int64_t> ticks = EventTicks();
  int32_t start = 0;
  while (start < event_count) {
    // Events from start up to, but not including, end share one tick and are handled as one group.
    int32_t end = start + 1;
    while (end < event_count && ticks[static_cast<size_t>(end)] == ticks[static_cast<size_t>(start)]) ++end;
    const int64_t t = ticks[static_cast<size_t>(start)];
    // Both ends of the range are included.
    if (t >= from && t <= to) {
      int top = -1;
      for (int32_t i = start; i < end; ++i) {
        if (events[i]->status == kStatusNote) top = std::max(top, events[i]->note);
      }
      for (int32_t i = start; i < end; ++i) {
        if (events[i]->status == kStatusNote && events[i]->note != top) {
          events[i]->MarkDeleted();
          break;
        }
      }
    }
    start = end;
  }
  Compact();
}

// Removes all notes of one pitch, the one with the fewest notes, and returns 1; returns 0 when the
// mode or channel does not fit or no unprotected pitch is left. ReducePitchCount calls it
// repeatedly and relies on that 0 to stop.
int Midi1Track::DeleteLeastUsedPitch(const int32_t* protected_pitches, int32_t count) {
  if (!NeedMode(*this, kTrackNotes) || GetChannel() == kNoChannel) return 0;
  int32_t uses[128] = {};
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusNote && InTable(*events[i])) ++uses[events[i]->note];
  }
  for (int32_t k = 0; k < count && protected_pitches != nullptr; ++k) {
    // A zeroed count looks like an unused pitch, which the search below skips, so protected
    // pitches cannot be chosen.
    if (protected_pitches[k] >= 0 && protected_pitches[k] < 128) uses[protected_pitches[k]] = 0;
  }
  int least = -1;
  for (int p = 0; p < 128; ++p) {
    // With <= a tie goes to the higher pitch: if 40 and 50 both occur twice, 50 is removed.
    if (uses[p] > 0 && (least < 0 || uses[p] <= uses[least])) least = p;
  }
  if (least < 0) return 0;
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusNote && events[i]->note == least) events[i]->MarkDeleted();
  }
  Compact();
  return 1;
}

void Midi1Track::ReducePitchCount(int32_t n, const int32_t* protected_pitches, int32_t count) {
  if (n < 1) {
    ErrorMsg(kM1tkBadPitchCount);
    return;
  }
  if (!NeedMode(*this, kTrackNotes) || GetChannel() == kNoChannel) return;
  int32_t pitches = CountAllDistinctPitches();
  // Each successful call removes exactly one pitch, so the count is lowered without counting
  // again. Protected pitches can leave the track above n.
  while (pitches > n) {
    if (!DeleteLeastUsedPitch(protected_pitches, count)) break;  // nothing more to give up
    --pitches;
  }
}

void Midi1Track::ThinToVoices(int32_t n) {
  if (n < 1) {
    ErrorMsg(kM1tkZeroVoices);
    return;
  }
  if (!NeedMode(*this, kTrackNotes) || GetChannel() == kNoChannel) return;
  if (GetMaxPolyphony(1) <= n) return;
  // Cutting a note short means placing a note-off of its own, so the work is done on separate on
  // and off events and turned back at the end.
  ToEventMode();
  // Indexed by pitch alone, so a repeated note-on of a sounding pitch does not raise the count.
  std::vector<uint8_t> sounding(128, 0);
  int count = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (!InTable(e)) continue;
    if (IsNoteOn(e)) {
      if (count >= n) {
        // The highest sounding note gives way, or with more voices the second highest.
        int highest = -1;
        int second = -1;
        for (int p = 127; p >= 0; --p) {
          if (!sounding[static_cast<size_t>(p)]) continue;
          if (highest < 0) {
            highest = p;
          } else {
            second = p;
            break;
          }
        }
        // With one voice the new note replaces the old. With sounding pitches 48, 55 and 64 and n
        // = 3 the cut falls on 55, which leaves the outer voices in place.
        const int cut = n == 1 || second < 0 ? highest : second;
        if (cut >= 0) {
          // The new note-off takes over the delta of the arriving note-on, whose own becomes 0. A
          // delta of 120 is thus spent once, and both events and all later ones keep their ticks.
          auto* off = new MidiEvent(e.delta);
          off->status = kStatusNoteOff;
          off->channel = e.channel;
          off->note = cut;
          e.delta = 0;
          InsertEvent(i, 2, off);
          // The insertion moves the note-on one place along, so the index follows it; otherwise
          // the same event would be met again.
          ++i;
          sounding[static_cast<size_t>(cut)] = 0;
          --count;
          // The cut note already has its end, so its former note-off is marked. Left in, it could
          // end a later note of the same pitch.
          for (int32_t j = i + 1; j < event_count; ++j) {
            if (IsNoteOff(*events[j]) && events[j]->note == cut) {
              events[j]->MarkDeleted();
              break;
            }
          }
        }
      }
      if (!sounding[static_cast<size_t>(events[i]->note)]) {
        sounding[static_cast<size_t>(events[i]->note)] = 1;
        ++count;
      }
    } else if (IsNoteOff(e) && sounding[static_cast<size_t>(e.note)]) {
      sounding[static_cast<size_t>(e.note)] = 0;
      --count;
    }
  }
  Compact();
  ToNoteMode();
  // A note cut on the very tick it began, as in a chord with more than n notes, comes back with
  // duration 0 and is dropped.
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusNote && events[i]->duration == 0) events[i]->MarkDeleted();
  }
  Compact();
  // The result is only checked and reported here; the changes are not undone.
  if (GetMaxPolyphony(1) > n) ErrorMsg(kM1dtInternalCode);
}

// Scales velocities so that the loudest matching note reaches top, capped at 127; a negative pitch
// means all notes. With a loudest velocity of 80 and top 100, 40 becomes 50. top must not be
// negative, since clamp needs its bounds in order.
void Midi1Track::ScaleVelocitiesOfPitch(int32_t pitch, int32_t top) {
  if (!NeedMode(*this, kTrackNotes)) return;
  int highest = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.status == kStatusNote && (pitch < 0 || e.note == pitch)) highest = std::max(highest, e.velocity);
  }
  // Also covers a track with no matching note, and avoids the division by zero below.
  if (highest <= 0) return;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (e.status != kStatusNote || (pitch >= 0 && e.note != pitch)) continue;
    const auto v = static_cast<int32_t>(static_cast<double>(e.velocity) * top / highest);
    e.velocity = std::clamp(v, 0, std::min(top, 127));
  }
}

// Pairs by order alone and ignores pitch and channel. With note-ons at 0 and 50 and note-offs at
// 80 and 100, the first note lasts 80 and the second 50.
void Midi1Track::ToMonophonicNoteMode() {
  if (!NeedMode(*this, kTrackEvents)) return;
  // One walk: each note-off ends the oldest note-on still waiting; a note-off with
  // none waiting ends nothing. Removed events hand their delta on.
  const std::vector<int64_t> ticks = EventTicks();
  std::deque<int32_t> waiting;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (IsNoteOn(e)) {
      e.status = kStatusNote;
      // Zero marks a note as still open. One that never meets a note-off keeps it and is removed
      // after the walk.
      e.duration = 0;
      waiting.push_back(i);
    } else if (IsNoteOff(e)) {
      if (!waiting.empty()) {
        MidiEvent& on = *events[waiting.front()];
        const int64_t length = ticks[static_cast<size_t>(i)] - ticks[static_cast<size_t>(waiting.front())];
        on.duration = SaturatedDelta(length);
        if (length < 0) ErrorMsg(kM1tkNegativeLength);
        waiting.pop_front();
      }
      e.MarkDeleted();
    }
  }
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusNote && events[i]->duration <= 0) events[i]->MarkDeleted();
  }
  Compact();
  // The mode changes only once no separate on and off events remain, as the note passes expect.
  mode = kTrackNotes;
}

// ---------------------------------------------------------------- queries

int Midi1Track::IsSysExAndMetaOnly() const {
  // A track of meta events alone does not qualify: at least one SysEx event is required.
  if (IsMetaOnly()) return 0;
  bool sysex = false;
  for (int32_t i = 0; i < event_count; ++i) {
    const uint32_t s = events[i]->status;
    if (s == kStatusSysEx || s == kStatusSysExEscape) {
      sysex = true;
    } else if (s != kStatusMeta) {
      return 0;
    }
  }
  return sysex ? 1 : 0;
}

int Midi1Track::IsGsPartSetupTrack() const {
  if (!IsSysExAndMetaOnly()) return 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    // Meta events were already accepted by the test above, so the number check concerns just the
    // SysEx events.
    if (e.status == kStatusMeta) continue;
    if (e.number != 18 && e.number != 69) return 0;
  }
  return 1;
}

int Midi1Track::HasSecondPortName() const {
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.status == kStatusMeta && e.number == 4 && e.IsSecondPortName()) return 1;
  }
  return 0;
}

// A negative number matches any number, and a negative from switches the range off. The range is
// half open: with 0 to 480 an event on tick 480 is not counted.
int32_t Midi1Track::CountInRange(uint32_t status_value, int32_t number, int32_t from,
                                 int32_t to) const {
  int32_t count = 0;
  int64_t tick = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    // The delta is added before any filter, because skipped events also move time forward.
    tick += e.delta;
    if (e.status != status_value) continue;
    if (number >= 0 && e.number != static_cast<uint32_t>(number)) continue;
    if (from >= 0 && (tick < from || tick >= to)) continue;
    ++count;
  }
  return count;
}

// Counts notes that start on the same tick, not those still sounding. Any event with a non-zero
// delta starts a new count, even if it is no note.
int32_t Midi1Track::LargestChord() const {
  int32_t largest = 0;
  int32_t current = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.delta != 0) current = 0;
    if (e.status == kStatusNote) largest = std::max(largest, ++current);
  }
  return largest;
}

// Weights each pitch by duration: 60 held for 300 and 72 held for 100 give 25200 / 400 = 63. The
// fraction is cut off.
int32_t Midi1Track::AveragePitch() const {
  if (mode != kTrackNotes) {
    ErrorMsg(kM1tkNoCentre);
    return 64;
  }
  int64_t weighted = 0;
  int64_t length = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.status != kStatusNote || e.duration <= 0) continue;
    weighted += int64_t{e.note} * e.duration;
    length += e.duration;
  }
  return length > 0 ? static_cast<int32_t>(weighted / length) : 64;  // no notes: the middle
}

// Without notes the result is low 127 and high 0, so low above high tells the caller there were
// none. Either pointer may be null.
void Midi1Track::GetPitchRange(int32_t* low, int32_t* high) const {
  int32_t lo = 127;
  int32_t hi = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status != kStatusNote) continue;
    lo = std::min(lo, events[i]->note);
    hi = std::max(hi, events[i]->note);
  }
  if (low) *low = lo;
  if (high) *high = hi;
}

int Midi1Track::HasPitch(int32_t pitch) const {
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusNote && events[i]->note == pitch) return 1;
  }
  return 0;
}

// Gives the tick where the last note starts, not where it ends, or -1 without notes.
int32_t Midi1Track::LastNoteTick() const {
  int32_t last = -1;
  int64_t tick = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    tick += events[i]->delta;
    if (events[i]->status == kStatusNote) last = SaturatedDelta(tick);
  }
  return last;
}

// Finds the first event strictly later than tick; events on the tick itself are passed over.
// Returns -1 if nothing follows.
int32_t Midi1Track::IndexAfterTick(int32_t tick) const {
  int64_t t = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    t += events[i]->delta;
    if (t > tick) return i;
  }
  return -1;
}

// Here to is included, unlike in CountInRange. A negative from searches the whole track, and
// kAnyStatus accepts every event.
int32_t Midi1Track::LastIndexOfStatusInRange(uint32_t status_value, int32_t from, int32_t to) const {
  int32_t last = -1;
  int64_t t = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    t += events[i]->delta;
    if (from >= 0 && (t < from || t > to)) continue;
    if (status_value == kAnyStatus || events[i]->status == status_value) last = i;
  }
  return last;
}

// Returns -1 when no event has the status.
int Midi1Track::ValueOfFirstStatus(uint32_t status_value) const {
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == status_value) return events[i]->value;
  }
  return -1;
}
