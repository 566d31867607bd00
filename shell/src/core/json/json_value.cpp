/*
 * Holds a JSON value in one variant, reads it from text with a recursive descent parser and writes
 * it back without white space. The public parse calls parse_leading, which checks the size and
 * runs one Parser over the text; parse adds the rule that only white space may follow the value.
 * The parser's methods share a cursor, line bookkeeping and one error: a parse method that fails
 * records the fault and returns false, and its callers pass that up. Parsed values carry the
 * positions of their first and last characters, from which error sentences are built.
 */
#include "core/json/json_value.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

namespace rozeviz::json {

// ---------------------------------------------------------------------------
// Value

Value Value::boolean(bool b) {
  Value v;
  v.data_ = b;
  return v;
}

// Non-negative numbers go to the unsigned alternative, so the signed one holds negatives only.
// This gives each integer a single form: integer(5) and unsigned_integer(5) have the same kind and
// compare equal.
Value Value::integer(std::int64_t i) {
  if (i >= 0) return unsigned_integer(static_cast<std::uint64_t>(i));
  Value v;
  v.data_ = i;
  return v;
}

Value Value::unsigned_integer(std::uint64_t u) {
  Value v;
  v.data_ = u;
  return v;
}

Value Value::fraction(double d) {
  Value v;
  v.data_ = d;
  return v;
}

Value Value::string(std::string s) {
  Value v;
  v.data_ = std::move(s);
  return v;
}

Value Value::array() { return array(Array{}); }
Value Value::object() { return object(Object{}); }

Value Value::array(Array items) {
  Value v;
  v.data_ = std::move(items);
  return v;
}

Value Value::object(Object members) {
  Value v;
  v.data_ = std::move(members);
  return v;
}

// The variant's index is cast directly, so the enumerators of Kind must stand in the same order as
// the variant's alternatives. Moving one without the other makes every switch over kind() take the
// wrong branch.
Kind Value::kind() const noexcept { return static_cast<Kind>(data_.index()); }

std::optional<bool> Value::get_bool() const noexcept {
  if (auto* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}

// An unsigned value is given only when it fits: 9223372036854775807 comes back,
// 9223372036854775808 gives none. A fraction gives none even when it is whole, such as 2.0.
std::optional<std::int64_t> Value::get_i64() const noexcept {
  if (auto* i = std::get_if<std::int64_t>(&data_)) return *i;
  if (auto* u = std::get_if<std::uint64_t>(&data_)) {
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return static_cast<std::int64_t>(*u);
  }
  return std::nullopt;
}

// The signed alternative needs no branch here: it holds negatives only, because integer() sends
// everything else to the unsigned one.
std::optional<std::uint64_t> Value::get_u64() const noexcept {
  if (auto* u = std::get_if<std::uint64_t>(&data_)) return *u;
  return std::nullopt;
}

// Goes through get_i64, so both integer alternatives are covered by one range check; 2147483648
// gives none rather than wrapping round.
std::optional<std::int32_t> Value::get_i32() const noexcept {
  auto i = get_i64();
  if (!i || *i < std::numeric_limits<std::int32_t>::min() ||
      *i > std::numeric_limits<std::int32_t>::max())
    return std::nullopt;
  return static_cast<std::int32_t>(*i);
}

// Takes all three number alternatives. An integer beyond 2^53 may be rounded: 9007199254740993
// comes back as 9007199254740992.
std::optional<double> Value::get_f64() const noexcept {
  if (auto* d = std::get_if<double>(&data_)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*i);
  if (auto* u = std::get_if<std::uint64_t>(&data_)) return static_cast<double>(*u);
  return std::nullopt;
}

// These getters point into the value itself and give null for any other kind. The pointer must not
// be used after the value is destroyed or assigned anew.
const std::string* Value::get_string() const noexcept { return std::get_if<std::string>(&data_); }
const Value::Array* Value::get_array() const noexcept { return std::get_if<Array>(&data_); }
const Value::Object* Value::get_object() const noexcept { return std::get_if<Object>(&data_); }
std::string* Value::get_string() noexcept { return std::get_if<std::string>(&data_); }
Value::Array* Value::get_array() noexcept { return std::get_if<Array>(&data_); }
Value::Object* Value::get_object() noexcept { return std::get_if<Object>(&data_); }

// Scans members in stored order, so of two with the same name the first one is found. On anything
// but an object the answer is null, the same as for a missing member.
const Value* Value::find(std::string_view key) const noexcept {
  if (auto* obj = get_object()) {
    for (const Member& m : *obj)
      if (m.key == key) return &m.value;
  }
  return nullptr;
}

// The cast only takes off the const added for the call to the other overload; the object itself is
// not const here.
Value* Value::find(std::string_view key) noexcept {
  return const_cast<Value*>(static_cast<const Value*>(this)->find(key));
}

// On a value that is not an array this does nothing, and the item is dropped without a sign to the
// caller.
void Value::push_back(Value v) {
  if (auto* arr = get_array()) arr->push_back(std::move(v));
}

// No search for an existing member of that name is made: adding "a" twice stores both, and find
// keeps returning the first. The two empty positions are there because the name was not read from
// a text.
void Value::add_member(std::string key, Value v) {
  if (auto* obj = get_object()) obj->push_back(Member{std::move(key), std::move(v), {}, {}});
}

// The value's own positions take no part. The variant compares its alternative first, so the
// integer 1 and the fraction 1.0 are unequal, and a NaN fraction is not equal even to itself.
bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

// ---------------------------------------------------------------------------
// Positions and descriptions

std::string position_suffix(Position pos) {
  return " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column);
}

std::string ParseError::text() const {
  return pos.known() ? message + position_suffix(pos) : message;
}

namespace {

// Shortest text that reads back as the same double, with ".0" added to whole numbers
// so a fraction never reads back as an integer.
std::string format_double(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d);
  std::string s(buf, res.ptr);
  // 5.0 is printed as "5" and becomes "5.0", while "1e+22" stays as it is: the parser already
  // reads an exponent as a fraction.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

// Escapes quotes, backslashes and control characters so an error sentence stays on one line.
void append_escaped_for_message(std::string& out, std::string_view s) {
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
}

}  // namespace

// Each dereference relies on kind() having just named that alternative, so a case must use a
// getter that cannot come back empty for its kind. Arrays and objects are named without their
// contents, which keeps the sentence short however large they are.
std::string describe_unexpected(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return "null";
    case Kind::Bool: return *v.get_bool() ? "boolean `true`" : "boolean `false`";
    case Kind::Int: return "integer `" + std::to_string(*v.get_i64()) + "`";
    case Kind::UInt: return "integer `" + std::to_string(*v.get_u64()) + "`";
    case Kind::Float: return "floating point `" + format_double(*v.get_f64()) + "`";
    case Kind::String: {
      std::string out = "string \"";
      append_escaped_for_message(out, *v.get_string());
      out += '"';
      return out;
    }
    case Kind::Array: return "sequence";
    case Kind::Object: return "map";
  }
  return "value";
}

// For the integer 5 and "a string" the sentence is: invalid type: integer `5`, expected a string.
std::string invalid_type_message(const Value& v, std::string_view expected) {
  std::string out = "invalid type: " + describe_unexpected(v) + ", expected ";
  out += expected;
  return out;
}

// A container is blamed at its opening bracket, anything else at its last character: a string
// "abc" whose opening quote is in column 5 gives column 9.
Position fault_position(const Value& v) noexcept {
  return (v.is_array() || v.is_object()) ? v.begin() : v.end();
}

// ---------------------------------------------------------------------------
// Parser

namespace {

bool is_ws(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Serves one text, once: the cursor i_ only moves forward. The text is held as a view and must
// outlive the parser, but the strings in the finished value are copies and do not depend on it.
class Parser {
 public:
  Parser(std::string_view text, std::size_t max_depth, std::size_t* steps)
      : s_(text), max_depth_(max_depth), steps_(steps) {}

  // The top value starts at depth 0 and only arrays and objects add a level, so a lone number or
  // string passes whatever the depth limit is.
  std::expected<Value, ParseError> parse_value_at_top() {
    skip_ws();
    Value v;
    if (!parse_value(v, 0)) return std::unexpected(std::move(err_));
    return v;
  }

  // After the value: the first character that is not white space, if any.
  std::optional<Position> trailing() {
    skip_ws();
    if (i_ >= s_.size()) return std::nullopt;
    return pos_at(i_);
  }

 private:
  std::string_view s_;
  std::size_t i_ = 0;
  std::size_t max_depth_;
  // Line bookkeeping: the column of the last position asked for, so the next one is
  // counted from there. Positions are asked for in text order, except for the start of a
  // token just read (or an error pointing back into it), which is counted back from
  // where we stand: the work stays proportional to the text whatever order the two
  // positions of a value are computed in.
  std::uint32_t line_ = 1;
  // line_ and line_start_ describe the line that i_ is on, and counted_cols_ is the number of
  // characters that start between line_start_ and counted_to_. A newline must update all of them
  // together, or later columns are counted from the wrong place.
  std::size_t line_start_ = 0;
  std::size_t counted_to_ = 0;
  std::uint32_t counted_cols_ = 0;
  std::size_t* steps_ = nullptr;
  ParseError err_;

  // A UTF-8 continuation byte has the bits 10xxxxxx, so its top two bits alone are 0x80; every
  // other byte begins a character.
  static bool starts_char(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

  // Columns count characters, not bytes. In the text "é" with its quotes, é takes bytes 1 and 2
  // and the closing quote is byte 3; two characters start before it, so its column is 3.
  Position pos_at(std::size_t offset) {
    offset = std::min(offset, s_.size());
    if (offset < line_start_) return recount(offset);
    if (counted_to_ < line_start_) {
      counted_to_ = line_start_;
      counted_cols_ = 0;
    }
    std::size_t walked = 0;
    // Continuation bytes do not start a character.
    for (; counted_to_ < offset; ++counted_to_, ++walked)
      if (starts_char(s_[counted_to_])) ++counted_cols_;
    // Walking back takes off exactly what the forward loop added. The byte at the new counted_to_
    // is itself uncounted again, which is why the index is lowered before the test.
    for (; counted_to_ > offset; ++walked)
      if (starts_char(s_[--counted_to_])) --counted_cols_;
    if (steps_) *steps_ += walked;
    // The character at offset itself is the next column.
    return Position{line_, counted_cols_ + 1};
  }

  // A position on an earlier line: counted from the start of the text. No caller asks
  // for one today; it is here so that a future one gets a right answer, not a wrong one.
  Position recount(std::size_t offset) const {
    Position p{1, 1};
    for (std::size_t k = 0; k < offset; ++k) {
      if (s_[k] == '\n') {
        ++p.line;
        p.column = 1;
      } else if (starts_char(s_[k])) {
        ++p.column;
      }
    }
    if (steps_) *steps_ += offset;
    return p;
  }

  // Begin before end, in two statements: the order of a call's arguments is unspecified.
  void set_positions(Value& v, std::size_t first, std::size_t last) {
    const Position b = pos_at(first);
    const Position e = pos_at(last);
    v.set_positions(b, e);
  }

  // The false result lets a caller record the fault and leave in one statement.
  bool fail(std::string message, std::size_t offset) {
    err_.message = std::move(message);
    err_.pos = pos_at(std::min(offset, s_.size()));
    return false;
  }

  // At the end of the text the fault is just past the last character, where more was needed.
  bool fail_eof(std::string message) { return fail(std::move(message), s_.size()); }

  // The only place where lines are counted. That is enough because a raw newline inside a string
  // is refused as a control character, so line breaks can stand only between tokens. A tab or
  // carriage return counts as one column.
  void skip_ws() {
    while (i_ < s_.size()) {
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (!is_ws(c)) break;
      ++i_;
      if (c == '\n') {
        ++line_;
        line_start_ = i_;
        counted_to_ = i_;
        counted_cols_ = 0;
      }
    }
  }

  // The offset must be inside the text. A broken byte sequence is reported as such, since naming
  // the wanted character would hide the real fault.
  bool unexpected_char(std::size_t at, const char* wanted) {
    unsigned char c = static_cast<unsigned char>(s_[at]);
    if (c >= 0x80 && !valid_utf8_at(at)) return fail("invalid UTF-8", at);
    return fail(std::string("expected ") + wanted, at);
  }

  // Expects white space to be skipped already, as the first character alone chooses the branch.
  // Depth is that of the surrounding container: with a limit of 1, "[1]" is read, but the inner
  // bracket of "[[1]]" arrives as depth 2 and is refused.
  bool parse_value(Value& out, std::size_t depth) {
    if (i_ >= s_.size()) return fail_eof("unexpected end of text, expected a value");
    std::size_t start = i_;
    char c = s_[i_];
    switch (c) {
      case '{': return parse_object(out, depth + 1);
      case '[': return parse_array(out, depth + 1);
      case '"': {
        std::string str;
        if (!parse_string(str)) return false;
        out = Value::string(std::move(str));
        // End positions are inclusive: i_ is already past the closing quote, so the last character
        // is at i_ - 1.
        set_positions(out, start, i_ - 1);
        return true;
      }
      case 't': return parse_literal("true", Value::boolean(true), out);
      case 'f': return parse_literal("false", Value::boolean(false), out);
      case 'n': return parse_literal("null", Value::null(), out);
      default:
        if (c == '-' || (c >= '0' && c <= '9')) return parse_number(out);
        return unexpected_char(i_, "a value");
    }
  }

  // Compares letter by letter so that the fault lands on the first wrong one: "nulx" is blamed at
  // the x, while "nul" at the end of the text is reported as cut short. For "nullx" the literal
  // succeeds and the x is left to whoever looks next.
  bool parse_literal(std::string_view word, Value v, Value& out) {
    std::size_t start = i_;
    for (std::size_t k = 0; k < word.size(); ++k) {
      if (i_ + k >= s_.size()) return fail_eof("unexpected end of text in a literal");
      if (s_[i_ + k] != word[k]) return fail("expected a value", i_ + k);
    }
    i_ += word.size();
    out = std::move(v);
    set_positions(out, start, i_ - 1);
    return true;
  }

  static bool is_digit(char c) { return c >= '0' && c <= '9'; }

  // Walks the JSON grammar by hand before converting, because from_chars would accept forms that
  // JSON forbids, such as "007". Only then is the text tried as a 64-bit integer, if it has no
  // point or exponent, and after that as a double.
  bool parse_number(Value& out) {
    std::size_t start = i_;
    bool negative = false;
    if (s_[i_] == '-') {
      negative = true;
      ++i_;
    }
    if (i_ >= s_.size()) return fail_eof("unexpected end of text in a number");
    if (s_[i_] == '0') {
      ++i_;
      if (i_ < s_.size() && is_digit(s_[i_])) return fail("invalid number: leading zero", i_);
    } else if (is_digit(s_[i_])) {
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    } else {
      return fail("invalid number", i_);
    }
    bool integral = true;
    if (i_ < s_.size() && s_[i_] == '.') {
      integral = false;
      ++i_;
      if (i_ >= s_.size()) return fail_eof("unexpected end of text in a number");
      if (!is_digit(s_[i_])) return fail("invalid number: expected a digit after the point", i_);
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      integral = false;
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (i_ >= s_.size()) return fail_eof("unexpected end of text in a number");
      if (!is_digit(s_[i_])) return fail("invalid number: expected a digit in the exponent", i_);
      while (i_ < s_.size() && is_digit(s_[i_])) ++i_;
    }
    const char* first = s_.data() + start;
    const char* last = s_.data() + i_;
    Position b = pos_at(start), e = pos_at(i_ - 1);

    if (integral) {
      if (negative) {
        std::int64_t v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          // "-0" gives zero here, and integer() then stores it as unsigned, so its sign is lost;
          // "-0.0" keeps it as a fraction.
          out = Value::integer(v);
          out.set_positions(b, e);
          return true;
        }
      } else {
        std::uint64_t v = 0;
        auto r = std::from_chars(first, last, v);
        if (r.ec == std::errc() && r.ptr == last) {
          out = Value::unsigned_integer(v);
          out.set_positions(b, e);
          return true;
        }
      }
      // Beyond 64 bits: kept as the nearest float rather than refused.
    }
    // Fractions come here, and so do integers that did not fit: 18446744073709551616, one more
    // than the largest unsigned 64-bit value, becomes about 1.8446744073709552e19.
    double d = 0;
    auto r = std::from_chars(first, last, d);
    if (r.ec == std::errc::result_out_of_range) {
      // from_chars gives the same error for overflow and underflow, so the digits have to tell
      // which one it was.
      if (too_large(std::string_view(first, last - first)))
        return fail("number out of range", i_ - 1);
      d = negative ? -0.0 : 0.0;  // underflow: as close to zero as a double gets
    } else if (r.ec != std::errc() || r.ptr != last) {
      return fail("invalid number", start);
    }
    out = Value::fraction(d);
    out.set_positions(b, e);
    return true;
  }

  // Whether a number that did not fit a double was too large (rather than too small):
  // its decimal magnitude, from the digits before the point and the exponent, is positive.
  static bool too_large(std::string_view num) {
    // "1e400" has one digit before the point, and 1 + 400 is positive: too large. "0.001e-400" has
    // none but two zeros after the point, and -2 - 400 is negative: too small, so it is read as
    // zero.
    std::size_t k = 0;
    if (k < num.size() && num[k] == '-') ++k;
    long long magnitude = 0;
    bool seen_nonzero = false;
    long long leading_frac_zeros = 0;
    for (; k < num.size() && is_digit(num[k]); ++k) {
      if (num[k] != '0') seen_nonzero = true;
      if (seen_nonzero) ++magnitude;
    }
    if (k < num.size() && num[k] == '.') {
      ++k;
      for (; k < num.size() && is_digit(num[k]); ++k) {
        if (!seen_nonzero) {
          if (num[k] == '0') {
            ++leading_frac_zeros;
          } else {
            seen_nonzero = true;
          }
        }
      }
    }
    if (!seen_nonzero) return false;  // all zeros never overflow
    if (magnitude == 0) magnitude = -leading_frac_zeros;
    long long exp = 0;
    if (k < num.size() && (num[k] == 'e' || num[k] == 'E')) {
      ++k;
      bool neg = false;
      if (k < num.size() && (num[k] == '+' || num[k] == '-')) neg = num[k++] == '-';
      for (; k < num.size() && is_digit(num[k]); ++k) {
        // Digits are taken in only while the exponent is below a billion, so a very long exponent
        // cannot overflow the counter; the sign of the sum is settled well before that.
        if (exp < 1'000'000'000) exp = exp * 10 + (num[k] - '0');
      }
      if (neg) exp = -exp;
    }
    return magnitude + exp > 0;
  }

  // Length of a valid UTF-8 sequence at `at`, or 0 when the bytes there are not one
  // (overlong forms, surrogates and code points above U+10FFFF are refused).
  std::size_t utf8_len_at(std::size_t at) const {
    // Past the end the byte reads as -1, which lies in none of the ranges below. A sequence cut
    // off by the end of the text therefore fails without separate length checks.
    auto byte = [&](std::size_t k) -> int {
      return at + k < s_.size() ? static_cast<unsigned char>(s_[at + k]) : -1;
    };
    int b0 = byte(0);
    auto in = [](int b, int lo, int hi) { return b >= lo && b <= hi; };
    if (b0 < 0x80) return b0 < 0 ? 0 : 1;
    // 0xC0 and 0xC1 are left out because they could only encode, in two bytes, characters that fit
    // in one.
    if (in(b0, 0xC2, 0xDF)) return in(byte(1), 0x80, 0xBF) ? 2 : 0;
    if (in(b0, 0xE0, 0xEF)) {
      int lo = 0x80, hi = 0xBF;
      // After 0xE0 a second byte below 0xA0 would encode something under U+0800, which has a
      // shorter form. 0xF0 has the same kind of lower bound at 0x90, and 0xF4 stops at 0x8F, the
      // last step before U+10FFFF is passed.
      if (b0 == 0xE0) lo = 0xA0;
      if (b0 == 0xED) hi = 0x9F;  // U+D800..U+DFFF are not characters
      return in(byte(1), lo, hi) && in(byte(2), 0x80, 0xBF) ? 3 : 0;
    }
    if (in(b0, 0xF0, 0xF4)) {
      int lo = 0x80, hi = 0xBF;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;
      return in(byte(1), lo, hi) && in(byte(2), 0x80, 0xBF) && in(byte(3), 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
  }

  bool valid_utf8_at(std::size_t at) const { return utf8_len_at(at) != 0; }

  // U+20AC takes the three-byte branch and gives E2 82 AC. The caller must not pass a surrogate,
  // as nothing here refuses one; parse_string pairs or rejects them first.
  static void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Four hex digits at i_ (after "\u"); i_ moves past them.
  bool read_hex4(char32_t& out) {
    out = 0;
    for (int k = 0; k < 4; ++k) {
      if (i_ >= s_.size()) return fail_eof("unexpected end of text in a \\u escape");
      char c = s_[i_];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return fail("invalid \\u escape: expected a hex digit", i_);
      out = (out << 4) | static_cast<char32_t>(d);
      ++i_;
    }
    return true;
  }

  // i_ at the opening quote; on success i_ is just past the closing quote.
  bool parse_string(std::string& out) {
    ++i_;
    for (;;) {
      // Copy the plain run in one go.
      std::size_t run = i_;
      while (i_ < s_.size()) {
        unsigned char c = static_cast<unsigned char>(s_[i_]);
        // Stops at whatever needs a decision: the end, an escape, a control character or a byte
        // outside ASCII. Each loop turn then handles one such byte, or one sequence starting with
        // it, and a new run begins.
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++i_;
      }
      out.append(s_.data() + run, i_ - run);
      if (i_ >= s_.size()) return fail_eof("unexpected end of text in a string");
      unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return true;
      }
      if (c < 0x20) return fail("control character in a string (write it as an escape)", i_);
      if (c >= 0x80) {
        // Checked before copying, so a parsed string never holds invalid UTF-8.
        std::size_t n = utf8_len_at(i_);
        if (n == 0) return fail("invalid UTF-8 in a string", i_);
        out.append(s_.data() + i_, n);
        i_ += n;
        continue;
      }
      // Backslash.
      std::size_t esc = i_;
      ++i_;
      if (i_ >= s_.size()) return fail_eof("unexpected end of text in a string");
      // The escape letter is consumed here, so read_hex4 starts at the first digit. In the default
      // branch i_ has moved on, and esc + 1 points back at the letter.
      char e = s_[i_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          char32_t cp;
          if (!read_hex4(cp)) return false;
          // A trailing surrogate can only be met here without its partner, because the branch for
          // a leading one below reads both halves at once.
          if (cp >= 0xDC00 && cp <= 0xDFFF)
            return fail("lone trailing surrogate in a \\u escape", i_ - 1);
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i_ + 1 >= s_.size() || s_[i_] != '\\' || s_[i_ + 1] != 'u')
              return fail("lone leading surrogate in a \\u escape", i_ - 1);
            i_ += 2;
            char32_t lo;
            if (!read_hex4(lo)) return false;
            if (lo < 0xDC00 || lo > 0xDFFF)
              return fail("lone leading surrogate in a \\u escape", i_ - 1);
            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
          }
          append_utf8(out, cp);
          break;
        }
        default:
          return fail("invalid escape in a string", esc + 1);
      }
    }
  }

  // Must come before the container's contents are read: nesting is read by recursion, so this
  // limit is what bounds the use of the call stack. The fault is put on the bracket that goes one
  // level too far.
  bool too_deep(std::size_t depth) {
    if (depth <= max_depth_) return false;
    fail("nesting deeper than " + std::to_string(max_depth_) + " levels", i_);
    return true;
  }

  bool parse_array(Value& out, std::size_t depth) {
    if (too_deep(depth)) return false;
    std::size_t start = i_;
    // Taken before the items are read. Afterwards the cursor may be on a later line, and the start
    // would have to be recounted from the beginning of the text for each such array.
    Position b = pos_at(start);
    ++i_;
    Value::Array items;
    skip_ws();
    if (i_ < s_.size() && s_[i_] == ']') {
      ++i_;
    } else {
      for (;;) {
        skip_ws();
        Value item;
        if (!parse_value(item, depth)) return false;
        items.push_back(std::move(item));
        skip_ws();
        if (i_ >= s_.size()) return fail_eof("unexpected end of text in an array");
        if (s_[i_] == ',') {
          ++i_;
          skip_ws();
          // Without this test "[1,]" would go on to parse_value and be reported as a missing value
          // instead of a trailing comma.
          if (i_ < s_.size() && s_[i_] == ']') return fail("trailing comma", i_);
          continue;
        }
        if (s_[i_] == ']') {
          ++i_;
          break;
        }
        return unexpected_char(i_, "`,` or `]`");
      }
    }
    out = Value::array(std::move(items));
    const Position e = pos_at(i_ - 1);
    out.set_positions(b, e);
    return true;
  }

  bool parse_object(Value& out, std::size_t depth) {
    if (too_deep(depth)) return false;
    Position b = pos_at(i_);
    ++i_;
    Value::Object members;
    skip_ws();
    if (i_ < s_.size() && s_[i_] == '}') {
      ++i_;
    } else {
      for (;;) {
        skip_ws();
        if (i_ >= s_.size()) return fail_eof("unexpected end of text in an object");
        if (s_[i_] != '"') {
          // Members are stored before their comma is read, so a closing brace met here with
          // members present can only follow a comma. "{}" was dealt with above.
          if (s_[i_] == '}' && !members.empty()) return fail("trailing comma", i_);
          return unexpected_char(i_, "a member name in double quotes");
        }
        Member m;
        std::size_t key_start = i_;
        if (!parse_string(m.key)) return false;
        // The name's positions are taken before white space is skipped, while the cursor is still
        // on the name's line.
        m.key_begin = pos_at(key_start);
        m.key_end = pos_at(i_ - 1);
        skip_ws();
        if (i_ >= s_.size()) return fail_eof("unexpected end of text in an object");
        if (s_[i_] != ':') return unexpected_char(i_, "`:`");
        ++i_;
        skip_ws();
        if (!parse_value(m.value, depth)) return false;
        // A repeated name is neither refused nor merged: both members are kept in text order, and
        // find answers with the first.
        members.push_back(std::move(m));
        skip_ws();
        if (i_ >= s_.size()) return fail_eof("unexpected end of text in an object");
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        if (s_[i_] == '}') {
          ++i_;
          break;
        }
        return unexpected_char(i_, "`,` or `}`");
      }
    }
    out = Value::object(std::move(members));
    const Position e = pos_at(i_ - 1);
    out.set_positions(b, e);
    return true;
  }
};

}  // namespace

// Reads one value and tells where the next text begins, leaving it to the caller whether that is a
// fault. The size is checked before any character is read, so that error has no position to give.
std::expected<LeadingValue, ParseError> parse_leading(std::string_view text,
                                                      const ParseOptions& options) {
  if (text.size() > options.max_bytes) {
    return std::unexpected(ParseError{"JSON text of " + std::to_string(text.size()) +
                                          " bytes is larger than the limit of " +
                                          std::to_string(options.max_bytes) + " bytes",
                                      {}});
  }
  // A caller may lower the depth limit but not raise it above kMaxDepthLimit.
  Parser p(text, std::min(options.max_depth, kMaxDepthLimit), options.position_steps);
  auto v = p.parse_value_at_top();
  if (!v) return std::unexpected(std::move(v.error()));
  return LeadingValue{std::move(*v), p.trailing()};
}

std::expected<Value, ParseError> parse(std::string_view text, const ParseOptions& options) {
  auto lead = parse_leading(text, options);
  if (!lead) return std::unexpected(std::move(lead.error()));
  if (lead->trailing) return std::unexpected(ParseError{"trailing characters", *lead->trailing});
  return std::move(lead->value);
}

// ---------------------------------------------------------------------------
// Writer

void append_json_string(std::string& out, std::string_view s) {
  // Written for strings from any source, not just parsed ones: the result is valid UTF-8 and valid
  // JSON whatever bytes come in. It appends to out, leaving earlier text alone.
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      std::size_t run = i;
      while (i < s.size()) {
        unsigned char d = static_cast<unsigned char>(s[i]);
        if (d < 0x20 || d >= 0x80 || d == '"' || d == '\\') break;
        ++i;
      }
      out.append(s.data() + run, i - run);
      continue;
    }
    if (c < 0x80) {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
      }
      ++i;
      continue;
    }
    // Non-ASCII: copy a valid sequence, replace anything else with U+FFFD.
    std::size_t n = 0;
    auto at = [&](std::size_t k) -> int {
      return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : -1;
    };
    auto in = [](int b, int lo, int hi) { return b >= lo && b <= hi; };
    if (in(c, 0xC2, 0xDF)) {
      n = in(at(1), 0x80, 0xBF) ? 2 : 0;
    } else if (in(c, 0xE0, 0xEF)) {
      // The same second-byte bounds as in the parser's utf8_len_at; the two must agree, or a
      // string that was read could be changed when written.
      int lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
      n = in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) ? 3 : 0;
    } else if (in(c, 0xF0, 0xF4)) {
      int lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
      n = in(at(1), lo, hi) && in(at(2), 0x80, 0xBF) && in(at(3), 0x80, 0xBF) ? 4 : 0;
    }
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      // Moves on by one byte only, so a good character after a broken sequence is kept: E2 82
      // followed by A gives two replacement characters and then A.
      ++i;
    } else {
      out.append(s.data() + i, n);
      i += n;
    }
  }
  out += '"';
}

