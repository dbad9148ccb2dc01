// Field texts to numbers, and path texts to folder part and file name.
//
// 1. A number text is decoded from UTF-8 (ill-formed UTF-8 does not convert), white space is set
//    aside at both ends, and what remains is checked character by character.
// 2. Digits beyond ASCII count at their digit value; the real number is then read by the C
//    library from an ASCII form of the same text, in the "C" locale, so it is correctly rounded.
// 3. Paths are split by the rules of the system (on Windows "/" and "\" both separate and a
//    drive may lead; elsewhere only "/" separates), byte by byte: every separator, ":" and "."
//    is ASCII and so never part of a longer UTF-8 sequence. Only the drive's first character
//    is taken whole, so that "é:" is a drive as "C:" is.
#include "textrules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace gyrexrollgui {

namespace {

// The characters of a UTF-8 text; nullopt when it is ill-formed (overlong forms, surrogates,
// truncated or stray bytes).
std::optional<std::vector<UChar32>> decodeutf8(std::string_view utf8) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const std::size_t length = utf8.size();
  std::vector<UChar32> chars;
  chars.reserve(length);
  std::size_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) return std::nullopt;
    chars.push_back(c);
  }
  return chars;
}

// White space of the number fields: space, tab, LF, VT, FF, CR, and beyond ASCII whatever
// Unicode gives the White_Space property. The ASCII separators 28 to 31 are not white space.
bool iswhite(UChar32 c) {
  if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
  return u_isUWhiteSpace(c);
}

// The value of a decimal digit ("0" to "9", or beyond ASCII a character of the Unicode class
// Nd); -1 for any other character.
int digitvalue(UChar32 c) {
  if (c < 0x80) return c >= '0' && c <= '9' ? c - '0' : -1;
  if (u_charType(c) != U_DECIMAL_DIGIT_NUMBER) return -1;
  return u_charDigitValue(c);
}

// A text's characters with the white space at both ends set aside.
struct chars {
  std::vector<UChar32> text;
  std::size_t pos = 0;  // next character to read
  std::size_t end = 0;  // one past the last character that is not white space

  bool atend() const { return pos == end; }
  UChar32 peek() const { return pos < end ? text[pos] : -1; }
};

std::optional<chars> trimmed(std::string_view utf8) {
  std::optional<std::vector<UChar32>> decoded = decodeutf8(utf8);
  if (!decoded) return std::nullopt;
  chars c;
  c.text = std::move(*decoded);
  c.end = c.text.size();
  while (c.pos < c.end && iswhite(c.text[c.pos])) ++c.pos;
  while (c.end > c.pos && iswhite(c.text[c.end - 1])) --c.end;
  return c;
}

// Reads a sign "+" or "-" when one stands next; true for "-".
bool readsign(chars& c) {
  const UChar32 next = c.peek();
  if (next != '+' && next != '-') return false;
  ++c.pos;
  return next == '-';
}

// Reads one or more digits, with at most one underscore between two digits, and appends their
// ASCII form to `out`. False when no digit stands next; an underscore that is not followed by a
// digit is left unread, so the caller's next check fails on it.
bool readdigits(chars& c, std::string& out) {
  if (digitvalue(c.peek()) < 0) return false;
  while (true) {
    out += static_cast<char>('0' + digitvalue(c.text[c.pos]));
    ++c.pos;
    if (digitvalue(c.peek()) >= 0) continue;
    if (c.peek() == '_' && c.pos + 1 < c.end && digitvalue(c.text[c.pos + 1]) >= 0) {
      ++c.pos;
      continue;
    }
    return true;
  }
}

// True when the characters from c.pos to c.end spell `word` in any mix of ASCII case.
bool isword(const chars& c, std::string_view word) {
  if (c.end - c.pos != word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k) {
    UChar32 ch = c.text[c.pos + k];
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    if (ch != word[k]) return false;
  }
  return true;
}

// Reads an ASCII decimal number in the "C" locale, whatever locale the program runs in.
double readascii(const std::string& text) {
#ifdef _WIN32
  static const _locale_t clocale = _create_locale(LC_NUMERIC, "C");
  return _strtod_l(text.c_str(), nullptr, clocale);
#else
  static const locale_t clocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return strtod_l(text.c_str(), nullptr, clocale);
#endif
}

bool isseparator(char c, pathrules rules) {
  return c == '/' || (rules == pathrules::windows && c == '\\');
}

// Length in bytes of the first character of a path text: its UTF-8 sequence, or one byte when
// the text does not begin with a well-formed one.
std::size_t firstcharlength(std::string_view path) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(path.data());
  std::size_t i = 0;
  UChar32 c;
  U8_NEXT(bytes, i, path.size(), c);
  return c < 0 ? 1 : i;
}

