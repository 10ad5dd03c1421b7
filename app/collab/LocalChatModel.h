#pragma once

#include <QString>

#include <atomic>
#include <functional>

namespace brantel::collab {

// The discussion chat's local AI participant: the program's shared local model, or a
// replacement that tests install for fixed texts or timing.
class LocalChatModel {
public:
    using PieceHandler = std::function<void(const QString& piece)>;

    virtual ~LocalChatModel() = default;
    // GUI thread: true when a model is ready (the shared model loads on first use).
    virtual bool load() = 0;
    // On a worker thread: one whole turn, each piece handed on as it is produced. An empty text
    // when the turn ended, else why it failed.
    virtual QString answer(const QString& prompt, const PieceHandler& onPiece) = 0;
    // The same, given up when cancel is set: its wait for the model ends, and no piece is handed
    // on after that. By default the turn runs to its end and only its pieces are dropped.
    virtual QString answer(const QString& prompt, const PieceHandler& onPiece, const std::atomic<bool>& cancel) {
        return answer(prompt, [&](const QString& piece) {
            if (!cancel.load())
                onPiece(piece);
        });
    }
};

LocalChatModel& localChatModel();
// Installs a replacement (not owned); null restores the shared local model. GUI thread, while no
// answer runs.
void setLocalChatModel(LocalChatModel* replacement);

} // namespace brantel::collab
