// The format readers behind picread.cpp; each takes the whole file (or the part of it that
// holds one picture) as bytes and throws picerror with a plain reason.
#pragma once

#include "picread.h"

#include <cstdint>
#include <span>

namespace picread {

using bytespan = std::span<const std::uint8_t>;

bool ispng(bytespan bytes);
rgbaimage decodepng(bytespan bytes);
picsize decodepngsize(bytespan bytes);
// Whether the chunks before the image data, which decodepngsize reads, lie in these bytes.
bool pngheaderwithin(bytespan bytes);

bool isbmp(bytespan bytes);
rgbaimage decodebmp(bytespan bytes);
picsize decodebmpsize(bytespan bytes);

bool isico(bytespan bytes);
rgbaimage decodeico(bytespan bytes);
picsize decodeicosize(bytespan bytes);

// Throws the refusal of a picture over maxpixels; called before any pixel is decoded.
void checkpixels(std::uint64_t width, std::uint64_t height);

}  // namespace picread
