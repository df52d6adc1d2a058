// MIDI track: read-only questions about the events (channel, programs, controllers,
// times, tempi, counts and predicates). Ticks are absolute; ranges [from, to) unless
// a question says otherwise.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "music/controllers.h"
#include "music/midi_track.h"
#include "util/gne_music.h"

namespace {

// Answers read-only questions about a track by scanning its event array, where an event stores a
// delta from the one before it rather than its own time. Questions about time go through a shared
// walker that turns deltas into absolute ticks and lets the visitor stop early; order-only
// questions loop over the array directly. The track's mode decides how notes appear: separate
// note-on and note-off events in event mode, or single events carrying a duration in note mode.
// Questions tied to one form check the mode first, while length and last note-off convert a
// temporary copy when needed. The predicates near the end are mostly thin wrappers around two
// helpers, one for a single tick and one for a range.
bool Is(const MidiEvent& e, uint32_t status) { return e.status == status; }

// Calls fn(event, absolute tick, index) for every event in order; fn returns false to stop.
template <typename Fn>
void Walk(const MidiTrack& t, Fn fn) {
  // The sum is 64-bit so that long tracks do not overflow; callers narrow it through
  // SaturatedDelta when they return 32 bits. Visitors that stop at the first tick past their limit
  // rely on deltas not being negative, since ticks then never go backwards.
  int64_t tick = 0;
  for (int32_t i = 0; i < t.event_count; ++i) {
    tick += t.events[i]->delta;
    if (!fn(*t.events[i], tick, i)) return;
  }
}

// Reports a wrong mode through ErrorMsg and returns false, leaving each caller to return its own
// fallback (0 or -1), so a fallback value can also mean that the mode was wrong.
bool NeedMode2(const MidiTrack& t) {
  if (t.mode == kTrackNotes) return true;
  MidiTrack::ErrorMsg(kMdtkInternal);
  return false;
}

bool NeedMode12(const MidiTrack& t) {
  if (t.mode == kTrackEvents || t.mode == kTrackNotes) return true;
  MidiTrack::ErrorMsg(kMdtkInternal);
  return false;
}

// Event-mode copy of a note-mode track (only its events: no byte buffer is needed).
std::unique_ptr<MidiTrack> EventModeCopy(const MidiTrack& t) {
  // The conversion rewrites events, so it must run on a copy: the callers are const and their
  // track has to stay in note mode.
  auto copy = std::make_unique<MidiTrack>(t, 0);
  copy->ToEventMode();
  return copy;
}

// Tempo is microseconds per quarter note and division is ticks per quarter: 240 ticks at division
// 480 and tempo 500000 give 0.5 * 500000 = 250000. A fraction of a microsecond is cut off, and a
// division or span of zero or less yields 0.
int64_t SpanMicroseconds(int64_t ticks, int32_t division, int32_t tempo) {
  if (division <= 0 || ticks <= 0) return 0;
  return static_cast<int64_t>(static_cast<double>(ticks) / division * tempo);
}

}  // namespace

// ---------------------------------------------------------------- channel, programs, controllers

int MidiTrack::GetChannel() const {
  // Takes the channel of the first event that has one. SysEx events are passed over even when
  // their channel field is set, and a track without a suitable event yields kNoChannel.
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.channel != kNoChannel && e.status != kStatusSysEx && e.status != kStatusSysExEscape) {
      return e.channel;
    }
  }
  return kNoChannel;
}

int MidiTrack::GetFirstProgramOfChannel(int32_t channel) const {
  for (int32_t i = 0; i < event_count; ++i) {
    if (Is(*events[i], kStatusProgram) && events[i]->channel == channel) return events[i]->value;
  }
  // Program 0 is a valid answer, so -1 stands for no program change on this channel.
  return -1;
}

int MidiTrack::GetLastProgram(int32_t channel) const {
  // Scanning from the back makes the first match the latest program change, without visiting the
  // rest.
  for (int32_t i = event_count - 1; i >= 0; --i) {
    if (Is(*events[i], kStatusProgram) && events[i]->channel == channel) return events[i]->value;
  }
  return -1;
}

// Gives three kinds of answer: -1 when the channel has no program change, 0 when all of its
// changes select program 0, otherwise the first other value. Changes to 0, 0 and 5 give 5.
int MidiTrack::GetFirstNonZeroProgram(int32_t channel) const {
  int result = -1;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (!Is(e, kStatusProgram) || e.channel != channel) continue;
    if (e.value != 0) return e.value;
    result = 0;
  }
  return result;
}

// Same three-way answer as GetFirstNonZeroProgram, but taken over all channels together.
int MidiTrack::GetFirstNonZeroProgramAny() const {
  int result = -1;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (!Is(e, kStatusProgram)) continue;
    if (e.value != 0) return e.value;
    result = 0;
  }
  return result;
}

