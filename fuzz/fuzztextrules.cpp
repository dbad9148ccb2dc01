// The window's text rules on arbitrary bytes. Besides never crashing, these must hold:
//  1. A number text that converts converts to the same value with blanks at both ends.
//  2. A number text converts as its ASCII-digit form does (each Unicode decimal digit replaced
//     by "0" to "9" of the same value, by ICU's digit values), to the same value.
//  3. An integer text is also a real text of the same value: the real rule accepts every sign,
//     digit and underscore the integer rule does, and the double nearest to the integer is
//     what converting it to double gives.
//  4. Under both path rule sets (Windows, and "/" alone separating): the folder part is a
//     prefix of the path; the name without extension is a piece of the path that holds no
//     separator, followed in the path by nothing or by one extension.
#include "textrules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

using gyrexrollgui::folderpart;
using gyrexrollgui::namewithoutext;
using gyrexrollgui::pathrules;
using gyrexrollgui::texttointeger;
using gyrexrollgui::texttoreal;

namespace {

[[noreturn]] void fail(const char* what, std::string_view text) {
  std::fprintf(stderr, "fuzztextrules: %s (text of %zu bytes:", what, text.size());
  for (unsigned char c : text) std::fprintf(stderr, " %02x", c);
  std::fprintf(stderr, ")\n");
  std::abort();
}

// The text with every decimal digit beyond ASCII written as its ASCII digit; nullopt for
// ill-formed UTF-8, which converts to nothing anyway.
std::optional<std::string> asciidigits(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::size_t length = text.size();
  std::string out;
  std::size_t i = 0;
  while (i < length) {
    const std::size_t start = i;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return std::nullopt;
    const int digit = c >= 0x80 ? u_charDigitValue(c) : -1;
    if (digit >= 0 && digit <= 9)
      out.push_back(static_cast<char>('0' + digit));
    else
      out.append(text.substr(start, i - start));
  }
  return out;
}

bool samereal(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// Blank pairs set around a text: plain spaces, and a tab with an ideographic space (U+3000).
constexpr std::string_view blanks[][2] = {{" ", " "}, {"\t", "\xe3\x80\x80"}};

void checkinteger(std::string_view text) {
  const std::optional<std::int64_t> value = texttointeger(text);
  if (value) {
    for (const auto& b : blanks) {
      const std::string padded = std::string(b[0]) + std::string(text) + std::string(b[1]);
      const std::optional<std::int64_t> again = texttointeger(padded);
      if (!again || *again != *value) fail("integer changes with blanks around it", text);
    }
    const std::optional<double> real = texttoreal(text);
    // Zero keeps its sign as a real: "-0" is -0.0.
    if (!real || *real != static_cast<double>(*value) ||
        (*value == 0 && std::signbit(*real) != (text.find('-') != std::string_view::npos)))
      fail("integer text is not the same real", text);
  }
  const std::optional<std::string> ascii = asciidigits(text);
  if (ascii) {
    const std::optional<std::int64_t> asciivalue = texttointeger(*ascii);
    if (value.has_value() != asciivalue.has_value() || (value && *value != *asciivalue))
      fail("integer differs from its ASCII-digit form", text);
  } else if (value) {
    fail("ill-formed UTF-8 converts to an integer", text);
  }
}

void checkreal(std::string_view text) {
  const std::optional<double> value = texttoreal(text);
  if (value) {
    for (const auto& b : blanks) {
      const std::string padded = std::string(b[0]) + std::string(text) + std::string(b[1]);
      const std::optional<double> again = texttoreal(padded);
      if (!again || !samereal(*again, *value)) fail("real changes with blanks around it", text);
    }
  }
  const std::optional<std::string> ascii = asciidigits(text);
  if (ascii) {
    const std::optional<double> asciivalue = texttoreal(*ascii);
    if (value.has_value() != asciivalue.has_value() ||
        (value && !samereal(*value, *asciivalue)))
      fail("real differs from its ASCII-digit form", text);
  } else if (value) {
    fail("ill-formed UTF-8 converts to a real", text);
  }
}

bool isseparator(char c, pathrules rules) {
  return c == '/' || (rules == pathrules::windows && c == '\\');
}

void checkpath(std::string_view path, pathrules rules) {
  const std::string folder = folderpart(path, rules);
  if (!path.starts_with(folder)) fail("folder part is not a prefix of the path", path);

  const std::string name = namewithoutext(path, rules);
  for (char c : name)
    if (isseparator(c, rules)) fail("name holds a separator", path);
  // The path ends with the name, or with the name and one extension: "." and characters
  // that are neither "." nor a separator.
  if (path.ends_with(name)) return;
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) fail("name is not at the end of the path", path);
  for (char c : path.substr(dot + 1))
    if (isseparator(c, rules)) fail("name is not at the end of the path", path);
  if (!path.substr(0, dot).ends_with(name)) fail("name is not before the extension", path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  checkinteger(text);
  checkreal(text);
  checkpath(text, pathrules::windows);
  checkpath(text, pathrules::posix);
  return 0;
}
