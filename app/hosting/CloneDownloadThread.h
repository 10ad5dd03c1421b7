#pragma once

#include <QByteArray>
#include <QThread>

namespace brantel::hosting {

class SftpCloneEngine;

// Runs one SFTP clone on its own thread; the engine's progress and messages come out as
// signals, delivered queued to the dialog on the GUI thread.
class CloneDownloadThread : public QThread {
    Q_OBJECT
public:
    explicit CloneDownloadThread(SftpCloneEngine* engine, QObject* parent = nullptr);

signals:
    void progressUpdated(int percentage, QByteArray downloalFile, quint64 filesTransferred, quint64 bytesDownloaded,
                         quint64 fileSize);
    void progressMessage(QByteArray message);
    void cloneFinished();
    void cloneFailed();

protected:
    void run() override;

private:
    SftpCloneEngine* engine;
};

} // namespace brantel::hosting
