#pragma once

#include "AppData.h"
#include "AppTestSupport.h"
#include "DicDocument.h"
#include "DicVar.h"
#include "ProviderConnection.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"
#include "SecretFields.h"
#include "TempHome.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkProxy>

// A home of its own with the settings documents loaded from it, what the prompts layer showed,
// and the settings files as they lie on disk.
class SettingsFilesTest : public ::testing::Test {
protected:
    SettingsFilesTest() { brantel::loadSettingsStores(); }
    // Network tests shorten the time limits and route other hosts through a fake proxy.
    ~SettingsFilesTest() override {
        brantel::settings::setConnectionTimeLimitsForTesting(0, 0);
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    }

    QString appFile(const QString& name) const { return home.appData(QCoreApplication::applicationName()) + "/" + name; }
    QByteArray fileBytes(const QString& name) const {
        QFile file(appFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeFile(const QString& name, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(appFile(name)).absolutePath());
        QFile file(appFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Writes the file and loads the documents from it again.
    void startWith(const QString& name, const QByteArray& bytes) {
        writeFile(name, bytes);
        brantel::loadSettingsStores();
    }
    // group/key (or group/entry/key) of a file as a fresh document reads it; "<none>" when absent.
    QString fileValue(const QString& name, const QStringList& path) const {
        Vantorel::DicDocument document;
        if (name == QLatin1String("credentials.json"))
            brantel::useCredentialsProtection(document);
        if (name == QLatin1String("servers.json"))
            brantel::useServersProtection(document);
        document.load(Vantorel::Str(appFile(name).toUtf8().constData()));
        Vantorel::DicVar* node = &document.getRoot();
        for (const QString& part : path) {
            const QByteArray key = part.toUtf8();
            if (!node->has(key.constData()))
                return QStringLiteral("<none>");
            node = node->get(key.constData());
        }
        return QString::fromUtf8(Vantorel::orEmpty(node->getValue()));
    }
    const brantel::test::ScriptedPrompts::Shown* lastShown() const {
        return prompts.shown.isEmpty() ? nullptr : &prompts.shown.last();
    }

    brantel::test::TempHome home;
    brantel::test::OffscreenApp app;
    brantel::test::InfoLogCapture log;
    brantel::test::ScriptedPrompts prompts;
};
