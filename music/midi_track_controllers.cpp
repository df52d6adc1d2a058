// Controller, program and pitch-bend passes: redundant bank and program changes,
// volume and expression folded into velocities, fades, fine tuning made into bends,
// and setting, scaling and deleting controller, program and tempo events.
#include <algorithm>
#include <cmath>
#include <vector>

#include "music/controllers.h"
#include "music/midi_track.h"
#include "util/gne_pitch.h"

namespace {

// Midpoint of the 14-bit bend range 0 to 16383. Stored bends are offsets from zero, so this is
// subtracted before a bend is turned into cents and added back afterwards.
constexpr int32_t kBendCentreValue = 0x2000;

// Guards the 16-entry per-channel arrays below; an event whose channel lies outside 0 to 15 must
// not be used as an index.
bool IsChannel(int32_t channel) { return channel >= 0 && channel < 16; }
bool IsCc(const MidiEvent& e, int32_t number) {
  return e.status == kStatusController && e.number == static_cast<uint32_t>(number);
}
// A note on with velocity 0 passes too, which does no harm when velocities are multiplied, since 0
// stays 0.
bool IsNoteStart(const MidiEvent& e) { return e.status == kStatusNote || e.status == kStatusNoteOn; }
bool IsAnyNote(const MidiEvent& e) {
  return e.status == kStatusNote || e.status == kStatusNoteOn || e.status == kStatusNoteOff;
}
// Takes 64 bits so that callers can pass a product or sum of 32-bit values without wrapping before
// the clamp.
int32_t Clamp127(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, 127)); }

// Calls visit(event, volume, second) for every event on a channel, with that channel's volume and
// a second mix value (expression, or the product of both) that both start at 127 and that the
// visitor keeps up to date.
template <typename Visit>
void ForEachChannelEventWithMix(MidiEvent* const* events, int32_t count, Visit visit) {
  int32_t volume[16];
  int32_t second[16];
  std::fill(std::begin(volume), std::end(volume), 127);
  std::fill(std::begin(second), std::end(second), 127);
  for (int32_t i = 0; i < count; ++i) {
    MidiEvent& e = *events[i];
    if (IsChannel(e.channel)) visit(e, volume[e.channel], second[e.channel]);
  }
}

bool NeedModes12(const MidiTrack& t) {
  if (t.mode == kTrackEvents || t.mode == kTrackNotes) return true;
  MidiTrack::ErrorMsg(kMdtkInternal);
  return false;
}
bool NeedMode2(const MidiTrack& t) {
  if (t.mode == kTrackNotes) return true;
  MidiTrack::ErrorMsg(kMdtkInternal);
  return false;
}

// Walks the events with their absolute ticks; fn(event, tick).
template <typename Fn>
void WalkTicks(MidiTrack& t, Fn fn) {
  // Deltas are summed before the callback runs, so the tick is that of the event itself. Callbacks
  // should only edit or mark events: inserting or removing one here would upset the index and the
  // running tick.
  int64_t tick = 0;
  for (int32_t i = 0; i < t.event_count; ++i) {
    tick += t.events[i]->delta;
    fn(*t.events[i], tick);
  }
}

}  // namespace

// ---------------------------------------------------------------- banks and programs

