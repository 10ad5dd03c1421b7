#pragma once

#include <QObject>
#include <QString>

namespace Vantorel {
class DicDocument;
}

namespace brantel::settings {

// The settings window's one way to a file: every page control that changed a document saves it
// through here. A save that fails is reported as "Could not save %1: %2" (the file name, the
// system's reason) until a save succeeds; the document's codec keeps every secret protected on
// each save, and nothing here logs a value.
class SettingsWriter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool save(Vantorel::DicDocument& document);
    // The text of the last failure; empty once a save has succeeded.
    QString failure() const { return problem; }

signals:
    void failureChanged(const QString& text);

private:
    QString problem;
};

} // namespace brantel::settings
