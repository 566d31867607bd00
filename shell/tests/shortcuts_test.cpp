/*
 * Pins the shortcut handling from text to live hot key: parsing, validating and displaying
 * accelerators, then registering, rebinding, pausing and saving them. The fixture joins a
 * Shortcuts object to a fake hot key registry and a temporary preferences file. Saved overrides
 * replace the defaults, registration decides which of them are live, and the lookups for key
 * presses and for the tray answer from what is live. Those two lookups only try the lock and
 * answer with nothing when a command holds it.
 */
#include "shortcuts/shortcuts.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <future>
#include <nlohmann/json.hpp>

#include "fakes/fake_hotkeys.h"

namespace {

using namespace rozeviz;
using rozeviz::testing::FakeHotkeys;
using rozeviz::testing::hk;
using nlohmann::json;

// Modifiers may come in any order and have other names: Control and CmdOrCtrl give Ctrl, Command
// gives Super, Option gives Alt. The key must come last, be a full code such as KeyR, and have no
// empty piece before it.
TEST(Accelerator, ParsesModifiersAndCodeIgnoringCase) {
  struct Case {
    const char* text;
    std::optional<HotKey> want;
  };
  const Case cases[] = {
      {"Ctrl+Alt+KeyR", HotKey{kModCtrl | kModAlt, "KeyR"}},
      {"ctrl+alt+keyr", HotKey{kModCtrl | kModAlt, "KeyR"}},
      {"Alt+Control+KeyR", HotKey{kModCtrl | kModAlt, "KeyR"}},
      {"CmdOrCtrl+Shift+Digit5", HotKey{kModCtrl | kModShift, "Digit5"}},
      {"Command+Option+ArrowUp", HotKey{kModSuper | kModAlt, "ArrowUp"}},
      {"Super+F12", HotKey{kModSuper, "F12"}},
      {"Ctrl+Alt", std::nullopt},  // no key
      {"", std::nullopt},
      {"Ctrl+Alt+R", std::nullopt},  // a bare letter is not a code
      {"Ctrl++KeyR", std::nullopt},
      {"Hyper+KeyR", std::nullopt},
      {"KeyR+Ctrl", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_accelerator(c.text), c.want) << c.text;
}

// The result holds either an error sentence or the hot key, and std::get throws if it is the other
// one. Shift does not count as a sufficient modifier, and text without a key gets the unsupported
// message even when it has Ctrl and Alt.
TEST(Accelerator, ValidationMessages) {
  EXPECT_EQ(std::get<std::string>(validate_accelerator("Shift+KeyA")), kNeedsModifierText);
  EXPECT_EQ(std::get<std::string>(validate_accelerator("KeyA")), kNeedsModifierText);
  EXPECT_EQ(std::get<std::string>(validate_accelerator("Ctrl+Alt")), kUnsupportedComboText);
  EXPECT_EQ(std::get<std::string>(validate_accelerator("")), kUnsupportedComboText);
  EXPECT_EQ(std::get<HotKey>(validate_accelerator("Super+Shift+KeyA")), (HotKey{kModSuper | kModShift, "KeyA"}));
}

// Works on the text alone, without validating it: Super becomes Win, and the prefixes Key, Digit
// and Arrow are dropped, so Digit5 shows as 5.
TEST(Accelerator, DisplayForm) {
  EXPECT_EQ(split_accelerator("Ctrl+Alt+KeyR"), "Ctrl+Alt+R");
  EXPECT_EQ(split_accelerator("Ctrl+Shift+Digit5"), "Ctrl+Shift+5");
  EXPECT_EQ(split_accelerator("Super+ArrowUp"), "Win+Up");
  EXPECT_EQ(split_accelerator("Ctrl+Alt+F5"), "Ctrl+Alt+F5");
  EXPECT_EQ(split_accelerator(" Ctrl + Key"), "Ctrl+");  // trimmed; "Key" alone loses its prefix too
  EXPECT_EQ(split_accelerator("Ctrl+Arro+Ke"), "Ctrl+Arro+Ke");  // too short to lose a prefix
  EXPECT_EQ(split_accelerator("Ctrl++keyr"), "Ctrl++keyr");  // case-sensitive, empty pieces kept
}

struct ShortcutsFixture : ::testing::Test {
  QTemporaryDir dir;
  FakeHotkeys hotkeys;
  // Null until start() runs, so a test has to call start() before it uses the helpers or the
  // commands.
  std::unique_ptr<Shortcuts> shortcuts;
  int tray_refreshes = 0;
  TrayRefresh refresh = [this] {
    // The tray only tries the lock; it must be free by now.
    EXPECT_TRUE(shortcuts->try_lock().owns_lock());
    ++tray_refreshes;
  };

  // The preferences are handed over directly and not loaded, so the file in the temporary folder
  // exists only once a command has saved it.
  void start(Prefs prefs = {}) {
    ShortcutsData data;
    data.config_path = std::filesystem::path(dir.path().toStdString()) / "preferences.json";
    data.prefs = std::move(prefs);
    shortcuts = std::make_unique<Shortcuts>(std::move(data));
    std::vector<std::string> lines;
    register_shortcuts_at_startup(*shortcuts, hotkeys, [&](std::string_view l) { lines.emplace_back(l); });
    startup_lines = lines;
  }
  json view() { return json::parse(get_shortcuts(*shortcuts)); }
  std::vector<std::string> startup_lines;
};

TEST_F(ShortcutsFixture, DefaultsRegisterInActionOrderAndViewKeepsKeyOrder) {
  start();
  // This order (record, widget, main window, selection) is also the order of the bindings array,
  // which the tests index by number.
  EXPECT_EQ(hotkeys.registered, (std::vector{hk("Ctrl+Alt+KeyR"), hk("Ctrl+Alt+KeyW"), hk("Ctrl+Alt+KeyI"),
                                             hk("Ctrl+Alt+KeyT")}));
  // Compares the raw text because nlohmann::json sorts object keys when parsing, which would hide
  // a wrong key order.
  EXPECT_TRUE(get_shortcuts(*shortcuts).starts_with(
            R"({"bindings":[{"action":"toggle_recording","label":"Start / stop recording","accelerator":"Ctrl+Alt+KeyR","default":"Ctrl+Alt+KeyR","error":null},{)"));
  auto v = view();
  EXPECT_EQ(v["bindings"][3]["label"], "Read a load from selected text");
  EXPECT_EQ(v["close_to_tray"], true);
  EXPECT_TRUE(v["platform_note"].is_null());
  EXPECT_TRUE(startup_lines.empty());
}

TEST_F(ShortcutsFixture, FileConflictsAndForeignGrabsAreRecordedAndReportedInNameOrder) {
  // Stands for a combination that another program has already grabbed.
  hotkeys.taken = {hk("Ctrl+Alt+KeyT")};
  Prefs p;
  p.shortcuts["toggle_widget"] = "ctrl+alt+keyr";  // the same hot key as toggle_recording
  p.shortcuts["show_main"] = "Shift+KeyI";
  start(p);
  // The lines are sorted by action name, while registration follows action order. A clash between
  // two of our own actions gets the same sentence as a grab by another program.
  EXPECT_EQ(startup_lines, (std::vector<std::string>{
                               "Shortcut for read_selection not registered: Another app is already using this combination.",
                               "Shortcut for show_main not registered: Include Ctrl, Alt or Win so the shortcut doesn't block normal typing.",
                               "Shortcut for toggle_widget not registered: Another app is already using this combination.",
                           }));
  // The first in action order is live and fires.
  EXPECT_EQ(action_for_hotkey(*shortcuts, hk("Ctrl+Alt+KeyR")), ShortcutAction::ToggleRecording);
  EXPECT_EQ(registered_accelerator(*shortcuts, ShortcutAction::ToggleRecording), "Ctrl+Alt+KeyR");
  EXPECT_EQ(registered_accelerator(*shortcuts, ShortcutAction::ToggleWidget), std::nullopt);
  // Entry 1 is toggle_widget. Its failure stays visible in the view after startup.
  EXPECT_EQ(view()["bindings"][1]["error"], kComboTakenText);
}

// Action names are case-sensitive, unlike accelerators: "Toggle_widget" is unknown, while
// "ctrl+alt+keyr" is recognised as the combination of the recording action.
TEST_F(ShortcutsFixture, SetShortcutRefusalsKeepTheOldBindingsAndEndThePause) {
  start();
  struct Case {
    const char* action;
    std::optional<std::string> accel;
    std::string message;
  };
  hotkeys.taken = {hk("Ctrl+Alt+KeyZ")};
  const Case cases[] = {
      {"Toggle_widget", "Ctrl+Alt+KeyQ", kUnknownActionText},
      {"toggle_widget", "Shift+KeyA", kNeedsModifierText},
      {"toggle_widget", "Ctrl+Alt", kUnsupportedComboText},
      {"toggle_widget", "ctrl+alt+keyr", "Already used for \"Start / stop recording\"."},
      {"toggle_widget", "Ctrl+Alt+KeyZ", kComboTakenText},
  };
  for (const auto& c : cases) {
    // Pausing empties the registry, so finding four hot keys after a refusal proves that the
    // refused call itself put the old bindings back.
    set_shortcuts_paused(*shortcuts, hotkeys, true);
    EXPECT_TRUE(hotkeys.registered.empty());
    auto r = set_shortcut(*shortcuts, hotkeys, c.action, c.accel, refresh);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error(), c.message);
    // The count is not checked for an unknown action.
    if (c.message != kUnknownActionText) {
      EXPECT_EQ(hotkeys.registered.size(), 4u) << c.message;
    }
    // Ends the pause where it still holds, so that the next case starts from live bindings.
    set_shortcuts_paused(*shortcuts, hotkeys, false);
  }
  EXPECT_EQ(tray_refreshes, 0);
  // No preferences file may exist, because every attempt was refused before saving.
  EXPECT_FALSE(std::filesystem::exists(dir.path().toStdString() + "/preferences.json"));
  EXPECT_EQ(view()["bindings"][1]["accelerator"], "Ctrl+Alt+KeyW");
}

TEST_F(ShortcutsFixture, SetShortcutRebindsSavesAndRefreshesTheTray) {
  start();
  // The accelerator is optional: a string binds the action, and std::nullopt turns it off.
  auto r = set_shortcut(*shortcuts, hotkeys, "toggle_widget", std::string("Ctrl+Shift+KeyQ"), refresh);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::parse(*r)["bindings"][1]["accelerator"], "Ctrl+Shift+KeyQ");
  EXPECT_EQ(action_for_hotkey(*shortcuts, hk("Ctrl+Shift+KeyQ")), ShortcutAction::ToggleWidget);
  EXPECT_EQ(action_for_hotkey(*shortcuts, hk("Ctrl+Alt+KeyW")), std::nullopt);

