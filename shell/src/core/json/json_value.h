// A small JSON document model of our own, for the places where a general-purpose
// library hides what the readers must see: object members stay in text order with
// duplicate names kept (the record readers refuse duplicates themselves), integers
// stay apart from fractions (1, 1.0 and 1e0 are different answers for an i32
// argument), and every value remembers where it stood in the text so that errors
// can say "at line L column C".
//
// The parser caps input size and nesting depth, checks UTF-8 and \u escapes, and
// never throws or crashes: every refusal is a ParseError with one plain sentence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace rozeviz::json {

// 1-based line and column; column counts characters (code points), not bytes.
// A value built in code has no position: line 0.
struct Position {
  std::uint32_t line = 0;
  std::uint32_t column = 0;

  bool known() const noexcept { return line != 0; }
  bool operator==(const Position&) const = default;
};

// " at line L column C", the suffix the text readers put on their errors.
std::string position_suffix(Position pos);

enum class Kind : std::uint8_t { Null, Bool, Int, UInt, Float, String, Array, Object };

struct Member;

class Value {
 public:
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;

  Value() = default;  // null

  static Value null();
  static Value boolean(bool b);
  // Negative integers are Int; zero and above are UInt, so each integer has one kind.
  static Value integer(std::int64_t i);
  static Value unsigned_integer(std::uint64_t u);
  static Value fraction(double d);
  static Value string(std::string s);
  // Empty containers have their own overloads: a default argument of type Object would
  // need Member complete here, and clang with libstdc++ checks that at the declaration.
  static Value array();
  static Value array(Array items);
  static Value object();
  static Value object(Object members);

  Kind kind() const noexcept;
  bool is_null() const noexcept { return kind() == Kind::Null; }
  bool is_bool() const noexcept { return kind() == Kind::Bool; }
  // A number written without fraction and exponent that fits 64 bits.
  bool is_integer() const noexcept { return kind() == Kind::Int || kind() == Kind::UInt; }
  bool is_number() const noexcept { return is_integer() || kind() == Kind::Float; }
  bool is_string() const noexcept { return kind() == Kind::String; }
  bool is_array() const noexcept { return kind() == Kind::Array; }
  bool is_object() const noexcept { return kind() == Kind::Object; }

  // Typed access: none when the value is of another kind.
  std::optional<bool> get_bool() const noexcept;
  std::optional<std::int64_t> get_i64() const noexcept;   // Int, or UInt up to INT64_MAX
  std::optional<std::uint64_t> get_u64() const noexcept;  // UInt only
  std::optional<std::int32_t> get_i32() const noexcept;   // an integer within i32, never a fraction
  std::optional<double> get_f64() const noexcept;         // any number, as a 64-bit float
  const std::string* get_string() const noexcept;
  const Array* get_array() const noexcept;
  const Object* get_object() const noexcept;
  std::string* get_string() noexcept;
  Array* get_array() noexcept;
  Object* get_object() noexcept;

  // The first member with this name (objects keep duplicates; this finds the first).
  const Value* find(std::string_view key) const noexcept;
  Value* find(std::string_view key) noexcept;

  // Appends to an array / object; ignored on other kinds.
  void push_back(Value v);
  void add_member(std::string key, Value v);

  // Where the value starts (its first character) and where it ends (its last one).
  Position begin() const noexcept { return begin_; }
  Position end() const noexcept { return end_; }
  void set_positions(Position begin, Position end) noexcept {
    begin_ = begin;
    end_ = end;
  }

  // Same kind and content; positions are ignored. Int 1 and Float 1.0 differ.
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array,
               Object>
      data_;
  Position begin_;
  Position end_;
};

struct Member {
  std::string key;
  Value value;
  Position key_begin;  // the opening quote of the name
  Position key_end;    // the closing quote of the name

  friend bool operator==(const Member& a, const Member& b) {
    return a.key == b.key && a.value == b.value;
  }
};

inline Value Value::null() { return Value(); }

struct ParseOptions {
  std::size_t max_bytes = 8u * 1024u * 1024u;
  // Containers inside containers; a lone array is depth 1. Values above
  // kMaxDepthLimit are clamped so the recursion stays far from the stack's end.
  std::size_t max_depth = 128;
  // When set, the count of characters the position tracking walked is added here, so
  // tests and benchmarks can check that the work stays proportional to the text.
  std::size_t* position_steps = nullptr;
};

inline constexpr std::size_t kMaxDepthLimit = 1024;

struct ParseError {
  std::string message;  // the sentence without position
  Position pos;         // where the reader stood; unknown for the size limit

  // message + position_suffix(pos) when the position is known.
  std::string text() const;
};

// Parses exactly one JSON value; white space may surround it, anything else after it
// is "trailing characters".
std::expected<Value, ParseError> parse(std::string_view text, const ParseOptions& options = {});

// Parses the first JSON value and leaves what follows to the caller, who may want to
// report a fault inside the value before complaining about the rest.
struct LeadingValue {
  Value value;
  std::optional<Position> trailing;  // the first character after the value that is not white space
};
std::expected<LeadingValue, ParseError> parse_leading(std::string_view text,
                                                      const ParseOptions& options = {});

// How an error sentence names a value it did not expect: "null", "boolean `true`",
// "integer `3`", "floating point `1.5`", "string \"abc\"", "sequence", "map".
std::string describe_unexpected(const Value& v);

// "invalid type: " + describe_unexpected(v) + ", expected " + expected.
std::string invalid_type_message(const Value& v, std::string_view expected);

// Where an error about this value points: the last character the reader had read when
// it knew what the value was (a scalar's last character, a container's opening bracket).
Position fault_position(const Value& v) noexcept;

// Compact JSON: no white space between tokens; members in stored order; non-ASCII
// written as UTF-8. Invalid UTF-8 in a string becomes U+FFFD so the output is always
// valid JSON; a non-finite float becomes null.
std::string write_compact(const Value& v);
void write_compact(const Value& v, std::string& out);

// Building blocks of the writer for callers that write their own records.
void append_json_string(std::string& out, std::string_view s);
void append_json_number(std::string& out, double d);  // 1.0 is written "1.0", keeping it a fraction
void append_json_number(std::string& out, std::int64_t i);
void append_json_number(std::string& out, std::uint64_t u);

}  // namespace rozeviz::json
