/*
 * Saves a document and turns a failure into one text, kept and signalled on change.
 */
#include "SettingsWriter.h"

#include "DicDocument.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>

namespace brantel::settings {

bool SettingsWriter::save(Vantorel::DicDocument& document) {
    // A successful call need not clear errno, so an old code could pass for this save's reason.
    errno = 0;
    const bool saved = document.save();
    const int code = errno; // taken at once: the next call may change it
    QString text;
    if (!saved) {
        const QString file = QFileInfo(QString::fromUtf8(Vantorel::orEmpty(document.getPath()))).fileName();
        const QString reason = code != 0 ? QString::fromLocal8Bit(std::strerror(code)) : tr("the file could not be written");
        text = tr("Could not save %1: %2").arg(file.isEmpty() ? tr("the settings") : file, reason);
    }
    // Repeating the same failure emits nothing; the first success after one emits an empty text.
    if (text != problem) {
        problem = text;
        emit failureChanged(problem);
    }
    return saved;
}

} // namespace brantel::settings
