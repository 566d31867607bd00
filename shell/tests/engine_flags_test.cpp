#include "core/engine_flags.h"

#include <gtest/gtest.h>
#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace {

using rozeviz::with_engine_flags;

TEST(EngineFlags, HiddenPagesKeepTheirTimersAndGivenFlagsStay) {
  const std::string script = "--js-flags=--optimize-for-size";
  const std::string ours = "--disable-background-timer-throttling --disable-features=IntensiveWakeUpThrottling " + script;
  struct Case {
    std::string given;
    std::string expected;
  };
  const Case cases[] = {
      {"", ours},
      {"  ", ours},
      {"--enable-logging", "--enable-logging " + ours},
      // A features list of one's own is extended, not replaced by a second switch.
      {"--disable-features=Foo,Bar --v=1",
       "--disable-features=Foo,Bar,IntensiveWakeUpThrottling --v=1 --disable-background-timer-throttling " + script},
      {"--disable-features=", "--disable-features=IntensiveWakeUpThrottling --disable-background-timer-throttling " + script},
      // Already there: nothing is doubled.
      {"--disable-features=IntensiveWakeUpThrottling --disable-background-timer-throttling " + script,
       "--disable-features=IntensiveWakeUpThrottling --disable-background-timer-throttling " + script},
      {"--disable-features=IntensiveWakeUpThrottlingX",
       "--disable-features=IntensiveWakeUpThrottlingX,IntensiveWakeUpThrottling --disable-background-timer-throttling " + script},
  };
  for (const auto& c : cases) EXPECT_EQ(with_engine_flags(c.given), c.expected) << '"' << c.given << '"';
}

// The pages' script engine runs sized for memory; flags of one's own for it are kept, and one
// that names the same flag (either way) wins. The engine reads only the last --js-flags, so
// ours join the given switch instead of following it as a second one.
TEST(EngineFlags, PagesScriptEngineSizedForMemoryUnlessGiven) {
  const std::string rest = "--disable-background-timer-throttling --disable-features=IntensiveWakeUpThrottling";
  struct Case {
    std::string given;
    std::string expected;
  };
  const Case cases[] = {
      {"--js-flags=", "--js-flags=--optimize-for-size " + rest},
      {"--js-flags=--expose-gc", "--js-flags=\"--expose-gc --optimize-for-size\" " + rest},
      // A value with blanks is one switch when quoted, and stays one.
      {"--js-flags=\"--expose-gc  --trace-gc\" --v=1", "--js-flags=\"--expose-gc --trace-gc --optimize-for-size\" --v=1 " + rest},
      {"--js-flags=--no-optimize-for-size", "--js-flags=--no-optimize-for-size " + rest},
      {"--js-flags=\"--trace-gc --optimize_for_size\"", "--js-flags=\"--trace-gc --optimize_for_size\" " + rest},
      {"--js-flags=--optimize-for-size-x", "--js-flags=\"--optimize-for-size-x --optimize-for-size\" " + rest},
      // Quotes left open: the rest of the variable is the value, as the engine reads it.
      {"--js-flags=\"--trace-gc --v=1", "--js-flags=\"--trace-gc --v=1 --optimize-for-size\" " + rest},
  };
  for (const auto& c : cases) EXPECT_EQ(with_engine_flags(c.given), c.expected) << c.given;
}

// The engine's processes start with a few shared heaps of the C library unless told otherwise.
TEST(EngineFlags, EngineProcessesShareFewCHeapsUnlessGiven) {
  const char* saved = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const std::string flags = saved ? saved : "";
  ::unsetenv("MALLOC_ARENA_MAX");
  rozeviz::apply_engine_flags();
  ASSERT_NE(std::getenv("MALLOC_ARENA_MAX"), nullptr);
  EXPECT_EQ(std::string(std::getenv("MALLOC_ARENA_MAX")), std::to_string(rozeviz::kMallocArenas));
  ::setenv("MALLOC_ARENA_MAX", "4", 1);
  rozeviz::apply_engine_flags();
  EXPECT_STREQ(std::getenv("MALLOC_ARENA_MAX"), "4");
  ::unsetenv("MALLOC_ARENA_MAX");
  if (saved)
    ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
  else
    ::unsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
#define ROZEVIZ_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROZEVIZ_OWN_ALLOCATOR 1
#endif
#endif

namespace {

// A window-sized image freed, then another made: the second must still be a mapping of its
// own, and freeing it must give its pages back. Left to the allocator's own threshold, the
// first free moves blocks of that size into the heap, which keeps them after they are freed.
TEST(LargeBlocks, WindowSizedImagesGoBackToTheSystemWhenFreed) {
#ifdef ROZEVIZ_OWN_ALLOCATOR
  GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#else
  rozeviz::return_large_blocks_when_freed();
  constexpr std::size_t kFrame = 800 * 600 * 4;
  auto touch = [](void* p) {
    ASSERT_NE(p, nullptr);
    std::memset(p, 1, kFrame);
  };
  void* first = std::malloc(kFrame);
  touch(first);
  std::free(first);
  const std::size_t mapped = mallinfo2().hblkhd;
  void* second = std::malloc(kFrame);
  touch(second);
  EXPECT_GE(mallinfo2().hblkhd, mapped + kFrame);
  std::free(second);
  EXPECT_EQ(mallinfo2().hblkhd, mapped);
#endif
}

}  // namespace
