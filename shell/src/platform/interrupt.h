// The user's request, from the terminal that started the program, to end it (Ctrl+C). The
// program then quits as from its own menu, instead of dying where it stands.
#pragma once

#include <functional>

class QObject;

namespace rozeviz::platform {

// Runs `handler` on the event loop of `context`'s thread at each interrupt. Once per process.
void on_interrupt(QObject* context, std::function<void()> handler);

}  // namespace rozeviz::platform
