// The page-file table: lookup cost, proof that lookup never allocates, and decompression
// throughput. Runs on the table built from the page build when the benchmark was linked
// with it, otherwise on the test fixture pages.
#include "alloc_counter.h"
#include "core/asset_table.h"

#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <algorithm>
#include <string>
#include <vector>

namespace rozeviz::assets::fixtures {
const AssetTable& pages() noexcept;
}  // namespace rozeviz::assets::fixtures

namespace {

using namespace rozeviz::assets;

#ifdef ROZEVIZ_BENCH_EMBEDDED_ASSETS
const AssetTable& table() { return embedded_assets(); }
constexpr const char* kTableName = "embedded pages";
#else
const AssetTable& table() { return fixtures::pages(); }
constexpr const char* kTableName = "fixture pages";
#endif

// Copies, so find() compares against memory other than the table's own strings, as it
// does for a request.
std::vector<std::string> all_keys() {
  std::vector<std::string> keys;
  for (const AssetEntry& e : table().entries()) keys.emplace_back(e.path);
  return keys;
}

void run_lookups(benchmark::State& state, const std::vector<std::string>& paths, bool expect_found) {
  std::uint64_t allocations = 0;
  std::uint64_t wrong = 0;
  for (auto _ : state) {
    const std::uint64_t before = rozeviz::bench::allocation_count();
    for (const std::string& p : paths) {
      const AssetEntry* e = table().find(p);
      benchmark::DoNotOptimize(e);
      wrong += (e != nullptr) != expect_found;
    }
    allocations += rozeviz::bench::allocation_count() - before;
  }
  const auto lookups = static_cast<double>(state.iterations()) * static_cast<double>(paths.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(lookups));
  state.counters["allocs_per_lookup"] = static_cast<double>(allocations) / lookups;
  state.counters["keys"] = static_cast<double>(paths.size());
  state.SetLabel(kTableName);
  if (wrong != 0) state.SkipWithError("find() gave a wrong answer");
  if (allocations != 0) state.SkipWithError("find() allocated");
}

void BM_FindEveryKey(benchmark::State& state) { run_lookups(state, all_keys(), true); }
BENCHMARK(BM_FindEveryKey);

// Misses cost the same single comparison; they are what an old hashed script name does.
void BM_FindMisses(benchmark::State& state) {
  std::vector<std::string> misses = all_keys();
  for (std::string& k : misses) k += ".old";
  run_lookups(state, misses, false);
}
BENCHMARK(BM_FindMisses);

// The entry whose decompressed bytes are the largest.
const AssetEntry* largest_entry() {
  const AssetEntry* largest = nullptr;
  std::size_t size = 0;
  for (const AssetEntry& e : table().entries()) {
    const auto bytes = table().get(e.path);
    if (bytes && bytes->size() > size) {
      size = bytes->size();
      largest = &e;
    }
  }
  return largest;
}

// get(): what a request pays, including a fresh output buffer and decoder each time. In
// this otherwise idle process glibc hands the heap top back to the kernel after each call,
// so page faults are part of the figure; the next benchmark shows Brotli alone.
void BM_DecompressLargest(benchmark::State& state) {
  const AssetEntry* e = largest_entry();
  if (e == nullptr) {
    state.SkipWithError("the table has no non-empty file");
    return;
  }
  std::size_t size = 0;
  for (auto _ : state) {
    auto bytes = table().get(e->path);
    size = bytes ? bytes->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.counters["file_bytes"] = static_cast<double>(size);
  state.counters["compressed_bytes"] = static_cast<double>(e->length);
  state.SetLabel(std::string(kTableName) + " " + std::string(e->path));
}
BENCHMARK(BM_DecompressLargest);

// Brotli alone into a reused buffer: the floor get() can approach; the gap is allocation.
void BM_DecompressLargestReusedBuffer(benchmark::State& state) {
  const AssetEntry* e = largest_entry();
  if (e == nullptr) {
    state.SkipWithError("the table has no non-empty file");
    return;
  }
  const auto packed = table().compressed(*e);
  std::vector<std::uint8_t> out(table().get(e->path)->size());
  for (auto _ : state) {
    std::size_t out_size = out.size();
    if (BrotliDecoderDecompress(packed.size(), reinterpret_cast<const std::uint8_t*>(packed.data()),
                                &out_size, out.data()) != BROTLI_DECODER_RESULT_SUCCESS) {
      state.SkipWithError("the stream does not decode");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
  state.SetLabel(std::string(kTableName) + " " + std::string(e->path));
}
BENCHMARK(BM_DecompressLargestReusedBuffer);

// What the scheme handler does per request for the main shell.
void BM_ResolveMainShell(benchmark::State& state) {
  for (auto _ : state) {
    auto served = resolve_request(table(), "/");
    benchmark::DoNotOptimize(served);
  }
  state.SetLabel(kTableName);
}
BENCHMARK(BM_ResolveMainShell);

}  // namespace
