#include "GitOptionsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <git2.h>

#include <limits>
#include <memory>

#include "AppData.h"
#include "FileData.h"
#include "Folder.h"
#include "IconFont.h"
#include "Log.h"
#include "Prompts.h"
#include "SettingsStores.h"

namespace brantel {

using Vantorel::Log;

namespace {

constexpr std::int64_t kib = 1024;
constexpr std::int64_t mib = 1024 * 1024;
constexpr char16_t glyphShow = 0xF078;
constexpr char16_t glyphHide = 0xF077;

const char* const gitKeys[] = {
    "core.compression",     "pack.window",     "pack.threads",          "brantel.bufferSize",
    "pack.window",          "pack.depth",      "pack.windowMemory",     "pack.deltaCacheSize",
    "pack.deltaCacheLimit", "pack.useBitmaps", "pack.bigFileThreshold",
};

int clampedInt(std::int64_t value) {
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

QSpinBox* spinBox(int minimum, int maximum) {
    auto* box = new QSpinBox;
    box->setRange(minimum, maximum);
    return box;
}

struct ConfigHandle {
    ConfigHandle() { git_libgit2_init(); }
    ~ConfigHandle() {
        git_config_free(config);
        git_libgit2_shutdown();
    }
    ConfigHandle(const ConfigHandle&) = delete;
    ConfigHandle& operator=(const ConfigHandle&) = delete;
    bool open() { return git_config_open_default(&config) == 0; }
    git_config* config = nullptr;
};

} // namespace

GitOptionsDialog::GitOptionsDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("Git Options"));
    auto* mainLayout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    mainLayout->addLayout(grid);

    compressionEnabled = new QCheckBox;
    deltaCompression = new QCheckBox;
    threads = spinBox(1, 16);
    bufferSize = spinBox(0, 1024);
    engine = new QComboBox;
    engine->addItems({QStringLiteral("Git"), QStringLiteral("libgit2")});
    experimentalFeatures = new QCheckBox;

