#pragma once

#include <QString>

namespace brantel::console {

// The greeting that `llama` sends when it is given no words.
extern const char* const llamaGreeting;

// Sends one prompt to the shared local model, creating and loading the model on first use,
// and writes the reply piece by piece to the info log as it streams. Blocks the calling (GUI)
// thread for the turn, keeping the window painted between pieces.
void runLocalModelPrompt(const QString& prompt);

} // namespace brantel::console
