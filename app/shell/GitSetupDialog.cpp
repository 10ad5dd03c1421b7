/*
 * Probes the shipped, system and custom git by running each with --version, offers those results
 * as radio buttons, and writes the picked one to the settings document. The constructor reads the
 * stored choice, falls back when that git does not answer, and connects the signals last; from
 * then on the toggled handlers store a choice the moment it is checked, and the close button
 * checks and stores it again before accepting. The licence window leads to the source extraction,
 * where the zip helpers check every entry name first and then write entry by entry, keeping each
 * folder inside the canonical destination.
 */
#include "GitSetupDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTextStream>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <climits>

#include "AppData.h"
#include "ChildProcess.h"
#include "GitExecutable.h"
#include "GuiEvents.h"
#include "Log.h"
#include "Prompts.h"
#include "SettingsStores.h"

namespace brantel {

using Vantorel::Log;

namespace {

const char* const buttonStyle =
    "QPushButton {    background-color: transparent;    border: 1px solid lightblue;    color: white;    "
    "padding: 10px;}QPushButton:hover {    background-color: #1e90ff;}QPushButton:pressed {    "
    "background-color: #0077cc;}";

// Shown in the licence window and inserted into the checkout command there, so the two cannot
// differ.
const char* const buildCommit = "30030385783b590f58243c21637a471c251d63a1";
// Serves both as the link shown to the user and, with ".git" appended, as the clone address.
const char* const gitSourceRepository = "https://github.com/git/git";

// The longest entry name the extraction takes; a longer one would be cut to a different path.
constexpr int entryNameBufferSize = 256;

// Trimming makes a stored value of blanks only count as empty, which the constructor relies on
// when it tests for a missing custom path.
QString settingText(const char* key) {
    return QString::fromUtf8(settingsDocument.getString(key, Str()).c_str()).trimmed();
}

// Changes the document only; callers set all the keys of one choice and then call saveSettings
// once.
void setSetting(const char* key, const QString& value) {
    settingsDocument.setString(key, Str(value.toUtf8().constData()));
}

// Every handler here saves through this function, so the snapshot is refreshed after each save and
// does not lag behind the document.
void saveSettings() {
    settingsDocument.save();
    refreshGitSettingsSnapshot();
}

// Returned without a parent; the layout it is added to hands it to the dialog, which then deletes
// it.
QFrame* separator() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// Relative, without a drive letter and without a ".." component. A backslash is an ordinary
// character in a Linux file name, so it separates nothing here.
bool isSafeEntryName(const QByteArray& name) {
    // The name is later appended to the root, so an empty one would name the root itself.
    if (name.isEmpty() || name.startsWith('/'))
        return false;
    // Refuses "C:/x" as well as the drive-relative "C:x". A Linux name such as "a:b" is refused
    // too, since its second character is a colon after a letter.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return false;
    // Whole components are compared, so "a/../b" is refused even though it would stay inside,
    // while "a..b" and "..." pass.
    for (const QByteArray& part : name.split('/'))
        if (part == "..")
            return false;
    return true;
}

// Compares resolved paths, so links are followed before the test. A folder that does not exist has
// an empty canonical path and counts as outside. The added slash keeps a sibling out: with the
// root "/tmp/out", "/tmp/out/a" passes but "/tmp/output" does not.
bool isInside(const QString& canonicalRoot, const QString& folder) {
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return !canonical.isEmpty() && (canonical == canonicalRoot || canonical.startsWith(canonicalRoot + '/'));
}

// Creates the folders of relativeFolder below canonicalRoot one at a time, each only after the
// part above it was found to be a real folder inside the root: a link in the destination
// (to a folder elsewhere) stops the walk before anything is created through it.
bool makeFoldersInside(const QString& canonicalRoot, const QString& relativeFolder) {
    // An empty relativeFolder, as passed for a file at the top of the archive, runs no loop step
    // and succeeds. For "a/./b" the walk visits root/a and then root/a/b.
    QString current = canonicalRoot;
    for (const QString& part : relativeFolder.split('/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        const QString next = current + '/' + part;
        const QFileInfo info(next);
        // The link test has to stand on its own: exists() follows links, so a dangling link would
        // look like a free name. A plain file where a folder is needed also ends the walk.
        if (info.isSymLink() || (info.exists() && !info.isDir()))
            return false;
        if (!info.exists() && !QDir(current).mkdir(part))
            return false;
        // Checked again after the folder exists, because only an existing path can be resolved.
        // Only then does it become the parent of the next part.
        if (!isInside(canonicalRoot, next))
            return false;
        current = next;
    }
    return true;
}

// Reads the name of the entry the archive currently points at; the position is not moved, so the
// check pass and the extraction pass can both use it.
bool currentEntryName(unzFile archive, QByteArray& name) {
    unz_file_info64 info;
    // One byte more than the longest accepted name: a name of exactly 256 bytes still gets its
    // terminating zero, which the QByteArray constructor below needs to find the end.
    char buffer[entryNameBufferSize + 1] = {};
    if (unzGetCurrentFileInfo64(archive, &info, buffer, sizeof buffer, nullptr, 0, nullptr, 0) != UNZ_OK)
        return false;
    // size_filename is the full length from the archive, not the number of bytes copied, so it
    // reveals a name that was cut to fit the buffer.
    if (info.size_filename > entryNameBufferSize) {
        Log::warningf("Zip entry name too long (%lu bytes)\n",
                      static_cast<unsigned long>(info.size_filename));
        return false;
    }
    name = QByteArray(buffer);
    return true;
}

// Every name is checked before the first byte is written.
bool allEntryNamesSafe(unzFile archive, unsigned long long count) {
    // With no entries there is no first file to go to, and an empty archive counts as acceptable.
    if (count == 0)
        return true;
    if (unzGoToFirstFile(archive) != UNZ_OK)
        return false;
    for (unsigned long long i = 1; i <= count; ++i) {
        QByteArray name;
        if (!currentEntryName(archive, name))
            return false;
        if (!isSafeEntryName(name)) {
            Log::warningf("Refusing the archive: entry '%s' would leave the destination folder\n",
                          name.constData());
            return false;
        }
        // The step is skipped after the last entry, where unzGoToNextFile would report the end of
        // the list instead of UNZ_OK and fail a good archive.
        if (i < count && unzGoToNextFile(archive) != UNZ_OK)
            return false;
    }
    // Rewinds the archive, because the extraction loop starts at the current entry without
    // positioning itself.
    return unzGoToFirstFile(archive) == UNZ_OK;
}

// Expects the caller to have opened the current entry and to close it afterwards. An existing file
// of the same name is truncated, so of two entries with the same name the later one wins.
bool copyCurrentEntry(unzFile archive, const QString& target) {
    QFile out(target);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    char block[8192];
    for (;;) {
        // The result is the number of bytes unpacked: negative is an error, 0 the end of the
        // entry, and anything from 1 to 8192 is a block to write.
        const int got = unzReadCurrentFile(archive, block, sizeof block);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        if (out.write(block, got) != got)
            return false;
    }
    return true;
}

} // namespace

// The archive stays open and belongs to the caller on success and failure alike, and progress may
// be null. A failure after the name check leaves the entries already written in the destination.
bool extractZipArchive(unzFile archive, const QString& destination, QProgressBar* progress) {
    unz_global_info64 global;
    if (!archive || unzGetGlobalInfo64(archive, &global) != UNZ_OK)
        return false;
    const unsigned long long count = global.number_entry;
    if (progress) {
        // The progress bar counts in int, so the entry count is capped at INT_MAX; the value set
        // after each entry is capped the same way.
        progress->setRange(0, static_cast<int>(std::min<unsigned long long>(count, INT_MAX)));
        progress->setValue(0);
    }
    if (!allEntryNamesSafe(archive, count))
        return false;
    QDir().mkpath(destination);
    // Must come after mkpath, since a missing folder has no canonical path. The empty result also
    // catches a folder that could not be created, so the result of mkpath is not tested
    // separately.
    const QString root = QFileInfo(destination).canonicalFilePath();
    if (root.isEmpty())
        return false;

    for (unsigned long long i = 1; i <= count; ++i) {
        // Folder entries are opened too, so that one close below serves both kinds.
        if (unzOpenCurrentFile(archive) != UNZ_OK)
            return false;
        QByteArray name;
        if (!currentEntryName(archive, name)) {
            unzCloseCurrentFile(archive);
            return false;
        }
        // The name checks ran on the raw bytes; the decoded form is what the Qt file classes take.
        const QString entry = QFile::decodeName(name);
        bool written = true;
        // A trailing slash marks a folder entry, which has no data to copy.
        if (name.endsWith('/')) {
            written = makeFoldersInside(root, entry);
        } else {
            // For "src/lib/a.c" the last slash is at 7, so the folder "src/lib" is made first and
            // the file is written below it. For "README" the result is -1 and no folder is made.
            const int slash = entry.lastIndexOf('/');
            const QString target = root + '/' + entry;
            // A link already in the folder must not carry the write elsewhere.
            written = makeFoldersInside(root, slash < 0 ? QString() : entry.left(slash)) &&
                      !QFileInfo(target).isSymLink() && copyCurrentEntry(archive, target);
        }
        // The close reports a CRC mismatch of a damaged entry.
        const bool closed = unzCloseCurrentFile(archive) == UNZ_OK;
        // Both results are tested only here so that the entry is closed even when writing it
        // failed.
        if (!written || !closed)
            return false;
        if (progress)
            progress->setValue(static_cast<int>(std::min<unsigned long long>(i, INT_MAX)));
        // Lets the progress window repaint between entries; other pending GUI events, and with
        // them slots of this dialog, can run here as well.
        processGuiEvents();
        if (i < count && unzGoToNextFile(archive) != UNZ_OK)
            return false;
    }
    return true;
}

QString GitSetupDialog::gitVersionOf(const QString& path) {
    // An empty path, for instance from a search that found no git, is answered without starting a
    // process.
    if (path.isEmpty())
        return QString();
    ChildProcessRequest request;
    request.program = path;
    request.arguments = {QStringLiteral("--version")};
    request.finishTimeoutMs = 5000;
    const ChildProcessOutcome outcome = runChildProcess(request);
    if (!outcome.normalExit)
        return QString();
    const QString out = QString::fromUtf8(outcome.standardOutput).trimmed();
    const QString prefix = QStringLiteral("git version");
    // Output of "git version 2.38.0" followed by a line break gives "2.38.0". Output of "git
    // version" alone gives an empty string, which callers treat like a program that is not git.
    if (!out.startsWith(prefix))
        return QString();
    return out.mid(prefix.size()).trimmed();
}

// An empty version means that no custom path is set, and the label then names none. For a path
// that did not answer, the constructor passes the "Not Found" text instead.
QString GitSetupDialog::customGitLabel(const QString& version) {
    if (version.isEmpty())
        return tr("Use Custom Git");
    return tr("Use Custom Git (Version: %1)").arg(version);
}

QString GitSetupDialog::licensePath() {
    return appRelativePath(QStringLiteral("Resources/git/licenses/LGPL-2.1.txt"));
}

QString GitSetupDialog::sourceArchivePath() {
    return appRelativePath(QStringLiteral("Resources/git/source/git-source.zip"));
}

GitSetupDialog::GitSetupDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Enhance Your Brantel Experience with Git"));
    setMinimumSize(700, 450);

