// Rules by which the window's field texts become numbers and a path text is split.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gyrexrollgui {

// An integer field text ("width1", "d1", "n1"); nullopt when it does not convert or does not
// fit in 64 bits.
std::optional<std::int64_t> texttointeger(std::string_view utf8);
// A real field text ("rot1"); nullopt when it does not convert.
std::optional<double> texttoreal(std::string_view utf8);
// How a path text is split into folder part and file name.
enum class pathrules {
  // "/" and "\" both separate; a drive ("C:") or a network share ("//server/share") leads.
  windows,
  // Only "/" separates ("\" is an ordinary character of a file name); there is no drive.
  posix,
};

// The rules of the system the program runs on.
#ifdef _WIN32
inline constexpr pathrules platformpathrules = pathrules::windows;
#else
inline constexpr pathrules platformpathrules = pathrules::posix;
#endif

// The folder part of a path text ("C:/a/b.png" gives "C:/a").
std::string folderpart(std::string_view path, pathrules rules = platformpathrules);
// The file name of a path text without its last extension ("C:/a/b.c.png" gives "b.c").
std::string namewithoutext(std::string_view path, pathrules rules = platformpathrules);
// The path of an output candidate: `folder` (a folder part) joined to `name` + ".vox". No joint
// after an empty folder part or a bare drive ("C:"), none after a separator ("/", "C:/",
// "//server/share/"), one "/" otherwise.
std::string voxcandidate(std::string_view folder, std::string_view name,
                         pathrules rules = platformpathrules);

}  // namespace gyrexrollgui
