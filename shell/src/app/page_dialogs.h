// The boxes a page opens with alert(), confirm() and prompt(), drawn as the app's own:
// titled with the app's name rather than the engine's "Javascript Confirm - <address>",
// window-modal on the window that asked and centred on it; Enter accepts, Escape cancels.
#pragma once

#include <QString>

#include <memory>

class QDialog;
class QWidget;

namespace rozeviz {

inline constexpr char kAppDisplayName[] = "RozevIZ";

enum class PageBoxKind { Alert, Confirm, Prompt };

// The box, not yet shown. For a prompt it is a QInputDialog holding `value`.
std::unique_ptr<QDialog> make_page_box(QWidget* window, PageBoxKind kind, const QString& text,
                                       const QString& value = {});

// Shows the box and waits for the answer: true when accepted; a prompt's text in `value`.
bool ask_with_page_box(QWidget* window, PageBoxKind kind, const QString& text, QString* value = nullptr);

}  // namespace rozeviz
