// brantel_pull_driver REPOSITORY: runs one background pull of origin/main in a process of its own,
// as the scheduler would, so that a test can kill the program part-way. Exit code 0 when the pull
// succeeded.
#include "GitPullDialog.h"
#include "SettingsStores.h"

#include <QApplication>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    brantel::loadSettingsStores();
    Vantorel::GameScript values;
    values.addString(Vantorel::Str("path"), app.arguments().at(1).toUtf8().constData());
    values.addString(Vantorel::Str("remote"), "origin");
    values.addString(Vantorel::Str("branch"), "main");
    GitPullDialog pull(&values, nullptr, GitPullDialog::Background);
    if (pull.isCompleted())
        return 1;
    QObject::connect(&pull, &GitPullDialog::completed, &app, [&] { app.exit(pull.pullSucceeded() ? 0 : 1); },
                     Qt::QueuedConnection);
    return app.exec();
}
