#include "gyrexicon.h"

namespace gyrexicon {
namespace {

// One literal a line, so that no single literal grows long; the compiler joins them.
constexpr char icontext[] =
#include "icondata.inc"
    ;

// The window icon, an ICO file in base64, exactly as tools/makeicon wrote it.
constexpr std::string_view icondata{icontext, sizeof icontext - 1};

}  // namespace

std::string_view geticondata() { return icondata; }

}  // namespace gyrexicon
