/*
 * Builds a text report of the model path, the context size and the messages of each session, with
 * token counts made afresh on each call.
 */
#include "LlamaRuntime.h"

#include "llama.h"

namespace tessmer {

std::string LlamaRuntime::contextInfo() {
    std::string text = "Llama Context Information\n";
    text += std::string(26, '-') + "\n";
    text += "Model Path: " + modelPath + "\n";
    text += "Total Context Size: " + std::to_string(contextSize) + " tokens\n";
    // The used total runs on across sessions, as the report has always shown it.
    long used = 0;
    // With two sessions of 100 and 50 tokens, the first one visited reports its own total and the
    // second reports 150.
    for (const auto& [id, session] : sessions) {
        text += "Total Messages: " + std::to_string(session->messages.size()) + "\n";
        for (size_t i = 0; i < session->messages.size(); ++i) {
            const ChatMessage& message = session->messages[i];
            // Counts the message content alone, without the text a chat template puts around it,
            // so the sum can differ from the cells in use. Without a vocabulary the count is 0.
            const size_t tokens = vocab ? tokenize(message.content, true, false).size() : 0;
            used += static_cast<long>(tokens);
            text += "Message " + std::to_string(i) + " | Role: " + message.role + " | Size: " +
                    std::to_string(message.content.size()) + " chars, " + std::to_string(tokens) + " tokens\n";
        }
        text += "\nUsed Context Size: " + std::to_string(used) + " tokens\n";
        text += "Remaining Context Size: " + std::to_string(contextSize - used) + " tokens\n\n";
    }
    text += "Details per Prompt Response:\n";
    for (const auto& [id, session] : sessions)
        text += "Session ID: " + session->sessionUuid + "\n";
    return text;
}

} // namespace tessmer
