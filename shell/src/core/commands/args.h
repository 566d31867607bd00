// Decoding one command's arguments from the JSON text the page sent, one key at a time.
// Every failure is the argument error that names the key and the command.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json/json_value.h"

namespace rozeviz::commands {

// "invalid args `key` for command `command`: " + cause
std::string argument_error(std::string_view command, std::string_view key, std::string_view cause);

class CommandArgs {
 public:
  // An argument text the JSON reader refuses (a lone surrogate escape, more than the
  // size limit, ...) fails every key, optional ones included, with the reader's sentence
  // as the cause, so the caller learns why rather than being told a key is missing.
  CommandArgs(std::string command, std::string_view args_json);

  const std::string& command() const noexcept { return command_; }

  std::expected<std::string, std::string> string(std::string_view key) const;
  // A JSON string, or null / absent for no value.
  std::expected<std::optional<std::string>, std::string> optional_string(std::string_view key) const;
  // true or false only.
  std::expected<bool, std::string> boolean(std::string_view key) const;
  // A JSON integer from -2147483648 to 2147483647; fractions and strings fail.
  std::expected<std::int32_t, std::string> i32(std::string_view key) const;

  // A record read by its own reader, whose error text becomes the cause.
  template <typename T>
  std::expected<T, std::string> record(
      std::string_view key,
      const std::function<std::expected<T, std::string>(const json::Value&)>& reader) const {
    auto v = required(key);
    if (!v) return std::unexpected(v.error());
    auto r = reader(**v);
    if (!r) return std::unexpected(argument_error(command_, key, r.error()));
    return std::move(*r);
  }

 private:
  std::expected<const json::Value*, std::string> required(std::string_view key) const;
  const json::Value* find(std::string_view key) const;

  std::string command_;
  std::optional<json::Value> payload_;
  std::optional<std::string> unreadable_;  // why the text could not be read
};

}  // namespace rozeviz::commands
