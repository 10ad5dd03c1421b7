#pragma once

#include <QString>
#include <QWidget>

class QAction;
class QToolBar;

namespace brantel::automation {

class EzFlowWidget;

// The EzFlow editor as the main window docks it: New, Open, Save, Save As and Run above the flow
// canvas. Runs nothing itself: Run saves the scene as needed and hands its path on.
class EzFlowPanel : public QWidget {
    Q_OBJECT
public:
    explicit EzFlowPanel(QWidget* parent = nullptr);

    EzFlowWidget* flowWidget() const { return flow; }
    // Opens a scene file for the host, asking first about unsaved changes.
    bool openFile(const QString& path);
    // "EzFlow - %1%2": the document's display name and " *" while it has unsaved changes.
    QString currentTitle() const;

    void newFlow();
    void openFlow();
    bool saveFlow();
    bool saveFlowAs();
    // True when the current scene may be dropped: unchanged, saved, or discarded on request.
    bool maybeSave();
    bool ensureSavedForRun(QString& path);
    void showError(const QString& message);
    void refreshIcons();

    QAction* newAction() const { return actionNew; }
    QAction* openAction() const { return actionOpen; }
    QAction* saveAction() const { return actionSave; }
    QAction* saveAsAction() const { return actionSaveAs; }
    QAction* runAction() const { return actionRun; }

Q_SIGNALS:
    void titleChanged(QString title);
    void statusMessageRequested(QString message, int timeoutMs);
    void runRequested(QString flowPath);

public Q_SLOTS:
    void updateTitle();
    void runScene();

protected:
    void changeEvent(QEvent* event) override;

private:
    bool loadChosenFile(const QString& path);
    QString startFolder() const;

    EzFlowWidget* flow = nullptr;
    QToolBar* toolbar = nullptr;
    QAction* actionNew = nullptr;
    QAction* actionOpen = nullptr;
    QAction* actionSave = nullptr;
    QAction* actionSaveAs = nullptr;
    QAction* actionRun = nullptr;
};

} // namespace brantel::automation
