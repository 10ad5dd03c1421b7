#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QSlider;
class QStackedWidget;
class QTreeWidget;

namespace Vantorel {
class DicDocument;
class DicVar;
}

namespace brantel::settings {

class SettingsWriter;

// "Global Settings": a page list beside the stacked pages that edit the process-wide settings
// documents. Every control writes its value at once and saves the file through the one writer;
// there is no OK, Apply or Cancel, and closing writes nothing. A failed save shows in the
// status line at the bottom until a save succeeds.
class GlobalSettingsDialog : public QDialog {
    Q_OBJECT
public:
    explicit GlobalSettingsDialog(QWidget* parent = nullptr);
    ~GlobalSettingsDialog() override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The page names in list order.
    static QStringList pageNames();

    QListWidget* pageList() const { return pageListWidget; }
    QStackedWidget* pageStack() const { return pages; }
    QLabel* pageTextLabel(int row) const { return pageItems.at(row).text; }
    QLabel* pageIconLabel(int row) const { return pageItems.at(row).icon; }
    QWidget* pageRowWidget(int row) const { return pageItems.at(row).row; }
    QLabel* statusLine() const { return saveStatus; }
    SettingsWriter* writer() const { return settingsWriter; }

    // The model parameter rows of the AI page.
    struct ParameterRow {
        QString label;
        QString key;
        double minimum = 0;
        double maximum = 0;
        double value = 0;
        QSlider* slider = nullptr;
        QLineEdit* field = nullptr;
    };
    const std::vector<ParameterRow>& modelParameterRows() const { return parameterRows; }
    int contextLengthLimit() const { return maxContextLength; }

    // The AI page's controls.
    QComboBox* aiProviderCombo() const { return providerCombo; }
    QComboBox* computeBackendCombo() const { return backendCombo; }
    QComboBox* localModelCombo() const { return modelCombo; }
    QLineEdit* guffFileField() const { return guffField; }
    QPushButton* loadModelButton() const { return loadButton; }
    QPushButton* ejectModelButton() const { return ejectButton; }
    QLabel* modelStatusLabel() const { return modelStatus; }
    QLineEdit* openAiKeyField() const { return openAiKeyEdit; }
    QLineEdit* claudeKeyField() const { return claudeKeyEdit; }
    QLineEdit* localLlmAddressField() const { return localAddressEdit; }
    QLineEdit* modelNameField() const { return modelNameEdit; }
    QComboBox* commitStyleCombo() const { return styleCombo; }
    QCheckBox* contextLimitBox() const { return splitBox; }
    QLineEdit* analysisTimeoutField() const { return analysisTimeoutEdit; }
    QLineEdit* commitTimeoutField() const { return commitTimeoutEdit; }
    QPushButton* providerTestButton() const { return testButton; }
    QLineEdit* openAiBaseUrlField() const { return openAiBaseEdit; }
    QLineEdit* anthropicBaseUrlField() const { return anthropicBaseEdit; }
    QComboBox* openAiAccounts() const { return openAiAccountCombo; }
    QPushButton* addOpenAiAccountButton() const { return addAccountButton; }
    QPushButton* renameOpenAiAccountButton() const { return renameAccountButton; }
    QPushButton* removeOpenAiAccountButton() const { return removeAccountButton; }
    QComboBox* openAiModels() const { return openAiModelCombo; }
    QComboBox* claudeModels() const { return claudeModelCombo; }
    QPushButton* queryOpenAiModelsButton() const { return queryOpenAiButton; }
    QPushButton* queryClaudeModelsButton() const { return queryClaudeButton; }

    // The provider rows shown for the current provider (labels' texts and buttons' texts).
    QStringList visibleProviderRows() const;

    // The Skellan page's server list: name, URL and "****" per member of servers.json.
    QTreeWidget* serverList() const { return serversTree; }
    void refreshServerList();
    // The modal server editor: "Edit Server" for the current row when editing, else "Add Server".
    void showServerEditor(bool editSelected);

