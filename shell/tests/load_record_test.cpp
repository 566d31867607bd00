/*
 * Pins how load records and extraction requests are read from JSON and written back to it. Reading
 * has two entrances, one taking a parsed value and one taking raw text; a refusal from the first
 * is a bare message, while one from the second usually ends in a line and column. The helpers turn
 * a refusal into a plain string, so tables of input and expected message can be checked in a loop.
 * The write tests fix the order and form of the members and then send written text through the
 * text reader again. Messages are compared whole, so rewording one in a reader fails a test here.
 */
#include "load/load_record.h"

#include <gtest/gtest.h>

#include <string>

namespace rozeviz {
namespace {

// Text that does not parse marks the test as failed but still gives back a default Value, so the
// rest of the test runs and the bad text is named in the output.
json::Value value_of(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v ? std::move(*v) : json::Value();
}

// Gives the refusal message for a parsed value. If the input is read after all, "<read>" comes
// back instead, because error() must not be called on a result that holds a value; the caller's
// comparison then fails visibly too.
std::string fields_error(std::string_view json_text) {
  auto r = load_fields_from_value(value_of(json_text));
  EXPECT_FALSE(r.has_value()) << json_text;
  return r ? "<read>" : r.error();
}

// Same as fields_error, but through the text reader, whose messages can carry a position.
std::string fields_text_error(std::string_view json_text) {
  auto r = load_fields_from_json_text(json_text);
  EXPECT_FALSE(r.has_value()) << json_text;
  return r ? "<read>" : r.error();
}

// "\"f0\",\"f1\",..." with n texts, for the array forms.
std::string text_items(int n) {
  // The comma goes before each item except the first, so n = 2 gives "f0","f1" and n = 0 gives
  // nothing, with no stray comma to upset the parser.
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? ",\"f" : "\"f") + std::to_string(i) + "\"";
  return out;
}

TEST(LoadRecordFields, FieldIndexFollowsRecordOrder) {
  // Ties three things together for each index: the name table, the lookup by name and field(i). If
  // one of them were reordered alone, array input would land in the wrong member.
  for (std::size_t i = 0; i < kLoadFieldCount; ++i) {
    EXPECT_EQ(load_record_field_index(kLoadFieldNames[i]), i);
    RozevIZData d;
    d.field(i) = "x";
    // field(i) reaches the member of the same name: the writer puts it under that name.
    EXPECT_NE(write_load_record_json(d).find("\"" + std::string(kLoadFieldNames[i]) + "\":\"x\""),
              std::string::npos);
  }
  // The first and last positions are fixed as numbers, since the loop above would still pass if
  // the table, the lookup and field() were all reordered together.
  EXPECT_EQ(load_record_field_index("driver_location"), 0u);
  EXPECT_EQ(load_record_field_index("additional_notes"), 17u);
  // The lookup is exact: a capital letter or a trailing space is enough to miss. "data" and
  // "confidence" belong to the outer record and are not load fields.
  for (const char* other : {"Rate", "rate ", "", "data", "confidence"})
    EXPECT_EQ(load_record_field_index(other), std::nullopt) << other;
}

TEST(LoadRecordRead, EmptyFormsGiveTheEmptyRecord) {
  // Both the outer record and its data may be an object or an array, and whatever is left out
  // stays empty. "[[]]" is an outer array whose first element is an empty data array.
  for (const char* text : {"{}", R"({"data":{}})", "[]", "[[]]", R"({"data":[],"confidence":{}})"}) {
    auto r = load_fields_from_value(value_of(text));
    ASSERT_TRUE(r.has_value()) << text << ": " << r.error();
    EXPECT_EQ(*r, empty_load_record()) << text;
    auto t = load_fields_from_json_text(text);
    ASSERT_TRUE(t.has_value()) << text << ": " << t.error();
    EXPECT_EQ(*t, empty_load_record()) << text;
  }
}

TEST(LoadRecordRead, ObjectFormTakesKnownMembersAndSkipsTheRest) {
  // Unknown members are skipped without a type check, so the number under broker_mood is no fault
  // although a known field must hold a string. Confidence keys are not held to the field names,
  // and the integer 1 is read as 1.0.
  auto r = load_fields_from_value(value_of(R"({
    "data": {"rate": "$2.80/mile", "broker_mood": 7, "stops": "  two  "},
    "confidence": {"rate": 1, "not_a_field": 0.25},
    "model_confidence": {"rate": 0.5},
    "extra": [1, {"deep": null}]
  })"));
  ASSERT_TRUE(r.has_value()) << r.error();
  RozevIZDataWithConfidence want;
  want.data.rate = "$2.80/mile";
  want.data.stops = "  two  ";  // taken unchanged, no trimming
  want.confidence = {{"rate", 1.0}, {"not_a_field", 0.25}};
  want.model_confidence = {{"rate", 0.5}};
  EXPECT_EQ(*r, want);
}

TEST(LoadRecordRead, ArrayFormReadsByPosition) {
  // A short array fills the fields from the front: one text sets driver_location and leaves the
  // others empty.
  auto one = load_fields_from_value(value_of(R"({"data":["Tulsa, OK"]})"));
  ASSERT_TRUE(one.has_value());
  RozevIZDataWithConfidence want;
  want.data.driver_location = "Tulsa, OK";
  EXPECT_EQ(*one, want);

  // In the outer array, position 0 is the data and position 1 the confidence map. Eighteen texts
  // fill the data exactly, and the integer 812 arrives as 812.0.
  auto all = load_fields_from_value(value_of("[[" + text_items(18) + "], {\"miles\": 812}]"));
  ASSERT_TRUE(all.has_value()) << all.error();
  for (std::size_t i = 0; i < kLoadFieldCount; ++i)
    EXPECT_EQ(all->data.field(i), "f" + std::to_string(i));
  EXPECT_EQ(all->confidence, (ConfidenceMap{{"miles", 812.0}}));
}

// The refusal texts the command bridge wraps into its argument error.
TEST(LoadRecordRead, ValueFormRefusalTexts) {
  struct Case {
    std::string text;
    const char* error;
  };
  // The message names what was found and then what was wanted. Numbers, booleans and strings are
  // quoted with their value, while null, sequences and maps are named by kind alone. The last case
  // has four elements where the outer record has three members.
  const Case cases[] = {
      {R"({"data":{"rate":3}})", "invalid type: integer `3`, expected a string"},
      {R"({"data":{"rate":null}})", "invalid type: null, expected a string"},
      {R"({"data":{"rate":-2.5}})", "invalid type: floating point `-2.5`, expected a string"},
      {R"({"data":{"rate":true}})", "invalid type: boolean `true`, expected a string"},
      {R"({"data":{"rate":["x"]}})", "invalid type: sequence, expected a string"},
      {R"({"data":{"rate":{}}})", "invalid type: map, expected a string"},
      {R"({"data":[1]})", "invalid type: integer `1`, expected a string"},
      {R"({"data":{"rate":"a","rate":"b"}})", "duplicate field `rate`"},
      {R"({"data":{},"data":{}})", "duplicate field `data`"},
      {R"({"confidence":{},"confidence":{}})", "duplicate field `confidence`"},
      {R"({"confidence":{"rate":"0.9"}})", R"(invalid type: string "0.9", expected f64)"},
      {R"({"confidence":{"rate":null}})", "invalid type: null, expected f64"},
      {R"({"model_confidence":[]})", "invalid type: sequence, expected a map"},
      {R"({"confidence":"high"})", R"(invalid type: string "high", expected a map)"},
      {R"({"data":"Dallas"})", R"(invalid type: string "Dallas", expected struct RozevIZData)"},
      {R"({"data":null})", "invalid type: null, expected struct RozevIZData"},
      {"5", "invalid type: integer `5`, expected struct RozevIZDataWithConfidence"},
      {"null", "invalid type: null, expected struct RozevIZDataWithConfidence"},
      {"[{}, {}, {}, {}]", "invalid length 4, expected fewer elements in array"},
  };
  for (const Case& c : cases) EXPECT_EQ(fields_error(c.text), c.error) << c.text;

  // There are 18 fields, so a nineteenth element is the first surplus one. The message gives the
  // length found, 19, and not the limit.
  EXPECT_EQ(fields_error("{\"data\":[" + text_items(19) + "]}"),
            "invalid length 19, expected fewer elements in array");
  // Unknown names may repeat; only the record's own members are counted.
  EXPECT_TRUE(load_fields_from_value(value_of(R"({"x":1,"x":2})")).has_value());
}

TEST(LoadRecordRead, FirstFaultEndsTheReading) {
  // A type fault before a duplicate, in text order.
  EXPECT_EQ(fields_error(R"({"data":{"rate":1,"rate":"x"}})"),
            "invalid type: integer `1`, expected a string");
  // The repeated name is refused before its value is looked at, so the wrong type of the second
  // value is never reported.
  EXPECT_EQ(fields_error(R"({"data":{"rate":"x","rate":1}})"), "duplicate field `rate`");
}

TEST(LoadRecordRead, TextFormRefusalsCarryPositions) {
  struct Case {
    std::string text;
    const char* error;
  };
  const Case cases[] = {
      {"{\n  \"data\": {\"rate\": 3}\n}",
       "invalid type: integer `3`, expected a string at line 2 column 20"},
      {R"({"data":{"rate":"$3","rate":"$4"}})", "duplicate field `rate` at line 1 column 27"},
      {R"({"confidence":{"rate":"0.9"}})",
       R"(invalid type: string "0.9", expected f64 at line 1 column 27)"},
      {R"({"data":[[]]})", "invalid type: sequence, expected a string at line 1 column 10"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{}\n\n  }", "trailing characters at line 3 column 3"},
      {"[{}, {}, {}, {}]", "trailing characters at line 1 column 14"},
      // A fault inside the record comes before the text after it.
      {R"({"data":{"rate":3}} x)",
       "invalid type: integer `3`, expected a string at line 1 column 17"},
      {R"({"data":)", "unexpected end of text, expected a value at line 1 column 9"},
      {"", "unexpected end of text, expected a value at line 1 column 1"},
      {"\"rate\"", R"(invalid type: string "rate", expected struct RozevIZDataWithConfidence at line 1 column 6)"},
  };
  for (const Case& c : cases) EXPECT_EQ(fields_text_error(c.text), c.error) << c.text;

  std::string nineteen = "{\"data\":[" + text_items(19) + "]}";
  // find() counts from 0 and columns from 1, hence the + 1 below. The quotes in the search text
  // make it match the nineteenth item alone.
  std::size_t surplus = nineteen.find("\"f18\"");
  EXPECT_EQ(fields_text_error(nineteen),
            "trailing characters at line 1 column " + std::to_string(surplus + 1));
  // White space around the value is fine.
  EXPECT_TRUE(load_fields_from_json_text(" \t\r\n{}\r\n ").has_value());
}

TEST(LoadRecordRead, TextFormIsCappedInDepthAndSize) {
  // The object is level 1 and takes five characters up to the first bracket. The bracket in column
  // 6 is level 2, the one in column 68 is level 64, and the one in column 69 is the first too
  // deep.
  std::string deep = "{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}";
  EXPECT_EQ(fields_text_error(deep), "nesting deeper than 64 levels at line 1 column 69");
  // The note alone is as long as the limit, so the members around it push the text over. The
  // expected message spells the limit out, so changing kRecordTextMaxBytes means changing this
  // number as well.
  std::string huge = "{\"data\":{\"additional_notes\":\"" +
                     std::string(kRecordTextMaxBytes, 'a') + "\"}}";
  EXPECT_EQ(fields_text_error(huge), "JSON text of " + std::to_string(huge.size()) +
                                         " bytes is larger than the limit of 8388608 bytes");
  // The byte C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one. Column 18 is the C3
  // itself, the first byte after the opening quote.
  EXPECT_EQ(fields_text_error("{\"data\":{\"rate\":\"\xC3\x28\"}}"),
            "invalid UTF-8 in a string at line 1 column 18");
}

TEST(ExtractionRequestRead, FormsAndRefusals) {
  // The transcript keeps its outer spaces, and unknown members are skipped as in the load record.
  auto obj = extraction_request_from_value(value_of(R"({"transcript":"  hi  ","other":1})"));
  ASSERT_TRUE(obj.has_value());
  EXPECT_EQ(obj->transcript, "  hi  ");
  auto arr = extraction_request_from_value(value_of(R"(["broker said"])"));
  ASSERT_TRUE(arr.has_value());
  EXPECT_EQ(arr->transcript, "broker said");

  struct Case {
    const char* text;
    const char* value_error;
    const char* text_error;
  };
  // Unlike the load fields, the transcript is required, so an empty object or array is refused at
  // its closing bracket. With two elements the value reader reports the length, while the text
  // reader stops at the second element, column 6.
  const Case cases[] = {
      {"{}", "missing field `transcript`", "missing field `transcript` at line 1 column 2"},
      {R"({"x":"y"})", "missing field `transcript`",
       "missing field `transcript` at line 1 column 9"},
      {"[]", "invalid length 0, expected struct ExtractionRequest with 1 element",
       "invalid length 0, expected struct ExtractionRequest with 1 element at line 1 column 2"},
      {R"(["a","b"])", "invalid length 2, expected fewer elements in array",
       "trailing characters at line 1 column 6"},
      {R"({"transcript":"a","transcript":"b"})", "duplicate field `transcript`",
       "duplicate field `transcript` at line 1 column 30"},
      {R"({"transcript":null})", "invalid type: null, expected a string",
       "invalid type: null, expected a string at line 1 column 18"},
      {R"([42])", "invalid type: integer `42`, expected a string",
       "invalid type: integer `42`, expected a string at line 1 column 3"},
      {"true", "invalid type: boolean `true`, expected struct ExtractionRequest",
       "invalid type: boolean `true`, expected struct ExtractionRequest at line 1 column 4"},
  };
  // The same text goes through both readers, so the two messages of a case cannot drift apart
  // unnoticed. ASSERT is needed before error() is called.
  for (const Case& c : cases) {
    auto v = extraction_request_from_value(value_of(c.text));
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error(), c.value_error) << c.text;
    auto t = extraction_request_from_json_text(c.text);
    ASSERT_FALSE(t.has_value()) << c.text;
    EXPECT_EQ(t.error(), c.text_error) << c.text;
  }
}

