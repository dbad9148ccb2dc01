// Decoding of the base64 text in which the window icon is carried.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace gyrexrollgui {

// Standard base64; line feeds and every other character outside the alphabet (padding
// included) are skipped, and bits left over at the end make no byte.
std::vector<std::uint8_t> base64decode(std::string_view text);

}  // namespace gyrexrollgui
