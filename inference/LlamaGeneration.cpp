/*
 * Runs one chat turn: adds the user message, renders the whole history through the model's chat
 * template, decodes only the text that is new, and samples the reply token by token. generate
 * leads, with renderHistory making the text and decodeAndSample running the model. The session's
 * renderedLength marks how much of the history earlier turns have dealt with, and it moves only
 * when a turn succeeds. A turn that fails after its message was added is rolled back.
 */
#include "LlamaRuntime.h"

#include <algorithm>
#include <cstring>

#include "llama.h"

namespace tessmer {

// Returns false so that a bool method can record, log and leave in one statement.
bool LlamaRuntime::fail(const std::string& text) {
    lastError = text;
    logError(text);
    return false;
}

int LlamaRuntime::renderHistory(LlamaSession& session, bool addGenerationPrompt) {
    std::vector<llama_chat_message> chat;
    chat.reserve(session.messages.size());
    // The entries point into the strings of session.messages, which must not change until
    // rendering is done.
    for (const ChatMessage& message : session.messages)
        chat.push_back({message.role.c_str(), message.content.c_str()});
    const char* tmpl = llama_model_chat_template(model, nullptr);
    int length = llama_chat_apply_template(tmpl, chat.data(), chat.size(), addGenerationPrompt,
                                           session.rendered.data(),
                                           static_cast<int32_t>(session.rendered.size()));
    // The template call returns the length it needs even when the buffer is too small: with 1024
    // bytes and a result of 1500, the buffer grows to 1500 and the text is rendered again. A
    // negative length means failure and is passed on to the caller.
    if (length > static_cast<int>(session.rendered.size())) {
        session.rendered.resize(static_cast<size_t>(length));
        length = llama_chat_apply_template(tmpl, chat.data(), chat.size(), addGenerationPrompt,
                                           session.rendered.data(),
                                           static_cast<int32_t>(session.rendered.size()));
    }
    return length;
}

bool LlamaRuntime::generate(int sessionId, const std::string& prompt, TokenCallback onToken, void* userData) {
    LlamaSession* session = findSession(sessionId);
    if (!session)
        return fail("Error: Session is invalid.");
    if (!session->context || !model || !vocab)
        return fail("Error: Model not loaded.");

    // Taken before the turn decodes anything, as rollBack removes all positions from this one on.
    const int cellsBefore = usedCells(session->context);
    logDebug("Total context size: " + std::to_string(llama_n_ctx(session->context)) + "\n");
    logDebug("KV Cache used: " + std::to_string(cellsBefore) + "\n");
    logDebug("Messages in history: " + std::to_string(session->messages.size()) + "\n");

    // A failed turn takes its user message back out and forgets what it put into the context,
    // so that the conversation stays as it was before the turn and the next turn can go on.
    const auto rollBack = [session, cellsBefore] {
        session->messages.pop_back();
        llama_memory_seq_rm(llama_get_memory(session->context), 0, cellsBefore, -1);
        return false;
    };

    session->messages.push_back({"user", prompt});
    const int length = renderHistory(*session, true);
    if (length < 0) {
        fail("Error: failed to apply the chat template");
        return rollBack();
    }
    // Only the tail is new: with 200 bytes settled and 260 rendered, bytes 200 to 259 are decoded.
    // The min keeps the length below from wrapping round when the new text is shorter.
    const size_t start = std::min(session->renderedLength, static_cast<size_t>(length));
    const std::string promptPart(session->rendered.data() + start, static_cast<size_t>(length) - start);
    // Counts only: the conversation's text stays out of the log.
    logDebug("Tokenized prompt: " + std::to_string(promptPart.size()) + " bytes\n");

    if (!decodeAndSample(*session, promptPart, onToken, userData))
        return rollBack();

    session->messages.push_back({"assistant", session->response});
    // Rendered without the generation prompt, so that the length ends after the assistant's
    // message and the next turn starts there.
    const int settled = renderHistory(*session, false);
    if (settled < 0) {
        // Takes out the assistant message first; rollBack then removes the user message, as it
        // pops just one.
        session->messages.pop_back();
        fail("Error: failed to apply the chat template");
        return rollBack();
    }
    session->renderedLength = static_cast<size_t>(settled);
    return true;
}

bool LlamaRuntime::decodeAndSample(LlamaSession& session, const std::string& promptPart, TokenCallback onToken,
                                   void* userData) {
    session.response.clear();
    // Has to be read before the first decode, which fills the context.
    const bool firstTurn = usedCells(session.context) == 0;
    std::vector<int32_t> tokens = tokenize(promptPart, firstTurn);
    if (tokens.empty())
        return fail("Error: Failed to tokenize the prompt");
    logDebug("Total tokens in prompt: " + std::to_string(tokens.size()) + "\n");

    // llama.cpp rounds the context up (300 tokens become 512) but keeps the batch at the size
    // asked for, and a decode of more tokens than one batch holds ends the process: a prompt
    // that fits the context is decoded one batch at a time.
    const auto batchSize = static_cast<size_t>(std::max<uint32_t>(llama_n_batch(session.context), 1));
    // The first pass decodes the prompt, each later pass the one token sampled before it.
    std::vector<int32_t>* pending = &tokens;
    llama_token sampled = 0;
    std::vector<int32_t> one(1);
    char piece[256];
    for (;;) {
        const int n = static_cast<int>(llama_n_ctx(session.context));
        const int used = usedCells(session.context);
        const auto count = static_cast<int>(pending->size());
        logDebug("KV Cache before decoding: " + std::to_string(used) + " / " + std::to_string(n) + "\n");
        // Checked before each decode, for the prompt and for single tokens: with a limit of 512
        // and 500 used, 12 tokens fit and 13 do not.
        if (used + count > n) {
            logError("Context size exceeded! Used: " + std::to_string(used) + ", Limit: " + std::to_string(n) +
                     "\n");
            return false;
        }
        // With a batch of 512, a prompt of 1200 tokens goes in as 512, 512 and 176. The batch
        // points into the vector, so the vector must stay unchanged until the decode returns.
        for (size_t first = 0; first < pending->size(); first += batchSize) {
            const size_t length = std::min(batchSize, pending->size() - first);
            llama_batch batch = llama_batch_get_one(pending->data() + first, static_cast<int32_t>(length));
            if (llama_decode(session.context, batch) != 0)
                return fail("Error: failed to decode");
        }

        // Index -1 takes the output of the last token decoded.
        sampled = llama_sampler_sample(session.sampler, session.context, -1);
        // The end token finishes the reply before any text of its own is sent or stored.
        if (llama_vocab_is_eog(vocab, sampled))
            return true;

        std::memset(piece, 0, sizeof piece);
        const int32_t pieceLength = llama_token_to_piece(vocab, sampled, piece, sizeof piece, 0, true);
        // A negative length means that the piece does not fit the 256-byte buffer.
        if (pieceLength < 0)
            return fail("Error: failed to convert token to piece");
        const auto size = static_cast<size_t>(pieceLength);
        if (isValidUtf8(piece, size)) {
            if (size == 0)
                logDebug("Sampled Token ID with N=0: " + std::to_string(sampled) + "\n");
            else
                logDebug("Sampled Token ID: " + std::to_string(sampled) + " n(" + std::to_string(size) + ")\n");
            logDebug("KV Cache after decoding: " + std::to_string(usedCells(session.context)) + " / " +
                     std::to_string(n) + "\n");
            // The text pointer is valid only during the callback, which must copy what it keeps.
            // Pieces already sent are not called back if the turn fails later.
            if (onToken)
                onToken(std::string(piece, size).c_str(), userData);
            session.response.append(piece, size);
        } else {
            logDebug("Warning: Token ID " + std::to_string(sampled) + " produced invalid UTF-8, skipping.");
        }
        // Also done for a token whose text was skipped, so the model's sequence has no gap.
        one[0] = sampled;
        pending = &one;
    }
}

// Gives a copy, empty for an unknown session. The stored text is cleared when the next turn starts
// decoding, and after a failed turn it can hold the part produced so far.
std::string LlamaRuntime::lastResponse(int sessionId) {
    LlamaSession* session = findSession(sessionId);
    return session ? session->response : std::string();
}

} // namespace tessmer
