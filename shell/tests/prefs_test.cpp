/*
 * Fixes the exact bytes of preferences.json, what its reader accepts, and how loading and saving
 * behave on a real folder. Reading is all or nothing: a fault anywhere rejects the file. The
 * folder tests go through Shortcuts, the locked state that holds the preferences and their path,
 * change the close_to_tray setting and then look at the file on disk. A small tmpfs stands for a
 * full disk, and a second thread for a busy lock.
 */
#include "shortcuts/prefs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

namespace {

using rozeviz::Prefs;

// Binary mode keeps the bytes as they are, since the callers compare them exactly.
std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(PrefsWriter, GoldenBytes) {
  Prefs empty;
  EXPECT_EQ(rozeviz::write_prefs(empty), "{\n  \"shortcuts\": {},\n  \"close_to_tray\": true\n}");

  Prefs p;
  p.shortcuts["toggle_widget"] = "Ctrl+Alt+KeyW";
  // An action without a shortcut is kept and written as null, not left out. It is added second
  // here but written first, because the keys are sorted.
  p.shortcuts["read_selection"] = std::nullopt;
  p.close_to_tray = false;
  EXPECT_EQ(rozeviz::write_prefs(p),
            "{\n"
            "  \"shortcuts\": {\n"
            "    \"read_selection\": null,\n"
            "    \"toggle_widget\": \"Ctrl+Alt+KeyW\"\n"
            "  },\n"
            "  \"close_to_tray\": false\n"
            "}");
}

TEST(PrefsWriter, EscapesOnlyWhatJsonRequires) {
  Prefs p;
  // Of these, the newline and the byte 01 must be escaped. The byte 7F and the two bytes of the
  // accented letter are legal inside a JSON string and stay raw.
  p.shortcuts["a\"b\\c"] = std::string("x\ny\x01\x7f\xc3\xa9");
  const std::string out = rozeviz::write_prefs(p);
  EXPECT_NE(out.find("\"a\\\"b\\\\c\": \"x\\ny\\u0001\x7f\xc3\xa9\""), std::string::npos) << out;
  // What is written reads back to the same preferences.
  EXPECT_EQ(rozeviz::read_prefs(out), p);
}

TEST(PrefsWriter, KeysInByteOrder) {
  Prefs p;
  p.shortcuts["\xc3\xa9"] = "x";  // a non-ASCII byte sorts after every ASCII one
  p.shortcuts["Z"] = "y";
  p.shortcuts["a"] = "z";
  const std::string out = rozeviz::write_prefs(p);
  // The first bytes are 5A for Z, 61 for a and C3 for the accented letter, so capitals come before
  // small letters and the order does not depend on a locale.
  EXPECT_LT(out.find("\"Z\""), out.find("\"a\""));
  EXPECT_LT(out.find("\"a\""), out.find("\"\xc3\xa9\""));
}

TEST(PrefsReader, Accepts) {
  struct Case { std::string text; Prefs expected; };
  Prefs off;
  off.close_to_tray = false;
  Prefs with_map;
  with_map.shortcuts = {{"show_main", "Ctrl+Alt+KeyM"}, {"read_selection", std::nullopt}};
  Prefs last_wins;
  last_wins.shortcuts = {{"show_main", "B"}};
  Prefs unknown_name;
  unknown_name.shortcuts = {{"launch_rockets", "Ctrl+KeyL"}};
  // Unknown members are skipped, and inside the shortcuts map a repeated name takes the last
  // value. In array form, position 0 is the shortcuts map and position 1 is close_to_tray; what is
  // missing keeps its default, which is true for close_to_tray.
  const Case cases[] = {
      {"{}", Prefs{}},
      {" \n\t{ } \n", Prefs{}},
      {R"({"close_to_tray": false, "theme": 1})", off},
      {R"({"shortcuts": {"show_main": "Ctrl+Alt+KeyM", "read_selection": null}})", with_map},
      {R"({"shortcuts": {"show_main": "A", "show_main": "B"}})", last_wins},
      {R"({"shortcuts": {"launch_rockets": "Ctrl+KeyL"}})", unknown_name},
      {"[]", Prefs{}},
      {R"([{}, false])", off},
      {R"([{"show_main": "Ctrl+Alt+KeyM", "read_selection": null}])", with_map},
  };
  for (const auto& c : cases) {
    auto got = rozeviz::read_prefs(c.text);
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(*got, c.expected) << c.text;
  }
}

TEST(PrefsReader, RejectsTheWholeFile) {
  // Repeating a top-level member is refused, although repeating a name inside the shortcuts map is
  // not. A null is allowed for a single shortcut but not for the whole map, and 0 does not pass
  // for false. The UTF-16 case gives its length, 8, because its zero bytes would otherwise end the
  // string early.
  const std::string cases[] = {
      R"({"close_to_tray": "false"})",
      R"({"shortcuts": null})",
      R"({"shortcuts": {"show_main": 5}})",
      R"({"shortcuts": ["show_main"]})",
      R"({"close_to_tray": true, "close_to_tray": true})",
      R"({"shortcuts": {}, "shortcuts": {}})",
      R"({"close_to_tray": 0})",
      R"({} x)",
      R"({}{})",
      R"([{}, true, 1])",
      R"("prefs")",
      "null",
      "42",
      "",
      "{",
      "{\"close_to_tray\": true /* comment */}",
      "\xEF\xBB\xBF{\"close_to_tray\": false}",                          // byte-order mark
      std::string("\xFF\xFE{\0\"\0}\0", 8),                               // UTF-16
      "{\"shortcuts\": {\"show_main\": \"\xC3\x28\"}}",                   // invalid UTF-8
  };
  for (const auto& text : cases) EXPECT_FALSE(rozeviz::read_prefs(text).has_value()) << text;
}

TEST(LoadAndSavePrefs, MissingFolderOrFileGivesDefaults) {
  // Without a folder the defaults still load, and the lack of one is reported when saving is
  // tried.
  auto none = rozeviz::load_prefs(std::nullopt);
  EXPECT_FALSE(none.config_path);
  EXPECT_EQ(none.prefs, Prefs{});
  EXPECT_EQ(rozeviz::save_prefs(none).error(), "No config directory to save shortcuts in");

  QTemporaryDir tmp;
  const std::filesystem::path dir = tmp.path().toStdString();
  // The folder does not exist yet, but the path is worked out all the same, so that a later save
  // knows where to write.
  auto fresh = rozeviz::load_prefs(dir / "nested" / "app");
  EXPECT_EQ(fresh.config_path, dir / "nested" / "app" / "preferences.json");
  EXPECT_EQ(fresh.prefs, Prefs{});
  EXPECT_FALSE(std::filesystem::exists(*fresh.config_path)) << "start-up never creates the file";
}

TEST(LoadAndSavePrefs, SaveDropsUnknownKeysAndRoundTrips) {
  QTemporaryDir tmp;
  const std::filesystem::path dir = std::filesystem::path(tmp.path().toStdString()) / "cfg";
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "preferences.json") << R"({"close_to_tray": false, "theme": 1})"; }

  rozeviz::Shortcuts state(rozeviz::load_prefs(dir));
  EXPECT_FALSE(rozeviz::close_to_tray_enabled(state));
  // Saving writes the whole file anew from the known preferences, which is why the unknown "theme"
  // is gone afterwards.
  ASSERT_TRUE(rozeviz::set_close_to_tray(state, true).has_value());
  EXPECT_EQ(slurp(dir / "preferences.json"),
            "{\n  \"shortcuts\": {},\n  \"close_to_tray\": true\n}");
  // Nothing but the file itself is left in the folder (the temporary file is renamed).
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 1);
  EXPECT_EQ(rozeviz::load_prefs(dir).prefs.close_to_tray, true);
}

