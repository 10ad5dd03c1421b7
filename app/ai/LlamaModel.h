#pragma once

#include <QString>
#include <QThread>

namespace brantel::ai {

// The program's one front to the local language model (one shared instance, see
// loadSharedLlamaModel in the shell).
class LlamaModel : public QThread {
    Q_OBJECT
public:
    explicit LlamaModel(QObject* parent = nullptr);

    // Binds the inference library when needed, then loads the model named in the AI settings.
    // True when a model is loaded.
    bool loadModelFromSettings(const QString& backend);

    bool isLoaded() const { return loaded; }

private:
    bool bindLibrary();

    bool loaded = false;
};

} // namespace brantel::ai
