/*
 * Decides which parts of an extraction answer enter the shared load record. An answer is reduced
 * to cleaned candidates, those repeating one another's text are thinned out, and the rest are
 * weighed against the held values by confidence. The merge works on plain records without locking;
 * ExtractionStore runs it under its mutex and keeps the result.
 */
#include "load/extraction_store.h"

#include <algorithm>
#include <exception>

#include "core/text_trim.h"

namespace rozeviz {

namespace {

using text::Decoded;
using text::decode_at;
using text::is_white_space;
using text::trim_while;

bool is_trim_punctuation(char32_t c) {
  return std::find(TRIM_PUNCTUATION.begin(), TRIM_PUNCTUATION.end(), c) != TRIM_PUNCTUATION.end();
}

// Lower-cases the probe for comparison with the ASCII placeholder lists. Only ASCII
// letters and the two characters whose lower case contains ASCII (KELVIN SIGN to "k",
// CAPITAL I WITH DOT ABOVE to "i" + combining dot) can change whether a probe matches;
// every other character stays non-ASCII whatever its case, so it is copied as it is.
std::string fold_probe(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
      ++i;
      continue;
    }
    Decoded d = decode_at(s, i);
    if (d.cp == 0x212A && d.len == 3) {
      out += 'k';
    } else if (d.cp == 0x130 && d.len == 2) {
      out += "i\xCC\x87";
    } else {
      // An invalid byte decodes to length 0; it is copied as one byte so that the loop still
      // advances.
      std::size_t n = d.len == 0 ? 1 : d.len;
      out.append(s.data() + i, n);
      i += n;
      continue;
    }
    i += d.len;
  }
  return out;
}

bool is_placeholder(std::string_view text) {
  // Text from the first parenthesis on is ignored: "TBD (to be decided)" is probed as "tbd".
  // Without a parenthesis the whole text is used.
  std::string_view head = text.substr(0, text.find('('));
  head = trim_white_space(head);
  head = trim_while(head, [](char32_t c) { return is_white_space(c) || is_trim_punctuation(c); });
  std::string probe = fold_probe(head);
  // Covers empty text, bare punctuation such as "--", and text that starts with a parenthesis.
  if (probe.empty()) return true;
  for (std::string_view answer : PLACEHOLDER_ANSWERS)
    if (probe == answer) return true;
  // Trimming has removed any final blank, so a bare "unknown" can match only the exact list above,
  // while "unknown city" matches here.
  for (std::string_view prefix : PLACEHOLDER_PREFIXES)
    if (probe.starts_with(prefix)) return true;
  return false;
}

// Bytes outside ASCII must be identical, so accented letters that differ in case count as
// different.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool are_twins(std::string_view a, std::string_view b) {
  for (const auto& [x, y] : TWIN_FIELD_PAIRS)
    if ((a == x && b == y) || (a == y && b == x)) return true;
  return false;
}

