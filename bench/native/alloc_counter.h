// Counts every heap allocation made through operator new in the benchmark binary, so a
// benchmark can prove a path allocates nothing.
#pragma once

#include <cstdint>

namespace rozeviz::bench {

std::uint64_t allocation_count() noexcept;

}  // namespace rozeviz::bench