// Finds the program in force at a tick by letting each later match overwrite the result. With
// inclusive nonzero, a change exactly on tick counts; otherwise the walk stops before it. Returns
// -1 if no change came in time.
int MidiTrack::GetProgramBefore(int32_t channel, int32_t tick, int inclusive) const {
  if (!NeedMode12(*this)) return -1;
  int result = -1;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (inclusive ? t > tick : t >= tick) return false;
    if (Is(e, kStatusProgram) && e.channel == channel) result = e.value;
    return true;
  });
  return result;
}

// The caller must supply room for 128 ints, which are cleared before marking. Entry 0 is set even
// without a program change, so program 0 counts as used on any channel. The return value is the
// track's event count, not the number of programs, and null flags skip straight to it.
int MidiTrack::ProgramsUsed(int32_t channel, int* flags128) const {
  if (flags128 == nullptr) return event_count;
  std::fill(flags128, flags128 + 128, 0);
  flags128[0] = 1;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (Is(e, kStatusProgram) && e.channel == channel && e.value >= 0 && e.value < 128) {
      flags128[e.value] = 1;
    }
  }
  return event_count;
}

int MidiTrack::GetFirstControllerValue(int32_t number) const {
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (Is(e, kStatusController) && e.number == static_cast<uint32_t>(number)) return e.value;
  }
  return -1;
}

int MidiTrack::GetFirstControllerValueOfChannel(int32_t number, int32_t channel) const {
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (Is(e, kStatusController) && e.number == static_cast<uint32_t>(number) &&
        e.channel == channel)
      return e.value;
  }
  return -1;
}

int MidiTrack::GetMaxControllerValue(int32_t number) const {
  int result = 0;
  bool any = false;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (Is(e, kStatusController) && e.number == static_cast<uint32_t>(number)) {
      // The first match replaces the initial 0 instead of being compared with it, so a maximum
      // below 0 would survive. With no match the result stays 0, which looks the same as a real
      // maximum of 0.
      result = any ? std::max(result, e.value) : e.value;
      any = true;
    }
  }
  return result;
}

// Works like GetProgramBefore for one controller on one channel: the last value set before tick,
// or up to and including it when inclusive is nonzero, and -1 if there is none.
int MidiTrack::GetControllerValueBefore(int32_t number, int32_t channel, int32_t tick,
                                        int inclusive) const {
  if (!NeedMode12(*this)) return -1;
  int result = -1;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (inclusive ? t > tick : t >= tick) return false;
    if (Is(e, kStatusController) && e.number == static_cast<uint32_t>(number) &&
        e.channel == channel)
      result = e.value;
    return true;
  });
  return result;
}

namespace {

// Returns the value of the last matching controller event on any channel, or -1. The whole track
// is scanned because the count decides the warning, which is raised when there are at least two
// matches and warn is exactly 1.
int LastControllerValue(const MidiTrack& t, uint32_t number, int warn, uint32_t warning) {
  int result = -1;
  int count = 0;
  for (int32_t i = 0; i < t.event_count; ++i) {
    const MidiEvent& e = *t.events[i];
    if (e.status == kStatusController && e.number == number) {
      result = e.value;
      ++count;
    }
  }
  if (count > 1 && warn == 1) MidiTrack::WarningMsg(warning);
  return result;
}

// Here the upper bound is inclusive: an event exactly at to still matches. out_channel may be null
// and is written only on a match, so after a result of -1 it keeps whatever the caller put there.
int FirstTickOf(const MidiTrack& t, int32_t* out_channel, int64_t from, int64_t to,
                const std::function<bool(const MidiEvent&)>& pred) {
  int result = -1;
  Walk(t, [&](const MidiEvent& e, int64_t tick, int32_t) {
    if (tick > to) return false;
    if (tick >= from && pred(e)) {
      result = SaturatedDelta(tick);
      if (out_channel != nullptr) *out_channel = e.channel;
      return false;
    }
    return true;
  });
  return result;
}

}  // namespace

int MidiTrack::GetVolume(int warn) const {
  return LastControllerValue(*this, cc::kVolume, warn, kMdtkManyVolumes);
}

int MidiTrack::GetPan(int warn) const {
  return LastControllerValue(*this, cc::kPan, warn, kMdtkManyPans);
}

int MidiTrack::FindFirstController(int32_t number, int32_t* out_channel) const {
  // The 32-bit limits stand for the whole track, though an event later than INT32_MAX ticks is not
  // found because the walk compares 64-bit ticks.
  return FindFirstControllerBetween(number, out_channel, INT32_MIN, INT32_MAX);
}

int MidiTrack::FindFirstControllerBetween(int32_t number, int32_t* out_channel, int32_t from,
                                          int32_t to) const {
  return FirstTickOf(*this, out_channel, from, to, [&](const MidiEvent& e) {
    return e.status == kStatusController && e.number == static_cast<uint32_t>(number);
  });
}

int MidiTrack::FindFirstPitchBend(int32_t* out_channel) const {
  return FindFirstPitchBendBetween(out_channel, INT32_MIN, INT32_MAX);
}

int MidiTrack::FindFirstPitchBendBetween(int32_t* out_channel, int32_t from, int32_t to) const {
  return FirstTickOf(*this, out_channel, from, to,
                     [](const MidiEvent& e) { return e.status == kStatusPitchBend; });
}

