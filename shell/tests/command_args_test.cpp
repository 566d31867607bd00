/*
 * Checks how a command's JSON arguments are decoded, and which links, product ids and windows the
 * shell accepts. A CommandArgs is made from a command name and the raw JSON text, then asked for
 * one key at a time. The answer is the decoded value or an error text that names both the key and
 * the command. The link tests use plain yes/no functions that judge a whole string, and the
 * permission test asks what a window may do by its label. The tests share no state.
 */
#include "core/commands/args.h"
#include "core/commands/link_rules.h"
#include "core/permissions.h"

#include <gtest/gtest.h>

namespace {

using rozeviz::commands::CommandArgs;

TEST(CommandArgs, IntegersInRangeOnly) {
  // Exactly one of the two is set: a row with a value expects success and has a null error, a row
  // without one expects that exact error text.
  struct Case { const char* json; std::optional<std::int32_t> value; const char* error; };
  // Both ends of the 32-bit range are accepted and 2147483648, one past the top, is refused rather
  // than wrapped. Nothing is coerced: 1.0 fails although it is a whole number, and so does "5" in
  // quotes. An array at the top level has no keys, so [5] reads as a missing x.
  const Case cases[] = {
      {R"({"x": 5})", 5, nullptr},
      {R"({"x": -2147483648})", -2147483648, nullptr},
      {R"({"x": 2147483647})", 2147483647, nullptr},
      {R"({"x": 2147483648})", std::nullopt,
       "invalid args `x` for command `move_widget`: invalid value: integer `2147483648`, expected i32"},
      {R"({"x": 1.5})", std::nullopt,
       "invalid args `x` for command `move_widget`: invalid type: floating point `1.5`, expected i32"},
      {R"({"x": 1.0})", std::nullopt,
       "invalid args `x` for command `move_widget`: invalid type: floating point `1.0`, expected i32"},
      {R"({"x": "5"})", std::nullopt,
       "invalid args `x` for command `move_widget`: invalid type: string \"5\", expected i32"},
      {R"({})", std::nullopt,
       "invalid args `x` for command `move_widget`: command move_widget missing required key x"},
      {R"([5])", std::nullopt,
       "invalid args `x` for command `move_widget`: command move_widget missing required key x"},
      {"not json", std::nullopt,
       "invalid args `x` for command `move_widget`: expected a value at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto r = CommandArgs("move_widget", c.json).i32("x");
    if (c.value) {
      // The message is built only when the check fails, so error() is called only when there is an
      // error to read.
      ASSERT_TRUE(r.has_value()) << c.json << ": " << r.error();
      EXPECT_EQ(*r, *c.value);
    } else {
      // Has to stop the test here: calling error() on a result that holds a value is undefined
      // behaviour.
      ASSERT_FALSE(r.has_value()) << c.json;
      EXPECT_EQ(r.error(), c.error) << c.json;
    }
  }
}

TEST(CommandArgs, KeysDecodeInOrderAndTheFirstFailureWins) {
  // move_widget with no arguments names x, not y.
  CommandArgs empty("move_widget", "{}");
  auto x = empty.i32("x");
  ASSERT_FALSE(x.has_value());
  EXPECT_NE(x.error().find("missing required key x"), std::string::npos);

  // A boolean given as a string fails before later keys are looked at.
  CommandArgs start("start_capture_cmd", R"({"deviceId":"mic:0","mixSystemAudio":"true"})");
  // One CommandArgs answers several keys in turn, so a handler decodes them in its own order and
  // stops at the first error.
  ASSERT_TRUE(start.string("deviceId").has_value());
  auto mix = start.boolean("mixSystemAudio");
  ASSERT_FALSE(mix.has_value());
  EXPECT_EQ(mix.error(),
            "invalid args `mixSystemAudio` for command `start_capture_cmd`: invalid type: string \"true\", "
            "expected a boolean");
  // The number 1 does not count as true; only a JSON boolean will do.
  EXPECT_FALSE(CommandArgs("set_autostart", R"({"enabled":1})").boolean("enabled").has_value());
  // Keys that are not asked for, here extra, cause no error.
  EXPECT_EQ(CommandArgs("set_autostart", R"({"enabled":false,"extra":[1,2]})").boolean("enabled").value(), false);
}

TEST(CommandArgs, OptionalStrings) {
  // Two layers are unwrapped here: value() takes the success out of the result, and what is left
  // is an optional string. Null and a missing key both succeed with no string.
  EXPECT_EQ(CommandArgs("c", R"({"captureId":null})").optional_string("captureId").value(), std::nullopt);
  EXPECT_EQ(CommandArgs("c", R"({})").optional_string("captureId").value(), std::nullopt);
  EXPECT_EQ(CommandArgs("c", R"({"captureId":"abc"})").optional_string("captureId").value(),
            std::optional<std::string>("abc"));
  // Optional covers absence only. A key that is present with the wrong type is still an error, not
  // an empty answer.
  auto bad = CommandArgs("c", R"({"captureId":7})").optional_string("captureId");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "invalid args `captureId` for command `c`: invalid type: integer `7`, expected a string");
}

// A text the reader refuses says why for every key, optional ones too, instead of
// calling the key missing.
TEST(CommandArgs, UnreadableArgumentsNameTheRealCause) {
  const std::string lone = R"({"text":"a\ud800b"})";
  EXPECT_EQ(CommandArgs("copy_to_clipboard", lone).string("text").error(),
            "invalid args `text` for command `copy_to_clipboard`: lone leading surrogate in a \\u escape at "
            "line 1 column 16");
  EXPECT_EQ(CommandArgs("c", R"({"captureId":"\udc00"})").optional_string("captureId").error(),
            "invalid args `captureId` for command `c`: lone trailing surrogate in a \\u escape at line 1 column 20");

  // The frame adds 11 bytes, 9 before the x's and 2 after, so the whole text is 8388619 bytes. The
  // limit is on the JSON text as a whole, not on the string inside it.
  std::string big = R"({"text":")" + std::string(8u * 1024u * 1024u, 'x') + R"("})";
  EXPECT_EQ(CommandArgs("copy_to_clipboard", big).string("text").error(),
            "invalid args `text` for command `copy_to_clipboard`: JSON text of " + std::to_string(big.size()) +
                " bytes is larger than the limit of 8388608 bytes");
  // Just under the limit is read.
  big.resize(8u * 1024u * 1024u - 2);
  // The cut left 8388606 bytes and removed the old closing quote and brace. Putting those two back
  // gives valid JSON of exactly 8388608 bytes, so a text as long as the limit is still accepted.
  big += R"("})";
  EXPECT_TRUE(CommandArgs("copy_to_clipboard", big).string("text").has_value());

  // The text has six characters, so column 7 is the place just after its end.
  EXPECT_EQ(CommandArgs("move_widget", "{\"x\":1").i32("x").error(),
            "invalid args `x` for command `move_widget`: unexpected end of text in an object at line 1 column 7");
}