    systemPath = QStandardPaths::findExecutable(QStringLiteral("git"));
    systemVersion = gitVersionOf(systemPath);

    bundledPath = shippedGitPath();
    Log::infof("Bundled git path: %s\n", bundledPath.toUtf8().constData());
    // A missing shipped git leaves bundledVersion empty, which the choice below and the close
    // button both read as unavailable.
    if (QFileInfo::exists(bundledPath))
        bundledVersion = gitVersionOf(bundledPath);

    const QString select = settingText("git_select");
    QString customPath = settingText("custom_git_path");
    // git_path holds the path of whichever choice was stored last, so it can stand in for a
    // missing custom path only while that choice is Custom.
    if (customPath.isEmpty() && select == QLatin1String("Custom"))
        customPath = settingText("git_path");
    const QString customVersion = gitVersionOf(customPath);

    const QString notFound = tr("Not Found");
    useBundledGit = new QRadioButton(
        tr("Use Bundled Git (Version: %1)").arg(bundledVersion.isEmpty() ? notFound : bundledVersion));
    useSystemGit = new QRadioButton(
        tr("Use System Git (Version: %1)").arg(systemVersion.isEmpty() ? notFound : systemVersion));
    useCustomGit = new QRadioButton(customPath.isEmpty()
                                        ? customGitLabel(QString())
                                        : customGitLabel(customVersion.isEmpty() ? notFound : customVersion));
    optOutGit = new QRadioButton(tr("Opt out (libgit2 only - experimental)"));
    downloadGit = new QRadioButton(tr("Download and Install Git"));