int MidiTrack::GetPitchBendAt(int32_t /*channel*/, int32_t tick) const {
  // 8192 is the centre of the 14-bit pitch bend range, returned when no bend comes before tick. A
  // bend event keeps its high seven bits in value and its low seven in note, so value 64 with note
  // 0 gives 64 * 128 + 0 = 8192. A bend exactly on tick does not count yet.
  int result = 8192;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (t >= tick) return false;
    if (Is(e, kStatusPitchBend)) result = e.value * 128 + e.note;
    return true;
  });
  return result;
}

// Returns 1, -1 or 0 for a bend above, below or equal to the nearest earlier one, whatever its
// channel. The comparison uses value, the high part, so two bends differing just in note compare
// as equal. The first bend in a track returns 0, as does an index that is out of range or not a
// bend, after an error message.
int MidiTrack::CompareWithPreviousBend(int32_t index) const {
  if (index < 0 || index >= event_count || !Is(*events[index], kStatusPitchBend)) {
    ErrorMsg(kMdtkBadBend);
    return 0;
  }
  for (int32_t i = index - 1; i >= 0; --i) {
    if (!Is(*events[i], kStatusPitchBend)) continue;
    int a = events[index]->value, b = events[i]->value;
    return a > b ? 1 : (a < b ? -1 : 0);
  }
  return 0;
}

// ---------------------------------------------------------------- times

int32_t MidiTrack::GetEventTime(int32_t index) const {
  if (index < 0) return 0;
  int64_t t = 0;
  for (int32_t i = 0; i <= index && i < event_count; ++i) t += events[i]->delta;
  return SaturatedDelta(t);
}

// Finds the first event at or after tick. If all events come earlier, the last index is returned,
// and an empty track gives -1, so the result must be checked before it is used as an index.
int32_t MidiTrack::IndexAtTime(int32_t tick) const {
  int32_t result = event_count - 1;
  Walk(*this, [&](const MidiEvent&, int64_t t, int32_t i) {
    if (t >= tick) {
      result = i;
      return false;
    }
    return true;
  });
  return result;
}

int32_t MidiTrack::CountEventsBetween(int32_t from, int32_t to) const {
  // Both end indexes are counted: with events at ticks 0, 10 and 20, asking from 10 to 20 gives 2
  // - 1 + 1 = 2, so an event on to is included.
  return IndexAtTime(to) - IndexAtTime(from) + 1;
}

// A delta of 0 means the same tick as the event before, so this moves to the last event sharing
// the tick of index. With deltas 0, 0, 5, index 0 leads to 1. An index at or past the end comes
// back unchanged.
int32_t MidiTrack::GetGroupEnd(int32_t index) const {
  if (index < 0) return index;
  while (index + 1 < event_count && events[index + 1]->delta == 0) ++index;
  return index;
}

int32_t MidiTrack::FindFirstEventTime(uint32_t status_value, uint32_t number_value) const {
  int32_t result = -1;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (e.status == status_value && e.number == number_value) {
      result = SaturatedDelta(t);
      return false;
    }
    return true;
  });
  return result;
}

int32_t MidiTrack::GetFirstNoteOnTime() const {
  if (!NeedMode12(*this)) return 0;
  // The starting event of a note has a different status in each mode, so the status to look for
  // must follow the mode.
  const uint32_t wanted = mode == kTrackEvents ? kStatusNoteOn : kStatusNote;
  int32_t result = -1;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (e.status == wanted) {
      result = SaturatedDelta(t);
      return false;
    }
    return true;
  });
  // With no note, the track's length stands in for the start, so callers get a time at the end
  // rather than -1.
  return result >= 0 ? result : GetLength();
}

// Looks for note-mode notes without checking the mode; a track in event mode holds them as
// note-ons, so there the result falls back to the length.
int32_t MidiTrack::GetFirstNoteTime() const {
  int32_t result = FindFirstEventTimeOfStatus(kStatusNote);
  return result >= 0 ? result : GetLength();
}

int32_t MidiTrack::FindFirstEventTimeOfStatus(uint32_t status_value) const {
  int32_t result = -1;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (e.status == status_value) {
      result = SaturatedDelta(t);
      return false;
    }
    return true;
  });
  return result;
}

// Runs two searches in one walk: the first note at or after from, and the first event of any kind
// at or after to. The note wins if it starts before to; otherwise the later event's tick is
// returned, or the length if there is none. With from 0, to 100, an event at 110 and a note at
// 120, the answer is 110, so a result of to or more means no note in the range.
int32_t MidiTrack::GetFirstNoteTimeBetween(int32_t from, int32_t to) const {
  int32_t note_tick = -1, event_tick = -1;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (note_tick < 0 && t >= from && e.status == kStatusNote) note_tick = SaturatedDelta(t);
    if (event_tick < 0 && t >= to) event_tick = SaturatedDelta(t);
    return note_tick < 0 || event_tick < 0;
  });
  if (note_tick >= 0 && note_tick < to) return note_tick;
  if (event_tick >= 0) return event_tick;
  return GetLength();
}

