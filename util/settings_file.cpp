/*
 * Copies a caller-owned memory block to and from a file byte for byte, with length as the only
 * test of the content. The block must outlive the keeper, since the destructor reads it again.
 */
#include "util/settings_file.h"

#include "platform/core/encoding.h"
#include "platform/core/files.h"
#include "util/gne.h"

#include <algorithm>
#include <cstring>
#include <vector>

CConfigControl::CConfigControl(const std::filesystem::path& path, void* block, size_t size,
                               const void* defaults)
    : path_(path), block_(static_cast<uint8_t*>(block)), size_(size) {
  std::error_code ec;
  // With `ec` a failed query yields false instead of throwing, so it counts as no file.
  const bool exists = std::filesystem::exists(path_, ec);
  if (exists && Load()) {
    loaded_ = true;
    return;
  }
  if (exists) GneMessageBox(kConfigResetMessage);
  // With null `defaults` the block keeps what the caller put there.
  if (defaults && block_ && size_ > 0) std::memcpy(block_, defaults, size_);
}

CConfigControl::~CConfigControl() {
  // After a reset, this replaces the rejected file with the block's current contents.
  if (saveOnDestroy_) Save();
}

bool CConfigControl::Load() { return LoadFrom(path_); }

bool CConfigControl::Save() { return SaveTo(path_); }

bool CConfigControl::LoadFrom(const std::filesystem::path& other) {
  // Only the block's bytes are taken; a file far larger than any block is none of ours.
  const uint64_t largest = std::max<uint64_t>(size_, uint64_t{1} << 20);
  std::vector<uint8_t> bytes;
  if (!plat::ReadWholeFile(other, bytes, nullptr, largest)) return false;
  // For a 100-byte block, 99 bytes are refused before the copy, leaving the block intact.
  if (bytes.size() < size_) return false;
  if (size_ > 0) std::memcpy(block_, bytes.data(), size_);
  return true;
}

bool CConfigControl::SaveTo(const std::filesystem::path& other) {
  std::error_code ec;
  if (!other.parent_path().empty()) std::filesystem::create_directories(other.parent_path(), ec);
  if (plat::WriteFileAtomic(other, block_, size_, &ec)) return true;
  GneReportError(kGneFileOpenFailed, plat::Utf8ToCp932(other.string()).c_str(),
                 plat::WriteFailureText(ec));
  return false;
}
