/*
 * Parses the argument text once, at construction, and keeps either the value or the reader's
 * error. The typed getters then look up one key each and turn a missing key or wrong type into a
 * message for the caller. Nothing is thrown for bad input here; it waits until a key is asked for.
 */
#include "core/commands/args.h"

namespace rozeviz::commands {

std::string argument_error(std::string_view command, std::string_view key, std::string_view cause) {
  std::string out = "invalid args `";
  out += key;
  out += "` for command `";
  out += command;
  out += "`: ";
  out += cause;
  return out;
}

CommandArgs::CommandArgs(std::string command, std::string_view args_json) : command_(std::move(command)) {
  if (auto v = json::parse(args_json))
    payload_ = std::move(*v);
  else
    unreadable_ = v.error().text();
}

// Valid JSON that is not an object, such as [1], has no keys: required keys are then reported
// missing and optional ones count as absent.
const json::Value* CommandArgs::find(std::string_view key) const {
  if (!payload_ || !payload_->is_object()) return nullptr;
  return payload_->find(key);
}

// On success the pointer is never null and refers into the stored payload, so it must not outlive
// this object.
std::expected<const json::Value*, std::string> CommandArgs::required(std::string_view key) const {
  if (unreadable_) return std::unexpected(argument_error(command_, key, *unreadable_));
  if (const json::Value* v = find(key)) return v;
  std::string cause = "command " + command_ + " missing required key ";
  cause += key;
  return std::unexpected(argument_error(command_, key, cause));
}

std::expected<std::string, std::string> CommandArgs::string(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  if (const std::string* s = (*v)->get_string()) return *s;
  return std::unexpected(argument_error(command_, key, json::invalid_type_message(**v, "a string")));
}

std::expected<std::optional<std::string>, std::string> CommandArgs::optional_string(
    std::string_view key) const {
  // This check comes before the lookup because an unreadable text would otherwise look like an
  // absent key and pass as no value.
  if (unreadable_) return std::unexpected(argument_error(command_, key, *unreadable_));
  const json::Value* v = find(key);
  if (!v || v->is_null()) return std::optional<std::string>();
  if (const std::string* s = v->get_string()) return std::optional<std::string>(*s);
  return std::unexpected(argument_error(command_, key, json::invalid_type_message(*v, "a string")));
}

std::expected<bool, std::string> CommandArgs::boolean(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  if (auto b = (*v)->get_bool()) return *b;
  return std::unexpected(argument_error(command_, key, json::invalid_type_message(**v, "a boolean")));
}

// Two different errors are possible: 2147483648 is an integer that does not fit and gives "invalid
// value", while "5" in quotes gives an invalid type.
std::expected<std::int32_t, std::string> CommandArgs::i32(std::string_view key) const {
  auto v = required(key);
  if (!v) return std::unexpected(v.error());
  if (auto i = (*v)->get_i32()) return *i;
  if ((*v)->is_integer()) {
    // An integer of the wrong size is the right type with a value out of range.
    return std::unexpected(
        argument_error(command_, key, "invalid value: " + json::describe_unexpected(**v) + ", expected i32"));
  }
  return std::unexpected(argument_error(command_, key, json::invalid_type_message(**v, "i32")));
}

}  // namespace rozeviz::commands
