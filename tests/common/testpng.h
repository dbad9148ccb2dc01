// testpng: small helpers that make picture files for tests.
//  1. writepng(path, width, height, rgba): an 8-bit RGBA PNG of the given pixels.
//  2. writebytes / readbytes: a file of raw bytes, and a whole file read back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testpng {

void writepng(const std::string& path, std::uint32_t width, std::uint32_t height,
              const std::vector<std::uint8_t>& rgba);
// The same picture as PNG bytes in memory.
std::vector<std::uint8_t> encodepng(std::uint32_t width, std::uint32_t height,
                                    const std::vector<std::uint8_t>& rgba);
void writebytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> readbytes(const std::string& path);

}  // namespace testpng
