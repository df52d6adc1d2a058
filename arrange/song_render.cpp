/*
 * Turns the composed engine state into a MIDI file and, on request, a format-0 image in the
 * caller's buffer. RenderComposition drives it: the part builders fill a track list, which is
 * copied into one song object that is cleaned, trimmed to the song's end, given its texts, packed
 * and saved. Steps that compare notes across channels merge the song into one track and split it
 * again, so the song object is replaced on the way and no track pointer may be kept across them.
 * Note edits need note mode and therefore come before the switch to event mode. BuildChordTimeline
 * stands apart and only refills the timeline in the shared compose information.
 */
#include "arrange/song_render.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "accomp/harmony.h"
#include "engine/ambient.h"
#include "engine/bass_part.h"
#include "engine/conductor.h"
#include "engine/drum_part.h"
#include "engine/engine_session.h"
#include "engine/engine_state.h"
#include "engine/melody.h"
#include "engine/melody_parts.h"
#include "engine/part_tracks.h"
#include "engine/render_messages.h"
#include "music/midi0_data.h"
#include "music/midi1_data.h"
#include "style/style_table.h"

namespace {

constexpr int kCanonMode = 8;
// Serves both as the rest ahead of the canon's answer and as the extension of the song's end, so
// the two stay equal. At 96 ticks a quarter it is four quarters.
constexpr int kCanonDelay = 384;
constexpr int kClashRemovalDissonance = 10;
constexpr int kClashRemovalSubHarmonyPattern = 13;
// Parts whose density factor is above this are left as they are; exactly 80 is still softened.
constexpr int kSoftenedDensityLimit = 80;
constexpr int32_t kMergedSongCapacity = 0x60000;

// Room for a song of the tracks: what their file chunks take with margin, never
// less than the room the song classes start with.
int32_t SongCapacityOf(const Midi1Data& song) {
  // 14 bytes are the MIDI file header. Tracks of 200000 bytes give a total of 201038, doubled to
  // 402076, which is above the floor of 393216 and is used. The sum is 64-bit so that the doubling
  // cannot overflow before the clamp.
  int64_t total = 14 + 1024;
  for (int32_t i = 0; i < song.track_count; ++i) total += PartTrackBytes(*song.tracks[i]);
  return static_cast<int32_t>(std::clamp<int64_t>(2 * total, kMergedSongCapacity, INT32_MAX / 4));
}

// The format-1 song of the builders' tracks, each copied with room for all it
// holds; tracks past the limit are left out.
std::unique_ptr<Midi1Data> SongOfTracks(const PartTrackList& tracks) {
  int64_t total = 14 + 1024;
  // The same count bounds the sizing and the copying, so a track that is left out takes no room
  // either.
  const size_t count = std::min<size_t>(tracks.size(), kRenderTrackLimit);
  for (size_t i = 0; i < count; ++i) total += PartTrackBytes(*tracks[i]);
  const int32_t capacity =
      static_cast<int32_t>(std::clamp<int64_t>(2 * total, TrackCapacity, INT32_MAX / 4));
  auto song = std::make_unique<Midi1Data>(96, capacity);
  for (size_t i = 0; i < count; ++i) song->AddTrack(CopyPartTrack(*tracks[i]));
  return song;
}

// Runs `clean` on the song merged into one track, then splits the merged song
// back into one track per channel.
template <typename Clean>
void CleanMerged(std::unique_ptr<Midi1Data>& song, const ComposeProgress& progress, Clean clean) {
  // The capacity has to be measured while the song still exists: it is released once merged,
  // before the cleaning, and the same figure then serves the merged and the rebuilt song.
  const int32_t capacity = SongCapacityOf(*song);
  Midi0Data merged(kSongNotes, song->division, capacity);
  song->MergeToFormat0(merged);
  song.reset();
  clean(merged);
  StepProgress(progress);
  song = std::make_unique<Midi1Data>(merged, capacity);
}

void RemoveClashes(std::unique_ptr<Midi1Data>& song, const ComposeProgress& progress) {
  const bool sub_harmony = CurrentStyle().subharmony_accompaniment == kClashRemovalSubHarmonyPattern;
  CleanMerged(song, progress, [&](Midi0Data& merged) {
    static const int kPairs[][2] = {{1, 6}, {1, 4}, {6, 4}, {1, 7}, {6, 7}, {4, 7}};
    // The first three pairs cover channels 1, 4 and 6. The three with channel 7 count only when
    // the sub-harmony plays pattern 13. Each pair works on what the earlier pairs left.
    const int pairs = sub_harmony ? 6 : 3;
    for (int p = 0; p < pairs; ++p) {
      StepProgress(progress);
      RemoveClashingNotes(merged, kPairs[p][0], kPairs[p][1]);
    }
  });
}

void SoftenAccompaniment(std::unique_ptr<Midi1Data>& song, int channel, int pattern,
                         const ComposeProgress& progress) {
  const StyleRecord& style = CurrentStyle();
  // All three tests come before the merge, so a part that needs no softening costs no merge and
  // split.
  if (style.instrument[channel] == kInstrumentOff) return;
  if (DensityFactorOf(channel) > kSoftenedDensityLimit) return;
  if (pattern != 4 && pattern != 10 && pattern != 31) return;
  StepProgress(progress);
  CleanMerged(song, progress, [&](Midi0Data& merged) {
    SoftenAccompanimentClashes(merged, 1, channel);
    SoftenAccompanimentClashes(merged, 15, channel);
  });
}

void AddText(Midi1Data& song, int type, const char* text, const ComposeProgress& progress) {
  // The text goes onto the first track, so a song without tracks is left alone. A null text also
  // leaves any text of that type already in the song.
  if (text == nullptr || song.track_count == 0) return;
  StepProgress(progress);
  // Clearing the type first keeps an earlier text from standing beside the new one.
  song.DeleteMetaEvents(type, 0);
  song.tracks[0]->InsertMetaTextAtStart(type, text);
}

// A note of the song: its track, its place there and its start.
struct PlacedNote {
  int32_t tick;
  int32_t track;
  int32_t index;
};

// Start ticks of a note-mode track's events.
std::vector<int32_t> EventTicks(const MidiTrack& track) {
  // Entry i belongs to event i, so the list holds only until events are removed or deltas change.
  // Deltas of 0, 96 and 48 give ticks 0, 96 and 144; a sum past the 32-bit range stays at its
  // maximum.
  std::vector<int32_t> ticks(static_cast<size_t>(track.event_count));
  int64_t tick = 0;
  for (int32_t i = 0; i < track.event_count; ++i) {
    tick += track.events[i]->delta;
    ticks[static_cast<size_t>(i)] = static_cast<int32_t>(std::min<int64_t>(tick, INT32_MAX));
  }
  return ticks;
}

bool IsSoundingNote(const MidiEvent& e) { return e.status == kStatusNote && e.velocity > 0; }

// A key struck again on its channel while it still sounds: the held note is cut there.
void CutRestruckNotes(Midi1Data& song) {
  // Restrikes may come from another track, so the notes of all note-mode tracks are gathered on
  // one time line first.
  std::vector<PlacedNote> notes;
  for (int32_t t = 0; t < song.track_count; ++t) {
    const MidiTrack& track = *song.tracks[t];
    if (track.mode != kTrackNotes) continue;
    const std::vector<int32_t> ticks = EventTicks(track);
    for (int32_t i = 0; i < track.event_count; ++i)
      if (IsSoundingNote(*track.events[i])) notes.push_back({ticks[static_cast<size_t>(i)], t, i});
  }
  // The sort is stable, so of notes with equal starts the one from the lower track, then the
  // earlier event, comes first and is the one that is kept.
  std::stable_sort(notes.begin(), notes.end(),
                   [](const PlacedNote& a, const PlacedNote& b) { return a.tick < b.tick; });
  // One slot for each channel and key: channel 9, key 38 is slot 9 * 128 + 38 = 1190. The pointers
  // into the note list stay valid because the list no longer grows.
  std::vector<const PlacedNote*> sounding(16 * 128, nullptr);
  bool deleted = false;
  for (const PlacedNote& n : notes) {
    MidiEvent& e = *song.tracks[n.track]->events[n.index];
    if (e.channel < 0 || e.channel > 15 || e.note < 0 || e.note > 127) continue;
    const PlacedNote*& held =
        sounding[static_cast<size_t>(e.channel) * 128 + static_cast<size_t>(e.note)];
    if (held != nullptr) {
      MidiEvent& h = *song.tracks[held->track]->events[held->index];
      // The first note survives with the longer of the two durations and stays the held one, so a
      // third note struck at the same tick is folded into it as well.
      if (held->tick == n.tick) {
        h.duration = std::max(h.duration, e.duration);
        e.MarkDeleted();
        deleted = true;
        continue;
      }
      // A note held from tick 0 for 192 ticks and struck again at 96 is cut to 96. One that ends
      // exactly at the new start is unchanged.
      if (int64_t{held->tick} + h.duration > n.tick) h.duration = n.tick - held->tick;
    }
    held = &n;
  }
  // Compacting waits until the whole list has been walked, because the placed notes refer to
  // events by index.
  if (deleted)
    for (int32_t t = 0; t < song.track_count; ++t) song.tracks[t]->Compact();
}

// A part's track ends with the song (see CloseRenderedSong).
void EndTrackAt(MidiTrack& track, int32_t end) {
  if (track.mode != kTrackNotes) return;
  if (std::none_of(track.events, track.events + track.event_count,
                   [](const MidiEvent* e) { return e->status == kStatusNote; }))
    return;  // the conductor track: its settings stand at the start
  // The ticks are taken before the loop, which rewrites the deltas they are computed from.
  const std::vector<int32_t> ticks = EventTicks(track);
  int32_t previous = 0;
  for (int32_t i = 0; i < track.event_count; ++i) {
    MidiEvent& e = *track.events[i];
    const int32_t tick = ticks[static_cast<size_t>(i)];
    if (IsEndOfTrack(&e) || (e.status == kStatusNote && tick >= end && e.velocity > 0)) {
      e.MarkDeleted();
      // The next kept event measures its delta from the last kept one, so a dropped event must not
      // add time of its own.
      e.delta = 0;
      continue;
    }
    // With the end at 1000, a note at 960 lasting 96 ticks is cut to 40, and a controller at 1100
    // moves to 1000.
    if (e.status == kStatusNote && int64_t{tick} + e.duration > end) e.duration = end - tick;
    const int32_t at = std::min(tick, end);
    e.delta = at - previous;
    previous = at;
  }
  track.Compact();
  // The distance left from the last kept event: with that event at 960 and the end at 1000, the
  // End of Track gets a delta of 40.
  track.AddEndOfTrackAt(end - previous);
}

// Ticks from the start of the song to the end of its last chord block, the lead-in included;
// a canon's answer, which follows the melody 384 ticks late, is heard out to its end.
int32_t SongEndTick() {
  // A lead-in of 96 and chords of 3072 ticks end at 3168, or at 3552 with a canon. The canon
  // counts only while the channel-4 instrument is on.
  int64_t end = int64_t{GetLeadInTicks()} + ComposeInfo().TotalChordLength();
  if (CurrentStyle().submelody_mode == kCanonMode && CurrentStyle().instrument[4] != kInstrumentOff)
    end += kCanonDelay;
  return static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
}

// The builders of the melody-type, accompaniment and bass parts, which read the
// melody working list (a copy of the melody with the instrumental melody merged
// in) and, in canon mode, the canon list.
void BuildPartsInOrder(PartTrackList& tracks, int note_limit, const ComposeProgress& progress) {
  ComposeInformation& info = ComposeInfo();
  const StyleRecord& style = CurrentStyle();
  const bool canon = style.submelody_mode == kCanonMode;

  EventList canon_list;
  if (canon) {
    // Pitch 0 is silence, so this entry pushes the whole copied melody back by the canon's delay.
    canon_list.AppendNote(kCanonDelay, 0);
    canon_list.AppendAll(info.melody_notes);
  }
  EventList working;
  working.CopyFrom(info.melody_notes);
  working.MergeFrom(InstrumentalMelodyList());

  // Each call can only lower the tick, so after both it is the earlier onset of the two melodies,
  // or still its starting value when neither sounds.
  NoteFirstMelodyOnset(info.melody_notes);
  NoteFirstMelodyOnset(InstrumentalMelodyList());
  const ChordBlock* first_block = info.chord_block(0);
  const int first_block_length = first_block != nullptr ? first_block->length : 0;
  // An onset at or after the end of the first chord block counts as 0: with a block of 384 ticks,
  // 192 stays but 384 becomes 0. Without a chord block the length is 0, so the result is 0 too.
  if (first_block_length <= info.render_handover_tick) info.render_handover_tick = 0;

  BuildMelodyPart(tracks, note_limit);
  StepProgress(progress);
  BuildVoicingPart(tracks);
  StepProgress(progress);
  GenerateHarmonyPart(tracks, working);
  StepProgress(progress);
  GenerateSubHarmonyPart(tracks, working);
  StepProgress(progress);
  working.FreeEvents();
  BuildObbligatoPart(tracks, canon ? &canon_list : nullptr);
  StepProgress(progress);
  if (canon) canon_list.FreeEvents();
  BuildSubDrumPart(tracks);
  StepProgress(progress);
  GenerateBassPart(tracks, working);
  StepProgress(progress);
  BuildDrumTrack(tracks);
  StepProgress(progress);
  GenerateAmbientPart(tracks);
  StepProgress(progress);
  BuildInstrumentalMelodyPart(InstrumentalMelodyList(), tracks, note_limit);
}

}  // namespace

