// brantel_process_end_driver: runs one git child, as every git the program starts, then ends the
// process the way the window's Quit does (endProcess, without the static teardown). Exit code 0.
#include "ChildProcess.h"
#include "ProcessEnd.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    brantel::ChildProcessRequest request;
    request.program = QStringLiteral("git");
    request.arguments = {QStringLiteral("--version")};
    const brantel::ChildProcessOutcome outcome = brantel::runChildProcess(request);
    brantel::endProcess(outcome.normalExit && outcome.exitCode == 0 ? 0 : 1);
    return 2;
}
