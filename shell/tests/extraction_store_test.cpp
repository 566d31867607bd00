/*
 * Checks how a newly extracted record is merged into the one already held, and how the store
 * shares the result. An incoming record is first reduced to candidates, meaning fields with a real
 * value. Those then compete with each other and with the stored fields, mostly by confidence.
 * broadcast_load_fields does this merge on the store's record, keeps the outcome and hands it as
 * JSON to an emitter. The store tests cover the order of these steps, the lock and failed sends.
 */
#include "load/extraction_store.h"
#include "fakes/test_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace rozeviz {
namespace {

using FieldList = std::initializer_list<std::pair<std::string_view, std::string_view>>;

RozevIZDataWithConfidence record(FieldList fields, ConfidenceMap confidence = {},
                                 ConfidenceMap model_confidence = {}) {
  RozevIZDataWithConfidence r;
  // The index is used unchecked, so a test must spell a field name that exists. The order of the
  // list does not matter, as the value goes to the field's own place.
  for (const auto& [name, value] : fields) r.data.field(*load_record_field_index(name)) = value;
  r.confidence = std::move(confidence);
  r.model_confidence = std::move(model_confidence);
  return r;
}

TEST(CleanCandidates, PlaceholdersAndEmptyTextsGiveNoCandidate) {
  // Matching ignores case, outer white space (Unicode blanks too), quotes, dashes and a final
  // period. Some words also cover what follows, as in "Unknown city", and a text that opens with a
  // bracketed part gives nothing, even a phone number. The last one is spelled with the Kelvin
  // sign, whose lower case is a plain k.
  const char* placeholders[] = {
      "", "   ", "N/A", "n/a.", "NA", "no", "Nil", "NaN", "TBD", "tba", "N/S", "None",
      "null", "Empty", "blank", "Unknown", "unknown.", "No info", "unspecified", "Undisclosed",
      "Not mentioned.", "not specified", "NOT PROVIDED on the call", "Not stated", "not given",
      "Not discussed", "not applicable", "not available", "Not indicated", "None mentioned",
      "none specified", "none provided", "none given", "No information given", "no info yet",
      "No mention", "no details", "no value", "no values", "Unknown city", "unspecified time",
      "TBD (to be decided)", "\u2014", " \u2013 ", "\"none\"", "'N/A'", "-- n/a --",
      "(555) 123-4567", "(north yard)", "\u00a0N/A\u3000", "un\u212Anown"};
  for (const char* text : placeholders) {
    RozevIZDataWithConfidence in;
    in.data.rate = text;
    EXPECT_TRUE(clean_field_candidates(in).empty()) << '"' << text << '"';
  }
  // Near misses that have to survive. A placeholder word must end where the word ends, so
  // "Unknowns" and "unspecifiedX" are values, and so is "TBD later", although "TBD (to be
  // decided)" is not. A bare 0 is real data.
  const char* values[] = {"Unknowns", "Nowhere, KS", "none of the above? no: 2 stops",
                          "Naples, FL", "no-touch freight", "unspecifiedX", "N/A-ish", "0",
                          "nothing", "TBD later", "\u00a0Reefer\u00a0"};
  for (const char* text : values) {
    RozevIZDataWithConfidence in;
    in.data.rate = text;
    EXPECT_EQ(clean_field_candidates(in).size(), 1u) << '"' << text << '"';
  }
}

TEST(CleanCandidates, ValueIsTheWholeTextTrimmedOfWhiteSpaceOnly) {
  auto in = record({{"pickup_location", "  Columbus, OH (north yard).  "},
                    {"rate", "\t$3.10/mi\u3000"},
                    {"additional_notes", "Lumper: $150"}},
                   {{"rate", 0.8}, {"commodity", 0.9}}, {{"pickup_location", 0.99}});
  // Candidates come in field order. A confidence without a value, here commodity, makes no
  // candidate, and the model_confidence of 0.99 does not show up in the candidate's own
  // confidence.
  auto c = clean_field_candidates(in);
  ASSERT_EQ(c.size(), 3u);
  // The final period and the bracketed part stay: only white space is trimmed from a value that is
  // kept, even though periods are ignored when looking for placeholders.
  EXPECT_EQ(c[0], (FieldCandidate{"pickup_location", 1, "Columbus, OH (north yard).", std::nullopt}));
  EXPECT_EQ(c[1], (FieldCandidate{"rate", 13, "$3.10/mi", 0.8}));
  EXPECT_EQ(c[2], (FieldCandidate{"additional_notes", 17, "Lumper: $150", std::nullopt}));
}

TEST(CleanCandidates, BadBytesInARecordBuiltInCodeAreNotReadPast) {
  RozevIZDataWithConfidence in;
  in.data.rate = "\xE2\x80 $2";  // a cut-off character, then text
  in.data.weight = "n/a\xFF";
  // Announces a two-byte character and then ends, so a decoder that trusts the first byte would
  // read beyond the string.
  in.data.stops = "\xC2";
  auto c = clean_field_candidates(in);
  ASSERT_EQ(c.size(), 3u);
  // The order is that of the fields, not of the assignments above: stops, rate, weight. The bytes
  // come through unchanged, and the stray \xFF keeps "n/a" from counting as a placeholder.
  EXPECT_EQ(c[0].value, "\xC2");
  EXPECT_EQ(c[1].value, "\xE2\x80 $2");
  EXPECT_EQ(c[2].value, "n/a\xFF");
}

TEST(Merge, FillFloor) {
  struct Case {
    std::optional<double> confidence;
    bool filled;
  };
  // An empty field is filled from 0.3 upwards, the bound included. A missing confidence passes,
  // but a stated 0.0 does not, so the two must not be treated alike here.
  const Case cases[] = {{0.29, false}, {0.3, true}, {std::nullopt, true}, {0.0, false}, {1.0, true}};
  for (const Case& c : cases) {
    ConfidenceMap conf;
    if (c.confidence) conf["rate"] = *c.confidence;
    auto merged = merge_load_fields(empty_load_record(), record({{"rate", "$2.50/mi"}}, conf));
    EXPECT_EQ(merged.data.rate, c.filled ? "$2.50/mi" : "") << c.confidence.value_or(-1);
    // The confidence is taken over only together with its value; a refused field leaves no entry
    // behind.
    EXPECT_EQ(merged.confidence, c.filled ? conf : ConfidenceMap{});
  }
  // The incoming model_confidence has no say over filling an empty field.
  auto merged = merge_load_fields(empty_load_record(),
                                  record({{"rate", "$2"}}, {{"rate", 0.1}}, {{"rate", 0.99}}));
  EXPECT_EQ(merged.data.rate, "");
}

TEST(Merge, ReplaceMargin) {
  struct Case {
    ConfidenceMap stored_conf, stored_model, in_conf, in_model;
    bool replaced;
  };
  // A different value replaces the held one unless the held confidence is ahead by more than 0.15.
  // With 0.9 held, 0.7 reaches only 0.85 and loses, while 0.8 reaches 0.95 and wins. The rows with
  // 0.14 and 0.2 against 0.0 sit on either side of that margin.
  const Case cases[] = {
      {{{"rate", 0.9}}, {}, {{"rate", 0.7}}, {}, false},  // 0.9 > 0.85
      {{{"rate", 0.9}}, {}, {{"rate", 0.8}}, {}, true},
      {{{"rate", 0.9}}, {}, {}, {}, true},               // no incoming confidence: replace
      {{}, {}, {{"rate", 0.0}}, {}, true},               // nothing held counts as 0
      {{{"rate", 0.14}}, {}, {{"rate", 0.0}}, {}, true},
      {{{"rate", 0.2}}, {}, {{"rate", 0.0}}, {}, false},
      // Stored model_confidence is the held confidence when present.
      {{{"rate", 0.2}}, {{"rate", 0.95}}, {{"rate", 0.9}}, {}, true},
      {{{"rate", 0.2}}, {{"rate", 0.95}}, {{"rate", 0.7}}, {}, false},
      // Incoming model_confidence is preferred to the incoming confidence.
      {{{"rate", 0.9}}, {}, {{"rate", 0.1}}, {{"rate", 0.8}}, true},
      {{{"rate", 0.9}}, {}, {{"rate", 1.0}}, {{"rate", 0.5}}, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto stored = record({{"rate", "$2.80/mile"}}, c.stored_conf, c.stored_model);
    auto merged = merge_load_fields(stored, record({{"rate", "$3.00/mile"}}, c.in_conf, c.in_model));
    EXPECT_EQ(merged.data.rate, c.replaced ? "$3.00/mile" : "$2.80/mile") << "case " << i;
    if (!c.replaced) {
      // A refused value leaves the whole record as it was, confidence maps included.
      EXPECT_EQ(merged, stored) << "case " << i;
    }
  }
}

TEST(Merge, ConfidenceMapsAfterAReplacement) {
  auto stored = record({{"rate", "$2"}, {"weight", "40k"}},
                       {{"rate", 0.5}, {"weight", 0.6}, {"custom", 0.1}},
                       {{"rate", 0.4}, {"weight", 0.6}});
  // rate: replaced with a confidence and no model entry; weight: replaced without either.
  auto merged = merge_load_fields(stored, record({{"rate", "$3"}, {"weight", "42k"}, {"miles", "900"}},
                                                 {{"rate", 0.7}, {"custom", 0.9}},
                                                 {{"miles", 0.8}, {"stops", 0.4}}));
  // The answer's 0.7 is set against the stored model_confidence of 0.4, so the new rate wins
  // easily.
  EXPECT_EQ(merged.data.rate, "$3");
  EXPECT_EQ(merged.data.weight, "42k");
  EXPECT_EQ(merged.data.miles, "900");
  // Entries of the answer reach the result only for fields it set; stored entries stay.
  EXPECT_EQ(merged.confidence, (ConfidenceMap{{"rate", 0.7}, {"weight", 0.6}, {"custom", 0.1}}));
  // The stored model entries of rate and weight are gone, because the answer replaced both values
  // without giving new ones. Left in place, the old 0.4 would count as the held confidence in the
  // next merge. The entry for stops is ignored, as the answer has no value for it.
  EXPECT_EQ(merged.model_confidence, (ConfidenceMap{{"miles", 0.8}}));
}

TEST(Merge, SameValueHeldChangesNothing) {
  auto stored = record({{"rate", "$2.80"}}, {{"rate", 0.4}}, {{"rate", 0.4}});
  // Equal after trimming, so not even the higher confidence of 0.99 is taken over.
  auto merged = merge_load_fields(stored, record({{"rate", "  $2.80 "}}, {{"rate", 0.99}}, {}));
  EXPECT_EQ(merged, stored);
  // A change of letter case is a different value: it competes by confidence.
  auto recased = merge_load_fields(record({{"commodity", "Paper"}}, {{"commodity", 0.5}}),
                                   record({{"commodity", "PAPER"}}, {{"commodity", 0.5}}));
  // At 0.5 against 0.5 the held value is not ahead by more than the margin, so the newer spelling
  // wins.
  EXPECT_EQ(recased.data.commodity, "PAPER");
}

TEST(Merge, NoFieldIsEverEmptied) {
  auto stored = record({{"rate", "$2"}, {"stops", "1 stop"}}, {{"rate", 0.9}});
  auto merged = merge_load_fields(
      stored, record({{"rate", "N/A"}, {"stops", ""}, {"weight", "Not mentioned."}},
                     {{"rate", 1.0}, {"stops", 1.0}}, {{"rate", 1.0}}));
  // Placeholders and empty texts drop out before confidences are compared, so 1.0 gives them no
  // weight. The unset weight does not receive its placeholder either.
  EXPECT_EQ(merged, stored);
}

TEST(Merge, SameValueInTwoFieldsKeepsOne) {
  // Both fields always get the same text, so only the confidences passed in decide which one keeps
  // it.
  const auto dallas_both = [](ConfidenceMap conf) {
    return record({{"pickup_location", "Dallas, TX"}, {"delivery_location", "Dallas, TX"}}, conf);
  };
  auto higher_later =
      merge_load_fields({}, dallas_both({{"pickup_location", 0.6}, {"delivery_location", 0.8}}));
  EXPECT_EQ(higher_later.data.pickup_location, "");
  EXPECT_EQ(higher_later.data.delivery_location, "Dallas, TX");
  // The losing field's 0.6 is dropped along with its value.
  EXPECT_EQ(higher_later.confidence, (ConfidenceMap{{"delivery_location", 0.8}}));

  auto equal = merge_load_fields({}, dallas_both({{"pickup_location", 0.7}, {"delivery_location", 0.7}}));
  // On a tie the field that comes first in the record keeps the value.
  EXPECT_EQ(equal.data.pickup_location, "Dallas, TX");
  EXPECT_EQ(equal.data.delivery_location, "");

  auto missing_counts_zero = merge_load_fields({}, dallas_both({{"delivery_location", 0.0}}));
  // In this contest a missing confidence counts as 0, which ties with the stated 0.0, so the
  // earlier field wins. It is then filled because the fill floor lets a missing confidence
  // through.
  EXPECT_EQ(missing_counts_zero.data.pickup_location, "Dallas, TX");
  EXPECT_EQ(missing_counts_zero.data.delivery_location, "");

  // The field already holding the value keeps it, whatever the confidences.
  auto held = merge_load_fields(record({{"delivery_location", "Dallas, TX"}}),
                                dallas_both({{"pickup_location", 1.0}, {"delivery_location", 0.1}}));
  // Even 1.0 against 0.1 does not move the value over, so a repeated answer cannot make it jump
  // between fields.
  EXPECT_EQ(held.data.pickup_location, "");
  EXPECT_EQ(held.data.delivery_location, "Dallas, TX");

  // ASCII letter case is ignored when comparing candidates.
  auto cased = merge_load_fields(
      {}, record({{"pickup_location", "dallas, tx"}, {"delivery_location", "Dallas, TX"}},
                 {{"pickup_location", 0.9}, {"delivery_location", 0.5}}));
  // The winner keeps its own spelling; folding the case serves the comparison only.
  EXPECT_EQ(cased.data.pickup_location, "dallas, tx");
  EXPECT_EQ(cased.data.delivery_location, "");
}

TEST(Merge, TwinFieldsMayShareAValue) {
  auto merged = merge_load_fields(
      {}, record({{"pickup_datetime", "Tue 6/24"}, {"delivery_datetime", "Tue 6/24"},
                  {"pickup_type", "Live"}, {"delivery_type", "live"},
                  {"pickup_window", "FCFS"}, {"delivery_window", "FCFS"}}));
  // The pickup and delivery halves of datetime, type and window can honestly be equal, so neither
  // is dropped. Locations are not treated this way, as the test above shows.
  EXPECT_EQ(merged.data.pickup_datetime, "Tue 6/24");
  EXPECT_EQ(merged.data.delivery_datetime, "Tue 6/24");
  EXPECT_EQ(merged.data.pickup_type, "Live");
  EXPECT_EQ(merged.data.delivery_type, "live");
  EXPECT_EQ(merged.data.pickup_window, "FCFS");
  EXPECT_EQ(merged.data.delivery_window, "FCFS");
  // Twins of one pair are not twins of another field.
  auto cross = merge_load_fields(
      {}, record({{"pickup_datetime", "Tue"}, {"delivery_window", "Tue"}},
                 {{"pickup_datetime", 0.9}, {"delivery_window", 0.5}}));
  EXPECT_EQ(cross.data.pickup_datetime, "Tue");
  EXPECT_EQ(cross.data.delivery_window, "");
}

TEST(Merge, DroppedCandidatesStillTakePartInLaterPairs) {
  // The twins may share "Live"; the note with the same value loses to pickup_type and
  // is dropped, yet it still outweighs delivery_type in their own pair.
  auto merged = merge_load_fields(
      {}, record({{"pickup_type", "Live"}, {"delivery_type", "Live"}, {"additional_notes", "live"}},
                 {{"pickup_type", 0.9}, {"delivery_type", 0.3}, {"additional_notes", 0.5}}));
  EXPECT_EQ(merged.data.pickup_type, "Live");
  // Its 0.3 would pass the fill floor, so it is empty only because the note's 0.5 beat it.
  // Skipping candidates already dropped would leave "Live" here.
  EXPECT_EQ(merged.data.delivery_type, "");
  EXPECT_EQ(merged.data.additional_notes, "");
}

TEST(Merge, AnswerOfOnlyPlaceholdersLeavesTheRecordAlone) {
  auto nothing = record({{"rate", "N/A"}, {"weight", "Not mentioned."}, {"stops", "none"},
                         {"miles", "TBD (to be decided)"}, {"commodity", "\u2014"}},
                        {{"rate", 0.9}}, {{"rate", 0.9}});
  // Holds a model_confidence for weight without a weight value, to show that such an entry is not
  // tidied away when nothing is merged.
  auto stored = record({{"rate", "$2"}}, {{"rate", 0.3}}, {{"weight", 0.2}});
  EXPECT_EQ(merge_load_fields(stored, nothing), stored);
}

TEST(Store, StartsEmptyAndResets) {
  ExtractionStore store;
  EXPECT_EQ(get_load_fields(store), empty_load_record());
  auto merged = broadcast_load_fields(store, record({{"rate", "$2"}}),
                                      [](std::string_view, std::string) -> std::expected<void, std::string> {
                                        return {};
                                      });
  ASSERT_TRUE(merged.has_value());
  EXPECT_EQ(get_load_fields(store).data.rate, "$2");
  reset_extraction(store);
  EXPECT_EQ(get_load_fields(store), empty_load_record());
}

TEST(Store, BroadcastMergesStoresAndSendsTheMergedRecord) {
  ExtractionStore store;
  std::vector<std::pair<std::string, std::string>> sent;
  // Copies what is sent, so the payloads can be compared once both broadcasts are done.
  EventEmitter emit = [&](std::string_view event, std::string payload) -> std::expected<void, std::string> {
    sent.emplace_back(event, std::move(payload));
    return {};
  };
  ASSERT_TRUE(broadcast_load_fields(store, record({{"rate", "$2"}}, {{"rate", 0.9}}), emit));
  auto second = broadcast_load_fields(
      store, record({{"rate", "$1"}, {"weight", "40k"}}, {{"rate", 0.5}}), emit);
  ASSERT_TRUE(second.has_value());
  // The rate stays at $2, since 0.5 plus the margin of 0.15 is below 0.9. The weight was empty and
  // is filled, without a confidence entry because none was given.
  auto want = record({{"rate", "$2"}, {"weight", "40k"}}, {{"rate", 0.9}});
  EXPECT_EQ(*second, want);
  EXPECT_EQ(get_load_fields(store), want);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].first, "load:fields");
  // Listeners get the full merged record, not just what the last answer contained.
  EXPECT_EQ(sent[1].second, write_load_fields_json(want));
}