int32_t MidiTrack::GetLastNoteStartBetween(int32_t from, int32_t to) const {
  // Stays 0 when no note starts in the range, which cannot be told apart from a note starting at
  // tick 0.
  int32_t result = 0;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (t >= to) return false;
    if (t >= from && e.status == kStatusNote) result = SaturatedDelta(t);
    return true;
  });
  return result;
}

// Measures from the event at index, so its own delta is left out and a following note on the same
// tick gives 0. A negative index is treated as 0. An index past the end gives 0, while -1 means
// that no note follows.
int32_t MidiTrack::GetTimeToNextNoteOn(int32_t index) const {
  if (!NeedMode12(*this)) return 0;
  if (index >= event_count) return 0;
  if (index < 0) index = 0;
  if (index == event_count - 1) return -1;
  const uint32_t wanted = mode == kTrackEvents ? kStatusNoteOn : kStatusNote;
  int64_t sum = 0;
  for (int32_t i = index + 1; i < event_count; ++i) {
    sum += events[i]->delta;
    if (events[i]->status == wanted) return SaturatedDelta(sum);
  }
  return -1;
}

// Counterpart of GetTimeToNextNoteOn for note-mode events, without a mode check. An index past the
// end skips the loop and gives -1 here, not 0.
int32_t MidiTrack::GetTimeToNextNote(int32_t index) const {
  if (index < 0) index = 0;
  int64_t sum = 0;
  for (int32_t i = index + 1; i < event_count; ++i) {
    sum += events[i]->delta;
    if (events[i]->status == kStatusNote) return SaturatedDelta(sum);
  }
  return -1;
}

int32_t MidiTrack::GetNoteDurationAt(int32_t tick) const {
  if (!NeedMode2(*this)) return -1;
  int32_t result = -1;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (t > tick) return false;
    // The note must start exactly on tick; one still sounding from earlier is not considered. In a
    // chord, the first note in event order supplies the duration.
    if (t == tick && e.status == kStatusNote) {
      result = e.duration;
      return false;
    }
    return true;
  });
  return result;
}

// A wrong mode is reported, but the scan still runs and the outputs are still written. Either
// output pointer may be null, and both values are -1 when no note starts at or after tick.
void MidiTrack::FindHighestNoteFrom(int32_t tick, int32_t* out_pitch, int32_t* out_tick) const {
  if (mode != kTrackNotes) ErrorMsg(kMdtkInternal);
  int32_t pitch = -1, at = -1;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    // The strict comparison keeps the earliest of several equally high notes.
    if (t >= tick && e.status == kStatusNote && e.note > pitch) {
      pitch = e.note;
      at = SaturatedDelta(t);
    }
    return true;
  });
  if (out_pitch) *out_pitch = pitch;
  if (out_tick) *out_tick = at;
}

// Returns an index, not a time. Without notes it is event_count, which suits a loop bound but must
// not be used to read an event; in the wrong mode it is 0.
int32_t MidiTrack::FindFirstNote() const {
  if (!NeedMode2(*this)) return 0;
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusNote) return i;
  }
  return event_count;
}

// Accepts event mode only, where note-offs exist as events of their own. Returns 0 when there are
// none.
int32_t MidiTrack::GetLastNoteOffTime() const {
  if (mode != kTrackEvents) {
    ErrorMsg(kMdtkInternal);
    return 0;
  }
  int32_t result = 0;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (e.status == kStatusNoteOff) result = SaturatedDelta(t);
    return true;
  });
  return result;
}

int32_t MidiTrack::GetLastNoteOffTimeAny() const {
  // The recursion goes one level deep, because the copy is no longer in note mode and takes the
  // path below.
  if (mode == kTrackNotes) return EventModeCopy(*this)->GetLastNoteOffTimeAny();
  int32_t result = -1;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (e.status == kStatusNoteOff) result = SaturatedDelta(t);
    return true;
  });
  if (result >= 0) return result;
  // Without a note-off the answer is the tick of the first event, which equals its delta, or 0 for
  // an empty track.
  return event_count > 0 ? events[0]->delta : 0;
}

// Takes the maximum over all events because the last one to start need not be the last to end: a
// note at 0 lasting 960 outlives one at 480 lasting 120, so the end is 960. Other events count
// with their own tick.
int32_t MidiTrack::GetEndTime() const {
  if (!NeedMode2(*this)) return 0;
  int64_t end = 0;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    int64_t at = e.status == kStatusNote ? t + e.duration : t;
    end = std::max(end, at);
    return true;
  });
  return SaturatedDelta(end);
}

std::vector<int64_t> MidiTrack::EventTicks() const {
  // The vector has one entry per event, at the same index. A negative count is treated as 0, since
  // converting it to size_t would ask for a huge allocation.
  std::vector<int64_t> ticks(static_cast<size_t>(event_count > 0 ? event_count : 0));
  int64_t at = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    at += events[i]->delta;
    ticks[static_cast<size_t>(i)] = at;
  }
  return ticks;
}

