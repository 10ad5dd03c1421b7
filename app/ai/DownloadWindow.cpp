/*
 * Shows the model catalogue and lets the user download, pause, resume, cancel or delete a model.
 * Selecting a row fills url, fileName, localPath, sha256 and catalogueBytes, and the buttons act
 * on these fields. The files on disk decide the state shown: a final file means installed, a
 * partial one can be resumed, and with neither the licence box must be ticked first. A transfer
 * can outlive the selection, so its target and checksum are copied into transfers at the start,
 * and the slots for the manager's signals compare their URL with url before they touch the view.
 */
#include "DownloadWindow.h"

#include "AppData.h"
#include "DownloadManager.h"
#include "Log.h"
#include "StrText.h"
#include "UrlOpener.h"

#include <QCheckBox>
#include <QUrl>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>
#include <QFileInfo>
#include <QPointer>
#include <QtDebug>

namespace brantel::ai {

namespace {

const char* const agreementTooltip =
    "Please agree to the license terms by checking the box above to enable the download.";

} // namespace

DownloadWindow::DownloadWindow(QWidget* parent, const QString& catalogue) : QWidget(parent) {
    setObjectName(QStringLiteral("DownloadWindow"));
    resize(600, 550);
    list = new QListView(this);
    items = new QStandardItemModel(this);
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    nameLabel = label("nameLabel");
    idLabel = label("idLabel");
    descriptionLabel = label("descriptionLabel");
    contextLabel = label("contextLabel");
    sizeLabel = label("sizeLabel");
    parametersLabel = label("parametersLabel");
    performanceLabel = label("performanceLabel");
    licenseLabel = label("licenseLabel");
    licenseLabel->setOpenExternalLinks(true);
    statusLabel = label("statusLabel");
    agreement = new QCheckBox(QStringLiteral("I have read and agree to the terms provided in the License link."), this);
    hubButton = new QPushButton(QStringLiteral("View on Hugging Face"), this);
    downloadButton = new QPushButton(QStringLiteral("Download"), this);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    uninstallButton = new QPushButton(QStringLiteral("Uninstall"), this);
    pauseButton = new QPushButton(QStringLiteral("Pause"), this);
    progress = new QProgressBar(this);
    remainingLabel = new QLabel(QStringLiteral("Remaining: 0"), this);
    remainingLabel->setObjectName(QStringLiteral("remainingLabel"));
    // A child of the window, and the parent of its downloaders, so closing down the window object
    // destroys running transfers with it.
    manager = new DownloadManager(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list);
    auto* details = new QVBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{nameLabel, idLabel, descriptionLabel, contextLabel, sizeLabel,
                                                      parametersLabel, performanceLabel, licenseLabel, agreement,
                                                      statusLabel, hubButton})
        details->addWidget(w);
    layout->addLayout(details);
    layout->addWidget(progress);
    auto* row = new QHBoxLayout;
    row->addWidget(downloadButton);
    row->addWidget(cancelButton);
    row->addWidget(uninstallButton);
    row->addWidget(pauseButton);
    row->addStretch(1);
    row->addWidget(remainingLabel);
    layout->addLayout(row);

    uninstallButton->hide();
    pauseButton->hide();
    cancelButton->hide();
    // There is no licence to agree to until a row is chosen; onModelSelected enables the box for a
    // model that has no file on disk.
    agreement->setEnabled(false);
    downloadButton->setToolTip(QLatin1String(agreementTooltip));

    connect(pauseButton, &QPushButton::clicked, this, &DownloadWindow::togglePauseResume);
    connect(cancelButton, &QPushButton::clicked, this, &DownloadWindow::cancelDownload);
    connect(list, &QListView::clicked, this, &DownloadWindow::onModelSelected);
    connect(downloadButton, &QPushButton::clicked, this, &DownloadWindow::downloadModel);
    connect(uninstallButton, &QPushButton::clicked, this, &DownloadWindow::uninstallModel);
    connect(hubButton, &QPushButton::clicked, this, &DownloadWindow::openHuggingFace);
    connect(manager, &DownloadManager::progressUpdated, this, &DownloadWindow::updateDownloadProgress);
    connect(manager, &DownloadManager::downloadFinished, this, &DownloadWindow::onTransferFinished);
    connect(manager, &DownloadManager::downloadError, this, &DownloadWindow::onTransferError);
    connect(agreement, &QCheckBox::toggled, this, &DownloadWindow::onLicenceAgreement);
    // Comes last because it fills items and attaches it to list, which both have to exist by then.
    loadCatalogue(catalogue);
}

QString DownloadWindow::modelsFolder() {
    // "models" is joined without a separator, so the text from appDataFolder() has to end with
    // one.
    return QString::fromUtf8(appDataFolder().c_str()) + QStringLiteral("models");
}