TEST(CommandArgs, RecordReaderErrorsBecomeTheCause) {
  // The reader gets the parsed value and decides for itself what fits. It returns 1 merely to show
  // that it ran; its error text must come out unchanged after the usual prefix.
  std::function<std::expected<int, std::string>(const rozeviz::json::Value&)> reader =
      [](const rozeviz::json::Value& v) -> std::expected<int, std::string> {
    if (v.is_object()) return 1;
    return std::unexpected(std::string("invalid type: sequence, expected a record"));
  };
  EXPECT_EQ(CommandArgs("broadcast_load_fields", R"({"fields":{}})").record<int>("fields", reader).value(), 1);
  EXPECT_EQ(CommandArgs("broadcast_load_fields", R"({"fields":[]})").record<int>("fields", reader).error(),
            "invalid args `fields` for command `broadcast_load_fields`: invalid type: sequence, expected a record");
}

TEST(LinkRules, LegalDocuments) {
  const std::string base = "https://api.rozeviz.app";
  const std::string prefix = "https://api.rozeviz.app/storage/v1/object/public/legal/";
  // A slash at the end of the base is not doubled, so a base given with or without one leads to
  // the same prefix.
  EXPECT_EQ(rozeviz::commands::legal_prefix(base + "/"), prefix);
  struct Case { std::string url; bool ok; };
  // The prefix is compared byte for byte, so another scheme, host, letter case or a leading blank
  // fails. What follows it may be empty or a plain file name, but not a path with slashes, percent
  // escapes, a query or a fragment. The prefix without its last slash does not match either.
  const Case cases[] = {
      {prefix + "terms-of-service.txt", true},
      {prefix + "privacy-policy.txt", true},
      {prefix, true},
      {"http://api.rozeviz.app/storage/v1/object/public/legal/terms-of-service.txt", false},
      {"https://API.rozeviz.app/storage/v1/object/public/legal/terms-of-service.txt", false},
      {" " + prefix + "terms-of-service.txt", false},
      {"https://evil.example/storage/v1/object/public/legal/terms-of-service.txt", false},
      {prefix.substr(0, prefix.size() - 1), false},
      {prefix + "../../../auth/v1/x", false},
      {prefix + "%2e%2e/x", false},
      {prefix + "terms.txt?x=1", false},
      {prefix + "terms.txt#top", false},
      {prefix + "sub/terms.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rozeviz::commands::is_legal_url(c.url, base), c.ok) << c.url;
}

TEST(LinkRules, RcGuideOnlyExactly) {
  const std::string guide = "https://rozeviz.app/help/ringcentral-setup";
  EXPECT_TRUE(rozeviz::commands::is_rc_guide_url(guide, guide));
  // Near misses of the configured address. The comparison does no URL normalising, so a trailing
  // slash or a different letter case makes it another address.
  const std::string others[] = {guide + "/", guide + "?x=1", "http://rozeviz.app/help/ringcentral-setup",
                                "https://rozeviz.app/help/RingCentral-setup", " " + guide, ""};
  for (const auto& other : others)
    EXPECT_FALSE(rozeviz::commands::is_rc_guide_url(other, guide)) << other;
  // No guide configured: nothing is accepted, not even an empty text.
  EXPECT_FALSE(rozeviz::commands::is_rc_guide_url("", ""));
}

TEST(LinkRules, StoreProductIds) {
  struct Case { std::string id; bool ok; };
  // An id is exactly 12 ASCII letters or digits, in either case; 11 and 13 fail. The one ending in
  // \xc3\xa9 is 10 characters plus a two-byte letter, 12 bytes in all, so it has the right length
  // and only the character check can refuse it.
  const Case cases[] = {
      {"9NBLGGH4NNS1", true}, {"abcdefghijkl", true}, {"9NBLGGH4NNS", false}, {"9NBLGGH4NNS12", false},
      {"9NBLGGH4-NS1", false}, {"9NBLGGH4 NS1", false}, {"9NBLGGH4NN\xc3\xa9", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rozeviz::commands::is_store_product_id(c.id), c.ok) << c.id;
  EXPECT_EQ(rozeviz::commands::store_page_url("9NBLGGH4NNS1"), "ms-windows-store://pdp/?productid=9NBLGGH4NNS1");
}

TEST(LinkRules, TelegramLinks) {
  const std::string bot32(32, 'b');
  const std::string payload64(64, 'p');
  struct Case { std::string url; bool ok; };
  // Bot names run from 5 to 32 characters and payloads from 1 to 64, with rows on both sides of
  // each bound. A hyphen is fine in the payload but not in the name, while an underscore is fine
  // in both. The whole string has to match, so a trailing newline or a further parameter fails.
  const Case cases[] = {
      {"https://t.me/rozeviz_bot?start=abc-123_X", true},
      {"https://t.me/abcde?start=a", true},
      {"https://t.me/" + bot32 + "?start=" + payload64, true},
      {"https://t.me/abcd?start=a", false},                      // bot name too short
      {"https://t.me/" + bot32 + "b?start=a", false},            // too long
      {"https://t.me/abcde?start=", false},                      // empty payload
      {"https://t.me/abcde?start=" + payload64 + "p", false},    // payload too long
      {"https://t.me/abc-de?start=a", false},                    // hyphen in the bot name
      {"https://t.me/abcde?start=a b", false},
      {"https://t.me/abcde?start=a&x=1", false},
      {"http://t.me/abcde?start=a", false},
      {"https://t.me.evil/abcde?start=a", false},
      {"https://T.me/abcde?start=a", false},
      {" https://t.me/abcde?start=a", false},
      {"https://t.me/abcde?start=a\n", false},
      {"https://t.me/abcde/?start=a", false},
  };
  for (const auto& c : cases) EXPECT_EQ(rozeviz::commands::is_telegram_link(c.url), c.ok) << c.url;
}

TEST(Permissions, OnlyMainAndWidgetOpenLinksAndDrag) {
  using rozeviz::ShellOperation;
  EXPECT_TRUE(rozeviz::window_may("main", ShellOperation::OpenUrl));
  EXPECT_TRUE(rozeviz::window_may("widget", ShellOperation::StartDragging));
  EXPECT_FALSE(rozeviz::window_may("callprompt", ShellOperation::OpenUrl));
  EXPECT_FALSE(rozeviz::window_may("callprompt", ShellOperation::StartDragging));
  // The callprompt window is known and may do this, so the two refusals above concern those
  // operations and not the window as such.
  EXPECT_TRUE(rozeviz::window_may("callprompt", ShellOperation::ToggleMaximize));
  // Labels are matched with their letter case, and a label that is not known gets no operation at
  // all, not even the one callprompt has.
  EXPECT_FALSE(rozeviz::window_may("Main", ShellOperation::OpenUrl));
  EXPECT_FALSE(rozeviz::window_may("", ShellOperation::ToggleMaximize));
  EXPECT_EQ(rozeviz::shell_operation_from_name("plugin:opener|open_url"), ShellOperation::OpenUrl);
  // A name without a listed operation gives no value, so a caller has to handle that before it can
  // ask window_may.
  EXPECT_EQ(rozeviz::shell_operation_from_name("plugin:opener|open_path"), std::nullopt);
}

}  // namespace
