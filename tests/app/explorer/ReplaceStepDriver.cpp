// brantel_replace_step_driver STEP REPOSITORY HOLD_PATH STARTED_MARK: runs the explorer's Reset
// or Checkout (STEP) of the repository, answering its question with Yes, and holds it where
// libgit2 is about to write HOLD_PATH into the work tree: STARTED_MARK is made then, and the
// process waits there (at most 60 s) for the test to kill it. Exit code 0 when the step ended.
#include "Corvane.h"
#include "CorvaneForm.h"
#include "ScriptedPrompts.h"
#include "SettingsStores.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QThread>

#include <git2.h>
#include <git2/sys/filter.h>

namespace {

QByteArray heldPath;
QString startedMark;

// A filter for every path (no attributes), which filters none: it only holds the write.
int holdAt(git_filter*, void**, const git_filter_source* source, const char**)
{
    if (git_filter_source_mode(source) == GIT_FILTER_TO_WORKTREE && heldPath == git_filter_source_path(source)) {
        QFile(startedMark).open(QIODevice::WriteOnly);
        for (int i = 0; i < 1200; ++i)
            QThread::msleep(50);
    }
    return GIT_PASSTHROUGH;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 5)
        return 2;
    heldPath = arguments.at(3).toUtf8();
    startedMark = arguments.at(4);
    brantel::loadSettingsStores();
    git_libgit2_init();
    static git_filter hold = GIT_FILTER_INIT;
    hold.check = holdAt;
    if (git_filter_register("brantel-test-hold", &hold, 200) != 0)
        return 3;
    brantel::test::ScriptedPrompts prompts;
    prompts.answer(QMessageBox::Yes);
    Corvane explorer(nullptr, false);
    explorer.ui->lineEditPath->setText(arguments.at(2));
    if (arguments.at(1) == QLatin1String("Reset"))
        explorer.resetHard();
    else if (arguments.at(1) == QLatin1String("Checkout"))
        explorer.checkout();
    else
        return 2;
    return 0;
}