int32_t MidiTrack::GetLength() const { return SaturatedDelta(GetFullLength()); }

// Deltas in note mode give the starts of notes but not their durations, so the sum is taken from
// an event-mode copy. That makes each call on a note-mode track, GetLength included, cost a full
// copy and conversion.
int64_t MidiTrack::GetFullLength() const {
  if (mode == kTrackNotes) return EventModeCopy(*this)->GetFullLength();
  int64_t sum = 0;
  for (int32_t i = 0; i < event_count; ++i) sum += events[i]->delta;
  return sum;
}

int32_t MidiTrack::GetTempoAt(int32_t tick) const {
  // Meta type 0x51 sets the tempo in microseconds per quarter note. Before the first one this
  // answers 600000, which is 100 BPM, whereas the time sums below start at 120 BPM. A change
  // exactly on tick already applies.
  int32_t result = 600000;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (t > tick) return false;
    if (e.status == kStatusMeta && e.number == 0x51) result = e.value;
    return true;
  });
  return result;
}

int MidiTrack::GetFirstTempo(int32_t* out) const { return GetNthTempo(out, 1); }

// Counts tempo events from 1, so an n of 1 or less gives the first. out is overwritten by each
// tempo passed on the way; when 0 is returned because there are too few, it holds the last one
// found, or is untouched if there was none.
int MidiTrack::GetNthTempo(int32_t* out, int32_t n) const {
  int32_t found = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.status == kStatusMeta && e.number == 0x51) {
      if (out) *out = e.value;
      if (++found >= n) return 1;
    }
  }
  return 0;
}

// Follows the same rule as GetTempoAt: a time signature (meta type 0x58) on tick itself counts.
// 0x404 is the answer until the first one appears.
int32_t MidiTrack::GetTimeSignatureAt(int32_t tick) const {
  int32_t result = 0x404;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (t > tick) return false;
    if (e.status == kStatusMeta && e.number == 0x58) result = e.value;
    return true;
  });
  return result;
}

int MidiTrack::GetFirstTimeSignature(int32_t* out) const {
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.status == kStatusMeta && e.number == 0x58) {
      if (out) *out = e.value;
      return 1;
    }
  }
  return 0;
}

// Adds up time from tick 0 in pieces, each at the tempo in force during it. With a tempo of 250000
// at tick 480 and end 960, ticks 0 to 480 are charged at 500000 and 480 to 960 at 250000. A
// nonzero start is reported but does not move the starting point.
double MidiTrack::GetSecondsUpTo(int32_t start, int32_t end, int32_t division) const {
  if (start != 0) ErrorMsg(kMdtkPlayStart);
  double seconds = 0;
  int32_t tempo = 500000;
  int64_t previous = 0;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    int64_t upto = std::min<int64_t>(t, end);
    if (upto > previous) {
      seconds += GneTicksToSeconds(SaturatedDelta(upto - previous), division, tempo);
      previous = upto;
    }
    if (t >= end) return false;
    // The tempo changes after the span leading up to this event has been added; doing it earlier
    // would charge that span at the new tempo.
    if (e.status == kStatusMeta && e.number == 0x51) tempo = e.value;
    return true;
  });
  // Covers the stretch after the last event when end lies beyond it.
  if (end > previous) seconds += GneTicksToSeconds(SaturatedDelta(end - previous), division, tempo);
  return seconds;
}

double MidiTrack::GetSecondsBetween(int32_t from, int32_t to, int32_t division) const {
  double seconds = 0;
  int32_t tempo = GneBpmToTempo(120);
  int64_t position = from;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    bool is_tempo = e.status == kStatusMeta && e.number == 0x51;
    // Events before from add no time, but their tempo must be followed so that the range starts at
    // the right speed.
    if (t < from) {
      if (is_tempo) tempo = e.value;
      return true;
    }
    if (t > to) return false;
    if (is_tempo) {
      // The range is split at tempo changes only; position marks how far time has been added, and
      // the remainder up to to is added after the walk.
      seconds += GneTicksToSeconds(SaturatedDelta(t - position), division, tempo);
      position = t;
      tempo = e.value;
    }
    return true;
  });
  if (to > position) seconds += GneTicksToSeconds(SaturatedDelta(to - position), division, tempo);
  return seconds;
}

int64_t MidiTrack::GetMicrosecondsAt(int32_t tick, int32_t division, int32_t extra_ticks,
                                     int32_t* out_tempo) const {
  int64_t total = 0;
  int32_t tempo = 500000;
  int64_t previous = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    int64_t t = previous + e.delta;
    total += SpanMicroseconds(t - previous, division, tempo);
    previous = t;
    // Stops at the first event lying exactly on tick, before its own tempo change could apply, so
    // out_tempo and the extra ticks use the tempo that led up to it. When no event lies on tick,
    // the loop runs to the end and returns the time of the last event, without extra_ticks.
    if (t == tick) {
      if (out_tempo) *out_tempo = tempo;
      return total + SpanMicroseconds(extra_ticks, division, tempo);
    }
    if (e.status == kStatusMeta && e.number == 0x51) tempo = e.value;
  }
  if (out_tempo) *out_tempo = tempo;
  return total;
}