    // The profiles page's handlers: they write the profile at the combo's current place and
    // "Credentials".
    void switchProfile(const QString& name);
    void addProfile();
    void deleteProfile();
    void renameCurrentProfile(const QString& name);
    void storeProfileField(const char* key, const QString& text);
    void pickSshPublicKey();
    void generateSshKeys();
    void openAppDataFolder();

public slots:
    void refreshLocalModelList();
    void onLocalModelChosen(int index);
    void reloadLocalModelSettings();
    void openModelDownloads();
    void onLocalModelUninstalled(const QString& path);
    void loadLocalModel();
    void ejectLocalModel();
    void onAiProviderChanged(const QString& provider);
    // The provider's connection test and model lists (GlobalSettingsAiTests.cpp).
    void testAiProvider();
    void listOpenAiModels();
    void listClaudeModels();
    // The OpenAI account row (GlobalSettingsOpenAiAccounts.cpp).
    void refreshOpenAiAccountCombo(const QString& id);
    void selectOpenAiAccount(const QString& id);
    void addOpenAiAccount();
    void renameOpenAiAccount();
    void removeOpenAiAccount();
    void onOpenAiKeyEdited(const QString& text);

private:
    struct PageItem {
        QWidget* row = nullptr;
        QLabel* icon = nullptr;
        QLabel* text = nullptr;
        QListWidgetItem* item = nullptr;
        QString accent;
    };
    QListWidgetItem* addPageListItem(QListWidget* list, const QString& glyph, const QString& label, const QString& accent);
    void applyFormStyleSheet(QFormLayout* form);
    QString pageListStyle(const QString& accent) const;
    void highlightSelection();
    void highlightCurrent(QListWidgetItem* current);
    void highlightEntered(QListWidgetItem* entered);
    void clearHover();
    QWidget* labelPage(const QString& name);
    bool save(Vantorel::DicDocument& document);

    QWidget* buildAiPage();
    QWidget* buildAccountPage();
    QWidget* buildProfilesPage();
    QWidget* buildTeamsPage();
    QWidget* buildOrganisationsPage();
    QWidget* buildBlockchainPage();
    QWidget* buildServersPage();
    QWidget* buildFeaturesPage();
    void syncFeatureSwitches();
    void deleteSelectedServer();
    void testSelectedServer();
    void storeComputeBackend(const QString& text);
    void pickGuffFile();
    void resetParameterRow(const ParameterRow& row);
    void onParameterSliderMoved(const ParameterRow& row, int position);
    void onParameterValueEdited(const ParameterRow& row);
    void writeAiTimeoutSeconds(const char* key, const QString& text, int defaultSeconds);
    void writeCommitMessageStyle(const QString& text);
    void setModelStatus(const QString& text, const char* color);
    ParameterRow* contextRow();
    void setSliderQuietly(QSlider* slider, int minimum, int maximum, int position);
    void selectOpenAiModel(const QString& id);
    void selectClaudeModel(const QString& id);
    void storeOpenAiModelChoice();
    void storeClaudeModelChoice();
    void listModels(bool openAi);

    std::vector<ParameterRow> parameterRows;
    QListWidget* pageListWidget = nullptr;
    QStackedWidget* pages = nullptr;
    QScrollArea* pageScroll = nullptr;
    bool widenedToPages = false;
    QString formStyleSheet;
    int labelWidth = 250;
    QString hoverItemStyle = QStringLiteral("color: #a4a6b3;");
    QString selectedTextStyle = QStringLiteral("color: #d0d3df;");
    QString normalItemStyle = QStringLiteral("color: #68696d;");
    QList<PageItem> pageItems;
    QList<QWidget*> parameterRowLabels;
    QList<QWidget*> parameterRowWidgets;
    int maxContextLength = 8096;
    bool updatingControls = false;

    SettingsWriter* settingsWriter = nullptr;
    QLabel* saveStatus = nullptr;

