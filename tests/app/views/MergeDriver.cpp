// brantel_merge_driver REPOSITORY: merges the repository's first other branch through the merge
// dialog in a process of its own, so that a test can kill the program while git merges. Exit
// code 0 once git has ended.
#include "ChildProcessRun.h"
#include "MergeBranchDialog.h"
#include "SettingsStores.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    brantel::loadSettingsStores();
    brantel::views::MergeBranchDialog dialog(app.arguments().at(1));
    QObject::connect(dialog.mergeProcess(), &brantel::ChildProcessRun::finished, &app, [&] { app.exit(0); },
                     Qt::QueuedConnection);
    dialog.onMergeClicked();
    // The click's checks run off the GUI thread first; the merge follows them, or nothing does.
    QTimer checks;
    QObject::connect(&checks, &QTimer::timeout, &app, [&] {
        if (!dialog.isChecking() && !dialog.mergeProcess()->isRunning())
            app.exit(1);
    });
    checks.start(20);
    return app.exec();
}
