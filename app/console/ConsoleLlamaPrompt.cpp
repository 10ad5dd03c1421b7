#include "ConsoleLlamaPrompt.h"

#include <QDebug>

#include "GuiEvents.h"
#include "LlamaModel.h"
#include "Log.h"
#include "SharedLlamaModel.h"

namespace brantel::console {

const char* const llamaGreeting = "Hello, how are you?";

void runLocalModelPrompt(const QString& prompt) {
    // What the user asks and what the model answers stay out of the log files: the log gets
    // their sizes, the answer is shown on the console's page and standard output only.
    Vantorel::Log::infof("Prompt: %lld characters\n", static_cast<long long>(prompt.size()));
    ai::LlamaModel* model = loadSharedLlamaModel("AI Llama loaded\n", "Error loading AI Llama model\n");
    if (!model)
        return;
    QString answer;
    model->generateResponse(
        prompt,
        [](const QString& piece) {
            Vantorel::Log::printf("%s", piece.toUtf8().constData());
            processGuiEvents();
        },
        [&answer](const QString& text) {
            answer = text;
            Vantorel::Log::printf("\n");
            processGuiEvents();
        });
    Vantorel::Log::infof("Response: %lld characters\n", static_cast<long long>(answer.size()));
    qDebug().noquote() << "Response:" << answer.size() << "characters";
}

} // namespace brantel::console
