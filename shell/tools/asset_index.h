// Perfect-hash index search for the page-file table: the build-time half of
// AssetTable::find. Kept apart from the generator's file handling so it can be tested
// on many more paths than a page build has.
#pragma once

#include "core/asset_table.h"

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace rozeviz::assets {

struct PerfectHashIndex {
  std::uint64_t key = 0;
  std::vector<Displacement> displacements;  // asset_group_count(n) of them
  std::vector<std::uint32_t> slot_of;       // slot_of[i]: where paths[i] is stored
  unsigned keys_tried = 0;
};

// Any fixed value does; it only has to stay the same so equal input gives equal output.
inline constexpr std::uint64_t kAssetIndexSeed = 0x526f7a657649'5a31ULL;

// Searches displacement pairs group by group, biggest group first; when a group finds no
// pair it starts again with the next key derived from the seed. Paths must be distinct.
// Fails with a sentence when no key works within the attempt budget.
std::expected<PerfectHashIndex, std::string> build_perfect_hash(
    std::span<const std::string> paths, std::uint64_t seed = kAssetIndexSeed);

}  // namespace rozeviz::assets
