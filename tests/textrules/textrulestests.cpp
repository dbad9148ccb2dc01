// The field-text rules (integers, reals, Unicode digits and white space, 64-bit and double
// limits) and the path rules (folder part, name without extension, output candidates), under
// the Windows rules and the rules where only "/" separates.
#include "textrules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

using gyrexrollgui::folderpart;
using gyrexrollgui::namewithoutext;
using gyrexrollgui::texttointeger;
using gyrexrollgui::texttoreal;
using gyrexrollgui::voxcandidate;

constexpr std::int64_t int64max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64min = std::numeric_limits<std::int64_t>::min();
constexpr double infinity = std::numeric_limits<double>::infinity();

struct integercase {
  std::string_view text;
  std::optional<std::int64_t> value;
};

TEST(texttointeger, table) {
  const integercase cases[] = {
      // The documented table.
      {"12", 12}, {" 12 ", 12}, {"+12", 12}, {"0012", 12}, {"1_2", 12}, {"-3", -3},
      {" ", {}}, {"+", {}}, {"1.0", {}}, {"1e3", {}}, {"0x1f", {}}, {"1 2", {}}, {"- 3", {}},
      {"_1", {}}, {"1_", {}}, {"1__2", {}},
      // Nothing at all, a sign alone, underscores next to the sign, two signs.
      {"", {}}, {"-", {}}, {"+_1", {}}, {"-_1", {}}, {"+-1", {}}, {"1_2_3", 123},
      // ASCII white space at both ends; the separators 28 to 31 are not white space.
      {"\t\n\v\f\r 7\t\n\v\f\r ", 7}, {"\x1c" "7", {}}, {"\x1d" "7", {}}, {"7\x1e", {}},
      {"7\x1f", {}},
      // White space beyond ASCII: no-break space, em space, ideographic space, next line;
      // the zero-width space is no white space.
      {"\u00a012\u00a0", 12}, {"\u200312\u2003", 12}, {"\u300012\u3000", 12},
      {"\u008512\u0085", 12}, {"\u200b12", {}}, {"12\u200b", {}}, {"1\u00a02", {}},
      // Decimal digits beyond ASCII at their value: full-width, Arabic-Indic, Devanagari,
      // mixed with ASCII and with underscores; digits of other classes are no digits.
      {"\uff11\uff12", 12}, {"-\u0664\u0665", -45}, {"\u096a\u0968", 42}, {"1\uff12", 12},
      {"\uff11_\uff12", 12}, {"\U0001d7d7", 9}, {"\u00b2", {}}, {"\u216b", {}},
      // The limits of 64 bits, leading zeros not counting.
      {"9223372036854775807", int64max}, {"-9223372036854775808", int64min},
      {"00000000000000000000009223372036854775807", int64max}, {"-0", 0},
      {"9223372036854775808", {}}, {"-9223372036854775809", {}},
      {"18446744073709551616", {}}, {"99999999999999999999999999", {}},
      // Ill-formed UTF-8: stray, overlong (NUL as C0 80), surrogate, truncated; and a NUL.
      {"\xff" "12", {}}, {"1\xc0\x80" "2", {}}, {"\xed\xa0\x80", {}}, {"12\xe3\x80", {}},
      {std::string_view("12\0", 3), {}},
  };
  for (const integercase& c : cases) {
    EXPECT_EQ(texttointeger(c.text), c.value) << "text \"" << c.text << "\"";
  }
}

struct realcase {
  std::string_view text;
  std::optional<double> value;  // nullopt: not a number; NaN: a not-a-number
};