    // A stored choice is honoured first, but System and Bundled only if their git answered. With
    // "System" stored, no system git and a working shipped one, the chain runs on to the bundled
    // button. Custom is kept even when its git does not answer, so the user sees the path and can
    // correct it.
    QRadioButton* checked = nullptr;
    if (select == QLatin1String("Custom"))
        checked = useCustomGit;
    else if (select == QLatin1String("System") && !systemVersion.isEmpty())
        checked = useSystemGit;
    else if (select == QLatin1String("Bundled") && !bundledVersion.isEmpty())
        checked = useBundledGit;
    else if (select == QLatin1String("Download"))
        checked = downloadGit;
    else if (select == QLatin1String("OptOut"))
        checked = optOutGit;
    else if (!bundledVersion.isEmpty())
        checked = useBundledGit;
    else if (!systemVersion.isEmpty())
        checked = useSystemGit;
    else if (customPath.isEmpty())
        checked = downloadGit;
    else
        checked = useCustomGit;
    // Has to stay ahead of the connect calls: a fallback picked above is shown but does not
    // overwrite the stored choice until the user toggles a button or closes with the button below.
    checked->setChecked(true);
    useSystemGit->setEnabled(!systemVersion.isEmpty());

    customGitPath = new QLineEdit(customPath);
    customGitPath->setPlaceholderText(tr("Select custom Git executable..."));
    browseCustomGit = new QPushButton(tr("Browse"));
    setCustomRowShown(false);

