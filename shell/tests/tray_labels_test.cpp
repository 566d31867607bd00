/*
 * Checks the tray menu texts, which are built from the recording state and a lookup of the live
 * accelerators, and the reading of the capture state payload. The lookup asks the real shortcut
 * state over fake hot keys, so a shortcut that is not live disappears from its label.
 */
#include "tray/tray_labels.h"

#include <gtest/gtest.h>

#include "fakes/fake_hotkeys.h"
#include "shortcuts/shortcuts.h"

namespace {

using namespace rozeviz;

struct TrayLabelsTest : ::testing::Test {
  rozeviz::testing::FakeHotkeys hotkeys;
  Shortcuts shortcuts{ShortcutsData{}};
  AcceleratorLookup lookup = [this](ShortcutAction a) { return registered_accelerator(shortcuts, a); };
  // Without this registration no shortcut would be live and the labels would show none.
  void SetUp() override {
    register_shortcuts_at_startup(shortcuts, hotkeys, [](std::string_view) {});
  }
};

TEST_F(TrayLabelsTest, DefaultsShowTheShortcutAfterATab) {
  auto l = tray_labels(false, lookup);
  EXPECT_EQ(l.record, "Start recording\tCtrl+Alt+R");
  EXPECT_EQ(l.widget, "Show / hide widget\tCtrl+Alt+W");
  EXPECT_EQ(l.open, "Open RozevIZ\tCtrl+Alt+I");
  EXPECT_EQ(tray_labels(true, lookup).record, "Stop recording\tCtrl+Alt+R");
}

TEST_F(TrayLabelsTest, PausedFailedOrTurnedOffShortcutsShowNone) {
  {
    // The data is changed directly under the lock, which must be free again before the labels are
    // built, as the lookup gives nothing while it is held.
    auto g = shortcuts.lock();
    shortcuts.data().prefs.shortcuts["toggle_recording"] = std::nullopt;
    shortcuts.data().prefs.shortcuts["show_main"] = "Super+ArrowUp";
    hotkeys.taken = {rozeviz::testing::hk("Ctrl+Alt+KeyW")};
    // Registers again from the changed data; until then the lookup would not reflect the new
    // bindings.
    register_all_shortcuts(shortcuts.data(), hotkeys);
  }
  auto l = tray_labels(true, lookup);
  EXPECT_EQ(l.record, "Stop recording");
  EXPECT_EQ(l.widget, "Show / hide widget");
  EXPECT_EQ(l.open, "Open RozevIZ\tWin+Up");

  set_shortcuts_paused(shortcuts, hotkeys, true);
  EXPECT_EQ(tray_labels(false, lookup).open, "Open RozevIZ");
  // A refresh while a command holds the state never waits: no accelerators.
  set_shortcuts_paused(shortcuts, hotkeys, false);
  auto held = shortcuts.lock();
  EXPECT_EQ(tray_labels(false, lookup).open, "Open RozevIZ");
}

// The string "true", a bare true without an object, a missing key and damaged JSON all count as
// not running.
TEST(CaptureStatePayload, RunningOnlyWhenABooleanTrue) {
  EXPECT_TRUE(capture_state_running(R"({"running":true,"deviceId":"mic:0"})"));
  EXPECT_FALSE(capture_state_running(R"({"running":false})"));
  EXPECT_FALSE(capture_state_running(R"({"running":"true"})"));
  EXPECT_FALSE(capture_state_running(R"({})"));
  EXPECT_FALSE(capture_state_running("not json"));
  EXPECT_FALSE(capture_state_running("true"));
}

}  // namespace
