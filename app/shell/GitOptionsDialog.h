#pragma once

#include <QDialog>
#include <QStringList>

#include <array>
#include <cstdint>

#include "DicDocument.h"
#include "Str.h"

class QCheckBox;
class QComboBox;
class QScrollArea;
class QSpinBox;
class QToolButton;

namespace brantel {

// "Git Options": push, pull and pack options kept in "brantel_git_settings.json" and in the
// user's default git configuration, plus the experimental-features switch of "settings.json".
// Only the git keys whose widget the user changed are written back, so values the widgets
// cannot show exactly (a compression level of 9, an odd window memory) survive a plain Save.
class GitOptionsDialog : public QDialog {
    Q_OBJECT

public:
    explicit GitOptionsDialog(QWidget* parent);

    static Vantorel::Str settingsFilePath();

    QCheckBox* compressionBox() const { return compressionEnabled; }
    QCheckBox* deltaCompressionBox() const { return deltaCompression; }
    QSpinBox* threadsBox() const { return threads; }
    QSpinBox* bufferSizeBox() const { return bufferSize; }
    QComboBox* engineBox() const { return engine; }
    QCheckBox* experimentalBox() const { return experimentalFeatures; }
    QSpinBox* packWindowBox() const { return packWindow; }
    QSpinBox* packDepthBox() const { return packDepth; }
    QSpinBox* windowMemoryBox() const { return windowMemory; }
    QSpinBox* deltaCacheSizeBox() const { return deltaCacheSize; }
    QSpinBox* deltaCacheLimitBox() const { return deltaCacheLimit; }
    QCheckBox* useBitmapsBox() const { return useBitmaps; }
    QSpinBox* bigFileThresholdBox() const { return bigFileThreshold; }
    QScrollArea* advancedArea() const { return advancedScrollArea; }
    QToolButton* advancedToggle() const { return advancedButton; }

private slots:
    void onSaveClicked();
    void onCancelClicked();
    void toggleAdvancedSettings(bool checked);

private:
    // One git key per entry, in the order they are read and written; pack.window twice.
    enum GitValue {
        CoreCompression,
        DeltaCompressionWindow,
        PackThreads,
        BufferSize,
        PackWindow,
        PackDepth,
        PackWindowMemory,
        PackDeltaCacheSize,
        PackDeltaCacheLimit,
        PackUseBitmaps,
        PackBigFileThreshold,
        GitValueCount
    };

    void loadSettings();
    void loadGitConfig();
    void saveSettings();
    // Keys that could not be written are appended to failures; false when the configuration
    // could not be opened (already shown to the user).
    bool saveGitConfig(QStringList& failures);
    void watchUserChanges();
    std::int64_t widgetValue(int which) const;

    Vantorel::DicDocument document;

    QCheckBox* compressionEnabled = nullptr;
    QCheckBox* deltaCompression = nullptr;
    QSpinBox* threads = nullptr;
    QSpinBox* bufferSize = nullptr;
    QComboBox* engine = nullptr;
    QCheckBox* experimentalFeatures = nullptr;
    QSpinBox* packWindow = nullptr;
    QSpinBox* packDepth = nullptr;
    QSpinBox* windowMemory = nullptr;
    QSpinBox* deltaCacheSize = nullptr;
    QSpinBox* deltaCacheLimit = nullptr;
    QCheckBox* useBitmaps = nullptr;
    QSpinBox* bigFileThreshold = nullptr;
    QScrollArea* advancedScrollArea = nullptr;
    QToolButton* advancedButton = nullptr;

    // The values read from the git configuration; a key that was missing stays unset.
    std::array<std::int64_t, GitValueCount> loadedValues{};
    std::array<bool, GitValueCount> loadedPresent{};
    // Set once the user changes the widget behind the value.
    std::array<bool, GitValueCount> userChanged{};
};

} // namespace brantel
