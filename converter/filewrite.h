// writefilesafely: replaces a file with new bytes so that a failure never loses the old ones.
//  1. Only an ordinary file is replaced (or a new one made): a folder, FIFO, device or socket
//     at `path`, or at the end of a link there, is refused before anything is written and
//     stays as it was; so is a link that leads to no file, and a loop of links.
//  2. The kernel follows a link at `path` (its link protections apply); the file it opened is
//     replaced in its own folder, and the link stays a link that leads to the new bytes.
//  3. The bytes go to an unnamed temporary file in that folder (a hidden named one where the
//     file system has no unnamed files), are flushed to the disk (fsync), get a name, and are
//     renamed over the file; then the folder is flushed, since only that makes the rename
//     durable. A run killed before the rename leaves nothing behind (the named fallback may
//     leave its hidden file).
//  4. On a failure before the rename nothing is left and an earlier file is exactly as it was;
//     the error is converror "cannot write '<path>': <reason>". A failed flush of the folder is
//     reported too, although the new file is then in place.
//  5. A replaced file's permission bits are kept, without set-user-ID and set-group-ID; a new
//     file gets 0666 less the umask.
//  6. A file-size limit (RLIMIT_FSIZE) is a failure, "File too large": SIGXFSZ is held back
//     from the calling thread while the file is written, and taken away afterwards.
//  7. The work is done in the folder's descriptor, so any path the system accepts for the file
//     itself can be written. Two threads may write at once.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

namespace gyrexroll {

// `pieces` are written one after the other: the file's bytes may lie in several blocks.
void writefilesafely(const std::string& path,
                     std::initializer_list<std::span<const std::uint8_t>> pieces);
inline void writefilesafely(const std::string& path, std::span<const std::uint8_t> bytes) {
  writefilesafely(path, {bytes});
}

// The temporary file's kind: `unnamed` where the file system has them, else `named`; the
// tests ask for `named` to run the fallback on any file system.
enum class tempkind { unnamed, named };
void writefilesafely(const std::string& path,
                     std::initializer_list<std::span<const std::uint8_t>> pieces, tempkind kind);

}  // namespace gyrexroll