    showAdvancedOptions = new QCheckBox(tr("Show Advanced Options (feat. preview)"));
    auto* licenseLabel =
        new QLabel(tr("Git is licensed under the GNU GPLv2. By proceeding, you agree to the terms."));
    licenseLabel->setWordWrap(true);
    auto* licenseButton = new QPushButton(tr("View GPLv2 License"));
    licenseButton->setFixedHeight(50);
    licenseButton->setStyleSheet(QString::fromLatin1(buttonStyle));
    // Also creates versionBox, locationBox and browseInstallPath, so it must run before the
    // connect calls that use them.
    preview = buildPreviewPanel();
    preview->hide();
    installButton = new QPushButton(tr("Close"));
    installButton->setDefault(true);
    installButton->setFixedHeight(50);
    installButton->setStyleSheet(QString::fromLatin1(buttonStyle));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("<h1>Enhance Your Brantel Experience with Git</h1>")));
    layout->addWidget(new QLabel(tr("<h3>Select and manage your preferred Git version</h3>")));
    for (QRadioButton* choice : {useBundledGit, useSystemGit, useCustomGit, downloadGit, optOutGit})
        layout->addWidget(choice);
    auto* customRow = new QHBoxLayout;
    customRow->addWidget(customGitPath);
    customRow->addWidget(browseCustomGit);
    layout->addLayout(customRow);
    layout->addWidget(showAdvancedOptions);
    layout->addWidget(licenseLabel);
    layout->addWidget(licenseButton);
    layout->addWidget(preview);
    layout->addStretch();
    layout->addWidget(installButton);

    // Connected only now, so that checking the initial choice ran no handler.
    connect(installButton, &QPushButton::clicked, this, &GitSetupDialog::onInstallButtonClicked);
    connect(licenseButton, &QPushButton::clicked, this, &GitSetupDialog::onViewLicenseButtonClicked);
    connect(showAdvancedOptions, &QCheckBox::toggled, this, &GitSetupDialog::onShowAdvancedOptionsToggled);
    connect(useSystemGit, &QRadioButton::toggled, this, &GitSetupDialog::onUseSystemGitToggled);
    connect(useBundledGit, &QRadioButton::toggled, this, &GitSetupDialog::onUseBundledGitToggled);
    connect(useCustomGit, &QRadioButton::toggled, this, &GitSetupDialog::onUseCustomGitToggled);
    connect(optOutGit, &QRadioButton::toggled, this, &GitSetupDialog::onOptOutGitToggled);
    connect(downloadGit, &QRadioButton::toggled, this, &GitSetupDialog::onDownloadGitInstallation);
    connect(browseCustomGit, &QPushButton::clicked, this, &GitSetupDialog::onBrowseCustomGit);
    connect(locationBox, &QComboBox::currentTextChanged, this, &GitSetupDialog::onInstallLocationChanged);
    connect(browseInstallPath, &QPushButton::clicked, this, &GitSetupDialog::onBrowseButtonClicked);
    connect(versionBox, &QComboBox::currentTextChanged, this, &GitSetupDialog::onVersionChanged);

    const bool advancedChoices = select == QLatin1String("Download") || select == QLatin1String("OptOut");
    downloadGit->setVisible(advancedChoices);
    optOutGit->setVisible(advancedChoices);

    // Called by hand because the initial check happened before the signals were connected. If
    // Custom is checked, this shows the path row and saves the settings, which also copies a path
    // taken from git_path into custom_git_path; otherwise it only hides the row.
    onUseCustomGitToggled(useCustomGit->isChecked());
    showAdvancedOptions->setEnabled(false);
}