// When the file is missing or is not valid JSON, the reason is logged and the list simply stays
// without rows.
void DownloadWindow::loadCatalogue(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "Failed to open models.json";
        Vantorel::Log::info("Failed to open models.json\n");
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        qWarning() << "JSON parsing failed: " << error.errorString();
        Vantorel::Log::info(toStr(QStringLiteral("JSON parsing failed: ") + error.errorString()));
        return;
    }
    // Row n of items is element n of this array, and onModelSelected relies on that, so sorting or
    // filtering only one of them would show the wrong entry. A document that is not an array gives
    // no rows.
    catalogueEntries = document.array();
    for (const QJsonValue& value : catalogueEntries) {
        // An element that is not an object becomes an empty entry but still gets its row, which
        // keeps rows and elements in step.
        const QJsonObject entry = value.toObject();
        auto* item = new QStandardItem(entry.value(QLatin1String("name")).toString());
        item->setData(entry.value(QLatin1String("description")).toString(), Qt::UserRole + 1);
        item->setData(entry.value(QLatin1String("context_size")).toInt(), Qt::UserRole + 2);
        // toInteger keeps 64 bits: a model of 5000000000 bytes would not fit into the int that is
        // enough for the context size.
        item->setData(entry.value(QLatin1String("byte_length")).toInteger(), Qt::UserRole + 3);
        item->setEditable(false);
        items->appendRow(item);
    }
    list->setModel(items);
}

void DownloadWindow::onLicenceAgreement(bool checked) {
    downloadButton->setEnabled(checked);
    downloadButton->setToolTip(checked ? QString() : QLatin1String(agreementTooltip));
}

// Rebuilds the details and buttons from the catalogue row and the files on disk. It is also called
// after a deletion and after a failed transfer, to show what is really left.
void DownloadWindow::onModelSelected(const QModelIndex& index) {
    // Emptied first, so that an early return leaves a name which checkModelFileName refuses.
    fileName.clear();
    if (!index.isValid() || index.row() >= catalogueEntries.size())
        return;
    const QJsonObject entry = catalogueEntries.at(index.row()).toObject();
    const qint64 byteLength = entry.value(QLatin1String("byte_length")).toInteger();
    nameLabel->setText(QStringLiteral("Model Name: ") + entry.value(QLatin1String("name")).toString());
    idLabel->setText(QStringLiteral("Model Id: ") + entry.value(QLatin1String("huggingface_model_id")).toString());
    descriptionLabel->setText(QStringLiteral("Description: ") + entry.value(QLatin1String("description")).toString());
    contextLabel->setText(QStringLiteral("Context Size: ") +
                          QString::number(entry.value(QLatin1String("context_size")).toInt()));
    sizeLabel->setText(QStringLiteral("Size: ") + humanReadableSize(byteLength));
    parametersLabel->setText(QStringLiteral("Parameters: ") + entry.value(QLatin1String("parameters")).toString());
    performanceLabel->setText(QStringLiteral("Performance: ") + entry.value(QLatin1String("performance")).toString());
    licenseLabel->setText(QStringLiteral("<a href='") +
                          modelHubUrl(entry.value(QLatin1String("license_url")).toString()).toHtmlEscaped() +
                          QStringLiteral("'>") + entry.value(QLatin1String("license")).toString().toHtmlEscaped() +
                          QStringLiteral("</a>"));
    const QString page = entry.value(QLatin1String("huggingface_url")).toString();
    hubPage = page.isEmpty() ? QString() : modelHubUrl(page);
    hubButton->setVisible(!page.isEmpty());
    sha256 = entry.value(QLatin1String("sha256")).toString();
    catalogueBytes = byteLength;

    // This rewritten address, not the catalogue's own link, is the key used in the manager, in
    // transfers and in paused.
    url = modelHubUrl(entry.value(QLatin1String("download_link")).toString());
    // The last segment as the server names it, then fully decoded: an encoded "/" stays in the
    // name (and is refused) instead of splitting it.
    fileName = QUrl::fromPercentEncoding(QUrl(url).path(QUrl::FullyEncoded).section(QLatin1Char('/'), -1).toUtf8());
    localPath = modelsFolder() + QLatin1Char('/') + fileName;

    if (QFile::exists(localPath)) {
        agreement->setChecked(true);
        agreement->setEnabled(false);
        statusLabel->setText(QStringLiteral("Status: Installed ✅"));
        cancelButton->hide();
        pauseButton->hide();
        uninstallButton->show();
        downloadButton->hide();
        const qint64 size = QFileInfo(localPath).size();
        // Received equals total here, which gives 100 percent and the "Download Complete" text.
        updateDownloadProgress(url, 0, size, size);
    } else if (QFile::exists(partPath())) {
        // A partial download: the catalogue's size stands in until the server announces one.
        agreement->setChecked(true);
        agreement->setEnabled(false);
        const qint64 size = QFileInfo(partPath()).size();
        statusLabel->setText(QStringLiteral("Status: Not Installed ❌"));
        uninstallButton->hide();
        cancelButton->show();
        pauseButton->show();
        // A transfer goes on while another row is shown, so on coming back to it the manager is
        // asked whether it still runs.
        pauseButton->setText(manager->isDownloading(url) ? QStringLiteral("Pause") : QStringLiteral("Resume"));
        downloadButton->hide();
        // The start is what the disk holds and the total is what is left: 300 of 1000 bytes give
        // 300 * 100 / 1000 = 30 percent. The lower bound of 1 keeps the total acceptable to
        // updateDownloadProgress when the catalogue names no size or a smaller one.
        updateDownloadProgress(url, size, 0, std::max<qint64>(byteLength - size, 1));
    } else {
        statusLabel->setText(QStringLiteral("Status: Not Installed ❌"));
        uninstallButton->hide();
        pauseButton->hide();
        cancelButton->hide();
        downloadButton->show();
        downloadButton->setEnabled(false);
        agreement->setChecked(false);
        agreement->setEnabled(true);
        // Called directly because setChecked(false) emits no toggled signal when the box was
        // already clear, and the tooltip would then keep its earlier text.
        onLicenceAgreement(false);
        updateDownloadProgress(url, 0, 0, byteLength);
    }
}