void MidiTrack::RemoveRedundantBankProgram() {
  if (!NeedModes12(*this)) return;
  // Each round drops repeats and then folds neighbours, and folding can create a new repeat. With
  // program 9, note, program 3, program 9, note, the fold turns the 3 into 9, and only the next
  // round sees that it repeats the first 9. Every further round needs a deletion in the one
  // before, so the loop ends.
  bool deleted = true;
  while (deleted) {
    deleted = false;
    int program = -1;
    int msb = -1;
    int lsb = -1;
    for (int32_t i = 0; i < event_count; ++i) {
      MidiEvent& e = *events[i];
      if (e.status == kStatusProgram) {
        if (e.value == program) {
          e.MarkDeleted();
          deleted = true;
        }
        program = e.value;
      } else if (IsCc(e, cc::kBankMsb)) {
        if (e.value == msb) {
          e.MarkDeleted();
          deleted = true;
        } else {
          // A new bank makes the remembered LSB and program meaningless. Without the reset,
          // program 5, bank MSB 1, program 5 would lose its second program change, although that
          // one selects from another bank.
          msb = e.value;
          lsb = -1;
          program = -1;
        }
      } else if (IsCc(e, cc::kBankLsb)) {
        if (e.value == lsb) {
          e.MarkDeleted();
          deleted = true;
        } else {
          lsb = e.value;
          program = -1;
        }
      }
    }
    Compact();
    // Of several changes of one kind between two notes only the last counts; it takes
    // the place of the first.
    std::vector<int32_t> programs;
    std::vector<int32_t> msbs;
    std::vector<int32_t> lsbs;
    // The lists hold indices into events, which stay valid because events are only marked here and
    // Compact() waits until the walk is over. For programs 3, 7, 9 before a note, the first
    // becomes 9 and the other two go.
    auto fold = [&](std::vector<int32_t>& list) {
      if (list.size() > 1) {
        events[list.front()]->value = events[list.back()]->value;
        for (size_t k = 1; k < list.size(); ++k) events[list[k]]->MarkDeleted();
        deleted = true;
      }
      list.clear();
    };
    for (int32_t i = 0; i < event_count; ++i) {
      MidiEvent& e = *events[i];
      if (e.status == kStatusProgram) programs.push_back(i);
      if (IsCc(e, cc::kBankMsb)) msbs.push_back(i);
      if (IsCc(e, cc::kBankLsb)) lsbs.push_back(i);
      // A note on with velocity 0 is a release and sounds nothing, so it does not close a group of
      // changes. Groups still open after the last sounding note are left unfolded.
      if (e.status == kStatusNote || (e.status == kStatusNoteOn && e.velocity > 0)) {
        fold(programs);
        fold(lsbs);
        fold(msbs);
      }
    }
    Compact();
  }
  // Changes after the last note select nothing that sounds.
  for (int32_t i = event_count - 1; i >= 0; --i) {
    MidiEvent& e = *events[i];
    if (e.status == kStatusNote || e.status == kStatusNoteOn) break;
    if (e.status == kStatusProgram || IsCc(e, cc::kBankMsb) || IsCc(e, cc::kBankLsb)) e.MarkDeleted();
  }
  Compact();
}

// Works in two passes: the first removes a program equal to the one before it, the second folds
// differing programs that have no note between them into the earliest. The passes are not
// repeated, so a repeat made by the second one stays.
void MidiTrack::RemoveRedundantProgramChanges() {
  if (!NeedModes12(*this)) return;
  int previous = -1;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (e.status != kStatusProgram) continue;
    if (e.value == previous) e.MarkDeleted();
    // Updating after a deletion changes nothing, as the two values are then equal.
    previous = e.value;
  }
  Compact();
  int32_t last = -1;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (e.status == kStatusNote || e.status == kStatusNoteOn) last = -1;
    if (e.status != kStatusProgram) continue;
    // last keeps pointing at the surviving event, so a run collapses step by step: 3, 7, 9 becomes
    // 7, 9 and then 9.
    if (last >= 0 && events[last]->value != e.value) {
      events[last]->value = e.value;
      e.MarkDeleted();
      continue;
    }
    last = i;
  }
  Compact();
}

// Returns 1 when each program change comes after a bank MSB and a bank LSB, in that order, and
// also when there are no such events at all. The flags are never cleared, so one bank pair covers
// all later program changes. A wrong mode gives 0, the same as a wrong order.
int MidiTrack::CheckBankProgramOrder() const {
  if (mode != kTrackEvents && mode != kTrackNotes) {
    ErrorMsg(kMdtkInternal);
    return 0;
  }
  bool msb = false;
  bool lsb = false;
  for (int32_t i = 0; i < event_count; ++i) {
    const MidiEvent& e = *events[i];
    if (IsCc(e, cc::kBankMsb)) {
      if (lsb && !msb) return 0;
      msb = true;
    } else if (IsCc(e, cc::kBankLsb)) {
      if (!msb) return 0;
      lsb = true;
    } else if (e.status == kStatusProgram) {
      if (!msb || !lsb) return 0;
    }
  }
  return 1;
}

// ---------------------------------------------------------------- volume and expression