GitSetupDialog::~GitSetupDialog() {
    // The progress window has no parent, so nothing else deletes it with the dialog. The pointer
    // is null when no extraction is under way.
    delete extractionWindow;
}

// The panel is returned without a parent and gets one when the constructor adds it to the dialog's
// layout. Filling the combo boxes here runs no handler, as they are not connected yet, so the
// initial release notes text stays.
QWidget* GitSetupDialog::buildPreviewPanel() {
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    layout->addWidget(new QLabel(tr("Select Git Version:")));
    versionBox = new QComboBox;
    versionBox->addItems(
        {QStringLiteral("Git 2.38.0"), QStringLiteral("Git 2.37.0"), QStringLiteral("Git 2.36.0")});
    layout->addWidget(versionBox);
    layout->addWidget(new QLabel(tr("Release Notes:")));
    releaseNotes = new QTextBrowser;
    releaseNotes->setFixedHeight(100);
    releaseNotes->setText(tr("Select a Git version to view its release notes."));
    layout->addWidget(releaseNotes);
    layout->addWidget(new QLabel(tr("Select Download Source:")));
    sourceBox = new QComboBox;
    sourceBox->addItems({tr("Official Git Server"), tr("Mirror 1"), tr("Mirror 2")});
    layout->addWidget(sourceBox);
    auto* locationRow = new QHBoxLayout;
    locationRow->addWidget(new QLabel(tr("Choose Installation Location:")));
    locationBox = new QComboBox;
    locationBox->addItems(
        {tr("Application Data (Roaming)"), tr("User Applications"), tr("Custom Location...")});
    locationRow->addWidget(locationBox);
    installPath = new QLineEdit;
    installPath->setPlaceholderText(tr("Select custom installation path"));
    installPath->hide();
    locationRow->addWidget(installPath);
    browseInstallPath = new QPushButton(tr("Browse..."));
    browseInstallPath->hide();
    locationRow->addWidget(browseInstallPath);
    layout->addLayout(locationRow);
    return panel;
}

