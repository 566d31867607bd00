/*
 * Connects the load operations to the command bridge. Each handler works on the store in the
 * shared host and answers with JSON text, null or an error. Handlers that take arguments return a
 * reading error before they touch the store.
 */
#include "load/commands.h"

#include "load/local_extraction.h"
#include "load/local_model_http.h"

namespace rozeviz {
namespace {

using Host = LoadCommandHost;

CommandResult get_load_fields_cmd(const Host& h, CommandCall&) {
  return write_load_fields_json(get_load_fields(h.extraction));
}

CommandResult reset_extraction_cmd(const Host& h, CommandCall&) {
  reset_extraction(h.extraction);
  return kNullAnswer;
}

CommandResult broadcast_load_fields_cmd(const Host& h, CommandCall& c) {
  auto fields = c.args.record<RozevIZDataWithConfidence>("fields", load_fields_from_value);
  if (!fields) return std::unexpected(fields.error());
  // The answer is the merged record rather than the fields sent in, so the caller can see which of
  // its values were not taken.
  auto merged = broadcast_load_fields(h.extraction, *fields, h.notify);
  if (!merged) return std::unexpected(merged.error());
  return write_load_fields_json(*merged);
}

// Runs on a worker: the model call blocks this task only, never the pages' other commands.
CommandResult extract_load_data_cmd(const Host& h, CommandCall& c) {
  auto req = c.args.record<ExtractionRequest>("req", extraction_request_from_value);
  if (!req) return std::unexpected(req.error());
  LocalExtractionDeps deps{.post = post_json_bounded, .notify = h.notify};
  auto merged = extract_load_data(*req, h.config, h.extraction, deps);
  if (!merged) return std::unexpected(merged.error());
  return write_load_fields_json(*merged);
}

// The flag is true only for the command that waits on the model.
constexpr std::array<HostCommand<Host>, 4> kCommands = {{
    {"get_load_fields", false, get_load_fields_cmd},
    {"reset_extraction", false, reset_extraction_cmd},
    {"broadcast_load_fields", false, broadcast_load_fields_cmd},
    {"extract_load_data", true, extract_load_data_cmd},
}};

}  // namespace

// The host holds references, so the store and the configuration must outlive the returned
// commands.
CommandList load_commands(LoadCommandHost host) { return bind_commands(kCommands, std::move(host)); }

}  // namespace rozeviz