// Averages the gaps before the notes of one channel, each gap measured from the previous note on
// any channel, and the first from tick 0. Gaps of 0, as inside a chord, are not counted: notes at
// 0, 480, 480 and 960 on the channel give 960 / 2 = 480.
int32_t MidiTrack::AverageNoteSpacing(int32_t channel) const {
  if (!NeedMode2(*this)) return 0;
  int64_t previous_note = 0, sum = 0;
  int32_t count = 0;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (e.status != kStatusNote) return true;
    int64_t d = t - previous_note;
    previous_note = t;
    if (e.channel == channel) {
      sum += d;
      if (d != 0) ++count;
    }
    return true;
  });
  return count > 0 ? SaturatedDelta(sum / count) : 0;
}

// ---------------------------------------------------------------- counts

int32_t MidiTrack::CountEvents(uint32_t status_value) const {
  int32_t n = 0;
  // The comparison adds 1 for a match and 0 otherwise; the counters below use the same idiom.
  for (int32_t i = 0; i < event_count; ++i) n += events[i]->status == status_value;
  return n;
}

int32_t MidiTrack::CountStatusOnChannel(int32_t channel, uint32_t status_value) const {
  int32_t n = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    n += events[i]->status == status_value && events[i]->channel == channel;
  }
  return n;
}

int32_t MidiTrack::CountChannel(int32_t channel) const {
  int32_t n = 0;
  for (int32_t i = 0; i < event_count; ++i) n += events[i]->channel == channel;
  return n;
}

int32_t MidiTrack::CountMeta(uint32_t type) const {
  int32_t n = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    n += events[i]->status == kStatusMeta && events[i]->number == type;
  }
  return n;
}

int32_t MidiTrack::GetNoteCount() const {
  if (!NeedMode12(*this)) return 0;
  // A note is counted once in either mode, by its starting event and regardless of velocity.
  return CountEvents(mode == kTrackEvents ? kStatusNoteOn : kStatusNote);
}

int32_t MidiTrack::CountNotesOfChannel(int32_t channel) const {
  if (!NeedMode2(*this)) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    // Notes with velocity 0 are left out, so the counts of all channels together can be lower than
    // GetNoteCount.
    n += e.status == kStatusNote && e.channel == channel && e.velocity > 0;
  }
  return n;
}

int32_t MidiTrack::CountPitch(int32_t pitch) const {
  if (!NeedMode2(*this)) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    n += events[i]->status == kStatusNote && events[i]->note == pitch;
  }
  return n;
}

int32_t MidiTrack::CountNotesBetween(int32_t from, int32_t to) const {
  if (!NeedMode2(*this)) return 0;
  int32_t n = 0;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (t >= to) return false;
    // A note belongs to the range by its start; one that began before from and is still sounding
    // is not counted.
    n += t >= from && e.status == kStatusNote;
    return true;
  });
  return n;
}

// counts128 must have room for 128 entries, which are cleared first, so results do not add up over
// several calls. Notes outside 0 to 127 are skipped to stay within the array.
void MidiTrack::PitchHistogram(int32_t channel, int32_t* counts128) const {
  if (counts128 == nullptr) return;
  std::fill(counts128, counts128 + 128, 0);
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.status == kStatusNote && e.channel == channel && e.note >= 0 && e.note < 128) {
      ++counts128[e.note];
    }
  }
}

int32_t MidiTrack::CountDistinctPitches(const int32_t* excluded, int32_t n) const {
  bool used[128] = {};
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.status == kStatusNote && e.note >= 0 && e.note < 128) used[e.note] = true;
  }
  // Exclusions are cleared after all notes are marked, so repeated or absent pitches in the list
  // do no harm. Notes 60, 60 and 64 with 64 excluded leave a count of 1. A null list means no
  // exclusions, whatever n is.
  for (int32_t k = 0; excluded != nullptr && k < n; ++k) {
    if (excluded[k] >= 0 && excluded[k] < 128) used[excluded[k]] = false;
  }
  return static_cast<int32_t>(std::count(std::begin(used), std::end(used), true));
}

int32_t MidiTrack::GetMaxVelocity() const {
  if (!NeedMode2(*this)) return 0;
  int32_t result = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusNote) result = std::max(result, events[i]->velocity);
  }
  return result;
}

// ---------------------------------------------------------------- predicates

namespace {

// Answers 1 if some event exactly on tick satisfies pred. The walk cannot stop at the first event
// on the tick, since several may share it, but it ends once a later tick is reached.
int AnyAt(const MidiTrack& track, int32_t tick, const std::function<bool(const MidiEvent&)>& pred) {
  int result = 0;
  Walk(track, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (t > tick) return false;
    if (t == tick && pred(e)) {
      result = 1;
      return false;
    }
    return true;
  });
  return result;
}

