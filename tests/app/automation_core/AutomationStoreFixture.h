#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <ostream>

#include "AutomationRunStore.h"
#include "TempHome.h"

// Readable failure output for texts.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* out) {
    *out << '[' << list.join(QStringLiteral("\", \"")).prepend('"').append('"').toStdString() << ']';
}

namespace brantel::test {

// A fresh home per test, so that the application-data store is the test's own.
class AutomationStoreTest : public ::testing::Test {
protected:
    AutomationStoreTest() : home(std::make_unique<TempHome>()) {}

    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
    }

    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QJsonObject readObject(const QString& path) {
        return QJsonDocument::fromJson(read(path)).object();
    }

    // A bundle folder under the runs root with the given manifest (none when empty).
    static QString bundle(const QString& name, const QByteArray& manifest) {
        const QString dir = automation::automationRunsRootPath() + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        if (!manifest.isEmpty())
            write(dir + QStringLiteral("/manifest.json"), manifest);
        return dir;
    }

    std::unique_ptr<TempHome> home;
};

} // namespace brantel::test