TEST(texttoreal, table) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double denormmin = std::numeric_limits<double>::denorm_min();
  const realcase cases[] = {
      // The documented table.
      {"45", 45}, {" 45.0 ", 45}, {"4.5e1", 45}, {"4_5", 45}, {"+45.", 45}, {"4_5.", 45},
      {".5", 0.5}, {"1e400", infinity}, {"-Infinity", -infinity}, {"nan", nan},
      {"22,5", {}}, {".", {}}, {"1e", {}}, {"0x1p3", {}}, {"4_.5", {}}, {"4._5", {}},
      // Exponents, underscores in every part, and what may not stand beside them.
      {"1e1", 10}, {"1E+1", 10}, {"-2.5e-1", -0.25}, {"1_0.2_5e0_1", 102.5}, {"1e_1", {}},
      {"1_e1", {}}, {"1e+_1", {}}, {"_1.0", {}}, {"1.0_", {}}, {"1e1_", {}}, {"e1", {}},
      {"1e+", {}}, {"1.5.2", {}}, {"- 45", {}}, {"1 e1", {}}, {"", {}}, {" ", {}}, {"+", {}},
      // The words in any case, with their sign; nothing else spelt with letters.
      {"INF", infinity}, {"+inf", infinity}, {"-inf", -infinity}, {"iNfInItY", infinity},
      {"NaN", nan}, {"-nan", nan}, {" inf ", infinity}, {"in", {}}, {"infin", {}},
      {"nana", {}}, {"in f", {}}, {"+-inf", {}}, {"infinity1", {}},
      // Unicode digits and white space as for integers; a full-width point is no point.
      {"\uff14\uff15.\uff15", 45.5}, {"\u0664\u0665", 45}, {"1e\u0661", 10},
      {"\u300045\u3000", 45}, {"\u008545", 45}, {"\x1c" "45", {}}, {"\u200b45", {}},
      {"\uff14\uff15\uff0e\uff15", {}},
      // Correct rounding at the edges of the double range: the nearest subnormal, zero, the
      // largest finite double, an infinity.
      {"0.1", 0.1}, {"2.2250738585072011e-308", 2.2250738585072009e-308},
      {"4.9e-324", denormmin}, {"2.5e-324", denormmin}, {"2e-324", 0.0}, {"1e-400", 0.0},
      {"1.7976931348623158e308", std::numeric_limits<double>::max()},
      {"1.7976931348623159e308", infinity}, {"-1e400", -infinity},
      {"1e99999999999999999999999", infinity}, {"1e-99999999999999999999999", 0.0},
      {"0e99999999999999999999999", 0.0},
      // Ill-formed UTF-8.
      {"4\xff" "5", {}}, {"45\xc0\xae", {}},
  };
  for (const realcase& c : cases) {
    const std::optional<double> got = texttoreal(c.text);
    if (!c.value) {
      EXPECT_FALSE(got.has_value()) << "text \"" << c.text << "\" gave " << got.value_or(0);
    } else if (std::isnan(*c.value)) {
      ASSERT_TRUE(got.has_value()) << "text \"" << c.text << "\"";
      EXPECT_TRUE(std::isnan(*got)) << "text \"" << c.text << "\"";
    } else {
      ASSERT_TRUE(got.has_value()) << "text \"" << c.text << "\"";
      EXPECT_EQ(*got, *c.value) << "text \"" << c.text << "\"";
    }
  }
}

// The sign stays on what has no magnitude: -0, a negative underflow and -nan.
TEST(texttoreal, signofzeroandnan) {
  for (const std::string_view text : {"-0", "-0.0e5", "-1e-400", "-nan", "-NAN"}) {
    const std::optional<double> got = texttoreal(text);
    ASSERT_TRUE(got.has_value()) << text;
    EXPECT_TRUE(std::signbit(*got)) << text;
  }
  EXPECT_FALSE(std::signbit(*texttoreal("nan")));
  EXPECT_FALSE(std::signbit(*texttoreal("1e-400")));
}

// Every digit of a long text counts: 1 followed by 400 zeros, times 10^-400, comes out exact,
// and a 1 far behind the exact half-way point between 1 and the next double rounds up.
TEST(texttoreal, longdigitstrings) {
  const std::string halfway = "1.00000000000000011102230246251565404236316680908203125";
  EXPECT_EQ(texttoreal("1" + std::string(400, '0') + "e-400"), 1.0);
  EXPECT_EQ(texttoreal(halfway), 1.0);
  EXPECT_EQ(texttoreal(halfway + std::string(400, '0') + "1"), std::nextafter(1.0, 2.0));
}