TEST(Store, EmitterRunsOutsideTheLock) {
  ExtractionStore store;
  RozevIZDataWithConfidence seen_by_listener;
  EventEmitter emit = [&](std::string_view, std::string) -> std::expected<void, std::string> {
    // A listener on another thread reads and resets the store while the event is out.
    // Were the lock still held this would never finish; fail instead of hanging.
    auto other = std::async(std::launch::async, [&] {
      seen_by_listener = get_load_fields(store);
      reset_extraction(store);
    });
    if (other.wait_for(testing::deadline()) != std::future_status::ready)
      ADD_FAILURE() << "the store's lock is held while the event is sent";
    // Same thread, too: a listener that runs synchronously may use the store.
    (void)get_load_fields(store);
    return {};
  };
  auto r = broadcast_load_fields(store, record({{"commodity", "Steel coils"}}), emit);
  ASSERT_TRUE(r.has_value());
  // The caller's result is the record as merged, whatever a listener did to the store in the
  // meantime.
  EXPECT_EQ(r->data.commodity, "Steel coils");
  // Can be read without a lock: the future's destructor waits for its task, so the other thread's
  // write is over before the emitter returns.
  EXPECT_EQ(seen_by_listener.data.commodity, "Steel coils");
  EXPECT_EQ(get_load_fields(store), empty_load_record());  // the listener's reset stands
}

