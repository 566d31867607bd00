// The floating widget's commands: shown or hidden, moved and sized, and its place.
#pragma once

#include "core/commands/command.h"
#include "widget/widget_pos.h"
#include "widget/widget_window.h"

namespace rozeviz {

struct WidgetCommandHost {
  WidgetWindowHost& windows;
  WidgetPos& pos;
};

CommandList widget_commands(WidgetCommandHost host);

}  // namespace rozeviz
