/*
 * Connects the toolbar of the EzFlow editor to the flow widget and its document, and puts the file
 * dialogs, the question about unsaved changes and the error boxes around them. Actions that
 * replace the scene pass through maybeSave first, and a save reports whether it succeeded, so that
 * a failed or cancelled one stops what was to follow. The document holds the path and the modified
 * flag, and its signals bring the title up to date. Results leave as signals: a status message, a
 * new title, or a request to run a saved file.
 */
#include "EzFlowPanel.h"

#include "EzFlowDocument.h"
#include "EzFlowWidget.h"
#include "IconFont.h"
#include "Prompts.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QToolBar>
#include <QVBoxLayout>

namespace brantel::automation {

namespace {

constexpr int ezFlowStatusTimeoutMs = 5000;
const char* const ezFlowSceneFilter = "EzFlow Scenes (*.flow *.json *.automation.flow);;All Files (*)";

} // namespace

EzFlowPanel::EzFlowPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EzFlowPanel"));
    // Made first because the connections below need its document.
    flow = new EzFlowWidget(this);
    toolbar = new QToolBar(this);
    toolbar->setIconSize(QSize(16, 16));
    toolbar->setMovable(false);
    actionNew = toolbar->addAction(tr("New"));
    actionOpen = toolbar->addAction(tr("Open"));
    actionSave = toolbar->addAction(tr("Save"));
    actionSaveAs = toolbar->addAction(tr("Save As"));
    toolbar->addSeparator();
    actionRun = toolbar->addAction(tr("Run"));
    actionRun->setToolTip(tr("Run the current EzFlow automation"));
    refreshIcons();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(flow);

    connect(actionNew, &QAction::triggered, this, &EzFlowPanel::newFlow);
    connect(actionOpen, &QAction::triggered, this, &EzFlowPanel::openFlow);
    connect(actionSave, &QAction::triggered, this, &EzFlowPanel::saveFlow);
    connect(actionSaveAs, &QAction::triggered, this, &EzFlowPanel::saveFlowAs);
    connect(actionRun, &QAction::triggered, this, &EzFlowPanel::runScene);
    connect(flow->document(), &EzFlowDocument::currentFilePathChanged, this, &EzFlowPanel::updateTitle);
    connect(flow->document(), &EzFlowDocument::modifiedChanged, this, &EzFlowPanel::updateTitle);
}

QString EzFlowPanel::currentTitle() const {
    const EzFlowDocument* document = flow->document();
    // Both values go through one `arg` call, so a `%2` inside a file name is not taken for a
    // placeholder. A changed `build.flow` gives "EzFlow - build.flow *".
    return QStringLiteral("EzFlow - %1%2")
        .arg(document->displayName(), document->isModified() ? QStringLiteral(" *") : QString());
}

void EzFlowPanel::updateTitle() { emit titleChanged(currentTitle()); }

void EzFlowPanel::refreshIcons() {
    QFont font = loadFontAwesomeFont();
    // With no font family to draw from, an earlier icon is removed and the button shows the
    // action's text instead.
    if (font.family().trimmed().isEmpty()) {
        actionRun->setIcon(QIcon());
        return;
    }
    font.setPointSize(16);
    // The glyph is drawn in a fixed colour, so that colour is picked against the window
    // background: lightness 0.2 gives white, 0.8 gives black.
    const QColor colour = palette().color(QPalette::Window).lightnessF() < 0.5 ? Qt::white : Qt::black;
    actionRun->setIcon(makeGlyphIcon(0xF04B, font, QSize(18, 18), colour));
}

void EzFlowPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    const QEvent::Type type = event->type();
    // The icon keeps the colour it was drawn with, so a new palette or style needs a new icon.
    if (type == QEvent::ApplicationPaletteChange || type == QEvent::PaletteChange || type == QEvent::StyleChange)
        refreshIcons();
}

// Gives the folder of the current file, so `/work/a.flow` leads to `/work`, or the home folder
// while the scene has no file.
QString EzFlowPanel::startFolder() const {
    const QString path = flow->document()->currentFilePath().trimmed();
    return path.isEmpty() ? QDir::homePath() : QFileInfo(path).absolutePath();
}

void EzFlowPanel::showError(const QString& message) {
    if (message.trimmed().isEmpty())
        return;
    prompts().warning(this, tr("EzFlow"), message);
}

