// Times the analyst's status snapshot and live diff tools against their git commands run alone,
// and a local-evidence turn (six tools, the prompt, the answer and the run bundle) against the
// sum of the git commands it runs, and the commit approval's repository state against
// `git status --porcelain=v2 -z` and `git hash-object --stdin-paths` of the paths it lists, on a
// repository with 20,000 modified and 20,000 untracked
// files and on a quarter of it, and prints the medians, the ratios and the growth.
#include "BenchSupport.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

#include "AgentGitCommand.h"
#include "AgentLiveCommit.h"
#include "AgentRuntimeService.h"
#include "AgentTools.h"
#include "ChildProcess.h"
#include "SettingsStores.h"

using namespace Agentic;

namespace {

using brantel::bench::printRatio;
using brantel::bench::printScaling;
using brantel::bench::warmedMedianMs;

// git -C repo <arguments> as the tools start it, output read and dropped.
QByteArray runGit(const QString& repo, const QStringList& arguments, const QByteArray& input = QByteArray()) {
    brantel::ChildProcessRequest request;
    request.program = QStringLiteral("git");
    request.arguments = QStringList{QStringLiteral("-C"), repo} + arguments;
    request.environment = agentGitEnvironment();
    request.finishTimeoutMs = 600000;
    request.standardInput = input;
    return brantel::runChildProcess(request).standardOutput;
}

// The reference of the repository state: the listing, then git hashing every listed path.
void statusAndHashObjects(const QString& repo) {
    const QByteArray listing =
        runGit(repo, {"status", "--porcelain=v2", "-z", "--no-renames", "--untracked-files=all"});
    QByteArray paths;
    for (const QByteArray& entry : listing.split('\0')) {
        // "? path", or "1" and seven more fields before the path.
        const int fields = entry.startsWith("? ") ? 1 : entry.startsWith("1 ") ? 8 : 0;
        qsizetype at = 0;
        for (int i = 0; i < fields && at >= 0; ++i)
            at = entry.indexOf(' ', at) + 1;
        if (fields > 0 && at > 0)
            paths += entry.mid(at) + '\n';
    }
    runGit(repo, {"hash-object", "--stdin-paths"}, paths);
}

void runAll(const QString& repo, const QList<QStringList>& commands) {
    for (const QStringList& command : commands)
        runGit(repo, command);
}

const QStringList workTreeCheck{"rev-parse", "--is-inside-work-tree"};
const QList<QStringList> statusCommands{{"status", "--porcelain=v1", "-b"}};
const QList<QStringList> diffCommands{{"diff", "--no-ext-diff", "--no-color"},
                                      {"diff", "--cached", "--no-ext-diff", "--no-color"},
                                      {"diff", "--stat", "--no-ext-diff", "--no-color"},
                                      {"diff", "--cached", "--stat", "--no-ext-diff", "--no-color"}};

// Every git command of a turn on a repository without a remote or an upstream.
QList<QStringList> turnCommands() {
    QList<QStringList> commands;
    for (int tool = 0; tool < 6; ++tool)
        commands.append(workTreeCheck);
    commands += QList<QStringList>{{"rev-parse", "--abbrev-ref", "HEAD"},
                                   {"rev-parse", "HEAD"},
                                   {"config", "--get", "branch.main.remote"},
                                   {"remote"},
                                   {"rev-parse", "--abbrev-ref", "--symbolic-full-name", "@{upstream}"},
                                   {"remote", "get-url", "--", "origin"}};
    commands += statusCommands;
    commands += diffCommands;
    commands.append({"log", "-n", "10", "--date=iso-strict", "--pretty=format:%H%x1f%an%x1f%ad%x1f%s%x1e"});
    commands += QList<QStringList>{{"remote"}, {"rev-parse", "--abbrev-ref", "HEAD"}, {"config", "--get", "branch.main.remote"}};
    return commands;
}

struct Times {
    double status = 0, diff = 0, turn = 0, state = 0;
};

Times measure(const QString& repo, int runs, const char* size) {
    AgentSettingsSnapshot settings;
    settings.providerName = QStringLiteral("OpenAI");
    settings.openAIModelName = QStringLiteral("gpt-5.5");
    settings.commitMessageStyle = QStringLiteral("balanced");
    Times ours, git;
    qsizetype listed = 0;
    ours.status = warmedMedianMs(runs, [&] { listed = getStatusSnapshot(repo)["changed_path_count"].toInteger(); });
    git.status = warmedMedianMs(runs, [&] { runAll(repo, statusCommands); });
    ours.diff = warmedMedianMs(runs, [&] { getLiveDiff(repo); });
    git.diff = warmedMedianMs(runs, [&] { runAll(repo, diffCommands); });
    const QList<QStringList> commands = turnCommands();
    bool saved = true;
    ours.turn = warmedMedianMs(runs, [&] {
        saved = !AgentRuntimeService::runTurn(settings, repo, QStringLiteral("What changed?")).run_directory.isEmpty() &&
                saved;
    });
    git.turn = warmedMedianMs(runs, [&] { runAll(repo, commands); });
    ours.state = warmedMedianMs(runs, [&] { commitRepositoryState(repo, true); });
    git.state = warmedMedianMs(runs, [&] { statusAndHashObjects(repo); });
    std::printf("%s (%lld changed paths%s)\n", size, static_cast<long long>(listed), saved ? "" : ", BUNDLE NOT SAVED");
    std::printf("  git status --porcelain=v1 -b                  %9.1f ms\n", git.status);
    printRatio("  getStatusSnapshot", git.status, ours.status);
    std::printf("  its four git diff commands                    %9.1f ms\n", git.diff);
    printRatio("  getLiveDiff", git.diff, ours.diff);
    std::printf("  the turn's %lld git commands                   %9.1f ms\n", static_cast<long long>(commands.size()),
                git.turn);
    printRatio("  local-evidence turn with its bundle", git.turn, ours.turn);
    std::printf("  git status -z and git hash-object --stdin-paths %7.1f ms\n", git.state);
    printRatio("  commitRepositoryState (new files included)", git.state, ours.state);
    return ours;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s REPO RUNS QUARTER_REPO\n", argv[0]);
        return 2;
    }
    brantel::bench::BenchHome home;
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Brantel"));
    brantel::loadSettingsStores();
    const int runs = std::max(1, std::atoi(argv[2]));
    const Times full = measure(QString::fromLocal8Bit(argv[1]), runs, "20,000 modified and 20,000 untracked files");
    const Times quarter = measure(QString::fromLocal8Bit(argv[3]), runs, "5,000 modified and 5,000 untracked files");
    printScaling("getStatusSnapshot", quarter.status, full.status);
    printScaling("getLiveDiff", quarter.diff, full.diff);
    printScaling("the local-evidence turn", quarter.turn, full.turn);
    printScaling("commitRepositoryState", quarter.state, full.state);
    return 0;
}