TEST(LoadAndSavePrefs, FailedSaveKeepsTheValueAndReportsTheOsText) {
  QTemporaryDir tmp;
  const std::filesystem::path blocker = std::filesystem::path(tmp.path().toStdString()) / "file";
  { std::ofstream(blocker) << "x"; }
  // The configuration "folder" is a regular file: the folder cannot be created.
  rozeviz::Shortcuts state(rozeviz::load_prefs(blocker / "cfg"));
  auto r = rozeviz::set_close_to_tray(state, false);
  ASSERT_FALSE(r.has_value());
  // The text comes from the operating system, so the test asks just that there is one.
  EXPECT_FALSE(r.error().empty());
  // The new value stays in force in memory although it could not be written.
  EXPECT_FALSE(rozeviz::close_to_tray_enabled(state));
}

// A file system of its own that fills up: as root an 8 KiB tmpfs (two pages: the file and its replacement), else the test is skipped.
class FullDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    ASSERT_TRUE(tmp_.isValid());
    dir_ = tmp_.path().toStdString();
    // The mount covers the temporary folder, so whatever the test writes there counts against the
    // 8 KiB.
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=8k,mode=0700") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    mounted_ = true;
  }
  void TearDown() override {
    // Must happen before tmp_ removes its folder, which it does as a member destroyed after
    // TearDown. MNT_DETACH takes the mount out of the tree even if something still has it open.
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  // Takes every free block.
  void fill() {
    std::ofstream filler(dir_ / "filler", std::ios::binary);
    const std::string block(1024, 'x');
    // Offers up to 64 KiB, far more than fits. Flushing after each block makes a full disk show up
    // in the stream, and the next write then ends the loop.
    for (int i = 0; i < 64 && filler.write(block.data(), block.size()); ++i) filler.flush();
  }
  QTemporaryDir tmp_;
  std::filesystem::path dir_;
  // Set once the mount has succeeded. TearDown also runs after a skipped SetUp, and must not
  // unmount what was never mounted.
  bool mounted_ = false;
};

