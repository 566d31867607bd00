/*
 * Joins command lists into one table, refusing duplicate names, and looks commands up by name with
 * a linear scan over the same vector.
 */
#include "core/commands/command.h"

#include <algorithm>

namespace rozeviz {

std::expected<CommandTable, std::string> CommandTable::join(std::vector<CommandList> lists) {
  CommandTable table;
  for (auto& list : lists) {
    for (auto& def : list) {
      if (table.find(def.name)) return std::unexpected("the command " + std::string(def.name) + " is listed twice");
      table.defs_.push_back(std::move(def));
    }
  }
  return table;
}

// The pointer goes into defs_, so it lives only as long as the table.
const CommandDef* CommandTable::find(std::string_view name) const noexcept {
  auto it = std::find_if(defs_.begin(), defs_.end(), [name](const CommandDef& d) { return d.name == name; });
  return it == defs_.end() ? nullptr : &*it;
}

}  // namespace rozeviz