void DownloadWindow::showFailure(const QString& reason) {
    statusLabel->setText(QStringLiteral("Status: Download failed: ") + reason);
}

// Starts a new transfer and resumes a partial one alike. Which of the two it is depends only on
// whether the partial file already holds bytes.
void DownloadWindow::downloadModel() {
    if (!list->currentIndex().isValid())
        return;
    // Address and name are both checked before anything is created, so a refusal leaves no new
    // folder or file behind.
    if (const QString refused = checkModelUrl(QUrl(url)); !refused.isEmpty()) {
        showFailure(refused);
        return;
    }
    if (const QString refused = checkModelFileName(fileName); !refused.isEmpty()) {
        showFailure(refused);
        return;
    }
    QDir().mkpath(modelsFolder());
    auto* file = new QFile(partPath());
    Vantorel::Log::info(toStr(QStringLiteral("Downloading file ") + fileName + QLatin1Char('\n')));
    // Append puts new bytes behind those of an earlier attempt and creates the file when there is
    // none.
    if (!file->open(QIODevice::Append)) {
        // The manager has not taken the file over yet, so it is still owned here.
        delete file;
        qWarning() << "Failed to open file for writing";
        Vantorel::Log::info("Failed to open file for writing\n");
        return;
    }
    paused.remove(url);
    // Recorded before the start, so that even a signal sent at once finds its entry. The values
    // are copied because the fields change with the next selection.
    transfers.insert(url, Transfer{localPath, sha256, catalogueBytes});
    manager->startDownload(url, file);
    statusLabel->setText(QStringLiteral("Status: Downloading..."));
    pauseButton->show();
    cancelButton->show();
    downloadButton->hide();
}

// A pause keeps the partial file and the entry in transfers. A resume goes through downloadModel
// again, which repeats the checks and replaces that entry.
void DownloadWindow::togglePauseResume() {
    if (manager->isDownloading(url)) {
        // Marked before the manager stops the transfer, because onTransferError stays silent for a
        // marked URL.
        paused.insert(url);
        manager->pauseDownload(url);
        pauseButton->setText(QStringLiteral("Resume"));
        statusLabel->setText(QStringLiteral("Status: Paused"));
    } else {
        downloadModel();
        pauseButton->setText(QStringLiteral("Pause"));
    }
}

void DownloadWindow::cancelDownload() {
    manager->cancelDownload(url);
    // Without its entry, a finish signal for this URL is ignored by onTransferFinished.
    transfers.remove(url);
    // A paused transfer has no downloader left; its partial file goes as well.
    QFile::remove(partPath());
    uninstallModel();
    // uninstallModel refreshes the view only after it has deleted an installed file, so the
    // buttons and the progress are reset here for the other case.
    pauseButton->hide();
    cancelButton->hide();
    downloadButton->show();
    progress->setValue(0);
    remainingLabel->setText(QStringLiteral("Remaining: 0"));
    // The signal is shared with a completed installation, so a receiver cannot take it as proof
    // that a model is now present.
    emit downloadFinished();
}

