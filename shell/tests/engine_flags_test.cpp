#include "core/engine_flags.h"

#include <gtest/gtest.h>

namespace {

using rozeviz::with_engine_flags;

TEST(EngineFlags, HiddenPagesKeepTheirTimersAndGivenFlagsStay) {
  const std::string ours = "--disable-background-timer-throttling --disable-features=IntensiveWakeUpThrottling";
  struct Case {
    const char* given;
    std::string expected;
  };
  const Case cases[] = {
      {"", ours},
      {"  ", ours},
      {"--enable-logging", "--enable-logging " + ours},
      // A features list of one's own is extended, not replaced by a second switch.
      {"--disable-features=Foo,Bar --v=1",
       "--disable-features=Foo,Bar,IntensiveWakeUpThrottling --v=1 --disable-background-timer-throttling"},
      {"--disable-features=", "--disable-features=IntensiveWakeUpThrottling --disable-background-timer-throttling"},
      // Already there: nothing is doubled.
      {"--disable-features=IntensiveWakeUpThrottling --disable-background-timer-throttling",
       "--disable-features=IntensiveWakeUpThrottling --disable-background-timer-throttling"},
      {"--disable-features=IntensiveWakeUpThrottlingX",
       "--disable-features=IntensiveWakeUpThrottlingX,IntensiveWakeUpThrottling --disable-background-timer-throttling"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_engine_flags(c.given), c.expected) << '"' << c.given << '"';
}

}  // namespace
