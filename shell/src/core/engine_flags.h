// Switches the web engine starts with, added to whatever QTWEBENGINE_CHROMIUM_FLAGS holds.
#pragma once

#include <string>
#include <string_view>

namespace rozeviz {

// Flags for the script engine of every page, joined to a --js-flags of one's own unless it
// names them already (either way: "--no-optimize-for-size" keeps the engine's default).
// Sized for memory, the engine lets less garbage pile up before its next full collection,
// and that collection takes the document heap's garbage too: during an hour's call the main
// page's renderer otherwise gathers megabytes of both that it frees only much later.
inline constexpr std::string_view kScriptFlags[] = {"--optimize-for-size"};

// The engine wakes timers of a page hidden for five minutes only once a minute. The main
// page stays the app's working part in the tray (live extraction of a capture started
// from the widget, the telephony watch's 15 s wake check, the session watch), so its
// timers must keep their times. Keeps the flags already given, and merges into an
// existing --disable-features list instead of replacing it. Also gives the script engine
// kScriptFlags.
std::string with_engine_flags(std::string_view existing);

// Sets QTWEBENGINE_CHROMIUM_FLAGS; call before the first web view is made. Unless
// MALLOC_ARENA_MAX is given, also holds this process and the engine's (which inherit the
// variable) to kMallocArenas heaps of the C library: by default each thread that allocates
// gets a heap of its own, and a renderer's raster and compositor threads each keep
// hundreds of kilobytes dirty in theirs after the page's start; a thread's small blocks
// still come from its own cache without taking the shared heap's lock. Two, not one: with
// a single heap the engine's many threads wait on its lock at start (the main page's load
// came 40-80 ms later) for little more memory saved.
inline constexpr int kMallocArenas = 2;
void apply_engine_flags();

// The compositor draws window-sized images (an 800 x 600 window: 1.9 MB each) and frees
// them again; left to itself the C allocator raises its threshold for giving blocks their
// own mapping after the first such free, and from then on keeps the freed megabytes in its
// heaps for good. Fixed at kOwnMappingBytes, a block that large gets its own mapping and
// goes back to the system when freed; smaller ones are not affected. Call once, early.
inline constexpr int kOwnMappingBytes = 1024 * 1024;
void return_large_blocks_when_freed();

}  // namespace rozeviz