TEST(LoadRecordWrite, CompactFormsInRecordOrder) {
  // All 18 members are written in record order even when they are empty, without spaces between
  // them.
  const std::string empty_data =
      R"({"driver_location":"","pickup_location":"","pickup_datetime":"","pickup_type":"",)"
      R"("pickup_window":"","delivery_location":"","delivery_datetime":"","delivery_type":"",)"
      R"("delivery_window":"","stops":"","commodity":"","equipment_type":"",)"
      R"("trailer_instructions":"","rate":"","miles":"","deadhead_miles":"","weight":"",)"
      R"("additional_notes":""})";
  EXPECT_EQ(write_load_record_json(RozevIZData{}), empty_data);
  // An empty confidence map is still written, whereas an empty model_confidence is left out
  // altogether.
  EXPECT_EQ(write_load_fields_json(empty_load_record()),
            R"({"data":)" + empty_data + R"(,"confidence":{}})");

  RozevIZDataWithConfidence r;
  r.data.rate = "$2.80/mile \"firm\"";
  r.data.commodity = "Käse\n";
  // The keys are given out of order on purpose: they are written sorted, as commodity, custom key,
  // rate. The whole number 1.0 keeps its decimal part.
  r.confidence = {{"rate", 0.9}, {"commodity", 1.0}, {"custom key", 0.5}};
  std::string with_conf = write_load_fields_json(r);
  EXPECT_NE(with_conf.find(R"("rate":"$2.80/mile \"firm\"")"), std::string::npos);
  // The newline is escaped, but the non-ASCII letter is written as it is.
  EXPECT_NE(with_conf.find("\"commodity\":\"Käse\\n\""), std::string::npos);
  EXPECT_NE(with_conf.find(R"("confidence":{"commodity":1.0,"custom key":0.5,"rate":0.9}})"),
            std::string::npos);
  EXPECT_EQ(with_conf.find("model_confidence"), std::string::npos);

  r.model_confidence = {{"rate", 0.75}};
  std::string with_model = write_load_fields_json(r);
  EXPECT_TRUE(with_model.ends_with(R"(,"model_confidence":{"rate":0.75}})")) << with_model;

  // The input holds a real tab. In the raw literal, \t is a backslash and a t, which is the escape
  // expected in the output.
  EXPECT_EQ(write_extraction_request_json({"a\tb"}), R"({"transcript":"a\tb"})");
}

TEST(LoadRecordWrite, WrittenRecordsReadBackEqual) {
  RozevIZDataWithConfidence r;
  for (std::size_t i = 0; i < kLoadFieldCount; ++i) r.data.field(i) = "v" + std::to_string(i);
  // Mixes what is easiest to lose on the way: a four-byte UTF-8 character, a backslash, quotes and
  // a control character that JSON must escape.
  r.data.additional_notes = "lumper $150 \xF0\x9F\x9A\x9A \\ \"q\" \x01";
  r.confidence = {{"rate", 1.0}, {"weight", 0.3}, {"unrelated", 0.123456789}};
  r.model_confidence = {{"rate", 0.95}};
  // Comparing the text of the second writing as well shows that the form is stable: reading and
  // saving a record again does not change its bytes.
  for (const auto& rec : {r, empty_load_record()}) {
    std::string text = write_load_fields_json(rec);
    auto back = load_fields_from_json_text(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, rec);
    EXPECT_EQ(write_load_fields_json(*back), text);
  }
  auto req = extraction_request_from_json_text(write_extraction_request_json({"line 1\nline 2"}));
  ASSERT_TRUE(req.has_value());
  EXPECT_EQ(req->transcript, "line 1\nline 2");
}

TEST(LoadRecordValue, InMemoryObjectRoundTrip) {
  RozevIZData d;
  d.pickup_location = "Dallas, TX";
  d.weight = "42,000 lbs";
  json::Value v = load_record_to_value(d);
  ASSERT_TRUE(v.is_object());
  // The size must be right before the loop below indexes the members, hence ASSERT here.
  ASSERT_EQ(v.get_object()->size(), kLoadFieldCount);
  for (std::size_t i = 0; i < kLoadFieldCount; ++i)
    EXPECT_EQ((*v.get_object())[i].key, kLoadFieldNames[i]);
  *v.find("weight")->get_string() = "40,000 lbs";
  // Weight was edited inside the JSON value, so reading it back must show the new text there and
  // leave the other fields as they were.
  auto back = load_record_from_value(std::move(v));
  ASSERT_TRUE(back.has_value());
  d.weight = "40,000 lbs";
  EXPECT_EQ(*back, d);
  EXPECT_EQ(load_record_from_value(json::Value::string("x")).error(),
            R"(invalid type: string "x", expected struct RozevIZData)");
}

}  // namespace
}  // namespace rozeviz