void MidiTrack::FoldVolumeIntoVelocity() {
  ForEachChannelEventWithMix(events, event_count, [](MidiEvent& e, int32_t& volume,
                                                     int32_t& factor) {
    if (IsCc(e, cc::kVolume)) {
      volume = e.value;
      e.MarkDeleted();
    } else if (IsCc(e, cc::kExpression)) {
      // After volume 100, expression 64 gives 100 * 64 / 127 = 50, and a note of velocity 80 then
      // becomes 50 * 80 / 127 = 31. Both divisions round down.
      factor = volume * e.value / 127;
      e.MarkDeleted();
    } else if (IsCc(e, cc::kVolumeLsb) || IsCc(e, cc::kExpressionLsb)) {
      e.MarkDeleted();
    } else if (IsNoteStart(e)) {
      e.velocity = Clamp127(int64_t{factor} * e.velocity / 127);
    }
  });
  Compact();
  // The mix now lives in the velocities, so both controllers are put at full level on all 16
  // channels; any lower level would reduce the notes a second time.
  for (int ch = 0; ch < 16; ++ch) {
    InsertControllerAtStart(ch, cc::kExpression, 127);
    InsertControllerAtStart(ch, cc::kVolume, 127);
  }
}

void MidiTrack::MergeExpressionIntoVolume() {
  ForEachChannelEventWithMix(events, event_count, [](MidiEvent& e, int32_t& volume,
                                                     int32_t& expression) {
    if (IsCc(e, cc::kVolume)) {
      // The raw value is remembered before the event is overwritten with the product; keeping the
      // product instead would apply expression again at the next change.
      volume = e.value;
      e.value = Clamp127(volume * expression / 127);
    } else if (IsCc(e, cc::kExpression)) {
      expression = e.value;
      e.value = Clamp127(expression * volume / 127);
      // Expression events turn into volume events in place, so nothing is deleted and timing is
      // untouched. Volume 100, expression 64, volume 80 becomes volume 100, 50, 40.
      e.number = cc::kVolume;
    }
  });
}

// Handles one event per call. The caller owns the running volume and expression and must pass
// events in time order, since controllers update that state and notes are scaled by it. With a
// current mix of 100 and 127 and a target of 127 and 127, velocity 60 becomes 76.
void MidiTrack::RescaleVelocityForMix(int32_t* current_volume, int32_t* current_expression,
                                      int32_t target_volume, int32_t target_expression,
                                      MidiEvent& event) {
  if (IsAnyNote(event)) {
    const int64_t current = int64_t{*current_volume} * *current_expression;
    // Nothing to scale against: the velocity stays.
    if (current > 0) {
      event.velocity = Clamp127(int64_t{target_volume} * target_expression * event.velocity / current);
    }
  } else if (IsCc(event, cc::kVolume)) {
    *current_volume = event.value;
  } else if (IsCc(event, cc::kExpression)) {
    *current_expression = event.value;
  }
}

// ---------------------------------------------------------------- fades

int MidiTrack::FadeController(int32_t from, int32_t to, int32_t step, int32_t number) {
  // Returns 1 when the fade is written, 0 for a wrong mode or step, 255 when the track has no
  // channel, and -1 when the lookup of the starting level gives a negative value.
  if (!NeedMode2(*this)) return 0;
  // A step below one tick never reaches the end of the fade.
  if (step < 1) {
    ErrorMsg(kMdtkBadTiming);
    return 0;
  }
  const int channel = GetChannel();
  if (channel == kNoChannel) return 255;
  const int start = GetControllerValueBefore(number, channel, from, 0);
  if (start < 0) return -1;
  double ratio = 1.0;
  // Controller changes inside the span are about to be deleted, so their effect is moved into the
  // velocities first. With a start of 100 and a change to 50, the ratio is 0.5 and a later
  // velocity of 80 becomes 40.
  WalkTicks(*this, [&](MidiEvent& e, int64_t t) {
    if (t < from || t > to) return;
    if (IsCc(e, number)) {
      // From level 0 there is no ratio to take: the velocities stay.
      if (start > 0) ratio = static_cast<double>(e.value) / start;
    } else if (e.status == kStatusNote) {
      e.velocity = Clamp127(static_cast<int64_t>(e.velocity * ratio));
    }
  });
  // Must come after the velocities are scaled, which reads these events, and before the new steps
  // are inserted, which it would otherwise delete.
  DeleteControllerBetween(number, from, to);
  int level = start;
  // The 64-bit tick keeps t += step from overflowing when the end lies near the 32-bit limit.
  for (int64_t t = from; t < to; t += step) {
    // Each step keeps 90 percent, rounded down: 100 gives 90, 81, 72, 64. The rounding means the
    // level does reach 0, after which no more events are written.
    level = level * 90 / 100;
    if (level == 0) continue;
    auto* e = new MidiEvent(0);
    e->SetControlChange(channel, number, level);
    InsertEventAtTime(t, e, 1);
  }
  return 1;
}

