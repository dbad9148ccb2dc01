// gyrexicon: the window icon, carried inside the program as base64 text of an ICO file.
#pragma once

#include <string_view>

namespace gyrexicon {

// The icon file in base64: lines of 64 characters, each ended by a line feed.
std::string_view geticondata();

}  // namespace gyrexicon
