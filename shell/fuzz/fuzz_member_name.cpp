// The archive member name check: a name it takes lands inside the folder it is unpacked
// into, however its parts are spelled.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "fuzz_check.h"
#include "updater/install.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  if (!rozeviz::updater::safe_member_name(name)) return 0;
  FUZZ_CHECK(!name.empty() && name.front() != '/');
  const fs::path target = "/target/folder";
  const fs::path out = (target / fs::path(name).lexically_normal()).lexically_normal();
  const fs::path rel = out.lexically_relative(target);
  FUZZ_CHECK(!rel.empty());
  FUZZ_CHECK(rel.is_relative() && *rel.begin() != "..");
  return 0;
}