void MidiTrack::FadeVelocities(int32_t from, int32_t to) {
  if (!NeedMode2(*this)) return;
  if (to <= from) return;  // no span to fade over
  WalkTicks(*this, [&](MidiEvent& e, int64_t t) {
    if (e.status != kStatusNote || t < from || t > to) return;
    // Falls in a straight line from 1 at the start to 0 at the end. For a span of 0 to 480, a note
    // at tick 120 keeps 0.75, so velocity 100 becomes 75; a note exactly at the end gets 0.
    const double keep = 1.0 - static_cast<double>(t - from) / (to - from);
    e.velocity = Clamp127(static_cast<int64_t>(keep * e.velocity));
  });
}

// ---------------------------------------------------------------- fine tuning

void MidiTrack::FoldFineTuningIntoBends() {
  // Tuning can only be carried by bend events, so the first walk gives each channel whose first
  // note has no bend before it a centred one. The second walk shifts bends by the tuning, and the
  // last removes inserted bends that proved unnecessary.
  bool remembered[16] = {};
  bool bent[16] = {};
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (!IsChannel(e.channel)) continue;
    if (e.status == kStatusPitchBend) bent[e.channel] = true;
    if (e.status == kStatusNote && !bent[e.channel] && !remembered[e.channel]) {
      auto* bend = new MidiEvent(0);
      bend->status = kStatusPitchBend;
      bend->channel = e.channel;
      bend->SetPitchBend(kBendCentreValue);
      // The bend takes over the note's delta and the note gets 0, so both fall on the tick the
      // note had.
      bend->delta = e.delta;
      e.delta = 0;
      InsertEvent(i, 2, bend);
      remembered[e.channel] = true;
      bent[e.channel] = true;
      // Steps over the note, which the insertion moved one place on.
      ++i;
    }
  }
  int32_t rpn_msb[16];
  int32_t rpn_lsb[16];
  int32_t data_msb[16];
  // These indices remain correct through the next walk because it only marks events and neither
  // inserts nor compacts.
  int32_t data_msb_index[16];
  int32_t lsb_index[16];
  bool tuned[16] = {};
  double tuning[16] = {};
  std::fill(std::begin(rpn_msb), std::end(rpn_msb), -1);
  std::fill(std::begin(rpn_lsb), std::end(rpn_lsb), -1);
  std::fill(std::begin(data_msb), std::end(data_msb), -1);
  std::fill(std::begin(data_msb_index), std::end(data_msb_index), -1);
  std::fill(std::begin(lsb_index), std::end(lsb_index), -1);
  // Bend range in semitones, with the usual MIDI default of 2 until a data entry for RPN 0,0
  // changes it.
  int range = 2;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (!IsChannel(e.channel)) continue;
    const int ch = e.channel;
    if (IsCc(e, cc::kRpnMsb)) {
      rpn_msb[ch] = e.value;
    } else if (IsCc(e, cc::kRpnLsb)) {
      rpn_lsb[ch] = e.value;
      lsb_index[ch] = i;
    } else if (IsCc(e, cc::kDataEntry)) {
      data_msb[ch] = e.value;
      data_msb_index[ch] = i;
      if (rpn_msb[ch] == 0 && rpn_lsb[ch] == 0) range = e.value;
    } else if (IsCc(e, cc::kDataEntryLsb)) {
      // RPN 0,1 is channel fine tuning. It takes effect on the data entry LSB, and only once an
      // MSB has been seen, because the value is built from both.
      if (rpn_msb[ch] == 0 && rpn_lsb[ch] == 1 && data_msb[ch] >= 0) {
        tuning[ch] = GneFineTuningToCents(data_msb[ch] * 256 + e.value);
        tuned[ch] = true;
        // The tuning is now carried by the bends, so the events that set it are removed; left in,
        // they would detune the channel twice.
        if (lsb_index[ch] >= 0) events[lsb_index[ch]]->MarkDeleted();
        if (data_msb_index[ch] >= 0) events[data_msb_index[ch]]->MarkDeleted();
        e.MarkDeleted();
      }
    } else if (e.status == kStatusPitchBend && tuned[ch]) {
      // Tuning and bend are added as cents because bend units depend on the range: a tuning of 25
      // cents and a bend of 50 make 75. Bends that come before the tuning are not altered.
      const double cents = tuning[ch] + GnePitchBendToCents(e.GetPitchBend() - kBendCentreValue, range);
      e.SetPitchBend(GneCentsToPitchBend(cents, range) + kBendCentreValue);
    }
  }
  for (int ch = 0; ch < 16; ++ch) {
    if (!remembered[ch]) continue;
    for (int32_t i = 0; i < event_count; ++i) {
      MidiEvent& e = *events[i];
      // On a remembered channel the first bend is the inserted one, as it was added only where
      // none came earlier. If it is still centred it does nothing and goes; the break leaves the
      // track's own centred bends alone.
      if (e.status == kStatusPitchBend && e.channel == ch) {
        if (e.GetPitchBend() == kBendCentreValue) e.MarkDeleted();
        break;
      }
    }
  }
  Compact();
}

