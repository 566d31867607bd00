// The updater as the shell uses it: built from the build settings, and the hand-over
// from the running version to the installed one.
#pragma once

#include <QObject>
#include <QStringList>

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "updater/updater.h"

namespace rozeviz::updater {

// Set by a version that restarts into an update, read by the new one: the process id it
// must let end before it takes the single-instance lock and the debugging port.
inline constexpr char kReplacesPidEnv[] = "ROZEVIZ_UPDATE_REPLACES_PID";

std::expected<UpdaterConfig, std::string> updater_from_settings();

// The launch arguments (without the program) that a restart passes on unchanged.
void remember_launch_arguments(const QStringList& args_without_program);

// Starts `binary` with the remembered arguments, then ends this process with exit code 0
// through `quit`, both on the thread of `ui`. Call from a worker thread.
void restart_into(QObject& ui, const std::filesystem::path& binary, const std::function<void()>& quit);

// At start-up: waits (at most 30 s) for the version this one replaces to end.
void wait_for_replaced_version();

// At start-up, once this instance holds the lock: an installed version removes the others.
void prune_after_start();

// The launch argument of the first install, run from an unpacked package by its install
// script: `rozeviz --install FOLDER` places FOLDER's program and icon as this version and
// writes the launcher entry, as an update does. Answers the process's exit code.
inline constexpr char kInstallArg[] = "--install";
int install_from_package_folder(const std::string& folder);

// The path that desktop and autostart entries launch (see launch_path).
std::filesystem::path launch_path_of_running_binary();

}  // namespace rozeviz::updater