void CloseRenderedSong(Midi1Data& song, int32_t end) {
  CutRestruckNotes(song);
  // An end of 0 would make every sounding note count as past the end and empty the tracks.
  if (end <= 0) return;
  for (int32_t t = 0; t < song.track_count; ++t) EndTrackAt(*song.tracks[t], end);
}

void NoteFirstMelodyOnset(const EventList& list) {
  ComposeInformation& info = ComposeInfo();
  int64_t start = 0;
  // The list's entries follow one another without gaps, so the start of each is the sum of the
  // lengths before it. Rests and other kinds of event add their length too.
  for (int i = 0; i < list.count(); ++i) {
    const ComposeEvent& e = list[i];
    if (e.kind == kEventNote && e.pitch >= 1 && start < info.render_handover_tick) {
      info.render_handover_tick = static_cast<int32_t>(start);
      return;
    }
    start += e.length;
  }
}

void RenderComposition(uint8_t* image, int32_t* image_size, const std::filesystem::path& path,
                       const RenderedSongCallback& song_callback, const char* first_text,
                       const char* second_text, const ComposeProgress& progress,
                       int note_limit) {
  // Held for the whole rendering, since the steps share the engine's state and must not see
  // another composition's.
  EngineSession session;
  // Each error code shows once in a rendering, and one message names the silent parts.
  RenderMessageScope messages;
  // A high starting value that the melody onsets then lower; a value left from an earlier
  // rendering could be smaller and would hide them.
  ComposeInfo().render_handover_tick = 65535;
  PartTrackList tracks;
  StepProgress(progress);
  AddConductorTrack(tracks);
  StepProgress(progress);
  BuildPartsInOrder(tracks, note_limit, progress);

  std::unique_ptr<Midi1Data> song = SongOfTracks(tracks);
  tracks.clear();
  StepProgress(progress);

  const StyleRecord& style = CurrentStyle();
  if (style.parts[1].dissonance == kClashRemovalDissonance) RemoveClashes(song, progress);
  SoftenAccompaniment(song, 3, style.accompaniment, progress);
  SoftenAccompaniment(song, 7, style.subharmony_accompaniment, progress);
  // Trimming follows the clash passes, because those rebuild the tracks and their events.
  CloseRenderedSong(*song, SongEndTick());

  const int repaired = song->ClampNoteValues();
  StepProgress(progress);
  if (repaired == 1) ShowErrorByCode(kRenderCheckFailed);

  // The callback gets the song in note mode with its values clamped; whatever it changes goes into
  // both the file and the image.
  if (song_callback) {
    StepProgress(progress);
    song_callback(*song);
  }
  AddText(*song, 3, first_text, progress);
  AddText(*song, 2, second_text, progress);
  for (int32_t i = 0; i < song->track_count; ++i) {
    StepProgress(progress);
    song->tracks[i]->MoveSysExFirst();
  }
  StepProgress(progress);
  // Runs after the SysEx moves, which could otherwise put another message ahead of the GM System
  // On.
  song->MoveGmSystemOnFirst();
  song->ToEventMode();
  StepProgress(progress);
  song->Pack();
  StepProgress(progress);
  song->SaveFile(path);

  if (image != nullptr && image_size != nullptr) {
    StepProgress(progress);
    const int32_t room = *image_size;
    const int32_t length = song->used_size;
    // The format-1 bytes pass through the caller's buffer before the conversion, so they must fit
    // there too, even where the format-0 image would be smaller.
    if (length <= 0 || length > room) {
      if (length > room) Midi1Data::ErrorMsg(kM1dtTooLarge);
      *image_size = 0;
    } else {
      std::memcpy(image, song->buffer, static_cast<size_t>(length));
      *image_size = length;
      ConvertSongImageToFormat0(image, room, image_size);
    }
  }
  song.reset();
  StepProgress(progress);
}