// ---------------------------------------------------------------- setting and scaling

void MidiTrack::SetFirstVolume(int32_t value) {
  // Changes only the first volume event, on whatever channel it lies, and adds none if the track
  // has none.
  for (int32_t i = 0; i < event_count; ++i) {
    if (IsCc(*events[i], cc::kVolume)) {
      events[i]->value = Clamp127(value);
      return;
    }
  }
}

void MidiTrack::ScaleVolume(double factor) {
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (IsCc(e, cc::kVolume) && e.value > 0) {
      // The lower limit of 1 keeps a quiet part from falling silent: 1 scaled by 0.5 would
      // truncate to 0. Volumes already at 0 are skipped, so they stay silent.
      e.value = std::clamp(static_cast<int32_t>(e.value * factor), 1, 127);
    }
  }
}

// The first parameter is ignored, so the controller is scaled on all channels. At 150 percent, 90
// gives 135 and is held at 127.
void MidiTrack::ScaleController(int32_t, int32_t number, int32_t percent) {
  for (int32_t i = 0; i < event_count; ++i) {
    if (IsCc(*events[i], number)) {
      events[i]->value = Clamp127(int64_t{events[i]->value} * percent / 100);
    }
  }
}

// Also ignores its first parameter and applies to all channels.
void MidiTrack::OffsetControllerValue(int32_t, int32_t number, int32_t amount) {
  for (int32_t i = 0; i < event_count; ++i) {
    if (IsCc(*events[i], number)) events[i]->value = Clamp127(int64_t{events[i]->value} + amount);
  }
}

void MidiTrack::NormalizeController(int32_t number, int32_t top) {
  int largest = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    if (IsCc(*events[i], number)) largest = std::max(largest, events[i]->value);
  }
  // Covers both a track without this controller and one where all its values are 0, and so
  // prevents a division by zero.
  if (largest < 1) return;
  for (int32_t i = 0; i < event_count; ++i) {
    if (IsCc(*events[i], number)) {
      // Scales so that the largest value lands on top and the others keep their proportion: 40 and
      // 80 with a top of 120 become 60 and 120.
      events[i]->value = Clamp127(int64_t{top} * events[i]->value / largest);
    }
  }
}

// Compares only the low byte of the controller number and stores only the low byte of the value,
// so 300 is stored as 44. SetControllerValueOnChannel compares the full number and stores the
// value as given.
void MidiTrack::SetControllerValueOfChannel(int32_t number, int32_t value, int32_t channel) {
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    if (e.status == kStatusController && (e.number & 0xFF) == static_cast<uint32_t>(number & 0xFF) &&
        e.channel == channel) {
      e.value = value & 0xFF;
    }
  }
}

// The value is stored without clamping, here and in the setters that follow, so keeping it within
// 0 to 127 is up to the caller.
void MidiTrack::SetControllerValueAll(int32_t number, int32_t value) {
  for (int32_t i = 0; i < event_count; ++i) {
    if (IsCc(*events[i], number)) events[i]->value = value;
  }
}

void MidiTrack::SetControllerValueOnChannel(int32_t channel, int32_t number, int32_t value) {
  for (int32_t i = 0; i < event_count; ++i) {
    if (IsCc(*events[i], number) && events[i]->channel == channel) events[i]->value = value;
  }
}

void MidiTrack::SetControllerValueBetween(int32_t from, int32_t to, int32_t number, int32_t value) {
  WalkTicks(*this, [&](MidiEvent& e, int64_t t) {
    // The end tick is excluded, so adjoining spans do not overlap; DeleteControllerBetween, by
    // contrast, includes it.
    if (IsCc(e, number) && t >= from && t < to) e.value = value;
  });
}

