#pragma once

#include <QHash>
#include <QJsonArray>
#include <QModelIndex>
#include <QSet>
#include <QWidget>

class QCheckBox;
class QLabel;
class QListView;
class QProgressBar;
class QPushButton;
class QStandardItemModel;

namespace brantel::ai {

class DownloadManager;

// Picks a model from the compiled-in catalogue, shows its facts and licence, downloads it into
// the models folder with pause, resume and cancel, and deletes it again. A transfer writes
// "<file>.part" and takes the model's name only when complete.
class DownloadWindow : public QWidget {
    Q_OBJECT
public:
    explicit DownloadWindow(QWidget* parent = nullptr,
                            const QString& catalogue = QStringLiteral(":/resources/models.json"));

    // The models folder: the application-data folder followed by "models".
    static QString modelsFolder();

signals:
    void downloadFinished();
    void uninstallFinished(const QString& uninstalledGgufFile);

public slots:
    void onModelSelected(const QModelIndex& index);
    void downloadModel();
    void uninstallModel();
    void openHuggingFace();
    void updateDownloadProgress(const QString& url, qint64 starOffset, qint64 bytesReceived, qint64 bytesTotal);
    QString humanReadableSize(qint64 bytes);
    void togglePauseResume();
    void cancelDownload();
    void onDownloadStarted();
    void onDownloadFinished();
    void pauseDownload() {}
    void resumeDownload() {}

private:
    void loadCatalogue(const QString& path);
    void onLicenceAgreement(bool checked);
    void onTransferFinished(const QString& url);
    void onTransferError(const QString& url, const QString& error);
    void showFailure(const QString& reason);
    QString partPath() const { return localPath + QStringLiteral(".part"); }

    QListView* list = nullptr;
    QStandardItemModel* items = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* idLabel = nullptr;
    QLabel* descriptionLabel = nullptr;
    QLabel* contextLabel = nullptr;
    QLabel* sizeLabel = nullptr;
    QLabel* parametersLabel = nullptr;
    QLabel* performanceLabel = nullptr;
    QLabel* licenseLabel = nullptr;
    QLabel* statusLabel = nullptr;
    QPushButton* hubButton = nullptr;
    QPushButton* downloadButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QPushButton* uninstallButton = nullptr;
    QPushButton* pauseButton = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* remainingLabel = nullptr;
    QCheckBox* agreement = nullptr;
    DownloadManager* manager = nullptr;
    QJsonArray catalogueEntries;
    QString url;
    QString fileName;
    QString localPath;
    QString hubPage;
    QString sha256;
    // The selected entry's byte_length; 0 when the catalogue gives none.
    qint64 catalogueBytes = 0;
    // URLs paused by the user: their aborted transfer is no failure.
    QSet<QString> paused;
    // Where each running transfer's file goes, its checksum and size, by URL: a transfer finishes
    // for its own entry, whichever entry is selected then.
    struct Transfer {
        QString localPath;
        QString sha256;
        qint64 byteLength = 0;
    };
    QHash<QString, Transfer> transfers;
};

// The one download window, made on first use; shown and raised on every call.
DownloadWindow* showDownloadWindow();

} // namespace brantel::ai
