// Test helper: a small recursive reader of JSON text.
#include "support/Json.h"

#include <charconv>
#include <stdexcept>

// Reads JSON by recursive descent over a view of the text, with at_ as the one position that every
// method moves forward. document() asks read_value() for a single value, which calls itself for
// the members of arrays and objects and read_string() for keys and strings. Any mismatch ends in
// fail(), which throws with the current offset. Json::parse() runs a reader once, and the other
// Json methods then check the kind of the finished value before they give anything out.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  // Blanks may follow the value, but anything else is refused, so "1 2" fails at offset 2.
  Json document() {
    Json value = read_value();
    skip_blanks();
    if (at_ != text_.size()) fail("text after the value");
    return value;
  }

 private:
  [[noreturn]] void fail(const std::string& what) const {
    throw std::runtime_error("JSON: " + what + " at offset " + std::to_string(at_));
  }

  void skip_blanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }

  // Skips blanks first, so callers see the next meaningful character, and at_ stands on it
  // afterwards. It does not consume it.
  char peek() {
    skip_blanks();
    if (at_ == text_.size()) fail("unexpected end");
    return text_[at_];
  }

  void expect(char c) {
    if (peek() != c) fail(std::string("'") + c + "' expected");
    ++at_;
  }

  // Moves at_ only on a full match. What follows the word is not looked at: in "truex" the x is
  // refused by whichever caller reads on.
  bool take_word(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  Json read_value() {
    Json value;
    const char c = peek();
    if (c == '{') {
      value.kind_ = Json::Kind::Object;
      ++at_;
      // The empty object is handled before the loop, since the loop demands a key first. This also
      // makes a comma before the closing brace an error.
      if (peek() == '}') {
        ++at_;
        return value;
      }
      for (;;) {
        if (peek() != '"') fail("key expected");
        // One key and one value are added in each round, which keeps keys_ and items_ the same
        // length; find() relies on equal indexes.
        value.keys_.push_back(read_string());
        expect(':');
        value.items_.push_back(read_value());
        if (peek() == '}') break;
        expect(',');
      }
      ++at_;
    } else if (c == '[') {
      value.kind_ = Json::Kind::Array;
      ++at_;
      if (peek() == ']') {
        ++at_;
        return value;
      }
      for (;;) {
        value.items_.push_back(read_value());
        if (peek() == ']') break;
        expect(',');
      }
      ++at_;
    } else if (c == '"') {
      value.kind_ = Json::Kind::String;
      value.text_ = read_string();
    } else if (take_word("true")) {
      value.kind_ = Json::Kind::Bool;
      value.text_ = "true";
    } else if (take_word("false")) {
      value.kind_ = Json::Kind::Bool;
      value.text_ = "false";
    } else if (take_word("null")) {
      value.kind_ = Json::Kind::Null;
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      value.kind_ = Json::Kind::Number;
      // The characters are kept as written and not converted here; integer() decides later whether
      // they form an int.
      const std::size_t begin = at_;
      while (at_ < text_.size() &&
             std::string_view("+-.eE0123456789").find(text_[at_]) != std::string_view::npos) {
        ++at_;
      }
      value.text_ = std::string(text_.substr(begin, at_ - begin));
    } else {
      fail("value expected");
    }
    return value;
  }

  unsigned hex4() {
    // Checked before from_chars is given a pointer four characters ahead, which must not pass the
    // end of the text.
    if (at_ + 4 > text_.size()) fail("short \\u escape");
    unsigned code = 0;
    const auto [end, error] = std::from_chars(text_.data() + at_, text_.data() + at_ + 4, code, 16);
    // from_chars stops quietly at the first character that is not a hex digit, so the end must be
    // compared too: "12g4" stops after two.
    if (error != std::errc() || end != text_.data() + at_ + 4) fail("bad \\u escape");
    at_ += 4;
    return code;
  }

  // Writes one to four bytes, the lead byte holding the top bits and each later byte six more. For
  // 0xe9 the second branch gives 0xc3, then 0xa9.
  static void append_utf8(std::string& out, unsigned code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xc0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xe0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
      out += static_cast<char>(0xf0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3f));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3f));
      out += static_cast<char>(0x80 | (code & 0x3f));
    }
  }

  // Reads a string from its opening quote on.
  std::string read_string() {
    expect('"');
    std::string out;
    for (;;) {
      // Blanks count inside a string, so the text is read directly here and not through peek(),
      // which would skip them.
      if (at_ == text_.size()) fail("unterminated string");
      const char c = text_[at_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ == text_.size()) fail("unterminated escape");
      switch (const char e = text_[at_++]) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code = hex4();
          if (code >= 0xd800 && code < 0xdc00 && take_word("\\u")) {
            const unsigned low = hex4();
            if (low < 0xdc00 || low >= 0xe000) fail("bad surrogate pair");
            // Each half carries ten bits. For d83d and de00 this is 0x10000 + 0xf400 + 0x200 =
            // 0x1f600.
            code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
          }
          append_utf8(out, code);
          break;
        }
        default:
          fail("bad escape");
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

Json Json::parse(std::string_view text) { return JsonReader(text).document(); }

const std::string& Json::text() const {
  if (kind_ == Kind::Null || kind_ == Kind::Array || kind_ == Kind::Object) {
    throw std::runtime_error("JSON: not a string, number or truth value");
  }
  return text_;
}

// Searches in written order, so the first of two equal keys wins. The pointer leads into items_
// and lasts only as long as this value is neither changed nor destroyed.
const Json* Json::find(std::string_view key) const {
  if (kind_ != Kind::Object) throw std::runtime_error("JSON: not an object");
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] == key) return &items_[i];
  }
  return nullptr;
}

const Json& Json::operator[](std::string_view key) const {
  const Json* value = find(key);
  if (value == nullptr) throw std::runtime_error("JSON: no key " + std::string(key));
  return *value;
}

// The whole text must be used up: "1.5" and "1e3" stop early and throw, as does a number too large
// for int.
int Json::integer() const {
  if (kind_ != Kind::Number) throw std::runtime_error("JSON: not a number");
  int value = 0;
  const auto [end, error] = std::from_chars(text_.data(), text_.data() + text_.size(), value);
  if (error != std::errc() || end != text_.data() + text_.size()) {
    throw std::runtime_error("JSON: not an integer: " + text_);
  }
  return value;
}
