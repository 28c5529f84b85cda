// Files that must survive a crash or a full disk: whole-file atomic writes, a writer that keeps them off
// the frame, and the platform's random source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// Replaces the file at path with bytes. A reader sees the old file or the whole new one, never a mix,
// and the old file survives any failure. Returns false on failure (nothing is logged).
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes);

// Queues an atomic write of bytes to path and returns at once; the write happens off the frame. A newer
// write for the same path replaces one not yet started, so only the latest bytes reach the disk. A failed
// write logs one line. Queued writes are finished before the process exits.
void writeFileLater(const std::string& path, std::vector<uint8_t> bytes);

// Waits until every queued write has reached the disk (or failed). Cheap when nothing is queued.
void finishWrites();

// Fills out with n bytes from the platform's cryptographic random source; false when it has none.
bool randomBytes(void* out, size_t n);

}  // namespace engine
