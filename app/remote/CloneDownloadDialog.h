#pragma once

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QQueue>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

namespace brantel::remote {

// The byte-count text: "512.00 B", "1.50 KB", ... up to TB.
QString formatByteSize(double bytes);

// The window of a resumable clone: what goes where, the current file's progress, bytes, a
// moving-average speed with an estimate, and the engine's messages. Fed by the download
// thread's signals on the GUI thread.
class CloneDownloadDialog : public QDialog {
    Q_OBJECT
public:
    CloneDownloadDialog(const QString& remoteRepoPath, const QString& hostName, const QString& localRepoPath,
                        QWidget* parent = nullptr);

    static QString formatSize(double bytes) { return formatByteSize(bytes); }

    bool finished = false;
    bool paused = false;

    QString rateText() const;
    QString objectsText() const;
    QString remainingText() const;
    QString logText() const;
    bool logShown() const;
    QString pauseCaption() const;
    // The next update's measured time since the last sample, for tests.
    void setElapsedForTest(qint64 milliseconds) { forcedElapsed = milliseconds; }

public slots:
    void updateProgress(int percentage, QByteArray file, quint64 filesTransferred, quint64 bytesDownloaded,
                        quint64 fileSize);
    void appendMessage(QByteArray message);

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void toggleLogView(bool checked);
    void handlePauseResume();

private:
    QElapsedTimer speedTimer;
    qint64 forcedElapsed = -1;
    quint64 lastBytes = 0;
    QQueue<double> speedSamples;

    QVBoxLayout* layout = nullptr;
    QProgressBar* progressBar = nullptr;
    QLabel* objectsLabel = nullptr;
    QLabel* refsLabel = nullptr;
    QLabel* currentFile = nullptr;
    QLabel* downloadedBytes = nullptr;
    QLabel* totalSize = nullptr;
    QLabel* remainingSize = nullptr;
    QLabel* downloadRate = nullptr;
    QToolButton* detailsButton = nullptr;
    QTextEdit* logView = nullptr;
    QPushButton* pauseButton = nullptr;
    QHBoxLayout* buttonRow = nullptr;
};

} // namespace brantel::remote