std::optional<double> entry(const ConfidenceMap& map, std::string_view key) {
  auto it = map.find(std::string(key));
  if (it == map.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::vector<FieldCandidate> clean_field_candidates(const RozevIZDataWithConfidence& incoming) {
  std::vector<FieldCandidate> out;
  for (std::size_t i = 0; i < kLoadFieldCount; ++i) {
    const std::string& text = incoming.data.field(i);
    if (is_placeholder(text)) continue;
    // The probe served only for the test. The stored value keeps its case, punctuation and
    // parentheses, as in "Joplin, MO (yard)".
    out.push_back(FieldCandidate{kLoadFieldNames[i], i, std::string(trim_white_space(text)),
                                 entry(incoming.confidence, kLoadFieldNames[i])});
  }
  return out;
}

RozevIZDataWithConfidence merge_load_fields(const RozevIZDataWithConfidence& stored,
                                            const RozevIZDataWithConfidence& incoming) {
  RozevIZDataWithConfidence out = stored;
  const std::vector<FieldCandidate> candidates = clean_field_candidates(incoming);

  // The comparison is exact, so a held value offered again in another case does not count as held.
  auto holds = [&](const FieldCandidate& c) {
    const std::string& held = stored.data.field(c.index);
    return !held.empty() && held == c.value;
  };

  // The same value offered for two fields keeps one of them. Every pair is judged,
  // dropped members included, so the outcome does not depend on the order of drops.
  std::array<bool, kLoadFieldCount> dropped{};
  for (std::size_t ai = 0; ai < candidates.size(); ++ai) {
    for (std::size_t bi = ai + 1; bi < candidates.size(); ++bi) {
      const FieldCandidate& a = candidates[ai];
      const FieldCandidate& b = candidates[bi];
      if (!equal_ignoring_ascii_case(a.value, b.value)) continue;
      if (are_twins(a.name, b.name)) continue;
      bool a_held = holds(a), b_held = holds(b);
      // A field that already holds this text wins whatever the scores. Otherwise an answer
      // repeating the pickup city as delivery with a higher score could displace the settled
      // field's candidate.
      if (a_held != b_held) {
        dropped[a_held ? b.index : a.index] = true;
      } else {
        double ka = a.confidence.value_or(0.0), kb = b.confidence.value_or(0.0);
        // The lower confidence loses, and a missing one counts as 0. On a tie the later field in
        // record order is dropped: with 0.8 for both pickup and delivery location, the candidate
        // with the smaller index stays.
        dropped[ka < kb ? a.index : b.index] = true;
      }
    }
  }

  for (const FieldCandidate& c : candidates) {
    if (dropped[c.index]) continue;
    const std::string& held = stored.data.field(c.index);
    const std::optional<double> incoming_model = entry(incoming.model_confidence, c.name);
    bool take;
    if (!held.empty()) {
      if (held == c.value) continue;  // not even the confidence changes
      // The model's own score for the held value comes first, then its general confidence, then 0,
      // which lets any non-negative score replace it.
      double h = entry(stored.model_confidence, c.name)
                     .or_else([&] { return entry(stored.confidence, c.name); })
                     .value_or(0.0);
      if (incoming_model) {
        // With 0.90 held, an incoming 0.80 replaces the value because 0.90 does not exceed 0.95,
        // while 0.70 does not because 0.90 exceeds 0.85.
        take = !(h > *incoming_model + REPLACE_MARGIN);
      } else if (c.confidence) {
        take = !(h > *c.confidence + REPLACE_MARGIN);
      } else {
        // A value that carries no score at all replaces the held one unconditionally.
        take = true;
      }
    } else {
      // Only the general confidence is tested here, not the model score. A value at 0.2 is
      // refused, one at 0.3 is taken, and so is one without an entry.
      take = !(c.confidence && *c.confidence < FILL_FLOOR);
    }
    if (!take) continue;

    out.data.field(c.index) = c.value;
    std::string key(c.name);
    if (c.confidence) out.confidence.insert_or_assign(key, *c.confidence);
    if (incoming_model) {
      out.model_confidence.insert_or_assign(std::move(key), *incoming_model);
    } else {
      // The old score described the replaced text. Left in place, it would be preferred over the
      // general confidence when the next answer is weighed.
      out.model_confidence.erase(key);
    }
  }
  return out;
}

RozevIZDataWithConfidence ExtractionStore::snapshot() const {
  std::lock_guard lock(mutex_);
  return record_;
}

void ExtractionStore::reset() {
  // Built before locking, so the lock covers only the swap.
  RozevIZDataWithConfidence previous = empty_load_record();
  {
    std::lock_guard lock(mutex_);
    std::swap(record_, previous);
  }
  // The old record is freed here, outside the lock.
}

RozevIZDataWithConfidence ExtractionStore::merge(const RozevIZDataWithConfidence& incoming) {
  // Reading, merging and storing share one lock. If it were released in between, a page edit and a
  // worker's extraction could each start from the same record and one would be lost.
  std::lock_guard lock(mutex_);
  record_ = merge_load_fields(record_, incoming);
  return record_;
}

RozevIZDataWithConfidence get_load_fields(const ExtractionStore& store) { return store.snapshot(); }

void reset_extraction(ExtractionStore& store) { store.reset(); }

std::expected<RozevIZDataWithConfidence, std::string> broadcast_load_fields(
    ExtractionStore& store, const RozevIZDataWithConfidence& fields, const EventEmitter& emit) {
  // Merging comes before the emitter is checked, so the fields are stored even when there is
  // nothing to send with.
  RozevIZDataWithConfidence merged = store.merge(fields);
  // The store's lock is released: a listener may read or reset the store meanwhile.
  if (!emit) return std::unexpected(std::string("No event system to send load:fields"));
  std::expected<void, std::string> sent;
  // Serialising the record is inside the block too, so an exception from it or from the emitter
  // becomes an error result instead of leaving this function.
  try {
    sent = emit(LOAD_FIELDS_EVENT, write_load_fields_json(merged));
  } catch (const std::exception& e) {
    sent = std::unexpected(std::string(e.what()));
  } catch (...) {
    sent = std::unexpected(std::string("The load:fields event could not be sent"));
  }
  if (!sent) return std::unexpected(std::move(sent.error()));
  return merged;
}

}  // namespace rozeviz
