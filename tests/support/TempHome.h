#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>

namespace brantel::test {

// Points HOME, the XDG folders and git's global configuration at a fresh temporary folder for
// the lifetime of the object, and restores the previous environment afterwards.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir.path(); }
    // The application-data folder a program named `program` gets under this home.
    QString appData(const QString& program) const;
    // A fresh sub-folder of the home.
    QString folder(const QString& name) const;

private:
    void set(const char* name, const QByteArray& value);

    QTemporaryDir dir;
    std::map<QByteArray, std::pair<bool, QByteArray>> saved;
};

} // namespace brantel::test
