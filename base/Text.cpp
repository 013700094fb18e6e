// The Quake character set and the text helpers.
#include "base/Text.h"

#include <array>
#include <cstddef>
#include <string>

// clang-format off
const std::array<unsigned char, 256> quascii = {
     35,  35,  35,  35,  35,  96,  35,  35,  35,  35,  32,  32,  32,  32, 183, 183,
     91,  93,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57, 183, 171,  61, 187,
     32,  33,  32,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  40,  61,  41,  63,
     64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
     39,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 171,
    171,  61, 187,  35,  35, 164,  35,  35,  35,  35,  32,  35,  32, 187, 164, 164,
     91,  93,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57, 164, 171,  61, 187,
     32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  45,  46,  47,
     48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,  40,  61,  41,  63,
     64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,
     80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
     39,  97,  98,  99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111,
    112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 171,
};
// clang-format on

std::string cpystr(std::string_view s) { return std::string(s); }

int chartoi(char c) { return static_cast<unsigned char>(c); }

std::string textname(std::string_view name) {
  std::string out(name.size(), ' ');
  for (std::size_t i = 0; i < name.size(); ++i) {
    out[i] = static_cast<char>(quascii[chartoi(name[i])]);
  }
  return out;
}

std::string console_text(std::string_view text) {
  constexpr std::string_view HEX = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const int byte = chartoi(c);
    if (byte < 32 || (byte >= 127 && byte < 160)) {
      out += "\\x";
      out += HEX[byte >> 4];
      out += HEX[byte & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string itos(int n) { return std::to_string(n); }

std::string pad4(int n) {
  // Page names are made by the thousand (every head-to-head cell links one): the usual numbers
  // take no conversion through a longer string.
  if (n >= 0 && n <= 9999) {
    std::string out(4, '0');
    for (int i = 3; n != 0; --i, n /= 10) out[i] = static_cast<char>('0' + n % 10);
    return out;
  }
  std::string digits = std::to_string(n < 0 ? -static_cast<long long>(n) : n);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size() - (n < 0 ? 1 : 0), '0');
  return n < 0 ? "-" + digits : digits;
}

std::string html_escape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// Whether byte c of a path is written as %XX in a page's URL; colon_is_scheme says whether no
// slash came before it.
constexpr bool percent_encoded(unsigned char c, bool colon_is_scheme) {
  if (c <= ' ' || c >= 127) return true;
  switch (c) {
    case '"':
    case '#':
    case '%':
    case '?':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
    case '[':
    case ']':
      return true;
    case ':':
      return colon_is_scheme;
    default:
      return false;
  }
}

}  // namespace

bool html_url_plain(std::string_view path) {
  // Every page names very many images: a byte's kind is one look-up. 1: never plain; 2: the
  // colon, not plain before the first slash; 4: the slash.
  static constexpr std::array<unsigned char, 256> kind = [] {
    std::array<unsigned char, 256> k{};
    for (int c = 0; c < 256; ++c) {
      const auto b = static_cast<unsigned char>(c);
      k[b] = b == '&' || percent_encoded(b, false) ? 1 : b == ':' ? 2 : b == '/' ? 4 : 0;
    }
    return k;
  }();
  const auto kind_at = [&path](std::size_t i) { return kind[static_cast<unsigned char>(path[i])]; };
  // The kinds of all bytes gathered, eight at a step: paths are nearly always plain.
  unsigned char all = 0;
  std::size_t i = 0;
  for (; i + 8 <= path.size(); i += 8) {
    all |= static_cast<unsigned char>(kind_at(i) | kind_at(i + 1) | kind_at(i + 2) |
                                      kind_at(i + 3) | kind_at(i + 4) | kind_at(i + 5) |
                                      kind_at(i + 6) | kind_at(i + 7));
  }
  for (; i < path.size(); ++i) all |= kind_at(i);
  if ((all & 1) != 0) return false;
  if ((all & 2) == 0) return true;
  // A colon: plain only after a slash.
  for (i = 0; i < path.size(); ++i) {
    if (kind_at(i) == 2) return false;
    if (kind_at(i) == 4) return true;
  }
  return true;
}

std::string html_url(std::string_view path) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  bool before_slash = true;
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '/') before_slash = false;
    if (percent_encoded(c, before_slash)) {
      out += '%';
      out += HEX[c >> 4];
      out += HEX[c & 15];
    } else if (c == '&') {
      out += "&amp;";
    } else {
      out += ch;
    }
  }
  return out;
}
