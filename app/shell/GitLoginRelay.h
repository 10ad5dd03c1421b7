#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <optional>

namespace brantel {

// What a git child asks when a server wants a login, in the words of git's credential protocol.
struct GitLoginQuestion {
    QString protocol; // "https", "http"
    QString host;     // with its port: "localhost:8443"
    QString path;     // empty unless credential.useHttpPath is set
    QString username; // the one the URL names, if any
    bool mayAsk = false; // the run lets the user be asked (else only stored logins answer)
    bool guiThreadWaits = false; // the GUI thread blocks until the asking run ends
    // "<protocol>://<host>[/<path>]"
    QString url() const;
};

struct GitLogin {
    QString username;
    QString password;
};

// What git reports once it has used a login: the server took it, or refused it.
enum class GitLoginVerdict { Accepted, Refused };

// The credentials layer answers: a login, or none (git then goes on without one and fails as it
// would). Both run on a thread of the relay; the answer may wait for the user.
struct GitLoginHandlers {
    // Called on the thread that starts a child, before its start.
    std::function<void()> prepare;
    std::function<std::optional<GitLogin>(const GitLoginQuestion&)> answer;
    std::function<void(const GitLoginQuestion&, const GitLogin&, GitLoginVerdict)> verdict;
};
void setGitLoginHandlers(GitLoginHandlers handlers);

// Makes the program's helper (brantel-git-credential, beside the program) the only credential
// helper of a git child: the list git read is cleared before it, so that git copies no login the
// program supplies into another of the user's stores; the helper asks the user's own helpers
// first itself and passes git's reports of their logins back to them. It reaches the program over
// a socket in a folder where only the user can make names ($XDG_RUNTIME_DIR, else a private
// folder of the data folder), and answers only from a live relay of the same user: once the
// program has ended a child's question goes unanswered, and git keeps no password anywhere. No
// password is ever in an argument, the environment, a file or a log. mayAsk: the user may be
// asked when nothing is stored (the GUI thread must be free to show the question);
// guiThreadWaits: the GUI thread blocks until the child ends. Adds nothing when the relay cannot
// run.
void addGitLoginRelay(QProcessEnvironment& environment, bool mayAsk, bool guiThreadWaits);

// The relay's socket, made when there is none yet (empty when the relay cannot run); for tests.
QString gitLoginRelaySocket();
// Takes the relay's socket and its folder away now, and makes none again: the process is about to
// end without its static teardown (endProcess), which would leave them behind.
void removeGitLoginRelaySocket();
// At start: removes this user's relay folders whose process is gone (a kill or a crash leaves
// them), those of earlier versions in the temporary folder too. Returns how many went.
int removeLeftGitLoginRelays();

} // namespace brantel
