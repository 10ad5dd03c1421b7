#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace brantel::automation {

// The EzFlow editor panel that the main window docks. Holds one scene file at a time.
class EzFlowPanel : public QWidget {
    Q_OBJECT
public:
    explicit EzFlowPanel(QWidget* parent = nullptr);

    // "EzFlow - %1%2": the scene's display name and " *" while it has unsaved changes.
    QString currentTitle() const;
    // Loads a scene file; false (reported by the panel itself) when it cannot be read.
    bool openSceneFile(const QString& path);
    QString sceneFilePath() const { return scenePath; }
    bool isModified() const { return modified; }
    void setModified(bool changed);

public slots:
    // Asks the window to run the saved scene.
    void runScene();

signals:
    void titleChanged(QString title);
    void statusMessageRequested(QString text, int timeoutMs);
    void runRequested(QString path);

private:
    QString displayName() const;
    void refreshTitle();

    QLabel* sceneLabel = nullptr;
    QPushButton* runButton = nullptr;
    QString scenePath;
    bool modified = false;
};

} // namespace brantel::automation
