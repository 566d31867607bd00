// The autostart entry reader: any bytes are read without fault, and a last line that turns
// the entry off always wins over what came before it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/linux/desktop_entry.h"

using rozeviz::platform::autostart_entry_enabled;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)autostart_entry_enabled(text);
  FUZZ_CHECK(!autostart_entry_enabled(text + "\n[Desktop Entry]\nHidden=true\n"));
  FUZZ_CHECK(!autostart_entry_enabled(text + "\n[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n"));
  return 0;
}
