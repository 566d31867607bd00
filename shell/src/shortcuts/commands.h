// The shortcut commands: the bindings, their reset and pause, and the close-to-tray
// preference kept in the same file.
#pragma once

#include <functional>
#include <memory>

#include "core/commands/command.h"
#include "platform/hotkeys.h"
#include "shortcuts/shortcuts.h"

namespace rozeviz {

struct ShortcutCommandHost {
  // Both are made by the setup step; until then the commands answer that they are not ready.
  std::unique_ptr<Shortcuts>& shortcuts;
  std::function<platform::GlobalHotkeys*()> hotkeys;
  // From any thread, once the shortcut state is released: the bindings changed.
  std::function<void()> bindings_changed;
};

CommandList shortcut_commands(ShortcutCommandHost host);

}  // namespace rozeviz
