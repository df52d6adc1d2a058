// The import tool's song and staff display: a Standard MIDI File loaded into a
// format-1 song of one track per channel (240 ticks per quarter), and one
// channel's notes shown on the rhythm staff picture, one bar per cell.
#pragma once

#include <string>

class CRhythmStaffPicture;
class Midi1Data;

class COrvantaCommon {
 public:
  virtual ~COrvantaCommon();

  static constexpr int kDivision = 240;
  static constexpr int kLongestNote = 960;
  static constexpr int kSlotCount = 17;  // track 0 without channel, 1..16 channels 0..15
  static constexpr int kTrackCapacity = 0x60000;

  // Loads the Standard MIDI File named by the path (a text with "*" is a filter
  // for the open-file dialog) into a song of 17 tracks at 240 ticks per quarter:
  // track 0 the events without channel, track c + 1 the messages of channel c
  // from every track, every empty channel slot given the program. Returns 1 and
  // replaces *song (the previous one deleted); returns 0 and leaves *song as it
  // was when nothing was loaded.
  static int LoadSmf(const std::string& path_or_filter, Midi1Data** song, int program);

  // Clears, numbers and fills the displayed cells.
  static void ShowTracksOnStaff(int rows, int bars_per_row, CRhythmStaffPicture* picture,
                                int first_cell, const Midi1Data* song, int first_bar,
                                int channel, int beats_per_bar);
  static void ClearStaffRows(int rows, int bars_per_row, CRhythmStaffPicture* picture,
                             int first_cell);
  // Every displayed cell shows its 1-based bar number.
  static void WriteBarNumbers(int rows, int bars_per_row, CRhythmStaffPicture* picture,
                              int first_cell, int first_bar);
  // The channel's notes in the displayed bars [first bar, first bar + rows x
  // bars per row), one bar per cell from the first cell; empty sixteenths of
  // the bars the song covers become rests.
  static void ShowTrack(CRhythmStaffPicture* picture, int first_cell, const Midi1Data* song,
                        int channel, int beats_per_bar, int first_bar, int rows,
                        int bars_per_row);
  // The staff note type of a note of `length` ticks followed by the next note
  // `gap` ticks after its start.
  static int StaffNoteTypeOf(int length, int gap);

  // Loading steps: the notes into 17 slots by channel, and notes longer than a
  // whole note cut to one. Slot c + 1 holds every message of channel c, whichever
  // track it stands in: a track of several channels is split, one copy per
  // channel (each with the track's meta and system-exclusive events), and the
  // tracks or copies of one channel are merged by time. A second-port channel
  // (16..31) goes to the slot of its number; a slot holds the channel that came
  // to it first, and the other port's channel of that number is dropped. Tracks
  // without channel go to slot 0, the first of them only; empty slots get a
  // track with the program.
  static void SplitByChannel(Midi1Data* song, int program);
  static void ClampLongNotes(Midi1Data* song);

 private:
  COrvantaCommon() = default;
};
