// Test helper: a small reader of JSON text (objects, arrays, strings, numbers, true, false,
// null), enough for the readings that another parser wrote of the real logs in the fixtures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class Json {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  // Reads one whole JSON text; throws std::runtime_error, naming the offset, when it is not one.
  static Json parse(std::string_view text);

  Kind kind() const { return kind_; }
  // A string's characters (UTF-8), a number's text as written, or "true" or "false"; throws for
  // other kinds.
  const std::string& text() const;
  // The elements of an array, or the values of an object in the order written.
  const std::vector<Json>& items() const { return items_; }
  // The keys of an object, in the order written, one for each of items().
  const std::vector<std::string>& keys() const { return keys_; }
  // The value of an object's key, or nullptr when the object has none; throws for other kinds.
  const Json* find(std::string_view key) const;
  // The value of an object's key; throws when there is none.
  const Json& operator[](std::string_view key) const;
  // A number as an integer; throws for other kinds and for a number with a fraction.
  int integer() const;

 private:
  friend class JsonReader;
  Kind kind_ = Kind::Null;
  std::string text_;
  std::vector<std::string> keys_;
  std::vector<Json> items_;
};