    grid->addWidget(new QLabel(tr("<b>Git Push Settings</b>")), 0, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Compression Enabled:")), 1, 0);
    grid->addWidget(compressionEnabled, 1, 1);
    grid->addWidget(new QLabel(tr("Delta Compression:")), 2, 0);
    grid->addWidget(deltaCompression, 2, 1);
    grid->addWidget(new QLabel(tr("Threads:")), 3, 0);
    grid->addWidget(threads, 3, 1);
    grid->addWidget(new QLabel(tr("Buffer Size (KB):")), 4, 0);
    grid->addWidget(bufferSize, 4, 1);
    grid->addWidget(new QLabel(tr("<b>Git Pull Settings</b>")), 5, 0, 1, 2);
    grid->addWidget(new QLabel(tr("Engine:")), 6, 0);
    grid->addWidget(engine, 6, 1);
    grid->addWidget(new QLabel(tr("Experimental Features:")), 7, 0);
    grid->addWidget(experimentalFeatures, 7, 1);

    advancedButton = new QToolButton;
    advancedButton->setCheckable(true);
    advancedButton->setFont(loadFontAwesomeFont());
    advancedButton->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    advancedButton->setText(QString(QChar(glyphShow)));
    auto* header = new QHBoxLayout;
    header->addWidget(advancedButton);
    header->addWidget(new QLabel(tr("<b>Advanced Git Pack Settings</b>")));
    header->addStretch();
    grid->addLayout(header, 8, 0, 1, 2);

    packWindow = spinBox(0, 100);
    packDepth = spinBox(0, 100);
    windowMemory = spinBox(0, 2048);
    deltaCacheSize = spinBox(0, 1024);
    deltaCacheLimit = spinBox(0, 1024);
    useBitmaps = new QCheckBox;
    bigFileThreshold = spinBox(0, 1024);

    auto* advanced = new QWidget;
    auto* advancedGrid = new QGridLayout(advanced);
    const std::pair<const char*, QWidget*> rows[] = {
        {"Pack Window:", packWindow},
        {"Pack Depth:", packDepth},
        {"Window Memory (MB):", windowMemory},
        {"Delta Cache Size (MB):", deltaCacheSize},
        {"Delta Cache Limit (KB):", deltaCacheLimit},
        {"Use Bitmaps:", useBitmaps},
        {"Big File Threshold (MB):", bigFileThreshold},
    };
    int row = 0;
    for (const auto& [label, widget] : rows) {
        advancedGrid->addWidget(new QLabel(tr(label)), row, 0);
        advancedGrid->addWidget(widget, row, 1);
        ++row;
    }
    advancedScrollArea = new QScrollArea;
    advancedScrollArea->setWidgetResizable(true);
    advancedScrollArea->setWidget(advanced);
    advancedScrollArea->hide();
    grid->addWidget(advancedScrollArea, 9, 0, 1, 2);

    mainLayout->addStretch();
    auto* buttons = new QHBoxLayout;
    auto* cancelButton = new QPushButton(tr("Cancel"));
    auto* saveButton = new QPushButton(tr("Save"));
    buttons->addWidget(cancelButton);
    buttons->addWidget(saveButton);
    mainLayout->addLayout(buttons);

    connect(advancedButton, &QToolButton::toggled, this, &GitOptionsDialog::toggleAdvancedSettings);
    connect(saveButton, &QPushButton::clicked, this, &GitOptionsDialog::onSaveClicked);
    connect(cancelButton, &QPushButton::clicked, this, &GitOptionsDialog::onCancelClicked);

    loadSettings();
    watchUserChanges();
    resize(550, 425);
}

Vantorel::Str GitOptionsDialog::settingsFilePath() {
    std::string path = appDataFolder().c_str() ? appDataFolder().c_str() : "";
    path += "brantel_git_settings.json";
    return Vantorel::Str(path.c_str());
}

void GitOptionsDialog::loadSettings() {
    const Vantorel::Str path = settingsFilePath();
    if (Vantorel::fileExists(path)) {
        std::unique_ptr<Vantorel::FileData> data(Vantorel::FileData::open(path));
        if (!data || !document.parse(data.get()))
            prompts().warning(this, tr("Error"), tr("Failed to load Git settings."));
    } else {
        prompts().information(this, tr("Info"), tr("No previous Git settings found, using defaults."));
    }

    compressionEnabled->setChecked(document.getBool("compressionEnabled", true));
    deltaCompression->setChecked(document.getBool("deltaCompression", true));
    threads->setValue(document.getInt("threads", 1));
    bufferSize->setValue(document.getInt("bufferSize", 0));
    engine->setCurrentText(QString::fromUtf8(document.getString("engine", Vantorel::Str("Git")).c_str()));

    if (settingsDocument.has("experimental_features"))
        experimentalFeatures->setChecked(
            settingsDocument.getString("experimental_features", Vantorel::Str()) == "Enable");

    loadGitConfig();
}

void GitOptionsDialog::loadGitConfig() {
    ConfigHandle handle;
    if (!handle.open()) {
        prompts().warning(this, tr("Error"), tr("Failed to load Git config."));
        return;
    }
    for (int i = 0; i < GitValueCount; ++i) {
        std::int64_t value = 0;
        bool present = false;
        if (i == PackUseBitmaps) {
            int flag = 0;
            present = git_config_get_bool(&flag, handle.config, gitKeys[i]) == 0;
            value = flag ? 1 : 0;
        } else {
            present = git_config_get_int64(&value, handle.config, gitKeys[i]) == 0;
        }
        loadedPresent[i] = present;
        loadedValues[i] = present ? value : 0;
    }

    // A missing key leaves its widget at the JSON or default value.
    auto apply = [this](int which, auto&& set) {
        if (loadedPresent[which])
            set(loadedValues[which]);
    };
    apply(CoreCompression, [this](std::int64_t v) { compressionEnabled->setChecked(v != 0); });
    apply(DeltaCompressionWindow, [this](std::int64_t v) { deltaCompression->setChecked(v != 0); });
    apply(PackThreads, [this](std::int64_t v) { threads->setValue(clampedInt(v)); });
    apply(BufferSize, [this](std::int64_t v) { bufferSize->setValue(clampedInt(v)); });
    apply(PackWindow, [this](std::int64_t v) { packWindow->setValue(clampedInt(v)); });
    apply(PackDepth, [this](std::int64_t v) { packDepth->setValue(clampedInt(v)); });
    apply(PackWindowMemory, [this](std::int64_t v) { windowMemory->setValue(clampedInt(v / mib)); });
    apply(PackDeltaCacheSize, [this](std::int64_t v) { deltaCacheSize->setValue(clampedInt(v / mib)); });
    apply(PackDeltaCacheLimit, [this](std::int64_t v) { deltaCacheLimit->setValue(clampedInt(v / kib)); });
    apply(PackUseBitmaps, [this](std::int64_t v) { useBitmaps->setChecked(v != 0); });
    apply(PackBigFileThreshold, [this](std::int64_t v) { bigFileThreshold->setValue(clampedInt(v / mib)); });
}

void GitOptionsDialog::watchUserChanges() {
    auto mark = [this](int which) { return [this, which] { userChanged[which] = true; }; };
    connect(compressionEnabled, &QCheckBox::toggled, this, mark(CoreCompression));
    connect(deltaCompression, &QCheckBox::toggled, this, mark(DeltaCompressionWindow));
    connect(threads, &QSpinBox::valueChanged, this, mark(PackThreads));
    connect(bufferSize, &QSpinBox::valueChanged, this, mark(BufferSize));
    connect(packWindow, &QSpinBox::valueChanged, this, mark(PackWindow));
    connect(packDepth, &QSpinBox::valueChanged, this, mark(PackDepth));
    connect(windowMemory, &QSpinBox::valueChanged, this, mark(PackWindowMemory));
    connect(deltaCacheSize, &QSpinBox::valueChanged, this, mark(PackDeltaCacheSize));
    connect(deltaCacheLimit, &QSpinBox::valueChanged, this, mark(PackDeltaCacheLimit));
    connect(useBitmaps, &QCheckBox::toggled, this, mark(PackUseBitmaps));
    connect(bigFileThreshold, &QSpinBox::valueChanged, this, mark(PackBigFileThreshold));
}

std::int64_t GitOptionsDialog::widgetValue(int which) const {
    switch (which) {
    case CoreCompression:
        return compressionEnabled->isChecked() ? -1 : 0;
    case DeltaCompressionWindow:
        return deltaCompression->isChecked() ? 10 : 0;
    case PackThreads:
        return threads->value();
    case BufferSize:
        return bufferSize->value();
    case PackWindow:
        return packWindow->value();
    case PackDepth:
        return packDepth->value();
    case PackWindowMemory:
        return windowMemory->value() * mib;
    case PackDeltaCacheSize:
        return deltaCacheSize->value() * mib;
    case PackDeltaCacheLimit:
        return deltaCacheLimit->value() * kib;
    case PackUseBitmaps:
        return useBitmaps->isChecked() ? 1 : 0;
    case PackBigFileThreshold:
        return bigFileThreshold->value() * mib;
    default:
        return 0;
    }
}

void GitOptionsDialog::toggleAdvancedSettings(bool checked) {
    advancedScrollArea->setVisible(checked);
    advancedButton->setText(QString(QChar(checked ? glyphHide : glyphShow)));
}

void GitOptionsDialog::onSaveClicked() {
    saveSettings();
    accept();
}

void GitOptionsDialog::onCancelClicked() {
    reject();
}

void GitOptionsDialog::saveSettings() {
    document.setBool("compressionEnabled", compressionEnabled->isChecked());
    document.setBool("deltaCompression", deltaCompression->isChecked());
    document.setInt("threads", threads->value());
    document.setInt("bufferSize", bufferSize->value());
    document.setString("engine", Vantorel::Str(engine->currentText().toUtf8().constData()));

    QStringList failures;
    const auto saveProgramSettings = [&failures] {
        if (!settingsDocument.save())
            failures << QStringLiteral("settings.json could not be written.");
    };
    if (experimentalFeatures->isChecked()) {
        settingsDocument.setString("experimental_features", Vantorel::Str("Enable"));
        saveProgramSettings();
    } else if (settingsDocument.has("experimental_features")) {
        settingsDocument.setString("experimental_features", Vantorel::Str("Disable"));
        saveProgramSettings();
    }

    if (!document.saveAs(settingsFilePath())) {
        Log::errorf("Could not write %s\n", settingsFilePath().c_str());
        failures << QStringLiteral("%1 could not be written.").arg(QString::fromUtf8(settingsFilePath().c_str()));
    }
    const bool configOpened = saveGitConfig(failures);

    // Success is only said once everything, the git configuration included, was written.
    if (failures.isEmpty() && configOpened)
        prompts().information(this, tr("Settings Saved"), tr("Your Git options have been successfully saved."));
    else if (!failures.isEmpty())
        prompts().warning(this, tr("Error"),
                          tr("Your Git options could not be saved completely:\n%1").arg(failures.join('\n')));
}

bool GitOptionsDialog::saveGitConfig(QStringList& failures) {
    ConfigHandle handle;
    if (!handle.open()) {
        prompts().warning(this, tr("Error"), tr("Failed to save Git config."));
        return false;
    }
    // Both pack.window entries compare with the one value read, so the second one ("Pack
    // Window") is the one that stays when both were changed.
    for (int i = 0; i < GitValueCount; ++i) {
        if (!userChanged[i])
            continue;
        const std::int64_t value = widgetValue(i);
        if (loadedPresent[i] && value == loadedValues[i])
            continue;
        if (git_config_set_int64(handle.config, gitKeys[i], value) != 0) {
            const git_error* error = git_error_last();
            const QString reason = QString::fromUtf8(error && error->message ? error->message : "unknown libgit2 error");
            Log::errorf("Could not write the git setting %s: %s\n", gitKeys[i], reason.toUtf8().constData());
            failures << QStringLiteral("%1: %2").arg(QString::fromUtf8(gitKeys[i]), reason);
        }
    }
    return true;
}

} // namespace brantel
