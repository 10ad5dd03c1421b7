#include "LocalChatModel.h"

#include "LlamaClient.h"
#include "LlamaModel.h"
#include "SharedLlamaModel.h"

namespace brantel::collab {

namespace {

// The library session of a chat answer, created for one turn and deleted after it.
constexpr int chatSessionId = 3;

// The shared model: loaded on the GUI thread, which reads the settings; a worker takes it as it
// is, under the model lock, so that no other turn lands inside this one. Each answer has a
// session of its own: in the shared default session every message and answer would stay, and
// after a few the context is full and no answer comes any more.
class SharedChatModel : public LocalChatModel {
public:
    bool load() override { return loadSharedLlamaModel() != nullptr; }

    QString answer(const QString& prompt, const PieceHandler& onPiece) override {
        static const std::atomic<bool> never{false};
        return answer(prompt, onPiece, never);
    }

    QString answer(const QString& prompt, const PieceHandler& onPiece, const std::atomic<bool>& cancel) override {
        ai::ModelLock lock(&cancel);
        if (cancel.load())
            return QStringLiteral("Cancelled.");
        if (!lock.owns())
            return QStringLiteral("The local model is busy with another answer.");
        ai::LlamaModel* model = sharedLlamaModel();
        if (!model)
            return QStringLiteral("Error: Model not loaded.");
        int session = chatSessionId;
        // A session left by an interrupted answer is replaced; a library without sessions
        // answers in its default one.
        if (!model->createSession(session) && (!model->deleteSession(session) || !model->createSession(session)))
            session = 0;
        // The library runs the turn to its end; a cancelled one hands on nothing more.
        const QString status = model->generateResponseInSession(
            session, prompt,
            [&](const QString& piece) {
                if (!cancel.load())
                    onPiece(piece);
            },
            {});
        if (session != 0)
            model->deleteSession(session);
        return status;
    }
};

LocalChatModel*& replacement() {
    static LocalChatModel* model = nullptr;
    return model;
}

} // namespace

LocalChatModel& localChatModel() {
    static SharedChatModel shared;
    return replacement() ? *replacement() : shared;
}

void setLocalChatModel(LocalChatModel* model) {
    replacement() = model;
}

} // namespace brantel::collab
