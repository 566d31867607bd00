/*
 * Exercises the JSON parser and writer through short texts whose values, error sentences and
 * positions are spelled out exactly. Most tests go through two helpers, one that expects a value
 * and one that expects an error and hands back its text for comparison. Table rows carry their
 * input into the failure message or compare whole strings, so a failing row can be told apart. The
 * later tests cover limits, the writer and randomly edited input, where parsing and writing are
 * checked against each other.
 */
#include "core/json/json_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace rozeviz::json {
namespace {

// A failed parse is recorded but does not stop the test: the caller gets a default Value and its
// own checks go on.
Value parse_ok(std::string_view text) {
  auto v = parse(text);
  EXPECT_TRUE(v.has_value()) << text << " -> " << (v ? "" : v.error().text());
  return v ? std::move(*v) : Value();
}

// Text that parses by mistake yields "<parsed>", so the caller's comparison fails too and shows
// why.
std::string parse_err(std::string_view text, const ParseOptions& options = {}) {
  auto v = parse(text, options);
  EXPECT_FALSE(v.has_value()) << text;
  return v ? std::string("<parsed>") : v.error().text();
}

// The kind follows how the number is written, not its value: 1e0 is a Float although it equals 1,
// and only integers too large for 64 bits change to Float.
TEST(JsonNumbers, IntegersAndFractionsKeepTheirKind) {
  struct Case {
    const char* text;
    Kind kind;
    double as_double;
  };
  const Case cases[] = {
      {"1", Kind::UInt, 1},
      {"0", Kind::UInt, 0},
      {"-0", Kind::UInt, 0},  // an integer zero has one kind, whatever its sign
      {"-1", Kind::Int, -1},
      {"1.0", Kind::Float, 1},
      {"1e0", Kind::Float, 1},
      {"1E+2", Kind::Float, 100},
      {"-2.5e-1", Kind::Float, -0.25},
      {"18446744073709551615", Kind::UInt, 18446744073709551615.0},
      {"-9223372036854775808", Kind::Int, -9223372036854775808.0},
      // Beyond 64 bits the nearest float is kept rather than the text refused.
      {"18446744073709551616", Kind::Float, 18446744073709551616.0},
      {"-9223372036854775809", Kind::Float, -9223372036854775809.0},
      {"1e-400", Kind::Float, 0},
  };
  for (const Case& c : cases) {
    Value v = parse_ok(c.text);
    EXPECT_EQ(v.kind(), c.kind) << c.text;
    EXPECT_EQ(v.get_f64(), c.as_double) << c.text;
  }
  // As a double, 18446744073709551615 rounds to 2^64, the same as the row for
  // 18446744073709551616, so the table cannot show a lost digit. The exact integer getters can.
  EXPECT_EQ(parse_ok("18446744073709551615").get_u64(), UINT64_MAX);
  EXPECT_EQ(parse_ok("-9223372036854775808").get_i64(), INT64_MIN);
  // Equality compares the kind as well as the number.
  EXPECT_NE(parse_ok("1"), parse_ok("1.0"));
}

// There is no conversion from other kinds: 1.0 is refused although it is whole, and so are the
// string "1" and true. 2147483648 is one past the largest 32-bit value and gives nullopt instead
// of wrapping.
TEST(JsonNumbers, I32AcceptsOnlyIntegersInRange) {
  struct Case {
    const char* text;
    std::optional<std::int32_t> want;
  };
  const Case cases[] = {
      {"2147483647", 2147483647},   {"-2147483648", INT32_MIN}, {"0", 0},
      {"2147483648", std::nullopt}, {"-2147483649", std::nullopt},
      {"1.5", std::nullopt},        {"1.0", std::nullopt},      {"1e0", std::nullopt},
      {"\"1\"", std::nullopt},      {"true", std::nullopt},     {"null", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_ok(c.text).get_i32(), c.want) << c.text;
}

// The column depends on the fault. A number out of range is reported at its last character (1e400
// at column 5), a text that stops early at one past its end (`1.` at column 3), and a wrong
// character at that character (the `e` of 1.e3 at column 3).
TEST(JsonNumbers, MalformedNumbersAreRefused) {
  EXPECT_EQ(parse_err("1e400"), "number out of range at line 1 column 5");
  EXPECT_EQ(parse_err("-1e400"), "number out of range at line 1 column 6");
  EXPECT_EQ(parse_err("01"), "invalid number: leading zero at line 1 column 2");
  EXPECT_EQ(parse_err("1."), "unexpected end of text in a number at line 1 column 3");
  EXPECT_EQ(parse_err("1.e3"), "invalid number: expected a digit after the point at line 1 column 3");
  EXPECT_EQ(parse_err("1e"), "unexpected end of text in a number at line 1 column 3");
  EXPECT_EQ(parse_err("-"), "unexpected end of text in a number at line 1 column 2");
  EXPECT_EQ(parse_err("-x"), "invalid number at line 1 column 2");
  EXPECT_EQ(parse_err("+1"), "expected a value at line 1 column 1");
  EXPECT_EQ(parse_err(".5"), "expected a value at line 1 column 1");
}

TEST(JsonObjects, DuplicateMembersAreKeptInTextOrder) {
  Value v = parse_ok(R"({"b":1,"a":2,"b":3})");
  const auto& members = *v.get_object();
  // Fatal, because the lines below index three members.
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[0].key, "b");
  EXPECT_EQ(members[1].key, "a");
  EXPECT_EQ(members[2].key, "b");
  EXPECT_EQ(members[2].value.get_u64(), 3u);
  EXPECT_EQ(v.find("b")->get_u64(), 1u);  // find answers the first
  EXPECT_EQ(write_compact(v), R"({"b":1,"a":2,"b":3})");
}

TEST(JsonPositions, ValuesAndKeysRememberLineAndColumn) {
  // Columns count characters: "é" is one column though two bytes.
  const std::string text = "{\n  \"é\": [true,\n    \"x\"],\n  \"n\": -12.5\n}";
  Value v = parse_ok(text);
  const auto& members = *v.get_object();
  EXPECT_EQ(v.begin(), (Position{1, 1}));
  EXPECT_EQ(v.end(), (Position{5, 1}));
  EXPECT_EQ(members[0].key_begin, (Position{2, 3}));
  EXPECT_EQ(members[0].key_end, (Position{2, 5}));
  const Value& arr = members[0].value;
  EXPECT_EQ(arr.begin(), (Position{2, 8}));
  EXPECT_EQ(arr.end(), (Position{3, 8}));
  EXPECT_EQ((*arr.get_array())[0].begin(), (Position{2, 9}));
  EXPECT_EQ((*arr.get_array())[0].end(), (Position{2, 12}));
  EXPECT_EQ((*arr.get_array())[1].begin(), (Position{3, 5}));
  EXPECT_EQ((*arr.get_array())[1].end(), (Position{3, 7}));
  EXPECT_EQ(members[1].value.begin(), (Position{4, 8}));
  EXPECT_EQ(members[1].value.end(), (Position{4, 12}));
  // An error about a container points at its opening bracket, one about a number at its last
  // character.
  EXPECT_EQ(fault_position(arr), arr.begin());
  EXPECT_EQ(fault_position(members[1].value), members[1].value.end());
}

// Position tracking must walk each character a bounded number of times, whatever order
// the compiler evaluates a value's two positions in: a long line of short values once
// made it recount the line from its start for every value.
TEST(JsonPositions, TrackingWorkIsProportionalToTheText) {
  // Builds an array of n copies of the item on a single line, the shape in which recounting from
  // the line start costs most.
  auto repeated = [](std::string_view item, std::size_t n) {
    std::string text = "[";
    for (std::size_t k = 0; k < n; ++k) {
      if (k) text += ',';
      text += item;
    }
    return text + "]";
  };
  struct Case {
    const char* name;
    std::string text;
  };
  // The keys row needs an object, so substr strips the array's brackets: 20,000 items of 8
  // characters plus 19,999 commas are 20,000 * 9 - 1 characters, which the braces then enclose.
  const Case cases[] = {
      {"empty strings", repeated("\"\"", 50'000)},
      {"nulls", repeated("null", 50'000)},
      {"short numbers", repeated("7", 50'000)},
      {"keys", "{" + repeated("\"k\":true", 20'000).substr(1, 20'000 * 9 - 1) + "}"},
      {"multi-byte text", repeated("\"\xC3\xA9\xE2\x82\xAC\"", 30'000)},
      {"one long line of objects", repeated("{\"a\":[1,\"b\"]}", 20'000)},
  };
  for (const Case& c : cases) {
    std::size_t steps = 0;
    ParseOptions options;
    options.position_steps = &steps;
    ASSERT_TRUE(parse(c.text, options).has_value()) << c.name;
    // The bound is linear with some slack. The nulls text has 250,001 bytes, so up to 750,003
    // steps pass, while recounting the line for each of its 50,000 values would take billions.
    EXPECT_LE(steps, 3 * c.text.size()) << c.name << ": " << steps << " steps for " << c.text.size() << " bytes";
  }
  // An error pointing back into the value just read costs no more than that value.
  std::string bad = repeated("\"\"", 50'000);
  // Goes in just before the closing bracket, so the number's last character is the text's last but
  // one. The text is ASCII on one line, which makes that column bad.size() - 1.
  bad.insert(bad.size() - 1, ",1e999999");
  std::size_t steps = 0;
  ParseOptions options;
  options.position_steps = &steps;
  auto r = parse(bad, options);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().text(), "number out of range at line 1 column " + std::to_string(bad.size() - 1));
  EXPECT_LE(steps, 3 * bad.size());
}

// The last line's columns are counted from its own start, after lines of any length.
TEST(JsonPositions, ColumnsRestartOnEachLine) {
  const std::string text = "[\"" + std::string(5000, 'x') + "\",\n  null,\n  \"\xC3\xA9\", 12]";
  Value v = parse_ok(text);
  const auto& items = *v.get_array();
  // The bracket is column 1 and the opening quote column 2, so 5,000 x's fill columns 3 to 5002
  // and the closing quote is at 5003.
  EXPECT_EQ(items[0].end(), (Position{1, 5003}));
  EXPECT_EQ(items[1].begin(), (Position{2, 3}));
  EXPECT_EQ(items[1].end(), (Position{2, 6}));
  EXPECT_EQ(items[2].begin(), (Position{3, 3}));
  EXPECT_EQ(items[2].end(), (Position{3, 5}));
  EXPECT_EQ(items[3].begin(), (Position{3, 8}));
  EXPECT_EQ(items[3].end(), (Position{3, 9}));
  EXPECT_EQ(v.end(), (Position{3, 10}));
  // The é counts once, which puts the 1 after the leading zero at column 9; counting bytes would
  // give 10.
  EXPECT_EQ(parse_err("[1,\n  \"\xC3\xA9\", 01]"), "invalid number: leading zero at line 2 column 9");
}

TEST(JsonSyntax, ErrorsSayWhatAndWhere) {
  struct Case {
    const char* text;
    const char* error;
  };
  // A trailing comma is reported at the bracket that follows it: in [1,] that is column 4, not the
  // comma's column 3. A byte order mark is not skipped but refused as a character that cannot
  // start a value, while a lone 0xFF is refused as bad UTF-8.
  const Case cases[] = {
      {"", "unexpected end of text, expected a value at line 1 column 1"},
      {"   ", "unexpected end of text, expected a value at line 1 column 4"},
      {"{", "unexpected end of text in an object at line 1 column 2"},
      {"{\"a\"", "unexpected end of text in an object at line 1 column 5"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{\"a\":}", "expected a value at line 1 column 6"},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{a:1}", "expected a member name in double quotes at line 1 column 2"},
      {"[1,]", "trailing comma at line 1 column 4"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"[\n1,\n", "unexpected end of text, expected a value at line 3 column 1"},
      {"tru", "unexpected end of text in a literal at line 1 column 4"},
      {"nul1", "expected a value at line 1 column 4"},
      {"\"abc", "unexpected end of text in a string at line 1 column 5"},
      {"\"a\nb\"", "control character in a string (write it as an escape) at line 1 column 3"},
      {"\"\\x\"", "invalid escape in a string at line 1 column 3"},
      {"\"\\u12G4\"", "invalid \\u escape: expected a hex digit at line 1 column 6"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"\xEF\xBB\xBF{}", "expected a value at line 1 column 1"},
      {"\xFF", "invalid UTF-8 at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_err(c.text), c.error) << c.text;
}

TEST(JsonStrings, EscapesDecodeAndUtf8IsChecked) {
  EXPECT_EQ(*parse_ok(R"("a\"\\\/\b\f\n\r\t")").get_string(), "a\"\\/\b\f\n\r\t");
  EXPECT_EQ(*parse_ok(R"("\u00e9\u20AC")").get_string(), "é€");
  // The two escapes are one surrogate pair: 0x10000 + (0x3D << 10) + 0x200 = U+1F600, written as
  // four UTF-8 bytes.
  EXPECT_EQ(*parse_ok(R"("\ud83d\ude00")").get_string(), "\xF0\x9F\x98\x80");
  // An escaped NUL is accepted. The expected string is built with a length because a plain literal
  // would end at the NUL and compare as empty.
  EXPECT_EQ(*parse_ok(R"("\u0000")").get_string(), std::string(1, '\0'));
  EXPECT_EQ(*parse_ok("\"\xF0\x9F\x98\x80 ok\"").get_string(), "\xF0\x9F\x98\x80 ok");

  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {R"("\ud83d")", "lone leading surrogate in a \\u escape at line 1 column 7"},
      {R"("\ud83dx")", "lone leading surrogate in a \\u escape at line 1 column 7"},
      {R"("\ud83d\u0041")", "lone leading surrogate in a \\u escape at line 1 column 13"},
      {R"("\ude00")", "lone trailing surrogate in a \\u escape at line 1 column 7"},
      {"\"\xC0\x80\"", "invalid UTF-8 in a string at line 1 column 2"},        // overlong
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in a string at line 1 column 2"},    // surrogate
      {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in a string at line 1 column 2"},  // above U+10FFFF
      {"\"\xE2\x82\"", "invalid UTF-8 in a string at line 1 column 2"},        // cut short
      {"\"a\x80\"", "invalid UTF-8 in a string at line 1 column 3"},           // stray continuation
      {"\"\xFF\"", "invalid UTF-8 in a string at line 1 column 2"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_err(c.text), c.error) << c.text;
}

TEST(JsonLimits, DepthIsCappedWithoutExhaustingTheStack) {
  auto nested = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  // Exactly 128 levels are allowed; the bracket that opens level 129 is the one reported.
  EXPECT_TRUE(parse(nested(128)).has_value());
  EXPECT_EQ(parse_err(nested(129)), "nesting deeper than 128 levels at line 1 column 129");
  // Far past any stack: refused at the cap, not by a crash.
  EXPECT_EQ(parse_err(std::string(1'000'000, '[')),
            "nesting deeper than 128 levels at line 1 column 129");
  // The second `{` stands where a member name is required, so parsing stops at column 2 before
  // depth matters, even with a raised limit.
  EXPECT_EQ(parse_err(std::string(10'000, '{') + "}",
                      ParseOptions{.max_bytes = 1 << 20, .max_depth = 1'000'000}),
            "expected a member name in double quotes at line 1 column 2");
  std::string objects;
  // Each opening is five characters long, so the fifth `{`, the first beyond four levels, is at 4
  // * 5 + 1 = column 21.
  for (int i = 0; i < 5; ++i) objects += "{\"a\":";
  objects += "1}}}}}";
  EXPECT_EQ(parse_err(objects, ParseOptions{.max_depth = 4}),
            "nesting deeper than 4 levels at line 1 column 21");
  // A requested depth above the hard limit is clamped to it.
  EXPECT_EQ(parse_err(nested(kMaxDepthLimit + 1), ParseOptions{.max_depth = 1'000'000}),
            "nesting deeper than 1024 levels at line 1 column 1025");
}

TEST(JsonLimits, SizeIsCappedBeforeReading) {
  // The limit is inclusive and counts bytes: nine bytes fail against 8 and pass against 9. This
  // error carries no line or column.
  EXPECT_EQ(parse_err("[1, 2, 3]", ParseOptions{.max_bytes = 8}),
            "JSON text of 9 bytes is larger than the limit of 8 bytes");
  EXPECT_TRUE(parse("[1, 2, 3]", ParseOptions{.max_bytes = 9}).has_value());
}

TEST(JsonLeading, LeavesTheRestToTheCaller) {
  // White space after the value is skipped, across lines, and `trailing` names the first other
  // character, here the x. It stays empty when nothing but white space follows.
  auto r = parse_leading(" {\"a\":1}  \n  x");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->value.find("a")->get_u64(), 1u);
  EXPECT_EQ(r->trailing, (Position{2, 3}));
  auto clean = parse_leading("[1]\r\n\t ");
  ASSERT_TRUE(clean.has_value());
  EXPECT_FALSE(clean->trailing.has_value());
}

TEST(JsonDescribe, NamesUnexpectedValues) {
  struct Case {
    const char* text;
    const char* described;
  };
  // Numbers are described from the parsed value, not the source text, so 1e0 reads as `1.0`. The
  // added fraction keeps a Float distinct from the integer 1, and strings are escaped again.
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"3", "integer `3`"},
      {"-3", "integer `-3`"},
      {"1.5", "floating point `1.5`"},
      {"1.0", "floating point `1.0`"},
      {"1e0", "floating point `1.0`"},
      {"0.9", "floating point `0.9`"},
      {R"("0.9")", R"(string "0.9")"},
      {R"("say \"hi\"\n")", R"(string "say \"hi\"\n")"},
      {"[]", "sequence"},
      {"{}", "map"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe_unexpected(parse_ok(c.text)), c.described);
  EXPECT_EQ(invalid_type_message(parse_ok("3"), "a string"),
            "invalid type: integer `3`, expected a string");
}

TEST(JsonWriter, CompactRoundTripAndEscaping) {
  // These are already in the writer's own form, so parsing and writing must give back the same
  // bytes. Texts in another form are checked separately below.
  const char* texts[] = {
      R"({"a":[1,-2,1.5,1.0,true,false,null],"b":{"c":"d"},"e":[],"f":{}})",
      R"("tab\tquote\"back\\nl\nctl\u0001")",
      "\"caf\xC3\xA9 \xF0\x9F\x9A\x9A\"",
      "18446744073709551615",
      "-9223372036854775808",
      "1e+300",
  };
  for (const char* t : texts) EXPECT_EQ(write_compact(parse_ok(t)), t);
  EXPECT_EQ(write_compact(parse_ok(" { \"a\" : [ 1 , 2 ] } ")), R"({"a":[1,2]})");
  // Escapes that are not needed are dropped: the slash and é come out as plain characters.
  EXPECT_EQ(write_compact(parse_ok(R"("\/\u00e9")")), "\"/\xC3\xA9\"");

  // Bad bytes in a string built in code still give valid JSON.
  std::string out;
  // The literal is split because b is a hex digit and would otherwise be read as part of \xFF.
  // Each bad byte becomes its own U+FFFD, so the cut-off pair E2 82 gives two.
  append_json_string(out, "a\xFF" "b\xE2\x82");
  EXPECT_EQ(out, "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\xEF\xBF\xBD\"");
  EXPECT_TRUE(parse(out).has_value());
  // JSON has no way to write infinity, so null takes its place.
  EXPECT_EQ(write_compact(Value::fraction(std::numeric_limits<double>::infinity())), "null");
  EXPECT_EQ(write_compact(Value::fraction(0.1)), "0.1");
  // The sign and the fraction are both kept, so this reads back as a Float, unlike the text -0,
  // which is an integer zero.
  EXPECT_EQ(write_compact(Value::fraction(-0.0)), "-0.0");
}

// Mutated texts must give a value or an error sentence, never a crash or a hang.
TEST(JsonRobustness, MutatedInputNeverCrashes) {
  const std::string seed =
      R"({"data":{"rate":"$2.80/mile","stops":"\u00e9\ud83d\ude00"},"confidence":{"rate":0.9,"x":[1,2e3,-0.5]},"k":[null,true,false,{}]})";
  // Mixes JSON's structural characters, digits and letters of its literals with bytes that break
  // UTF-8, so edits hit both syntax and encoding checks.
  const char alphabet[] = "{}[]\",:\\u0123456789eE+-.tfnalrs \n\t\x80\xC3\xED\xF4\xFF";
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 rng(12345);
  int parsed = 0;
  for (int round = 0; round < 5000; ++round) {
    std::string text = seed;
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      // May equal the text's size. Insert then appends, while erase and overwrite skip the edit
      // because no character is there.
      std::size_t at = rng() % (text.size() + 1);
      switch (rng() % 3) {
        // The - 1 leaves out the array's terminating NUL.
        case 0: text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
        case 1: if (at < text.size()) text.erase(at, 1); break;
        default: if (at < text.size()) text[at] = alphabet[rng() % (sizeof alphabet - 1)];
      }
    }
    // About one text in eight is also cut at a random length, possibly to nothing, to reach the
    // end-of-text errors.
    if (rng() % 8 == 0) text.resize(rng() % (text.size() + 1));
    auto r = parse(text);
    if (r) {
      ++parsed;
      // What we accept we can write out and read back the same.
      auto again = parse(write_compact(*r));
      // Fatal, because the next line dereferences the result.
      ASSERT_TRUE(again.has_value()) << text;
      EXPECT_EQ(*again, *r) << text;
    } else {
      EXPECT_FALSE(r.error().message.empty());
      EXPECT_TRUE(r.error().pos.known());
    }
  }
  // Without at least one accepted text, the round-trip checks above would never have run.
  EXPECT_GT(parsed, 0);
}

}  // namespace
}  // namespace rozeviz::json