void append_json_number(std::string& out, double d) {
  // JSON has no spelling for infinity or NaN, so either is written as null and does not read back
  // as a number.
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  out += format_double(d);
}

void append_json_number(std::string& out, std::int64_t i) { out += std::to_string(i); }
void append_json_number(std::string& out, std::uint64_t u) { out += std::to_string(u); }

// Appends to out and calls itself for nested values, so the whole tree is built in one string.
// Members are written in stored order, repeated names included, and a fraction keeps its point or
// exponent, so reading the text again gives the same kinds.
void write_compact(const Value& v, std::string& out) {
  switch (v.kind()) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: out += *v.get_bool() ? "true" : "false"; break;
    case Kind::Int: append_json_number(out, *v.get_i64()); break;
    case Kind::UInt: append_json_number(out, *v.get_u64()); break;
    case Kind::Float: append_json_number(out, *v.get_f64()); break;
    case Kind::String: append_json_string(out, *v.get_string()); break;
    case Kind::Array: {
      out += '[';
      bool first = true;
      for (const Value& item : *v.get_array()) {
        if (!first) out += ',';
        first = false;
        write_compact(item, out);
      }
      out += ']';
      break;
    }
    case Kind::Object: {
      out += '{';
      bool first = true;
      for (const Member& m : *v.get_object()) {
        if (!first) out += ',';
        first = false;
        append_json_string(out, m.key);
        out += ':';
        write_compact(m.value, out);
      }
      out += '}';
      break;
    }
  }
}

std::string write_compact(const Value& v) {
  std::string out;
  write_compact(v, out);
  return out;
}

}  // namespace rozeviz::json