TEST(Store, FailedSendAnswersItsTextAndKeepsTheMerge) {
  ExtractionStore store;
  auto failing = [](std::string_view, std::string) -> std::expected<void, std::string> {
    return std::unexpected(std::string("event loop is gone"));
  };
  auto r = broadcast_load_fields(store, record({{"miles", "812"}}), failing);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), "event loop is gone");
  // The merge is stored before the send and is not undone when that fails, so the error concerns
  // the event alone.
  EXPECT_EQ(get_load_fields(store).data.miles, "812");

  // An exception from the emitter does not reach the caller; its text comes back as the error,
  // just like a returned one.
  auto throwing = [](std::string_view, std::string) -> std::expected<void, std::string> {
    throw std::runtime_error("window closed");
  };
  auto t = broadcast_load_fields(store, record({{"weight", "40k"}}), throwing);
  ASSERT_FALSE(t.has_value());
  EXPECT_EQ(t.error(), "window closed");
  EXPECT_EQ(get_load_fields(store).data.weight, "40k");

  // With no emitter set the merge is still kept and the call reports an error. Only that the text
  // is not empty is checked, not its wording.
  auto none = broadcast_load_fields(store, record({{"stops", "2"}}), EventEmitter{});
  ASSERT_FALSE(none.has_value());
  EXPECT_FALSE(none.error().empty());
  EXPECT_EQ(get_load_fields(store).data.stops, "2");
}

}  // namespace
}  // namespace rozeviz
