#include "AIProcessor.h"

#include <QMetaObject>
#include <QPointer>
#include <QTextCursor>
#include <QTextEdit>

#include "Log.h"
#include "LlamaModel.h"
#include "SharedLlamaModel.h"

namespace brantel::ai {

bool AIProcessor::generateCommitMessageAsync(const QString& diff, QTextEdit* receiver) {
    LlamaModel* model = sharedLlamaModel;
    if (!model || !model->ensureModelLoaded()) {
        Vantorel::Log::info("Local Llama not loaded, please load model at Settings->Credentials->AI\n");
        return false;
    }
    const QString prompt =
        QStringLiteral("Write a concise git commit message for the following diff. Answer with the message only.\n\n") +
        diff;
    const QPointer<QTextEdit> target(receiver);
    const QString failure = model->generateResponse(
        prompt,
        [target](const QString& piece) {
            QMetaObject::invokeMethod(
                target.data(),
                [target, piece] {
                    if (!target)
                        return;
                    QTextCursor cursor = target->textCursor();
                    cursor.movePosition(QTextCursor::End);
                    cursor.insertText(piece);
                },
                Qt::QueuedConnection);
        },
        [target](const QString& reply) {
            const auto blocks = LlamaModel::extractCodeBlocks(reply);
            if (blocks.isEmpty())
                return;
            QStringList paragraphs;
            for (const auto& block : blocks)
                paragraphs.append(block.second);
            QMetaObject::invokeMethod(
                target.data(),
                [target, paragraphs] {
                    if (target)
                        target->setPlainText(paragraphs.join(QStringLiteral("\n\n")));
                },
                Qt::QueuedConnection);
        });
    return failure.isEmpty();
}

} // namespace brantel::ai