void GitSetupDialog::setCustomRowShown(bool shown) {
    customGitPath->setEnabled(shown);
    customGitPath->setVisible(shown);
    browseCustomGit->setEnabled(shown);
    browseCustomGit->setVisible(shown);
}

// A null gitPath, passed for OptOut and Download, leaves the stored git_path as it is; the test is
// isNull, so an empty but non-null string would be written.
void GitSetupDialog::storeChoice(const char* select, const QString& gitPath) {
    setSetting("git_select", QString::fromLatin1(select));
    setSetting(gitSelectChosenKey, QStringLiteral("true"));
    if (!gitPath.isNull())
        setSetting("git_path", gitPath);
    saveSettings();
}

void GitSetupDialog::onUseBundledGitToggled(bool checked) {
    // Switching radio buttons also fires toggled(false) on the one being left, and that call must
    // not store anything.
    if (!checked)
        return;
    setCustomRowShown(false);
    preview->hide();
    storeChoice("Bundled", bundledPath);
}

void GitSetupDialog::onUseSystemGitToggled(bool checked) {
    installButton->setEnabled(true);
    // Nothing is stored for a system git that did not answer. The path row is not touched here,
    // because leaving Custom already hides it in that button's own handler.
    if (!checked || systemVersion.isEmpty())
        return;
    preview->hide();
    storeChoice("System", systemPath.isEmpty() ? QStringLiteral("git") : systemPath);
}

void GitSetupDialog::onUseCustomGitToggled(bool checked) {
    if (!checked) {
        // Hides the row for whichever choice replaces Custom.
        setCustomRowShown(false);
        return;
    }
    setCustomRowShown(true);
    preview->hide();
    setSetting("git_select", QStringLiteral("Custom"));
    setSetting(gitSelectChosenKey, QStringLiteral("true"));
    const QString path = customGitPath->text().trimmed();
    // An empty field stores the choice but leaves both saved paths alone. The path is not probed
    // here; that is left to the browse handler and the close button.
    if (!path.isEmpty()) {
        setSetting("custom_git_path", path);
        setSetting("git_path", path);
    }
    saveSettings();
}

void GitSetupDialog::onOptOutGitToggled(bool checked) {
    if (!checked)
        return;
    setCustomRowShown(false);
    preview->hide();
    storeChoice("OptOut", QString());
}

void GitSetupDialog::onDownloadGitInstallation(bool checked) {
    installButton->setEnabled(true);
    if (checked) {
        // Stored without a git path, so git_path keeps its earlier value.
        storeChoice("Download", QString());
        preview->show();
    } else {
        preview->hide();
    }
}

void GitSetupDialog::onShowAdvancedOptionsToggled(bool checked) {
    downloadGit->setVisible(checked);
    optOutGit->setVisible(checked);
}

void GitSetupDialog::onInstallLocationChanged(const QString& text) {
    const bool custom = text == QLatin1String("Custom Location...");
    installPath->setVisible(custom);
    browseInstallPath->setVisible(custom);
}

void GitSetupDialog::onBrowseButtonClicked() {
    const QString folder = prompts().existingFolder(this, tr("Select Installation Directory"), QString());
    // A cancelled folder dialog returns an empty string, and the path entered before is kept.
    if (!folder.isEmpty())
        installPath->setText(folder);
}

void GitSetupDialog::onVersionChanged(const QString& text) {
    releaseNotes->setText(tr("Release notes for %1").arg(text));
}