    // The Blockchain, Skellan and Productivity pages.
    QFormLayout* blockchainForm = nullptr;
    QTreeWidget* serversTree = nullptr;
    QList<QCheckBox*> featureBoxes;
    // The profiles page's combo and its ten fields, in the page's order, by key.
    QComboBox* profileCombo = nullptr;
    QList<QPair<const char*, QLineEdit*>> profileEdits;
    QLineEdit* profileEdit(const char* key) const;
    QFormLayout* profileFieldsForm = nullptr;
    QLabel* profileNameRefusal = nullptr; // why a typed profile name was not taken
    void showProfileNameRefusal(const QString& text); // hidden when empty
    // The name field edits the current profile's name; without one it is read-only and says why.
    void showProfileNameEditable();
    // The account page's line with the commit identity that "Credentials" holds.
    QLineEdit* commitIdentityLine = nullptr;
    void showCommitIdentity();
    // Keeps the window within the available area of its screen.
    void fitToScreen();
    // Once shown, with the style sheet's fonts and margins in the pages' sizes: widens the window
    // (within the screen) so that no page scrolls sideways, a vertical scroll bar included.
    void widenToPages();
    // The profile at the combo's current place, or null when that place holds no profile of the
    // combo's text.
    Vantorel::DicVar* currentProfile() const;
    QString appDataFolderPath; // the account page's folder, taken when the page is built

    // The AI page.
    QFormLayout* aiForm = nullptr;
    QComboBox* providerCombo = nullptr;
    QLabel* backendLabel = nullptr;
    QComboBox* backendCombo = nullptr;
    QLabel* modelLabel = nullptr;
    QComboBox* modelCombo = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* updateButton = nullptr;
    QLabel* guffLabel = nullptr;
    QWidget* guffRow = nullptr;
    QLineEdit* guffField = nullptr;
    QPushButton* loadButton = nullptr;
    QPushButton* ejectButton = nullptr;
    QLabel* modelStatus = nullptr;
    QLabel* openAiAccountLabel = nullptr;
    QWidget* openAiAccountRow = nullptr;
    QComboBox* openAiAccountCombo = nullptr;
    QLabel* openAiKeyLabel = nullptr;
    QLineEdit* openAiKeyEdit = nullptr;
    QLabel* openAiModelLabel = nullptr;
    QWidget* openAiModelRow = nullptr;
    QComboBox* openAiModelCombo = nullptr;
    QPushButton* addAccountButton = nullptr;
    QPushButton* renameAccountButton = nullptr;
    QPushButton* removeAccountButton = nullptr;
    QPushButton* queryOpenAiButton = nullptr;
    QPushButton* queryClaudeButton = nullptr;
    QLabel* claudeKeyLabel = nullptr;
    QLineEdit* claudeKeyEdit = nullptr;
    QLabel* claudeModelLabel = nullptr;
    QWidget* claudeModelRow = nullptr;
    QComboBox* claudeModelCombo = nullptr;
    QLabel* claudeNote = nullptr;
    QPushButton* testButton = nullptr;
    QLabel* localAddressLabel = nullptr;
    QLineEdit* localAddressEdit = nullptr;
    QLabel* modelNameLabel = nullptr;
    QLineEdit* modelNameEdit = nullptr;
    QComboBox* styleCombo = nullptr;
    QCheckBox* splitBox = nullptr;
    QLineEdit* analysisTimeoutEdit = nullptr;
    QLineEdit* commitTimeoutEdit = nullptr;
    QLineEdit* openAiBaseEdit = nullptr;
    QLineEdit* anthropicBaseEdit = nullptr;
};

// "Seconds" of the AI group's time-out key: the stored milliseconds / 1000, or the default's.
QString readAiTimeoutSeconds(const char* key, int defaultMs);
// The first entry whose key holds "context_length", as an int; -1 without one.
template <typename Map>
int findGgufContextLength(const Map& metadata) {
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        if (it.key().contains(QLatin1String("context_length")))
            return static_cast<int>(it.value().u32);
    return -1;
}
// Every "*.gguf" under the models folder of the application-data folder, sub-folders included.
QStringList listLocalModelFiles();

} // namespace brantel::settings