  // Turning one off needs no validation; the old combination then does nothing.
  r = set_shortcut(*shortcuts, hotkeys, "read_selection", std::nullopt, refresh);
  ASSERT_TRUE(r);
  auto b = json::parse(*r)["bindings"][3];
  EXPECT_TRUE(b["accelerator"].is_null());
  EXPECT_TRUE(b["error"].is_null());
  EXPECT_EQ(action_for_hotkey(*shortcuts, hk("Ctrl+Alt+KeyT")), std::nullopt);
  EXPECT_EQ(hotkeys.registered.size(), 3u);
  // One refresh for each of the two successful changes so far.
  EXPECT_EQ(tray_refreshes, 2);

  auto saved = load_prefs(std::filesystem::path(dir.path().toStdString()));
  EXPECT_EQ(saved.prefs.shortcuts.at("toggle_widget"), "Ctrl+Shift+KeyQ");
  // An action turned off is saved as an entry without a value. A missing entry would mean the
  // default, and the shortcut would be back at the next start.
  EXPECT_EQ(saved.prefs.shortcuts.at("read_selection"), std::nullopt);

  // A combination that only an action turned off used is free for another.
  r = set_shortcut(*shortcuts, hotkeys, "show_main", std::string("Ctrl+Alt+KeyT"), refresh);
  ASSERT_TRUE(r) << r.error();

