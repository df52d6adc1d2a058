// Whole-file reading and writing. Writes go to a temporary file "<name>.tmpXXXXXXXX" (8 hex
// digits) in the same folder, are flushed to disk (but for scratch files, below) and then renamed
// over the target, and the folder is flushed after the rename, so a failed or interrupted save never leaves a
// half-written file. A replaced file keeps its permission bits; a path that is a symbolic link
// is written through to the file it points at (the link stays a link). These functions show no
// boxes: callers report failures their own way (WriteFailureText says why in words).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace plat {

// No bound on a whole-file read but the memory it finds.
constexpr uint64_t kAnyFileSize = UINT64_MAX;

// Reads a regular file whole into `out` (emptied first). False on failure, with `out` empty and
// *error saying why: the open's own error, EISDIR for a folder, EINVAL for anything else that is
// no regular file (a named pipe is refused without waiting for a writer, a device too), EFBIG
// for a file of more than `max_size` bytes (refused before any memory is taken for it, and when
// it grows past that while it is read), ENOMEM when the memory for it cannot be had. Every
// reader passes the largest file it can use.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<uint8_t>& out,
                   std::error_code* error = nullptr, uint64_t max_size = kAnyFileSize);
bool ReadWholeFile(const std::filesystem::path& path, std::string& out,
                   std::error_code* error = nullptr, uint64_t max_size = kAnyFileSize);
// Whether a failed ReadWholeFile refused the file for its size.
inline bool RefusedForSize(const std::error_code& error) {
  return error == std::errc::file_too_large;
}

bool WriteFileAtomic(const std::filesystem::path& path, const void* data, size_t size,
                     std::error_code* error = nullptr);
inline bool WriteFileAtomic(const std::filesystem::path& path, const std::vector<uint8_t>& data,
                            std::error_code* error = nullptr) {
  return WriteFileAtomic(path, data.data(), data.size(), error);
}
inline bool WriteFileAtomic(const std::filesystem::path& path, const std::string& data,
                            std::error_code* error = nullptr) {
  return WriteFileAtomic(path, data.data(), data.size(), error);
}

// The pieces of a file written in turn: each call points *data and *size at the next piece (it
// stays valid until the next call) and answers 1; 0 when the file is complete; -1 when the
// pieces cannot be made (nothing is written then).
using FilePieces = std::function<int(const void** data, size_t* size)>;
bool WriteFileAtomicFrom(const std::filesystem::path& path, const FilePieces& pieces,
                         std::error_code* error = nullptr);

// Called with the path of every file a write is about to put in place, just before its rename
// (the moment an end of the program would leave the old file there). Tests watch the writes with
// it; an empty function removes the watcher.
void SetRenameWatcher(std::function<void(const std::filesystem::path&)> watcher);

// Files of ours that are made anew whenever they are needed (every file in TempFolder(), which
// WriteFileAtomic recognises, and the songs written for playing and sending) are written whole
// in the same way but not flushed to disk: a crash loses nothing that is not made again.
bool WriteScratchFile(const std::filesystem::path& path, const void* data, size_t size,
                      std::error_code* error = nullptr);

// Why a write failed, in words for a box (CP932): the disk is full, permission is missing, the
// folder does not exist, ... Unknown errors give the system's own text.
std::string WriteFailureText(const std::error_code& error);

// Removes what interrupted saves of ours left in `folder`: regular files named
// "<name>.tmpXXXXXXXX" (8 hex digits, as WriteFileAtomic makes them) whose <name> is one of
// `names`, or any name when `names` is empty. Answers how many were removed.
int RemoveInterruptedSaves(const std::filesystem::path& folder,
                           const std::vector<std::string>& names = {});
// Whether a file name is such a leftover (for any <name>); *base receives <name>.
bool IsInterruptedSaveName(const std::string& filename, std::string* base = nullptr);

// Size of a regular file, or -1 when it does not exist or is no regular file.
int64_t FileSize(const std::filesystem::path& path);

// Whether files can be made in the folder: an unnamed file is made there and let go at once (a
// named one, removed at once, where the file system keeps no unnamed files). False with *error
// saying why otherwise.
bool CanMakeFilesIn(const std::filesystem::path& folder, std::error_code* error);

}  // namespace plat