// Which rule sets a path case holds for.
enum class under { both, windows, posix };

struct pathcase {
  under rules;
  std::string_view path;
  std::string_view folder;     // folder part
  std::string_view name;       // file name without its last extension
  std::string_view candidate;  // first output candidate
  std::string_view numbered;   // first numbered candidate
};

// Each case runs under the rule sets it names; under the system's own rule set it also runs
// with the rules left out, as the window calls them.
TEST(pathrules, table) {
  constexpr under windows = under::windows, posix = under::posix, both = under::both;
  const pathcase cases[] = {
      // The documented table, with the candidates joined beside the picture.
      {both, "C:/a/b.png", "C:/a", "b", "C:/a/b.vox", "C:/a/b_1.vox"},
      {windows, "C:\\a\\b.png", "C:\\a", "b", "C:\\a/b.vox", "C:\\a/b_1.vox"},
      {both, "C:/a/b.c.png", "C:/a", "b.c", "C:/a/b.c.vox", "C:/a/b.c_1.vox"},
      {both, "C:/a/.png", "C:/a", ".png", "C:/a/.png.vox", "C:/a/.png_1.vox"},
      {windows, "C:/b.png", "C:/", "b", "C:/b.vox", "C:/b_1.vox"},
      {windows, "C:b.png", "C:", "b", "C:b.vox", "C:b_1.vox"},
      {both, "b.png", "", "b", "b.vox", "b_1.vox"},
      {both, "/b.png", "/", "b", "/b.vox", "/b_1.vox"},
      {both, "C:/a/", "C:/a", "", "C:/a/.vox", "C:/a/_1.vox"},
      {windows, "//server/share/x.png", "//server/share/", "x", "//server/share/x.vox",
       "//server/share/x_1.vox"},
      {both, "", "", "", ".vox", "_1.vox"},
      // Folder parts of the dialog and drop examples (the drop data taken whole).
      {both, "C:/pics//a.png", "C:/pics", "a", "C:/pics/a.vox", "C:/pics/a_1.vox"},
      {windows, "C:\\b.png", "C:\\", "b", "C:\\b.vox", "C:\\b_1.vox"},
      {both, "{C:/my pics/a.png}", "{C:/my pics", "a", "{C:/my pics/a.vox",
       "{C:/my pics/a_1.vox"},
      {both, "C:/a.png C:/b.png", "C:/a.png C:", "b", "C:/a.png C:/b.vox",
       "C:/a.png C:/b_1.vox"},
      // Extensions: any letters and case, a closing point, names of points only.
      {both, "C:/a/b.PNG", "C:/a", "b", "C:/a/b.vox", "C:/a/b_1.vox"},
      {both, "a/b.", "a", "b", "a/b.vox", "a/b_1.vox"},
      {both, "a/.b.png", "a", ".b", "a/.b.vox", "a/.b_1.vox"},
      {both, "a/..png", "a", "..png", "a/..png.vox", "a/..png_1.vox"},
      {both, "a.d/b", "a.d", "b", "a.d/b.vox", "a.d/b_1.vox"},
      // Network paths: the share is the drive; no share name or a doubled separator behind
      // the server makes no drive.
      {windows, "\\\\server\\share\\x.png", "\\\\server\\share\\", "x",
       "\\\\server\\share\\x.vox", "\\\\server\\share\\x_1.vox"},
      {posix, "//server/share", "//server", "share", "//server/share.vox",
       "//server/share_1.vox"},
      {windows, "//server/share", "//server/share", "", "//server/share/.vox",
       "//server/share/_1.vox"},
      {both, "//server/share/d/x.png", "//server/share/d", "x", "//server/share/d/x.vox",
       "//server/share/d/x_1.vox"},
      {both, "//server", "//", "server", "//server.vox", "//server_1.vox"},
      {both, "//server//x.png", "//server", "x", "//server/x.vox", "//server/x_1.vox"},
      {both, "///x.png", "///", "x", "///x.vox", "///x_1.vox"},
      // A drive of any one character, also beyond ASCII; a drive alone.
      {windows, "\u00e9:b.png", "\u00e9:", "b", "\u00e9:b.vox", "\u00e9:b_1.vox"},
      {windows, "C:", "C:", "", "C:.vox", "C:_1.vox"},
      {both, "ab:c.png", "", "ab:c", "ab:c.vox", "ab:c_1.vox"},
      // Ill-formed UTF-8 is split byte by byte.
      {windows, "\xff:b.png", "\xff:", "b", "\xff:b.vox", "\xff:b_1.vox"},
      // Where only "/" separates: "\" belongs to the name or the folder, and a leading "C:"
      // or "//server/share" is an ordinary folder or name.
      {posix, "/tmp/x/a\\b.png", "/tmp/x", "a\\b", "/tmp/x/a\\b.vox", "/tmp/x/a\\b_1.vox"},
      {windows, "/tmp/x/a\\b.png", "/tmp/x/a", "b", "/tmp/x/a/b.vox", "/tmp/x/a/b_1.vox"},
      {posix, "C:\\a\\b.png", "", "C:\\a\\b", "C:\\a\\b.vox", "C:\\a\\b_1.vox"},
      {posix, "a\\/b.png", "a\\", "b", "a\\/b.vox", "a\\/b_1.vox"},
      {windows, "a\\/b.png", "a", "b", "a/b.vox", "a/b_1.vox"},
      {posix, "a/b\\", "a", "b\\", "a/b\\.vox", "a/b\\_1.vox"},
      {posix, "a\\.png", "", "a\\", "a\\.vox", "a\\_1.vox"},
      {windows, "a\\.png", "a", ".png", "a/.png.vox", "a/.png_1.vox"},
      {posix, "\\", "", "\\", "\\.vox", "\\_1.vox"},
      {windows, "\\", "\\", "", "\\.vox", "\\_1.vox"},
      {posix, "C:/b.png", "C:", "b", "C:/b.vox", "C:/b_1.vox"},
      {posix, "C:b.png", "", "C:b", "C:b.vox", "C:b_1.vox"},
      {posix, "C:", "", "C:", "C:.vox", "C:_1.vox"},
      {posix, "\u00e9:b.png", "", "\u00e9:b", "\u00e9:b.vox", "\u00e9:b_1.vox"},
      {posix, "//server/share/x.png", "//server/share", "x", "//server/share/x.vox",
       "//server/share/x_1.vox"},
      {posix, "\\\\server\\share\\x.png", "", "\\\\server\\share\\x",
       "\\\\server\\share\\x.vox", "\\\\server\\share\\x_1.vox"},
      {posix, "\xff:b.png", "", "\xff:b", "\xff:b.vox", "\xff:b_1.vox"},
  };
  using gyrexrollgui::pathrules;
  for (const pathcase& c : cases) {
    for (const pathrules rules : {pathrules::windows, pathrules::posix}) {
      if (c.rules != under::both && (c.rules == windows) != (rules == pathrules::windows)) {
        continue;
      }
      const bool platform = rules == gyrexrollgui::platformpathrules;
      SCOPED_TRACE(std::string(rules == pathrules::windows ? "windows" : "posix") +
                   " rules, path \"" + std::string(c.path) + "\"");
      const std::string folder = folderpart(c.path, rules);
      const std::string name = namewithoutext(c.path, rules);
      EXPECT_EQ(folder, c.folder);
      EXPECT_EQ(name, c.name);
      EXPECT_EQ(voxcandidate(folder, name, rules), c.candidate);
      EXPECT_EQ(voxcandidate(folder, name + "_1", rules), c.numbered);
      if (platform) {
        EXPECT_EQ(folderpart(c.path), c.folder);
        EXPECT_EQ(namewithoutext(c.path), c.name);
        EXPECT_EQ(voxcandidate(folder, name), c.candidate);
      }
    }
  }
}

}  // namespace
