// The settings block's file form, defaults and checks (the block itself: dialogs/config_block.h).
#pragma once

#include "dialogs/config_block.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

using ConfigImage = std::array<uint8_t, kConfigDataSize>;

// Field by field, at the stored offsets.
void ConfigToBytes(const ConfigData& config, uint8_t* out);  // kConfigDataSize bytes
void ConfigFromBytes(const uint8_t* in, ConfigData& config);
ConfigImage ConfigToImage(const ConfigData& config);

// The defaults: everything 0, then the documented values; the screen layout from the screen's
// default mode (1 is stored as 5), the device name from the default MIDI-out device.
void SetDefaultConfig(ConfigData* config);

// Makes a block read from a file one the program could have written: every field it uses holds
// a value the settings dialogs (or the page layout) store, else it takes its value in `defaults`
// (a block from SetDefaultConfig). Texts end within their fields and are CP932 without control
// characters; the song path, when there is one, is also a usable song path (below). Flags are 0
// or 1; devices -1 and up; keyboard 48-95 and score 40-46 / 78-95, each pair two octaves apart
// at least (else both ends take their defaults); lead-in 0-8 bars, command interval 0-99,
// layout 0-6, archive filter 0-3, velocity 0-127, staff row height 96 or 120, audio choice 0-1,
// lyric mode 0-3. Reserved bytes are left as they are. Returns true when a field was replaced.
bool SanitizeConfig(ConfigData& config, const ConfigData& defaults);

// A path the window may keep as its song's file: absolute, naming a file (not a folder, "." or
// ".."), without control characters, shorter than the longest path the system opens.
bool IsUsableSongPath(const std::filesystem::path& path);
// Empties a song path that is not usable; true when it did.
bool DropUnusableSongPath(std::filesystem::path& path);

// The screen layout used when the screen's default mode is not wanted (tests, headless runs):
// -1 = ask the screen.
void SetDefaultScreenModeOverride(int mode);

// The song's path that the block's field cannot hold, kept in the key-value file of our own
// settings, tied to the block image it goes with: a start that reads another image (written
// later, or by a step that did not keep a path) finds no path. An empty path removes it.
// Returns false (reported) when the file cannot be written.
bool StoreSongPathBesideBlock(const ConfigImage& image, const std::filesystem::path& path);
// The path stored with `image`, or empty.
std::filesystem::path RecallSongPathBesideBlock(const ConfigImage& image);

// The working song that the block's song path was kept with: the fingerprints of the block
// image and of the working song file's bytes, and whether the window held the song's file
// (opened or saved it). A start takes the block's song path only beside the very song it was
// kept with, so an end between the writes of the song, the block and this record never pairs
// a name with another song. `songBytes` empty removes the record. Returns false (reported)
// when it cannot be written.
bool StoreSongNameTie(const ConfigImage& image, const std::vector<uint8_t>& songBytes, bool held);
// Whether a record ties `image` to `songBytes`; *held receives what it says of the file.
bool RecallSongNameTie(const ConfigImage& image, const std::vector<uint8_t>& songBytes, bool* held);