void MidiTrack::SetControllerValueAt(int32_t channel, int32_t number, int32_t value, int32_t tick) {
  if (!NeedModes12(*this)) return;
  WalkTicks(*this, [&](MidiEvent& e, int64_t t) {
    // Needs an exact tick match. Every matching event on that tick is changed, and none is created
    // when there is no match.
    if (IsCc(e, number) && e.channel == channel && t == tick) e.value = value;
  });
}

void MidiTrack::SetValueForStatusNumberBetween(uint32_t status_value, int32_t number,
                                               int32_t value, int32_t from, int32_t to) {
  WalkTicks(*this, [&](MidiEvent& e, int64_t t) {
    if (e.status != status_value) return;
    // A negative number matches any event number, and a negative from switches off the whole time
    // window, including to.
    if (number >= 0 && e.number != static_cast<uint32_t>(number)) return;
    if (from >= 0 && (t < from || t >= to)) return;
    e.value = value;
  });
}

void MidiTrack::ClampValuesBetween(uint32_t status_value, int32_t number, int32_t low,
                                   int32_t high, int32_t from, int32_t to) {
  WalkTicks(*this, [&](MidiEvent& e, int64_t t) {
    if (e.status != status_value) return;
    if (number >= 0 && e.number != static_cast<uint32_t>(number)) return;
    if (from >= 0 && (t < from || t >= to)) return;
    // std::clamp requires low not to exceed high, so a reversed pair collapses to low: limits 40
    // and 20 set all matching values to 40.
    e.value = std::clamp(e.value, low, std::max(low, high));
  });
}

void MidiTrack::SetProgramOfChannel(int32_t channel, int32_t program) {
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    // Any negative channel means all channels, whereas SetProgramAt needs an exact channel.
    if (e.status == kStatusProgram && (channel < 0 || e.channel == channel)) e.value = program;
  }
}

void MidiTrack::SetProgramAt(int32_t channel, int32_t program, int32_t tick) {
  if (!NeedModes12(*this)) return;
  WalkTicks(*this, [&](MidiEvent& e, int64_t t) {
    if (e.status == kStatusProgram && e.channel == channel && t == tick) e.value = program;
  });
}

int MidiTrack::SetFirstTempo(int32_t microseconds) {
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    // 0x51 is the set-tempo meta event. Later tempo changes keep their values, and 0 is returned
    // when there is none to change.
    if (e.status == kStatusMeta && e.number == 0x51) {
      e.SetTempo(microseconds);
      return 1;
    }
  }
  return 0;
}

// ---------------------------------------------------------------- deleting

void MidiTrack::DeleteAllControllers() {
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status == kStatusController) events[i]->MarkDeleted();
  }
  Compact();
}

int MidiTrack::DeleteControlChange(int32_t number) {
  for (int32_t i = 0; i < event_count; ++i) {
    if (IsCc(*events[i], number)) {
      // Removes only the first match, on any channel. Returning at once matters, as the deletion
      // shifts the indices this loop relies on.
      DeleteEvent(i);
      return 1;
    }
  }
  return 0;
}

int MidiTrack::DeletePitchBends() {
  int any = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    // Bends whose channel lies outside 0 to 15 are kept and do not count towards the result.
    if (events[i]->status == kStatusPitchBend && IsChannel(events[i]->channel)) {
      events[i]->MarkDeleted();
      any = 1;
    }
  }
  Compact();
  return any;
}

int MidiTrack::DeleteProgramChanges(int32_t channel) {
  int any = 0;
  for (int32_t i = 0; i < event_count; ++i) {
    MidiEvent& e = *events[i];
    // Only -1 stands for all channels here; other negative numbers are compared literally.
    if (e.status == kStatusProgram && (channel == -1 || e.channel == channel)) {
      e.MarkDeleted();
      any = 1;
    }
  }
  Compact();
  return any;
}

void MidiTrack::KeepOnlyNotes() {
  // The mode check matters because separate note on and note off events would be deleted below
  // along with everything else that is not kStatusNote.
  if (!NeedMode2(*this)) return;
  for (int32_t i = 0; i < event_count; ++i) {
    if (events[i]->status != kStatusNote) events[i]->MarkDeleted();
  }
  Compact();
}

void MidiTrack::DeleteControllerBetween(int32_t number, int32_t from, int32_t to) {
  WalkTicks(*this, [&](MidiEvent& e, int64_t t) {
    // Both ends are included, so FadeController also clears an old value sitting exactly on its
    // end tick.
    if (IsCc(e, number) && t >= from && t <= to) e.MarkDeleted();
  });
  Compact();
}