TEST_F(FullDisk, SaveFailsWithTheOsTextAndTheOldFileStays) {
  rozeviz::Shortcuts state(rozeviz::load_prefs(dir_));
  {
    auto g = state.lock();
    // This changes the memory alone; the save below writes it out together with close_to_tray.
    state.data().prefs.shortcuts["toggle_widget"] = "Ctrl+Alt+KeyW";
  }
  ASSERT_TRUE(rozeviz::set_close_to_tray(state, false).has_value());
  const std::string good = slurp(dir_ / "preferences.json");
  ASSERT_FALSE(good.empty());

  // The saved file holds one of the two pages and the filler now takes the other, so the
  // replacement file has no room.
  fill();
  auto r = rozeviz::set_close_to_tray(state, true);
  ASSERT_FALSE(r.has_value()) << "a save on a full disk reported success";
  EXPECT_EQ(r.error(), "Could not save preferences.json: No space left on device");
  EXPECT_EQ(slurp(dir_ / "preferences.json"), good);
  EXPECT_EQ(rozeviz::load_prefs(dir_).prefs.close_to_tray, false);
  // No temporary file is left behind to take the space.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir_)) names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"filler", "preferences.json"}));

  // With the space free again the same state can be saved, so an earlier failure does not block
  // later saves.
  std::filesystem::remove(dir_ / "filler");
  ASSERT_TRUE(rozeviz::set_close_to_tray(state, true).has_value());
  EXPECT_EQ(rozeviz::load_prefs(dir_).prefs.close_to_tray, true);
}

TEST(CloseToTrayEnabled, BusyLockCountsAsOn) {
  rozeviz::ShortcutsData data;
  // The stored value is false, so an answer of true below can come from the busy lock alone.
  data.prefs.close_to_tray = false;
  rozeviz::Shortcuts state(std::move(data));
  EXPECT_FALSE(rozeviz::close_to_tray_enabled(state));

  // The first promise tells this thread that the lock is held, and the second tells the holder to
  // let go. Without the first, the check could run before the lock is taken.
  std::promise<void> locked, release;
  std::thread holder([&] {
    auto g = state.lock();
    locked.set_value();
    release.get_future().wait();
  });
  locked.get_future().wait();
  // The call must not wait for the lock: the holder is released one line further down, so a
  // waiting call would hang the test here.
  EXPECT_TRUE(rozeviz::close_to_tray_enabled(state));
  release.set_value();
  // Joining first makes sure that the lock is free, so the last check sees the stored value again.
  holder.join();
  EXPECT_FALSE(rozeviz::close_to_tray_enabled(state));
}

}  // namespace
