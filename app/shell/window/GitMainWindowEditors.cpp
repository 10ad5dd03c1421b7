#include "GitMainWindow.h"

#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "Corvane.h"
#include "CredentialManagerDialog.h"
#include "File.h"
#include "FileData.h"
#include "GitLabSetupDialog.h"
#include "GitOptionsDialog.h"
#include "GitSetupDialog.h"
#include "GlobalSettingsDialog.h"
#include "GlobalSettingsDialogInstance.h"
#include "Log.h"
#include "Prompts.h"

using Vantorel::Log;
using Vantorel::Str;

QPointer<brantel::settings::GlobalSettingsDialog>& globalSettingsDialog() {
    static QPointer<brantel::settings::GlobalSettingsDialog> dialog;
    return dialog;
}

namespace {

struct EditorKind {
    const char* fileSuffix;
    const char* buttonLabel;
    const char* title; // %1: the file path
};

const EditorKind configEditor{"/.git/config", "Save (to .git/config)", "Edit Config %1"};
const EditorKind ignoreEditor{"/.gitignore", "Save (to .gitignore)", "Edit Ignore File %1"};

// Opens (building it on first use) the plain-text editor of one repository file. A file that
// cannot be loaded opens nothing. The text holds every byte of the file.
template <typename SaveSlot>
void openFileEditor(GitMainWindow* owner, Corvane* explorer, const EditorKind& kind, Str& filePath,
                    QWidget*& window, QTextEdit*& text, SaveSlot save) {
    if (!explorer)
        return;
    const Str repository = explorer->repoPath();
    if (repository.isEmpty())
        return;
    std::string path = repository.c_str();
    path += kind.fileSuffix;
    const Str opened(path.c_str());

    std::unique_ptr<Vantorel::FileData> data(Vantorel::FileData::open(opened));
    if (!data)
        return;
    // Remembered only once loaded: the editor may still show the previous repository's file,
    // and its Save must not write that text into a file it never showed.
    filePath = opened;
    const QString content = QString::fromUtf8(data->getData(), data->getSize());

    if (!window) {
        // Top-level and kept for later calls; it goes with the window that built it.
        window = new QWidget(nullptr);
        auto* layout = new QVBoxLayout(window);
        text = new QTextEdit(window);
        text->setLineWrapMode(QTextEdit::NoWrap);
        layout->addWidget(text);
        auto* button = new QPushButton(QString::fromUtf8(kind.buttonLabel), window);
        layout->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, owner, save);
        QWidget* built = window;
        QObject::connect(owner, &QObject::destroyed, built, [built] { delete built; });
    }
    text->setPlainText(content);
    window->setWindowTitle(QString::fromUtf8(kind.title).arg(QString::fromUtf8(filePath.c_str())));
    window->setBaseSize(960, 540);
    window->resize(960, 540);
    window->show();
    window->raise();
}

// The file may hold credentials (remote URLs with tokens), so only its path and size are logged.
void saveFileEditor(const Str& filePath, QWidget* window, const QTextEdit* text) {
    if (!text || filePath.isEmpty())
        return;
    const QByteArray bytes = text->toPlainText().toUtf8();
    Log::infof("config path to save %s\n", filePath.c_str());
    Log::infof("text to save %lld bytes\n", static_cast<long long>(bytes.size()));
    Str content;
    content.assign(bytes.constData(), static_cast<int>(bytes.size()));
    if (!Vantorel::File::writeText(filePath, content)) {
        Log::errorf("Could not write %s\n", filePath.c_str());
        brantel::prompts().warning(
            window, QObject::tr("Save Failed"),
            QObject::tr("Could not write %1.").arg(QString::fromUtf8(filePath.c_str())));
    }
}

template <typename Dialog> void runAndRelease(Dialog* dialog) {
    brantel::prompts().exec(dialog);
    dialog->deleteLater();
}

void runHostingSetup(const char* service) {
    auto* dialog = new brantel::hosting::GitLabSetupDialog(nullptr, QString::fromLatin1(service));
    dialog->resize(700, 550);
    runAndRelease(dialog);
}

} // namespace

void GitMainWindow::editConfig() {
    openFileEditor(this, explorer(), configEditor, configFilePath, configEditorWindow, configEditorText,
                   &GitMainWindow::saveConfig);
}

void GitMainWindow::editIgnored() {
    openFileEditor(this, explorer(), ignoreEditor, ignoreFilePath, ignoreEditorWindow, ignoreEditorText,
                   &GitMainWindow::saveIgnored);
}

void GitMainWindow::saveConfig() {
    std::printf("saveConfig\n");
    saveFileEditor(configFilePath, configEditorWindow, configEditorText);
}

void GitMainWindow::saveIgnored() {
    std::printf("ignoreConfig\n");
    saveFileEditor(ignoreFilePath, ignoreEditorWindow, ignoreEditorText);
}

void GitMainWindow::editSettings() {
    QPointer<brantel::settings::GlobalSettingsDialog>& dialog = globalSettingsDialog();
    if (!dialog)
        dialog = new brantel::settings::GlobalSettingsDialog(nullptr);
    dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void GitMainWindow::editCredentialsManager() {
    auto* dialog = new brantel::remote::CredentialManagerDialog(nullptr);
    // An accepted manager is kept, as the menu always did.
    if (brantel::prompts().exec(dialog) == QDialog::Rejected)
        dialog->deleteLater();
}

void GitMainWindow::editGitOptions() {
    runAndRelease(new brantel::GitOptionsDialog(nullptr));
}

void GitMainWindow::editGitSelect() {
    runAndRelease(new brantel::GitSetupDialog(nullptr));
}

void GitMainWindow::editGitHubSetting() {
    runHostingSetup("github");
}

void GitMainWindow::editGitLabSetting() {
    runHostingSetup("gitlab");
}

void GitMainWindow::editBitbucketSetting() {
    runHostingSetup("bitbucket");
}

void GitMainWindow::editGitGuardianSetting() {
    // Declared for the menu; GitGuardian has no settings dialog.
}

void GitMainWindow::editSkellanSetting() {
    runHostingSetup("skellan");
}
