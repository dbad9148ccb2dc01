// The converter entry that `convertvox` calls. It is gyrexroll::mainfunc; tests put a
// recording function in its place to see the conversion request without converting.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace gyrexrollgui {

using mainfunctype = std::function<std::string(
    const std::string& picpath, const std::string& voxpath, std::int64_t w1, std::int64_t d1,
    bool removehide, std::int64_t numrot, double drotdeg)>;

// Replaces the converter entry; an empty function puts gyrexroll::mainfunc back.
void setmainfunc(mainfunctype entry);

}  // namespace gyrexrollgui