void ConvertSongImageToFormat0(uint8_t* buffer, int32_t room, int32_t* size) {
  if (buffer == nullptr || size == nullptr || *size <= 0) return;
  // Twice the larger of image and room, unless TrackCapacity is more: a 50000-byte image in a
  // buffer of 0x40000 gets 0x80000.
  const int32_t capacity = std::max<int32_t>(TrackCapacity, 2 * std::max(*size, room));
  auto song = std::make_unique<Midi1Data>(buffer, *size, 1, capacity);
  Midi0Data merged(kSongNotes, song->division, capacity);
  song->MergeToFormat0(merged);
  song.reset();
  merged.ToEventMode();
  merged.Pack(1);
  // A song that did not reach the packed state counts as length 0, which sets the size to 0
  // without a message. The buffer is written only on success, so after a failure it still holds
  // the old image.
  const int32_t length = merged.state == kSongBytes ? merged.used_size : 0;
  if (length <= 0 || length > room) {
    if (length > room) Midi1Data::ErrorMsg(kM1dtTooLarge);
    *size = 0;
    return;
  }
  std::memcpy(buffer, merged.buffer, static_cast<size_t>(length));
  *size = length;
}

void BuildChordTimeline(const std::array<EventList, kSectionCapacity>& section_chords) {
  ComposeInformation& info = ComposeInfo();
  info.chord_timeline.FreeEvents();
  // Declared outside the loops because the closing tags reuse the last tag written; with no chords
  // at all they read "AXXX".
  char tag[4] = {'A', 'X', 'X', 'X'};
  const int ids = std::clamp(info.section_id_count, 0, kSectionIdCapacity);
  const int sections = std::clamp(info.section_count, 0, kSectionCapacity);
  for (int j = 0; j < ids; ++j) {
    // Section ids count from 1, so id 2 is section index 1 with letter B; its three chords give
    // "BXXX", "BXXX" and "BEXX". An id out of range is reported and skipped, and the following ids
    // are still used.
    const int k = info.section_ids[j] - 1;
    if (k < 0 || k >= sections) {
      ShowErrorByCode(kRenderSectionId);
      continue;
    }
    const EventList& list = section_chords[static_cast<size_t>(k)];
    for (int e = 0; e < list.count(); ++e) {
      tag[0] = static_cast<char>('A' + k);
      tag[1] = e == list.count() - 1 ? 'E' : 'X';
      info.chord_timeline.AppendSectionTag(list[e].length, tag);
    }
  }
  if (ComposeMode() != kSongRenderingMode) {
    const int bar = StyleBarTicks(CurrentStyle().metre);
    info.chord_timeline.AppendSectionTag(bar, tag);
    info.chord_timeline.AppendSectionTag(bar, tag);
  }
}