bool EzFlowPanel::maybeSave() {
    if (!flow->document()->isModified())
        return true;
    MessageBoxSpec spec;
    spec.icon = QMessageBox::Question;
    spec.title = tr("EzFlow");
    spec.text = tr("Save changes to %1?").arg(flow->document()->displayName());
    spec.informativeText = tr("Your changes will be lost if you don\u2019t save them.");
    spec.buttons = QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    spec.defaultButton = QMessageBox::Save;
    // Starts as Cancel, so that a box which stores no button counts as a refusal and the scene is
    // kept.
    QMessageBox::StandardButton pressed = QMessageBox::Cancel;
    spec.pressed = &pressed;
    prompts().messageBox(this, spec);
    // A save that fails, or is cancelled in the file dialog, gives false here too, so the caller
    // stops and the changes stay in the editor.
    if (pressed == QMessageBox::Save)
        return saveFlow();
    return pressed == QMessageBox::Discard;
}

void EzFlowPanel::newFlow() {
    if (!maybeSave())
        return;
    QString error;
    if (!flow->newScene(&error)) {
        showError(error);
        return;
    }
    flow->centerScene();
    emit statusMessageRequested(tr("Created a new EzFlow scene"), ezFlowStatusTimeoutMs);
}

// Shared by openFile and openFlow once maybeSave has agreed. It does not ask by itself, so a new
// caller has to do so first or unsaved changes are replaced without a question.
bool EzFlowPanel::loadChosenFile(const QString& path) {
    QString error;
    if (!flow->loadScene(path, &error)) {
        showError(error);
        return false;
    }
    flow->centerScene();
    emit statusMessageRequested(tr("Opened EzFlow scene %1").arg(path), ezFlowStatusTimeoutMs);
    return true;
}

bool EzFlowPanel::openFile(const QString& path) {
    if (!maybeSave())
        return false;
    return loadChosenFile(path);
}

void EzFlowPanel::openFlow() {
    const QString chosen =
        prompts().openFileName(this, tr("Open EzFlow Scene"), startFolder(), QString::fromLatin1(ezFlowSceneFilter));
    if (chosen.trimmed().isEmpty())
        return;
    // The file is chosen before the question about unsaved changes.
    if (!maybeSave())
        return;
    loadChosenFile(chosen);
}

bool EzFlowPanel::saveFlow() {
    // A scene without a path has nowhere to be written, so Save turns into Save As and passes on
    // its result.
    if (flow->document()->currentFilePath().trimmed().isEmpty())
        return saveFlowAs();
    QString error;
    if (!flow->saveScene(&error)) {
        showError(error);
        return false;
    }
    emit statusMessageRequested(tr("Saved EzFlow scene %1").arg(flow->document()->currentFilePath()),
                                ezFlowStatusTimeoutMs);
    return true;
}

bool EzFlowPanel::saveFlowAs() {
    QString chosen =
        prompts().saveFileName(this, tr("Save EzFlow Scene"), startFolder(), QString::fromLatin1(ezFlowSceneFilter));
    if (chosen.trimmed().isEmpty())
        return false;
    // The suffix is settled before the call so that the status message below names the file with
    // it: `build` becomes `build.flow`, while `build.json` stays.
    if (QFileInfo(chosen).suffix().trimmed().isEmpty())
        chosen += QStringLiteral(".flow");
    QString error;
    if (!flow->saveSceneAs(chosen, &error)) {
        showError(error);
        return false;
    }
    emit statusMessageRequested(tr("Saved EzFlow scene %1").arg(chosen), ezFlowStatusTimeoutMs);
    return true;
}

// Saves only when the scene has no file yet or has changed; an unchanged scene with a file is not
// written again. When saving fails or is cancelled, `path` is left untouched.
bool EzFlowPanel::ensureSavedForRun(QString& path) {
    const EzFlowDocument* document = flow->document();
    bool saved = true;
    if (document->currentFilePath().trimmed().isEmpty())
        saved = saveFlowAs();
    else if (document->isModified())
        saved = saveFlow();
    if (!saved)
        return false;
    // Read after the save, because saveFlowAs may only now have given the document its path.
    path = document->currentFilePath().trimmed();
    return !path.isEmpty();
}

void EzFlowPanel::runScene() {
    QString path;
    if (!ensureSavedForRun(path))
        return;
    emit statusMessageRequested(tr("Running EzFlow scene %1").arg(path), ezFlowStatusTimeoutMs);
    emit runRequested(path);
}

} // namespace brantel::automation