void GitSetupDialog::onBrowseCustomGit() {
    const QString path = prompts().openFileName(this, tr("Select Git Executable"),
                                                customGitPath->text().trimmed(), tr("All Files (*)"));
    if (path.isEmpty())
        return;
    // Probed before anything is changed, so a rejected file leaves the field, the label and the
    // settings as they were.
    const QString version = gitVersionOf(path);
    if (version.isEmpty()) {
        prompts().warning(this, tr("Custom Git Not Valid"),
                          tr("The selected file does not appear to be a working Git executable."));
        return;
    }
    customGitPath->setText(path);
    useCustomGit->setText(customGitLabel(version));
    setSetting("custom_git_path", path);
    // git_path belongs to the active choice, so it follows the new file only while Custom is that
    // choice; custom_git_path remembers the file either way.
    if (useCustomGit->isChecked())
        setSetting("git_path", path);
    saveSettings();
}

// Each warning returns before accept, which keeps the dialog open for another choice. Download and
// OptOut match no branch and are simply accepted, since there is no git to probe for them.
void GitSetupDialog::onInstallButtonClicked() {
    if (useSystemGit->isChecked()) {
        if (systemVersion.isEmpty()) {
            prompts().warning(this, tr("System Git Not Found"),
                              tr("No system Git installation was detected."));
            return;
        }
        storeChoice("System", systemPath.isEmpty() ? QStringLiteral("git") : systemPath);
    } else if (useBundledGit->isChecked()) {
        if (bundledVersion.isEmpty()) {
            prompts().warning(this, tr("Bundled Git Not Found"),
                              tr("The bundled Git executable could not be found."));
            return;
        }
        storeChoice("Bundled", bundledPath);
    } else if (useCustomGit->isChecked()) {
        const QString path = customGitPath->text().trimmed();
        // A path typed by hand reaches the settings only here or when Custom is toggled, so it is
        // run once more before it is stored.
        if (path.isEmpty() || gitVersionOf(path).isEmpty()) {
            prompts().warning(this, tr("Custom Git Not Valid"), tr("Please choose a valid Git executable."));
            return;
        }
        setSetting("custom_git_path", path);
        storeChoice("Custom", path);
    }
    accept();
}

void GitSetupDialog::onViewLicenseButtonClicked() {
    const QString path = licensePath();
    Log::infof("Bundled git license path: %s\n", path.toUtf8().constData());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        prompts().critical(this, tr("Error"), tr("Unable to open the license file."));
        return;
    }
    const QString licenseText = QTextStream(&file).readAll();

    const QString repository = QString::fromLatin1(gitSourceRepository);
    const QString commands = QStringLiteral("git clone %1.git\ncd git\ngit checkout %2")
                                 .arg(repository, QString::fromLatin1(buildCommit));
    // The numbers follow the argument list, not the order in the text: %3 is the link and %4 the
    // commit. All five are replaced in one call, so a percent sign in a path is not taken for
    // another placeholder. The version, path and commands are escaped because the label renders
    // rich text.
    const QString info =
        tr("<h1>GNU LGPL v2.1 License for Bundled Git Binary</h1>"
           "<p style=\"margin: 0;\"><strong>License:</strong> GNU General Public License v2.0</p>"
           "<p style=\"margin: 0;\"><strong>Bundled Git Version:</strong> %1</p>"
           "<p style=\"margin: 0;\"><strong>Git Binary Path:</strong> %2</p>"
           "<p style=\"margin: 0;\"><strong>Build Commit:</strong> %4</p>"
           "<p style=\"margin: 0;\">This bundled Git binary is built from an unmodified commit from the "
           "official "
           "GitHub repository.</p>"
           "<p style=\"margin: 0;\"><strong>Source Code:</strong> %3</p>"
           "<p style=\"margin: 0;\"><strong>Clone and Checkout Commands:</strong></p>"
           "<pre style=\"font-size: 10px;\">%5</pre>")
            .arg(bundledVersion.toHtmlEscaped(), bundledPath.toHtmlEscaped(),
                 QStringLiteral("<a href=\"%1\">%1</a>").arg(repository), QString::fromLatin1(buildCommit),
                 commands.toHtmlEscaped());

    // Lives on the stack and owns the widgets added to its layout, so they all go when this
    // function returns after exec.
    QDialog dialog(this);
    dialog.setWindowTitle(tr("GNU LGPL v2.1 License"));
    dialog.resize(600, 800);
    auto* layout = new QVBoxLayout(&dialog);
    auto* infoLabel = new QLabel(info);
    infoLabel->setTextFormat(Qt::RichText);
    infoLabel->setOpenExternalLinks(true);
    layout->addWidget(infoLabel);
    layout->addWidget(separator());
    auto* extractButton = new QPushButton(tr("Extract Bundled Git Source Code"));
    extractButton->setFixedSize(250, 50);
    extractButton->setStyleSheet(QString::fromLatin1(buttonStyle));
    // Connected to the outer dialog, so the extraction runs there while the licence window is
    // still open.
    connect(extractButton, &QPushButton::clicked, this, &GitSetupDialog::onExtractSourceButtonClicked);
    layout->addWidget(extractButton);
    layout->addWidget(separator());
    layout->addWidget(new QLabel(tr("<h1>License Text:</h1>")));
    auto* textView = new QTextEdit;
    textView->setReadOnly(true);
    textView->setPlainText(licenseText);
    layout->addWidget(textView);
    layout->addWidget(separator());
    auto* closeButton = new QPushButton(tr("Close"));
    closeButton->setFixedHeight(50);
    closeButton->setStyleSheet(QString::fromLatin1(buttonStyle));
    connect(closeButton, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(closeButton);
    prompts().exec(&dialog);
}