  // Reset drops all overrides, so the saved map is empty. Ctrl+Alt+KeyT goes back to
  // read_selection although show_main held it a moment ago.
  r = reset_shortcuts(*shortcuts, hotkeys, refresh);
  ASSERT_TRUE(r);
  EXPECT_EQ(json::parse(*r)["bindings"][3]["accelerator"], "Ctrl+Alt+KeyT");
  EXPECT_TRUE(load_prefs(std::filesystem::path(dir.path().toStdString())).prefs.shortcuts.empty());
}

TEST_F(ShortcutsFixture, SavingFailureKeepsTheChangeAndSkipsTheTray) {
  start();
  {
    // The block releases the lock before set_shortcut needs it. Without a config path the save has
    // nowhere to go and fails.
    auto g = shortcuts->lock();
    shortcuts->data().config_path.reset();
  }
  auto r = set_shortcut(*shortcuts, hotkeys, "show_main", std::string("Ctrl+Alt+KeyO"), refresh);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kNoConfigDirText);
  // The new binding is live although the call returned an error: registration comes before saving
  // and is not undone.
  EXPECT_EQ(action_for_hotkey(*shortcuts, hk("Ctrl+Alt+KeyO")), ShortcutAction::ShowMain);
  EXPECT_EQ(tray_refreshes, 0);
  // The failing path must release the lock as well, or every later press would be dropped.
  EXPECT_TRUE(shortcuts->try_lock().owns_lock());
}

