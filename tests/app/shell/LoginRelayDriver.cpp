// brantel_login_relay_driver REPO USER PASSWORD LIMIT_MS: the program's side of the login relay's
// tests, in a process of its own that the test can kill. Every question of the relay is answered
// with USER and PASSWORD; `git fetch origin` runs in REPO as a run that finishes what it began
// when the program ends first (its limit LIMIT_MS). Standard output says "relay <folder>" and
// "git <pid>" once it started, and "answered" when the relay has answered. Standard input then
// says how the process ends: "quit" as the window's Quit ends it (endProcess, which takes the
// relay away), "wait" after git's end ("ended <exit code>"); its end of input as "quit".
#include "ChildProcess.h"
#include "ChildProcessRun.h"
#include "GitLoginRelay.h"
#include "ProcessEnd.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QByteArray& line)
{
    std::fprintf(stdout, "%s\n", line.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The program's data folder, where a run's watcher leaves its record for the next start.
    QCoreApplication::setApplicationName(QStringLiteral("Brantel"));
    if (argc != 5)
        return 2;
    const QString user = QString::fromLocal8Bit(argv[2]);
    const QString password = QString::fromLocal8Bit(argv[3]);
    brantel::GitLoginHandlers handlers;
    handlers.answer = [user, password](const brantel::GitLoginQuestion&) -> std::optional<brantel::GitLogin> {
        say("answered");
        return brantel::GitLogin{user, password};
    };
    brantel::setGitLoginHandlers(handlers);
    brantel::ChildProcessRequest request;
    request.program = QStringLiteral("git");
    request.arguments = {QStringLiteral("-C"), QString::fromLocal8Bit(argv[1]), QStringLiteral("fetch"),
                         QStringLiteral("origin")};
    request.outlivesCaller = true;
    request.mayAskForLogin = false;
    request.finishTimeoutMs = QByteArray(argv[4]).toInt();
    brantel::ChildProcessRun run;
    if (!run.start(request))
        return 3;
    say("relay " + QFileInfo(brantel::gitLoginRelaySocket()).path().toLocal8Bit());
    say("git " + QByteArray::number(run.processId()));
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
        if (line == "wait") {
            int code = -1;
            QObject::connect(&run, &brantel::ChildProcessRun::finished,
                             [&code](const brantel::ChildProcessOutcome& outcome) { code = outcome.exitCode; });
            run.waitForFinished(120000);
            say("ended " + QByteArray::number(code));
            return 0;
        }
    }
    brantel::endProcess(0);
    return 0;
}
