// Start-up step 1: the process declares itself DPI-aware before any window exists.
#pragma once

namespace gyrexrollgui {

// On Windows, looks up SetProcessDpiAwareness (shcore.dll, called with 2: per-monitor) and
// SetProcessDPIAware (user32.dll) by name at run time and calls them, ignoring their results.
// Throws when a library or function is missing. Elsewhere it does nothing.
void setdpiaware();

}  // namespace gyrexrollgui
