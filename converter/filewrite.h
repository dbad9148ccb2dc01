// writefilesafely: replaces a file with new bytes so that a failure never loses the old ones.
//  1. The bytes go to a new temporary file in the same folder, are flushed to the disk
//     (fsync), and only then is the temporary file renamed over `path`.
//  2. On any failure the temporary file is removed and an earlier file at `path` is left
//     exactly as it was; the error is converror "cannot write '<path>': <reason>".
//  3. A file that replaces an earlier one keeps the earlier file's permissions; a link at
//     `path` stays a link, and the file it leads to gets the new bytes.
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

}  // namespace gyrexroll
