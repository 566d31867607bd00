/*
 * Fetches the text selected in another application on a worker thread and reports it or a message.
 * The worker builds the ports, waits for the keys, reads, then trims and bounds the text; the
 * first refusal is delivered with its message in place of the text.
 */
#include "selection/selection_reader.h"

#include <QList>
#include <QString>

#include <memory>
#include <thread>

namespace rozeviz {

SelectionResult read_selected_text(SelectionPorts& ports) {
  const auto started = ports.now();
  while (ports.shortcut_keys_down()) {
    if (ports.now() - started > kKeyReleaseWait) return {false, kSelectionKeysHeldText};
    ports.sleep_for(kSelectionPollStep);
  }
  auto read = ports.selected_text(kSelectionAnswerWait);
  switch (read.answer) {
    case SelectionPorts::Answer::Nothing: return {false, kSelectionNothingText};
    case SelectionPorts::Answer::TooLarge: return {false, kSelectionTooLongText};
    case SelectionPorts::Answer::Text: break;
  }
  return {true, std::move(read.text)};
}

SelectionResult validate_selection_text(std::string_view text) {
  const QString trimmed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
  if (trimmed.isEmpty()) return {false, kSelectionNothingText};
  // Counts code points, not UTF-16 units, so an emoji stored as a surrogate pair counts once.
  // Exactly 4000 still passes.
  if (static_cast<std::size_t>(trimmed.toUcs4().size()) > kSelectionMaxCodePoints)
    return {false, kSelectionTooLongText};
  return {true, trimmed.toStdString()};
}

bool SelectionReads::start(PortsFactory make_ports, Deliver deliver) {
  // The exchange tests and sets in one step, so two callers cannot both start a worker. The worker
  // uses this object until it clears the flag, so the object must live that long.
  if (in_progress_.exchange(true)) return false;
  std::thread([this, make_ports = std::move(make_ports), deliver = std::move(deliver)] {
    SelectionResult result{false, kSelectionNothingText};
    if (auto ports = make_ports()) {
      result = read_selected_text(*ports);
      if (result.ok) result = validate_selection_text(result.text);
    }
    in_progress_.store(false);
    deliver(std::move(result));
  }).detach();
  return true;
}

}  // namespace rozeviz
