// The local model controls of the AI page: the model files in the models folder, the chosen
// file, the parameter rows with the context-size curve, and loading and ejecting the shared
// model. Loading and ejecting take the model's lock and refuse while a job uses the model.
#include "GlobalSettingsDialog.h"

#include "AppData.h"
#include "BezierPath.h"
#include "DicVar.h"
#include "DownloadWindow.h"
#include "GameVarSetters.h"
#include "GuiEvents.h"
#include "LlamaClient.h"
#include "LlamaModel.h"
#include "Log.h"
#include "SettingHelpers.h"
#include "SettingsStores.h"
#include "SharedLlamaModel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>

namespace brantel::settings {

namespace {



// Turns a slider place x, in context-size units, into the context size shown for it. It must pass
// the same curve arguments as contextTime(), which goes the other way; changing one alone would
// make slider and field disagree.
float contextValue(double minimum, double maximum, double x) {
    return Vantorel::computeBezierValue(float(minimum), float(maximum), float(minimum), float(maximum), float(maximum), 0.0f, float(x),
                              0.001f);
}

// Gives the slider place for context size y. Callers multiply the result by 100, because the
// sliders work in hundredths.
float contextTime(double minimum, double maximum, double y) {
    return Vantorel::computeBezierTime(float(minimum), float(maximum), float(minimum), float(maximum), float(maximum), 0.0f, float(y),
                             0.001f);
}

} // namespace

// The name "models" is appended without a separator, so appDataFolder() has to end in one. A
// missing folder gives an empty list.
QStringList listLocalModelFiles() {
    const QString folder = QString::fromUtf8(Vantorel::orEmpty(appDataFolder())) + QStringLiteral("models");
    Vantorel::Log::infof("Brantel model path: %s\n", folder.toUtf8().constData());
    QStringList files;
    if (!QFileInfo(folder).isDir())
        return files;
    // The iterator promises no order, so callers can't count on files being sorted.
    QDirIterator walk(folder, {QStringLiteral("*.gguf")}, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext())
        files << QFileInfo(walk.next()).absoluteFilePath();
    return files;
}

// The pointer goes into parameterRows and holds only until that vector grows or is rebuilt. It is
// null when no row has the key, so callers test it.
GlobalSettingsDialog::ParameterRow* GlobalSettingsDialog::contextRow() {
    for (ParameterRow& row : parameterRows)
        if (row.key == QLatin1String("context_size"))
            return &row;
    return nullptr;
}

void GlobalSettingsDialog::setSliderQuietly(QSlider* slider, int minimum, int maximum, int position) {
    // The earlier flag is restored instead of cleared, so a caller that has already raised it
    // stays protected. It goes up before setRange(), which can itself move the slider's value.
    const bool was = updatingControls;
    updatingControls = true;
    slider->setRange(minimum, maximum);
    slider->setValue(position);
    updatingControls = was;
}

void GlobalSettingsDialog::setModelStatus(const QString& text, const char* color) {
    modelStatus->setText(text);
    modelStatus->setStyleSheet(QStringLiteral("color: %1;").arg(QLatin1String(color)));
    // Handling events here lets the text appear before a long step such as loading starts. Other
    // handlers may run during this call.
    processGuiEvents();
}

// Rebuilds the list, keeps the selected entry where it still exists, and picks a model only when
// the file field is empty. The stored file has priority; otherwise the current entry is taken with
// a context size of 4096.
void GlobalSettingsDialog::refreshLocalModelList() {
    updatingControls = true;
    const QString remembered = modelCombo->currentText();
    {
        // Clearing and filling the combo changes its current index, and that must not look like a
        // choice by the user.
        const QSignalBlocker blocker(modelCombo);
        modelCombo->clear();
        const QStringList files = listLocalModelFiles();
        if (files.isEmpty()) {
            modelCombo->addItem(tr("No models found"));
            updatingControls = false;
            return;
        }
        for (const QString& file : files) {
            const QFileInfo info(file);
            // Takes the name of the folder above the one holding the file: models/acme/repo/x.gguf
            // is listed as "x.gguf (acme)". The full path is kept as the item's data.
            const QString owner = QFileInfo(info.absolutePath()).dir().dirName();
            modelCombo->addItem(QStringLiteral("%1 (%2)").arg(info.fileName(), owner), file);
        }
        if (!remembered.isEmpty()) {
            const int index = modelCombo->findText(remembered);
            if (index >= 0)
                modelCombo->setCurrentIndex(index);
        }
        updatingControls = false;
    }
    // A filled field means a file is already chosen, and refreshing the list must not replace it.
    if (!guffField->text().isEmpty())
        return;
    const QString stored = readSettingText(aiSettingsGroup(), "guff_file");
    // The lookup compares whole path strings, so a stored file that is no longer listed isn't
    // found and the current entry is used instead.
    const int storedIndex = modelCombo->findData(stored);
    if (!stored.isEmpty() && storedIndex >= 0) {
        modelCombo->setCurrentIndex(storedIndex);
        guffField->setText(stored);
        return;
    }
    if (modelCombo->currentText().isEmpty())
        return;
    const QString path = modelCombo->currentData().toString();
    guffField->setText(path);
    aiSettingsGroup()->get("guff_file")->setString(path.toUtf8().constData());
    setGameVarInt(aiSettingsGroup()->get("context_size"), 4096);
    if (!loadSharedLlamaModel()) {
        Vantorel::Log::infof("Local Llama not loaded, please load model at Settings->Credentials->AI\n");
        return;
    }
    maxContextLength = findGgufContextLength(sharedLlamaModel()->parseGGUF(path.toStdString()));
    if (ParameterRow* row = contextRow(); row && row->slider) {
        row->value = 4096;
        row->minimum = 512;
        row->maximum = maxContextLength;
        // The slider counts in hundredths: 512 becomes 51200, and a limit of 8192 becomes 819200.
        // The position for 4096 comes from the curve, not from 4096 * 100.
        setSliderQuietly(row->slider, 51200, maxContextLength * 100,
                         static_cast<int>(contextTime(512, maxContextLength, 4096) * 100));
        row->field->setText(QStringLiteral("4096"));
    }
    save(credentialsDocument);
}

void GlobalSettingsDialog::onLocalModelChosen(int index) {
    // A combo without a current entry reports -1.
    if (index < 0)
        return;
    const QString path = modelCombo->itemData(index).toString();
    guffField->setText(path);
    // A temporary model reads the file's metadata; the shared model is neither used nor replaced.
    // The limit is set before the slider's range, because onParameterSliderMoved() calculates with
    // it.
    maxContextLength = findGgufContextLength(ai::LlamaModel().parseGGUF(path.toStdString()));
    Vantorel::Log::infof("Max Context Length: %d\n", maxContextLength);
    if (ParameterRow* row = contextRow(); row && row->slider)
        row->slider->setRange(51200, maxContextLength * 100);
    processGuiEvents();
    aiSettingsGroup()->get("guff_file")->setString(path.toUtf8().constData());
    save(credentialsDocument);
}

// The order matters: the document is reloaded, then the file is settled, then its context limit,
// and last the rows, since the context row's slider place depends on that limit.
void GlobalSettingsDialog::reloadLocalModelSettings() {
    credentialsDocument.reload();
    refreshLocalModelList();
    const QString stored = readSettingText(aiSettingsGroup(), "guff_file");
    if (stored.isEmpty() && !modelCombo->currentText().isEmpty()) {
        const QString path = modelCombo->currentData().toString();
        guffField->setText(path);
        aiSettingsGroup()->get("guff_file")->setString(path.toUtf8().constData());
        save(credentialsDocument);
    }
    // Read again because the block above may just have stored a file.
    const QString guff = readSettingText(aiSettingsGroup(), "guff_file");
    if (!guff.isEmpty()) {
        maxContextLength = findGgufContextLength(ai::LlamaModel().parseGGUF(guff.toStdString()));
        Vantorel::Log::infof("Max Context Length: %d\n", maxContextLength);
        if (ParameterRow* row = contextRow())
            row->maximum = maxContextLength;
    }
    // Keeps the slider and field handlers from writing rounded values back while the rows are
    // filled.
    updatingControls = true;
    for (ParameterRow& row : parameterRows) {
        const QByteArray key = row.key.toUtf8();
        int position = static_cast<int>(row.value * 100);
        // A key not stored yet receives the row's own value; a stored one replaces it. A value of
        // 0.5 puts the slider at 50.
        if (!aiSettingsGroup()->has(key.constData())) {
            setGameVarDouble(aiSettingsGroup()->get(key.constData()), row.value);
            save(credentialsDocument);
        } else {
            row.value = readSettingText(aiSettingsGroup(), key.constData()).toDouble();
            position = row.key == QLatin1String("context_size")
                           ? static_cast<int>(contextTime(row.minimum, row.maximum, row.value) * 100)
                           : static_cast<int>(row.value * 100);
        }
        if (row.slider) {
            // The range comes first, as setValue() would otherwise be cut to the old one.
            row.slider->setRange(static_cast<int>(row.minimum * 100), static_cast<int>(row.maximum * 100));
            row.slider->setValue(position);
        }
        if (row.field)
            row.field->setText(generalNumber(row.value));
    }
    updatingControls = false;
}

void GlobalSettingsDialog::openModelDownloads() {
    ai::DownloadWindow* window = ai::showDownloadWindow();
    if (!window)
        return;
    // Opening the downloads again may return the same window; the unique connection keeps one
    // finished download from refreshing the list twice.
    connect(window, &ai::DownloadWindow::downloadFinished, this, &GlobalSettingsDialog::refreshLocalModelList,
            Qt::UniqueConnection);
    connect(window, &ai::DownloadWindow::uninstallFinished, this, &GlobalSettingsDialog::onLocalModelUninstalled,
            Qt::UniqueConnection);
}

void GlobalSettingsDialog::onLocalModelUninstalled(const QString& path) {
    // The field is cleared before the refresh because refreshLocalModelList() chooses another file
    // only when it is empty. Removing a file that isn't chosen changes no setting.
    if (guffField->text() == path) {
        guffField->clear();
        aiSettingsGroup()->get("guff_file")->setString("");
        save(credentialsDocument);
    }
    refreshLocalModelList();
}

void GlobalSettingsDialog::loadLocalModel() {
    if (sharedLlamaModel()) {
        ejectButton->show();
        loadButton->hide();
        return;
    }
    // Held until the method returns, so it covers both the load and the publication of the new
    // model.
    const ai::ModelChangeLock lock;
    if (!lock.owns()) {
        setModelStatus(tr("The local model is in use (%1); try again when it finishes.").arg(lock.user()), "orange");
        return;
    }
    // The load handles pending events; a second click must not start another one.
    loadButton->setEnabled(false);
    ejectButton->setEnabled(false);
    setModelStatus(tr("Loading Llama Model..."), "orange");
    auto* model = new ai::LlamaModel(nullptr);
    const bool loaded = model->loadModelFromSettings(QString());
    const QString guff = readSettingText(aiSettingsGroup(), "guff_file");
    loadButton->setEnabled(true);
    ejectButton->setEnabled(true);
    if (!loaded) {
        // Never published: no other thread can have seen it.
        delete model;
        Vantorel::Log::infof("Error loading AI Llama model: %s\n", guff.toUtf8().constData());
        setModelStatus(tr("Error loading Llama Model: ") + QStringLiteral("- - - - -"), "red");
        return;
    }
    // From here on other code can reach the model, so it is published only after a successful load
    // and while the lock is held.
    replaceSharedLlamaModel(model);
    loadButton->hide();
    ejectButton->show();
    Vantorel::Log::infof("AI Llama loaded: %s\n", guff.toUtf8().constData());
    // The numbers come from the stored settings, not from the model object.
    const auto value = [](const char* key) { return generalNumber(readSettingText(aiSettingsGroup(), key).toDouble()); };
    setModelStatus(tr("Loaded Llama Model with Context Size %1, Temperature %2, Top K %3, and Repetition Penalty %4")
                       .arg(value("context_size"), value("temperature"), value("top-k"), value("repetition_penalty")),
                   "green");
}

void GlobalSettingsDialog::ejectLocalModel() {
    if (!sharedLlamaModel())
        return;
    // The lock is taken before the shared pointer is cleared, so a running job doesn't lose its
    // model.
    const ai::ModelChangeLock lock;
    if (!lock.owns()) {
        setModelStatus(tr("The local model is in use (%1); try again when it finishes.").arg(lock.user()), "orange");
        return;
    }
    replaceSharedLlamaModel(nullptr);
    loadButton->show();
    ejectButton->hide();
    setModelStatus(tr("Ejected Llama Model"), "green");
}

void GlobalSettingsDialog::onParameterSliderMoved(const ParameterRow& row, int position) {
    if (updatingControls)
        return;
    // Changing the field below could call onParameterValueEdited(), which would move the slider
    // again; the flag makes that call return at once.
    updatingControls = true;
    const QByteArray key = row.key.toUtf8();
    QLineEdit* field = row.field;
    if (row.key == QLatin1String("context_size")) {
        // Hundredths are dropped before the curve is applied: position 409650 gives x = 4096.
        // Other rows keep them, so 80 becomes 0.8.
        const int x = static_cast<int>(position * 0.01);
        const float y = contextValue(row.minimum, maxContextLength, x);
        Vantorel::Log::infof("val %d -> %f\n", x, double(y));
        field->setText(QString::number(static_cast<int>(y)));
        setGameVarInt(aiSettingsGroup()->get(key.constData()), static_cast<int>(y));
    } else {
        const double value = position / 100.0;
        field->setText(generalNumber(value));
        setGameVarDouble(aiSettingsGroup()->get(key.constData()), value);
    }
    save(credentialsDocument);
    updatingControls = false;
}

void GlobalSettingsDialog::onParameterValueEdited(const ParameterRow& row) {
    if (updatingControls)
        return;
    updatingControls = true;
    bool ok = false;
    const double value = row.field->text().toDouble(&ok);
    // Text that isn't a number, empty text included, leaves the slider, the setting and the file
    // as they were.
    if (!ok) {
        updatingControls = false;
        return;
    }
    if (row.key == QLatin1String("context_size")) {
        const float t = contextTime(row.minimum, row.maximum, value);
        Vantorel::Log::infof("newValue %f -> %f\n", value, double(t));
        row.slider->setValue(static_cast<int>(t * 100));
    } else {
        // The slider keeps two decimals, but the typed value is what gets stored: 0.125 puts the
        // slider at 12 and still saves 0.125.
        row.slider->setValue(static_cast<int>(value * 100));
    }
    setGameVarDouble(aiSettingsGroup()->get(row.key.toUtf8().constData()), value);
    save(credentialsDocument);
    updatingControls = false;
}

// Acts only while Ctrl is held, and then returns the slider, field and setting to row.value.
void GlobalSettingsDialog::resetParameterRow(const ParameterRow& row) {
    if (!(QApplication::keyboardModifiers() & Qt::ControlModifier))
        return;
    int position = static_cast<int>(row.value * 100);
    // The upper bound is never below the lower one, which std::clamp requires. With a minimum of
    // 512 and a maximum of -1 both bounds become 512.
    if (row.key == QLatin1String("context_size"))
        position = static_cast<int>(std::clamp<double>(Vantorel::computeBezierTime(float(row.minimum), float(row.maximum),
                                                                         float(row.minimum), float(row.maximum),
                                                                         float(row.maximum), 0.0f, float(row.value), 1.0f),
                                                       row.minimum, std::max(row.minimum, row.maximum)) *
                                    100);
    // updatingControls isn't raised here, so moving the slider may write a rounded value through
    // its handler. The field and setting are therefore written afterwards, from row.value itself.
    row.slider->setValue(position);
    row.field->setText(generalNumber(row.value));
    setGameVarDouble(aiSettingsGroup()->get(row.key.toUtf8().constData()), row.value);
    save(credentialsDocument);
}

} // namespace brantel::settings