void DownloadWindow::uninstallModel() {
    Vantorel::Log::info(toStr(QStringLiteral("Uninstalling LLM Model ") + localPath + QLatin1Char('\n')));
    if (QFile::exists(localPath)) {
        if (QFile::remove(localPath)) {
            Vantorel::Log::info("File deleted successfully.\n");
            emit uninstallFinished(localPath);
            // Looks at the disk again, which brings back the licence box and the Download button
            // unless a partial file is there too.
            onModelSelected(list->currentIndex());
        } else {
            Vantorel::Log::error("Failed to delete file.\n");
        }
    } else {
        Vantorel::Log::warning(toStr(QStringLiteral("File or directory does not exist: ") + localPath + QLatin1Char('\n')));
    }
}

void DownloadWindow::openHuggingFace() {
    if (!hubPage.isEmpty())
        brantel::openUrl(QUrl(hubPage));
}

void DownloadWindow::onTransferFinished(const QString& finishedUrl) {
    const auto found = transfers.constFind(finishedUrl);
    // No entry means that the transfer was cancelled or has been dealt with already.
    if (found == transfers.constEnd())
        return;
    // Copied, because erase destroys the element that found points to and the values are needed
    // below.
    const Transfer transfer = *found;
    transfers.erase(found);
    // Works on the recorded paths instead of the fields, since another row may be selected by now.
    // Until this succeeds the model exists only as its ".part" file.
    const QString failed =
        completeModelFile(transfer.localPath + QStringLiteral(".part"), transfer.localPath, transfer.sha256,
                          transfer.byteLength);
    if (finishedUrl != url) {
        // Another entry is shown: the log tells, and selecting this one shows its state.
        Vantorel::Log::info(toStr(failed.isEmpty() ? QStringLiteral("Download finished: ") + transfer.localPath + QLatin1Char('\n')
                                                   : QStringLiteral("Download failed: ") + failed + QLatin1Char('\n')));
        return;
    }
    if (!failed.isEmpty()) {
        // The refresh sets the status text itself, so the reason has to be written after it. After
        // a wrong checksum the partial file is gone and Download is offered; otherwise the kept
        // file shows as Resume.
        onModelSelected(list->currentIndex());
        showFailure(failed);
        return;
    }
    statusLabel->setText(QStringLiteral("Status: Installed ✅"));
    onDownloadFinished();
}

void DownloadWindow::onTransferError(const QString& failedUrl, const QString& error) {
    transfers.remove(failedUrl);
    // A pause the user asked for is not a failure. The mark is used up here, so a later error of
    // the same URL is reported.
    if (paused.remove(failedUrl))
        return;
    if (failedUrl != url) {
        Vantorel::Log::info(toStr(QStringLiteral("Download failed: ") + error + QLatin1Char('\n')));
        return;
    }
    // The manager dropped the URL before it sent the signal, so a partial file left on disk is
    // shown with Resume, not Pause.
    onModelSelected(list->currentIndex());
    showFailure(error);
}

void DownloadWindow::onDownloadFinished() {
    pauseButton->hide();
    cancelButton->hide();
    downloadButton->hide();
    uninstallButton->show();
    emit downloadFinished();
}

void DownloadWindow::onDownloadStarted() {
    pauseButton->show();
    cancelButton->show();
    pauseButton->setText(QStringLiteral("Pause"));
}

void DownloadWindow::updateDownloadProgress(const QString& forUrl, qint64 start, qint64 received, qint64 total) {
    // A total of -1 means the server has not announced one (yet).
    if (forUrl != url || total <= 0)
        return;
    // The total covers this transfer only, so start + total is the whole file: with 300 bytes on
    // disk and 350 of 700 received, 650 * 100 / 1000 gives 65. The product is taken in 64 bits and
    // narrowed to int only as a percentage.
    progress->setValue(int((start + received) * 100 / (start + total)));
    if (received == total)
        remainingLabel->setText(QStringLiteral("Download Complete: %1").arg(humanReadableSize(start + total)));
    else
        remainingLabel->setText(QStringLiteral("Downloaded: %1 / Remaining: %2")
                                    .arg(humanReadableSize(start + received), humanReadableSize(total - received)));
}

// Units are steps of 1024: 1536 gives "1.50 KB" and 1048576 gives "1.00 MB". The last value still
// shown in KB, 1048575, rounds to "1024.00 KB", and a size missing from the catalogue appears as
// "0.00 KB".
QString DownloadWindow::humanReadableSize(qint64 bytes) {
    if (bytes <= 1048575)
        return QString::number(double(bytes) / 1024.0, 'f', 2) + QStringLiteral(" KB");
    if (bytes >= 1073741824)
        return QString::number(double(bytes) / 1073741824.0, 'f', 2) + QStringLiteral(" GB");
    return QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral(" MB");
}

DownloadWindow* showDownloadWindow() {
    // QPointer turns null when the window is destroyed, so the next call builds a new one. Until
    // then the same window is shown again and keeps its selection and its transfers.
    static QPointer<DownloadWindow> window;
    if (!window)
        window = new DownloadWindow();
    window->show();
    window->raise();
    return window;
}

} // namespace brantel::ai
