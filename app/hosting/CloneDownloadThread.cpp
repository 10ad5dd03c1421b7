/*
 * Runs a clone on its own thread and passes the engine's callbacks on as signals, ending with
 * cloneFinished or cloneFailed; without an engine it emits neither.
 */
#include "CloneDownloadThread.h"

#include "SftpCloneEngine.h"

namespace brantel::hosting {

CloneDownloadThread::CloneDownloadThread(SftpCloneEngine* cloneEngine, QObject* parent)
    : QThread(parent), engine(cloneEngine)
{
    qRegisterMetaType<QByteArray>();
    qRegisterMetaType<quint64>();
}

void CloneDownloadThread::run()
{
    if (!engine)
        return;
    // Both callbacks are set before clone() starts and capture this thread object. The percentage
    // is cut, not rounded: 99.9 is sent as 99.
    engine->setProgressCallback([this](double percent, const std::string& file, size_t files, std::uint64_t done,
                                       std::uint64_t size) {
        emit progressUpdated(int(percent), QByteArray::fromStdString(file), quint64(files), quint64(done),
                             quint64(size));
    });
    engine->setMessageCallback([this](const std::string& text) { emit progressMessage(QByteArray::fromStdString(text)); });
    if (engine->clone())
        emit cloneFinished();
    else
        emit cloneFailed();
}

} // namespace brantel::hosting