// Length of the drive part of a Windows path: "//server/share" of a network path, or the first
// character and ":" ("C:"); 0 when the path has none.
std::size_t drivelength(std::string_view path) {
  const auto sep = [](char c) { return isseparator(c, pathrules::windows); };
  const std::size_t n = path.size();
  if (n >= 3 && sep(path[0]) && sep(path[1]) && !sep(path[2])) {
    std::size_t serverend = 3;
    while (serverend < n && !sep(path[serverend])) ++serverend;
    if (serverend == n) return 0;  // no share name
    if (serverend + 1 < n && sep(path[serverend + 1])) return 0;
    std::size_t shareend = serverend + 1;
    while (shareend < n && !sep(path[shareend])) ++shareend;
    return shareend;
  }
  if (n == 0) return 0;
  const std::size_t first = firstcharlength(path);
  return n > first && path[first] == ':' ? first + 1 : 0;
}

// Splits a path text into its folder part and its file name.
struct pathsplit {
  std::string_view folder;
  std::string_view name;
};

pathsplit splitpath(std::string_view path, pathrules rules) {
  const std::size_t drive = rules == pathrules::windows ? drivelength(path) : 0;
  std::size_t cut = path.size();  // the file name begins here
  while (cut > drive && !isseparator(path[cut - 1], rules)) --cut;
  // The folder loses its closing separators, unless it is a root made of separators only.
  std::size_t folderend = cut;
  while (folderend > drive && isseparator(path[folderend - 1], rules)) --folderend;
  if (folderend == drive) folderend = cut;
  return {path.substr(0, folderend), path.substr(cut)};
}

}  // namespace

std::optional<std::int64_t> texttointeger(std::string_view utf8) {
  std::optional<chars> c = trimmed(utf8);
  if (!c) return std::nullopt;
  const bool negative = readsign(*c);
  std::string digits;
  if (!readdigits(*c, digits) || !c->atend()) return std::nullopt;

  // The magnitude may reach 2^63 for a negative value, one more than for a positive one.
  const std::uint64_t limit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
  std::uint64_t magnitude = 0;
  for (const char digit : digits) {
    const auto value = static_cast<std::uint64_t>(digit - '0');
    if (magnitude > (limit - value) / 10) return std::nullopt;
    magnitude = magnitude * 10 + value;
  }
  if (!negative) return static_cast<std::int64_t>(magnitude);
  if (magnitude == limit) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(magnitude);
}

std::optional<double> texttoreal(std::string_view utf8) {
  std::optional<chars> c = trimmed(utf8);
  if (!c) return std::nullopt;
  const bool negative = readsign(*c);
  const double sign = negative ? -1.0 : 1.0;

  if (isword(*c, "inf") || isword(*c, "infinity")) {
    return std::copysign(std::numeric_limits<double>::infinity(), sign);
  }
  if (isword(*c, "nan")) return std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);

  // The ASCII form: sign, integer digits, ".", fraction digits, and "e" with the exponent.
  std::string ascii = negative ? "-" : "";
  const bool hasinteger = readdigits(*c, ascii);
  bool hasfraction = false;
  if (c->peek() == '.') {
    ++c->pos;
    ascii += '.';
    hasfraction = readdigits(*c, ascii);
  }
  if (!hasinteger && !hasfraction) return std::nullopt;
  if (c->peek() == 'e' || c->peek() == 'E') {
    ++c->pos;
    ascii += 'e';
    if (readsign(*c)) ascii += '-';
    if (!readdigits(*c, ascii)) return std::nullopt;
  }
  if (!c->atend()) return std::nullopt;
  // Beyond the range of doubles the C library gives an infinity, below it the nearest
  // subnormal or zero; both are the values wanted here.
  return readascii(ascii);
}

std::string folderpart(std::string_view path, pathrules rules) {
  return std::string(splitpath(path, rules).folder);
}

std::string namewithoutext(std::string_view path, pathrules rules) {
  const std::string_view name = splitpath(path, rules).name;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::string(name);
  // Points only before the last one (".png", "..png"): the name has no extension.
  if (name.find_first_not_of('.') >= dot) return std::string(name);
  return std::string(name.substr(0, dot));
}

std::string voxcandidate(std::string_view folder, std::string_view name, pathrules rules) {
  std::string path(folder);
  // A drive alone ("C:") names that drive's current folder: the name follows directly.
  const bool baredrive = rules == pathrules::windows && !folder.empty() &&
                         folder.size() == firstcharlength(folder) + 1 && folder.back() == ':';
  if (!folder.empty() && !baredrive && !isseparator(folder.back(), rules)) path += '/';
  path += name;
  path += ".vox";
  return path;
}

}  // namespace gyrexrollgui
