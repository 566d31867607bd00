/*
 * Builds a perfect-hash index that gives each of n paths its own slot in a table of exactly n
 * entries. Each attempt derives a key from the seed, hashes the paths into groups, and has place()
 * find one displacement pair per group that sends its members to free slots. A group that fits
 * nowhere ends the attempt, and the next key starts from an empty table. The same paths in the
 * same order with the same seed give the same index.
 */
#include "asset_index.h"

#include <algorithm>
#include <numeric>
#include <string_view>

namespace rozeviz::assets {

namespace {

// splitmix64: a cheap, well-spread sequence of keys from one seed.
std::uint64_t next_key(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// d2 runs over every residue; d1 over this many values. Together that is far more than
// a group of a few paths needs, even when the table is nearly full.
constexpr std::uint32_t kD1Range = 128;
// Bounds the search, so a set of paths that never fits ends in an error instead of an endless
// loop.
constexpr unsigned kMaxKeys = 200;

// Tries each pair until the whole group lands on free, distinct slots. Changing d2 shifts all
// members together, while d1 changes the distances between them. taken, slot_of and out are
// written only on success, so a failed call leaves them untouched.
bool place(const std::vector<PathHash>& hashes, std::uint32_t n,
           std::span<const std::uint32_t> group, std::vector<bool>& taken,
           std::vector<std::uint32_t>& slot_of, Displacement& out) {
  std::vector<std::uint32_t> slots(group.size());
  for (std::uint32_t d1 = 0; d1 < kD1Range; ++d1) {
    for (std::uint32_t d2 = 0; d2 < n; ++d2) {
      const Displacement d{d1, d2};
      bool ok = true;
      for (std::size_t j = 0; j < group.size() && ok; ++j) {
        const std::uint32_t s = asset_slot(hashes[group[j]], d, n);
        // Only the first j entries belong to this pair; later ones are left over from earlier
        // tries and must not be compared.
        ok = !taken[s] && std::find(slots.begin(), slots.begin() + j, s) == slots.begin() + j;
        slots[j] = s;
      }
      if (!ok) continue;
      for (std::size_t j = 0; j < group.size(); ++j) {
        taken[slots[j]] = true;
        slot_of[group[j]] = slots[j];
      }
      out = d;
      return true;
    }
  }
  return false;
}

}  // namespace

std::expected<PerfectHashIndex, std::string> build_perfect_hash(std::span<const std::string> paths,
                                                                std::uint64_t seed) {
  if (paths.empty()) return std::unexpected(std::string("there are no paths to index"));
  if (paths.size() > UINT32_MAX) return std::unexpected(std::string("too many paths to index"));
  {
    // Equal paths hash alike under every key and would use up all attempts, so they are reported
    // first. Sorting views leaves the caller's order, which slot_of follows, unchanged.
    std::vector<std::string_view> sorted(paths.begin(), paths.end());
    std::sort(sorted.begin(), sorted.end());
    const auto dup = std::adjacent_find(sorted.begin(), sorted.end());
    if (dup != sorted.end()) {
      return std::unexpected("the path " + std::string(*dup) + " is listed twice");
    }
  }
  const auto n = static_cast<std::uint32_t>(paths.size());
  const auto group_count = static_cast<std::uint32_t>(asset_group_count(n));

  std::uint64_t state = seed;
  for (unsigned attempt = 1; attempt <= kMaxKeys; ++attempt) {
    PerfectHashIndex index;
    index.key = next_key(state);
    index.keys_tried = attempt;
    index.displacements.assign(group_count, Displacement{0, 0});
    index.slot_of.assign(n, 0);

    std::vector<PathHash> hashes(n);
    std::vector<std::vector<std::uint32_t>> groups(group_count);
    for (std::uint32_t i = 0; i < n; ++i) {
      hashes[i] = hash_path(index.key, paths[i]);
      groups[hashes[i].g % group_count].push_back(i);
    }
    std::vector<std::uint32_t> order(group_count);
    std::iota(order.begin(), order.end(), 0u);
    // Large groups are hardest to fit, so they go first while most slots are free. The stable sort
    // keeps equal-sized groups in number order, which keeps the output repeatable.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return groups[a].size() > groups[b].size();
    });

    std::vector<bool> taken(n, false);
    bool ok = true;
    for (std::uint32_t g : order) {
      if (groups[g].empty()) break;  // sorted: the rest are empty too
      // The pair is stored under the group's own number, not its rank in order, so a lookup can
      // find it from the hash. Empty groups keep {0, 0}.
      if (!place(hashes, n, groups[g], taken, index.slot_of, index.displacements[g])) {
        ok = false;
        break;
      }
    }
    if (ok) return index;
  }
  return std::unexpected("no perfect-hash index found for " + std::to_string(n) +
                         " paths after trying " + std::to_string(kMaxKeys) +
                         " keys");
}

}  // namespace rozeviz::assets
