#pragma once

#include <QDialog>
#include <QString>

#include <unzip.h>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextBrowser;
class QWidget;

namespace brantel {

// "Git Select": which git executable the program runs (shipped, system, custom or none),
// stored in "settings.json" as soon as a choice is checked. Also shows the shipped git's
// licence and unpacks its source archive. The version probes and the extraction block the GUI
// thread (the extraction processes events after each entry).
class GitSetupDialog : public QDialog {
    Q_OBJECT

public:
    explicit GitSetupDialog(QWidget* parent);
    ~GitSetupDialog() override;

    // The text after "git version " of `path --version`, or "" when it does not start within
    // 3 s, does not finish within 5 s or prints no such line.
    static QString gitVersionOf(const QString& path);
    static QString customGitLabel(const QString& version);

    static QString licensePath();
    static QString sourceArchivePath();

    QRadioButton* bundledChoice() const { return useBundledGit; }
    QRadioButton* systemChoice() const { return useSystemGit; }
    QRadioButton* customChoice() const { return useCustomGit; }
    QRadioButton* downloadChoice() const { return downloadGit; }
    QRadioButton* optOutChoice() const { return optOutGit; }
    QLineEdit* customPathField() const { return customGitPath; }
    QPushButton* customBrowseButton() const { return browseCustomGit; }
    QPushButton* closeButton() const { return installButton; }
    QCheckBox* advancedOptionsBox() const { return showAdvancedOptions; }
    QWidget* previewPanel() const { return preview; }

private slots:
    void onInstallButtonClicked();
    void onViewLicenseButtonClicked();
    void onShowAdvancedOptionsToggled(bool checked);
    void onUseSystemGitToggled(bool checked);
    void onInstallLocationChanged(const QString& text);
    void onBrowseButtonClicked();
    void onVersionChanged(const QString& text);
    void onUseBundledGitToggled(bool checked);
    void onUseCustomGitToggled(bool checked);
    void onOptOutGitToggled(bool checked);
    void onDownloadGitInstallation(bool checked);
    void onExtractSourceButtonClicked();
    void onBrowseCustomGit();

private:
    QWidget* buildPreviewPanel();
    void showExtractionProgress();
    void setCustomRowShown(bool shown);
    void storeChoice(const char* select, const QString& gitPath);

    QString bundledVersion;
    QString systemVersion;
    QString systemPath;
    QString bundledPath;

    QRadioButton* useBundledGit = nullptr;
    QRadioButton* useSystemGit = nullptr;
    QRadioButton* useCustomGit = nullptr;
    QRadioButton* downloadGit = nullptr;
    QRadioButton* optOutGit = nullptr;
    QLineEdit* customGitPath = nullptr;
    QPushButton* browseCustomGit = nullptr;
    QPushButton* installButton = nullptr;
    QCheckBox* showAdvancedOptions = nullptr;
    QWidget* preview = nullptr;
    QComboBox* versionBox = nullptr;
    QTextBrowser* releaseNotes = nullptr;
    QComboBox* sourceBox = nullptr;
    QComboBox* locationBox = nullptr;
    QLineEdit* installPath = nullptr;
    QPushButton* browseInstallPath = nullptr;
    QWidget* extractionWindow = nullptr;
    QProgressBar* extractionProgress = nullptr;
};

// Unpacks every entry of an opened archive below `destination`. The archive is refused whole,
// before anything is written, when an entry name is empty, absolute, carries a drive letter or
// a ".." component, or is longer than the name buffer; a target that would resolve outside the
// destination (through a link already there) fails the extraction.
bool extractZipArchive(unzFile archive, const QString& destination, QProgressBar* progress);

} // namespace brantel