// Checks that each selected event in [from, to) also satisfies holds, stopping at the first that
// does not. If nothing is selected the answer is 1, so the questions built on it are also true for
// a track without such events.
int AllInRange(const MidiTrack& track, int64_t from, int64_t to,
               const std::function<bool(const MidiEvent&)>& selects,
               const std::function<bool(const MidiEvent&)>& holds) {
  int result = 1;
  Walk(track, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (t >= to) return false;
    if (t >= from && selects(e) && !holds(e)) {
      result = 0;
      return false;
    }
    return true;
  });
  return result;
}

// Used as an exclusive upper bound; INT32_MAX would leave out events whose 64-bit tick lies beyond
// it.
constexpr int64_t kAllTicks = INT64_MAX;

}  // namespace

int MidiTrack::HasEventAt(int32_t tick, uint32_t s) const {
  return AnyAt(*this, tick, [&](const MidiEvent& e) { return e.status == s; });
}

int MidiTrack::HasEventNumberAt(int32_t tick, uint32_t s, uint32_t num) const {
  return AnyAt(*this, tick, [&](const MidiEvent& e) { return e.status == s && e.number == num; });
}

int MidiTrack::HasEventValueAt(int32_t tick, uint32_t s, uint32_t num, int32_t value) const {
  return AnyAt(*this, tick, [&](const MidiEvent& e) {
    return e.status == s && e.number == num && e.value == value;
  });
}

int MidiTrack::HasControllerAt(int32_t tick, uint32_t num) const {
  return HasEventNumberAt(tick, kStatusController, num);
}

int MidiTrack::HasControllerValueAt(int32_t tick, uint32_t num, int32_t value) const {
  return HasEventValueAt(tick, kStatusController, num, value);
}

int MidiTrack::HasProgramChangeAt(int32_t tick) const { return HasEventAt(tick, kStatusProgram); }

int MidiTrack::HasSysExKindAt(int32_t tick, uint32_t kind) const {
  // For SysEx events the kind is kept in the number field, just as the type is for meta events, so
  // the general tick questions serve both.
  return HasEventNumberAt(tick, kStatusSysEx, kind);
}

int MidiTrack::HasSysExKindValueAt(int32_t tick, uint32_t kind, int32_t value) const {
  return HasEventValueAt(tick, kStatusSysEx, kind, value);
}

int MidiTrack::HasMetaAt(int32_t tick, uint32_t type) const {
  return HasEventNumberAt(tick, kStatusMeta, type);
}

int MidiTrack::HasMetaValueAt(int32_t tick, uint32_t type, int32_t value) const {
  return HasEventValueAt(tick, kStatusMeta, type, value);
}

// Turns AllInRange around: holds rejects every event, so the first one with status s makes it
// return 0, which becomes 1 here. An empty range gives 0.
int MidiTrack::HasStatusBetween(uint32_t s, int32_t from, int32_t to) const {
  return AllInRange(*this, from, to, [&](const MidiEvent& e) { return e.status == s; },
                    [](const MidiEvent&) { return false; })
             ? 0
             : 1;
}

int MidiTrack::AllValuesEqual(uint32_t s, int32_t value) const {
  return AllInRange(*this, INT64_MIN, kAllTicks, [&](const MidiEvent& e) { return e.status == s; },
                    [&](const MidiEvent& e) { return e.value == value; });
}

int MidiTrack::AllNumberValuesEqual(uint32_t s, uint32_t num, int32_t value) const {
  return AllInRange(
      *this, INT64_MIN, kAllTicks, [&](const MidiEvent& e) { return e.status == s && e.number == num; },
      [&](const MidiEvent& e) { return e.value == value; });
}

int MidiTrack::AllValuesEqualBetween(uint32_t s, int32_t value, int32_t from, int32_t to) const {
  return AllInRange(*this, from, to, [&](const MidiEvent& e) { return e.status == s; },
                    [&](const MidiEvent& e) { return e.value == value; });
}

int MidiTrack::AllNumberValuesEqualBetween(uint32_t s, uint32_t num, int32_t value, int32_t from,
                                           int32_t to) const {
  return AllInRange(
      *this, from, to, [&](const MidiEvent& e) { return e.status == s && e.number == num; },
      [&](const MidiEvent& e) { return e.value == value; });
}

// Both limits are inclusive, and a track without matching events passes.
int MidiTrack::AllValuesWithin(uint32_t s, uint32_t num, int32_t low, int32_t high) const {
  return AllInRange(
      *this, INT64_MIN, kAllTicks, [&](const MidiEvent& e) { return e.status == s && e.number == num; },
      [&](const MidiEvent& e) { return e.value >= low && e.value <= high; });
}

int MidiTrack::AllValuesWithinBetween(uint32_t s, uint32_t num, int32_t low, int32_t high,
                                      int32_t from, int32_t to) const {
  return AllInRange(
      *this, from, to, [&](const MidiEvent& e) { return e.status == s && e.number == num; },
      [&](const MidiEvent& e) { return e.value >= low && e.value <= high; });
}

