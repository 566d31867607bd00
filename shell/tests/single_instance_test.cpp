/*
 * Checks where the single-instance socket is placed and what happens when the folder path is too
 * long for a Unix socket address. The path follows XDG_RUNTIME_DIR: a short folder gets a readable
 * name, a longer one a short name, and if no folder is short enough listening fails with a plain
 * message. The tests steer this through environment variables, which are put back when each test
 * ends.
 */
#include "core/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <cstdlib>
#include <optional>

#include "fakes/qt_app.h"

namespace {

using rozeviz::SingleInstance;

constexpr char kId[] = "com.rozeviz.desktop";

void ensure_app() { (void)rozeviz::testing::ensure_widget_app(); }

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QString& value) : name_(name) {
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv
    // below.
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.toLocal8Bit().constData(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive this object; the tests pass string
  // literals.
  const char* name_;
  // Empty means the variable was not set before, so the destructor removes it instead of leaving
  // an empty value.
  std::optional<std::string> old_;
};

// A folder whose path alone is `length` bytes long, inside the test's temporary folder.
QString deep_folder(const QTemporaryDir& base, int length) {
  // Grows in pieces of at most 40 letters, the last one cut to fit. From 20 bytes to 80: "/" and
  // 40 letters give 61, then "/" and 18 letters give 80.
  QString path = base.path();
  while (path.size() < length) path += "/" + QString(std::min<qsizetype>(40, length - path.size() - 1), 'd');
  EXPECT_TRUE(QDir().mkpath(path));
  return path;
}

TEST(SingleInstance, ShortRuntimeFolderKeepsTheReadableName) {
  ensure_app();
  QTemporaryDir base;
  ScopedEnv runtime("XDG_RUNTIME_DIR", base.path());
  const QString path = SingleInstance::server_path(kId);
  EXPECT_TRUE(path.startsWith(base.path() + "/com.rozeviz.desktop-")) << path.toStdString();
  EXPECT_TRUE(path.endsWith(".instance"));
}

TEST(SingleInstance, LongRuntimeFolderFallsBackToAShortNameThatListens) {
  ensure_app();
  QTemporaryDir base;
  // Long enough that the readable name no longer fits a socket address (107 bytes).
  const QString runtime_dir = deep_folder(base, 80);
  ScopedEnv runtime("XDG_RUNTIME_DIR", runtime_dir);
  const QString path = SingleInstance::server_path(kId);
  EXPECT_TRUE(path.startsWith(runtime_dir + "/")) << "stays in the user's own folder: " << path.toStdString();
  // The readable name could not fit: 80 for the folder, 1 for the slash, 20 for
  // "com.rozeviz.desktop-" and 9 for ".instance" already make 110.
  EXPECT_LE(path.toLocal8Bit().size(), 107);
  EXPECT_EQ(SingleInstance::server_path(kId), path) << "every launch finds the same socket";

  SingleInstance first(kId, [](const QStringList&, const QString&) {});
  QString error;
  ASSERT_TRUE(first.listen(&error)) << error.toStdString();
  // A second launch reaches it.
  QLocalSocket probe;
  // Connecting by the computed path proves that listen() used that same path.
  probe.connectToServer(path);
  EXPECT_TRUE(probe.waitForConnected(30'000)) << probe.errorString().toStdString();
}

TEST(SingleInstance, NoShortEnoughFolderIsSaidInPlainWords) {
  ensure_app();
  QTemporaryDir base;
  ScopedEnv runtime("XDG_RUNTIME_DIR", deep_folder(base, 150));
  // The temporary folder has to be too long as well, so that falling back to it cannot help.
  ScopedEnv tmp("TMPDIR", deep_folder(base, 150));
  SingleInstance instance(kId, [](const QStringList&, const QString&) {});
  QString error;
  ASSERT_FALSE(instance.listen(&error));
  EXPECT_FALSE(error.contains("QLocalServer")) << error.toStdString();
  EXPECT_TRUE(error.contains("a Unix socket allows at most 107")) << error.toStdString();
  EXPECT_TRUE(error.contains("shorter folder")) << error.toStdString();
}

}  // namespace
