#include "ConsoleLlamaPrompt.h"

#include <QDebug>

#include "GuiEvents.h"
#include "LlamaModel.h"
#include "Log.h"
#include "SharedLlamaModel.h"

namespace brantel::console {

const char* const llamaGreeting = "Hello, how are you?";

namespace {

void logText(const QString& text) {
    Vantorel::Log::info(Vantorel::Str(text.toUtf8().constData()));
}

} // namespace

void runLocalModelPrompt(const QString& prompt) {
    logText(QStringLiteral("Prompt: ") + prompt + QLatin1Char('\n'));
    if (!sharedLlamaModel) {
        sharedLlamaModel = new ai::LlamaModel(nullptr);
        if (!sharedLlamaModel->loadModelFromSettings(QStringLiteral("CPU"))) {
            Vantorel::Log::infof("Error loading AI Llama model\n");
            delete sharedLlamaModel;
            sharedLlamaModel = nullptr;
            return;
        }
        Vantorel::Log::infof("AI Llama loaded\n");
    }
    QString answer;
    sharedLlamaModel->generateResponse(
        prompt,
        [](const QString& piece) {
            logText(piece);
            processGuiEvents();
        },
        [&answer](const QString& text) {
            answer = text;
            Vantorel::Log::infof("\n");
            processGuiEvents();
        });
    // The answer is on the console's page already; the debug output gets only its size.
    qDebug().noquote() << "Response:" << answer.size() << "characters";
}

} // namespace brantel::console