int MidiTrack::TempoWithin(int32_t low_bpm, int32_t high_bpm) const {
  // Tempo values run opposite to BPM, so low_bpm gives the largest allowed value. For 60 to 120
  // BPM the limits are 1000000 and 500000 microseconds per quarter, and a tempo of 600000 passes.
  const int32_t slowest = GneBpmToTempo(low_bpm);
  const int32_t fastest = GneBpmToTempo(high_bpm);
  int result = 1;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.status != kStatusMeta || e.number != 0x51) continue;
    GneTempoToBpm(e.value);
    if (e.value > slowest || e.value < fastest) result = 0;
  }
  return result;
}

int MidiTrack::TempoWithinBetween(int32_t from, int32_t to, int32_t low_bpm,
                                  int32_t high_bpm) const {
  GneBpmToTempo(low_bpm);
  GneBpmToTempo(high_bpm);
  return AllInRange(
      *this, from, to, [](const MidiEvent& e) { return e.status == kStatusMeta && e.number == 0x51; },
      [&](const MidiEvent& e) {
        // Compares in whole BPM, whereas TempoWithin compares microseconds per quarter, so a tempo
        // very close to a limit can be judged differently by the two.
        int bpm = GneTempoToBpm(e.value);
        return bpm >= low_bpm && bpm <= high_bpm;
      });
}

// Bars are counted from the previous time signature, or from tick 0 with four quarters per bar
// before the first. At division 480 a bar is 1920 ticks, so a signature at 3840 fits; if it makes
// bars of three quarters, the next may come at 3840 + 1440 = 5280 but not at 5000.
int MidiTrack::TimeSignaturesOnBarLines(int32_t division) const {
  int64_t bar_start = 0;
  int64_t bar_length = int64_t{division} * 4;
  int result = 1;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (e.status != kStatusMeta || e.number != 0x58) return true;
    int64_t offset = t - bar_start;
    // A bar length of 0, possible with a zero division or a very short bar, would make the
    // remainder a division by zero; then only a signature on the same tick as the bar start is
    // accepted.
    bool on_line = bar_length > 0 ? (offset >= 0 && offset % bar_length == 0) : offset == 0;
    if (!on_line) {
      result = 0;
      return false;
    }
    bar_start = t;
    bar_length = static_cast<int64_t>(division * GneQuartersPerBar(e.value));
    return true;
  });
  return result;
}

int MidiTrack::IsOnGrid(int32_t grid) const {
  return IsOnGridBetween(INT32_MIN, INT32_MAX, grid);
}

// Here to is inclusive. Both the start and the duration of a note must be multiples of grid, so
// its end lies on the grid too: with grid 120, a note at 240 lasting 100 fails. Meta events are
// exempt, and a grid of zero or less returns 0 before it can reach the remainder.
int MidiTrack::IsOnGridBetween(int32_t from, int32_t to, int32_t grid) const {
  if (!NeedMode2(*this)) return 0;
  if (grid <= 0) return 0;
  int result = 1;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    if (t > to) return false;
    if (t < from || e.status == kStatusMeta) return true;
    if (t % grid != 0 || (e.status == kStatusNote && e.duration % grid != 0)) {
      result = 0;
      return false;
    }
    return true;
  });
  return result;
}

// Channel -1 means any channel. The limit of 60 is in ticks, so how short it sounds depends on the
// track's division and tempo.
int MidiTrack::HasShortNote(int32_t channel) const {
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (e.status == kStatusNote && (channel == -1 || e.channel == channel) && e.duration < 60) {
      return 1;
    }
  }
  return 0;
}

int MidiTrack::NoNotesSoundingAt(int32_t tick) const {
  // Counts open notes per channel and pitch instead of keeping a flag, so two overlapping note-ons
  // of one pitch need two note-offs. A note-off with nothing open is ignored, which keeps the
  // count from going below 0.
  std::map<std::pair<int32_t, int32_t>, int32_t> open;
  Walk(*this, [&](const MidiEvent& e, int64_t t, int32_t) {
    // Events on tick itself are left out: a note starting there is not yet sounding, and one
    // ending there still is.
    if (t >= tick) return false;
    if (e.status == kStatusNoteOn) {
      ++open[{e.channel, e.note}];
    } else if (e.status == kStatusNoteOff) {
      auto it = open.find({e.channel, e.note});
      if (it != open.end() && it->second > 0) --it->second;
    }
    return true;
  });
  for (const auto& kv : open) {
    if (kv.second > 0) return 0;
  }
  return 1;
}

// A note-on or note-off inside the range settles the answer at once. Without either, nothing
// changes during the range, so it is enough to ask whether a note begun earlier is still open at
// from.
int MidiTrack::NotesActiveBetween(int32_t from, int32_t to) const {
  if (HasStatusBetween(kStatusNoteOn, from, to) || HasStatusBetween(kStatusNoteOff, from, to)) {
    return 1;
  }
  return NoNotesSoundingAt(from) ? 0 : 1;
}