TEST_F(ShortcutsFixture, PauseUnregistersAndHidesTheTrayAccelerators) {
  start();
  set_shortcuts_paused(*shortcuts, hotkeys, true);
  EXPECT_TRUE(hotkeys.registered.empty());
  EXPECT_EQ(registered_accelerator(*shortcuts, ShortcutAction::ToggleRecording), std::nullopt);
  set_shortcuts_paused(*shortcuts, hotkeys, true);  // no change
  // Pausing is a flag and not a count, so one resume ends two pauses.
  set_shortcuts_paused(*shortcuts, hotkeys, false);
  EXPECT_EQ(hotkeys.registered.size(), 4u);
  EXPECT_EQ(registered_accelerator(*shortcuts, ShortcutAction::ToggleRecording), "Ctrl+Alt+KeyR");
}

TEST_F(ShortcutsFixture, APressWhileACommandHoldsTheLockIsDropped) {
  start();
  auto held = shortcuts->lock();
  // Asked from another thread because this one holds the lock. The lock is released only further
  // down, so get() would never return if the lookup waited for it.
  auto answer = std::async(std::launch::async, [&] { return action_for_hotkey(*shortcuts, hk("Ctrl+Alt+KeyR")); });
  EXPECT_EQ(answer.get(), std::nullopt);
  auto accel = std::async(std::launch::async,
                          [&] { return registered_accelerator(*shortcuts, ShortcutAction::ToggleRecording); });
  EXPECT_EQ(accel.get(), std::nullopt);
  held.unlock();
  EXPECT_EQ(action_for_hotkey(*shortcuts, hk("ctrl+ALT+keyr")), ShortcutAction::ToggleRecording);
}

}  // namespace