// Replaces a window left from before; deleting a null pointer does nothing. The progress bar
// becomes a child of the new window and is deleted with it, so both pointers have to be reset
// together.
void GitSetupDialog::showExtractionProgress() {
    delete extractionWindow;
    extractionWindow = new QWidget;
    extractionWindow->setWindowTitle(tr("Extracting Git Source Code"));
    extractionWindow->resize(400, 100);
    auto* layout = new QVBoxLayout(extractionWindow);
    auto* label = new QLabel(tr("Extracting source for Git version ") + bundledVersion);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    extractionProgress = new QProgressBar;
    layout->addWidget(extractionProgress);
    // Without a primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = extractionWindow->frameGeometry();
        frame.moveCenter(screen->geometry().center());
        extractionWindow->move(frame.topLeft());
    }
    extractionWindow->show();
}

void GitSetupDialog::onExtractSourceButtonClicked() {
    const QString archivePath = sourceArchivePath();
    Log::infof("Bundled git source archive path: %s\n", archivePath.toUtf8().constData());
    const QString folder =
        prompts().existingFolder(this, tr("Select Extraction Directory"), QDir::homePath());
    // Cancelling ends here, before the archive is opened or a window is created.
    if (folder.isEmpty())
        return;
    unzFile archive = unzOpen64(QFile::encodeName(archivePath).constData());
    if (!archive) {
        prompts().critical(this, tr("Error"), tr("Failed to open ZIP archive."));
        return;
    }
    showExtractionProgress();
    if (extractZipArchive(archive, folder, extractionProgress)) {
        // The progress window is removed, and the events processed, before the message appears, so
        // that it does not linger behind the message. Clearing the pointer keeps the destructor
        // and the next extraction from deleting it twice.
        delete extractionWindow;
        extractionWindow = nullptr;
        extractionProgress = nullptr;
        processGuiEvents();
        unzClose(archive);
        prompts().information(this, tr("Success"),
                              tr("Git source code has been successfully extracted to:\n%1").arg(folder));
    } else {
        // Here the message comes first, so the progress window stays visible at the point of
        // failure until the message is dismissed.
        prompts().critical(this, tr("Error"), tr("Failed to extract the source code archive."));
        unzClose(archive);
        delete extractionWindow;
        extractionWindow = nullptr;
        extractionProgress = nullptr;
    }
}

} // namespace brantel
