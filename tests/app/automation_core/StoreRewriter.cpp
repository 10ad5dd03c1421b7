// Rewrites one large JSON document through the run store's writer until it is killed, so that
// a reader in another process can check that it never meets a partial file.
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cstdio>

#include "AutomationRunStore.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    QJsonArray warnings;
    for (int i = 0; i < 4000; ++i)
        warnings.append(QStringLiteral("warning %1 with some padding text to make the document large").arg(i));
    for (qint64 round = 0;; ++round) {
        QJsonObject manifest{{"status", "running"}, {"round", round}, {"warnings", warnings}};
        if (!brantel::automation::writeJsonFile(path, manifest))
            return 1;
        if (round == 0) {
            std::puts("writing");
            std::fflush(stdout);
        }
    }
}
