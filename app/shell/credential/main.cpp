// brantel-git-credential FOLDER INDEX ACTION: the one credential helper of a git child of the
// program (its list is reset before it, so that git copies no login the program supplies into
// another store). Git runs it through the shell with its action appended and the question on
// standard input.
//
// get: the user's own helpers first (git's list as it stood before the program's entries, those
// below INDEX, asked through `git credential fill` without any prompt), then the program's login
// relay in FOLDER. store and erase: told to the relay, and passed on to the user's helpers unless
// the relay says the login was its own. The relay counts only when FOLDER belongs to this user
// with no access for anyone else and the process listening on its socket runs as this user;
// otherwise, and when no relay listens (the program has ended), nothing is answered and nothing
// is passed on: no login leaves for a socket someone else made, and git never starts a
// credential daemon of its own.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr std::size_t answerLimit = 64 * 1024;
// The relay may wait for the user's answer to a question (it gives up after 15 minutes).
constexpr int relayWaitMs = 16 * 60 * 1000;
// Set for the git that asks the user's helpers: a helper of ours it reached anyway answers nothing.
constexpr char innerVariable[] = "BRANTEL_GIT_CREDENTIAL_INNER";

// SIGPIPE is ignored: a reader that went away ends the write with an error.
bool writeAll(int fd, const std::string& data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t put = ::write(fd, data.data() + done, data.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        done += std::size_t(put);
    }
    return true;
}

// Up to the end or the limit; waitMs < 0 waits as long as it takes.
std::string readAll(int fd, int waitMs)
{
    std::string data;
    char buffer[4096];
    for (;;) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, waitMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return data;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return data;
        data.append(buffer, std::size_t(got));
        if (data.size() > answerLimit)
            return std::string();
    }
}

// The value of "key=" in the protocol's lines; empty when it is not there.
std::string field(const std::string& text, const char* key)
{
    const std::string prefix = std::string(key) + '=';
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (text.compare(start, prefix.size(), prefix) == 0)
            return text.substr(start + prefix.size(), end - start - prefix.size());
        start = end + 1;
    }
    return std::string();
}

// `git credential VERB` over the user's own helpers: the list as git had it below the program's
// entries, no terminal or askpass prompt. Its output when it succeeded, else empty.
std::string userHelpers(const char* verb, const std::string& question, const char* ownIndex)
{
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0)
        return std::string();
    if (::pipe2(output, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return std::string();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(input[0], 0);
        ::dup2(output[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, 2);
        ::setenv("GIT_CONFIG_COUNT", ownIndex, 1);
        ::setenv("GIT_TERMINAL_PROMPT", "0", 1);
        // Set and empty: git asks no askpass program either (SSH_ASKPASS is read only when unset).
        ::setenv("GIT_ASKPASS", "", 1);
        ::setenv(innerVariable, "1", 1);
        ::execlp("git", "git", "credential", verb, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    std::string answer;
    if (child > 0) {
        writeAll(input[1], question);
        ::close(input[1]);
        answer = readAll(output[0], -1);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            answer.clear();
    } else {
        ::close(input[1]);
    }
    ::close(output[0]);
    return answer;
}

// A connection to the relay in folder, or -1: the folder must be this user's with no access for
// anyone else, its socket this user's, and the process that listens this user's.
int connectRelay(const char* folder)
{
    const uid_t user = ::getuid();
    const int directory = ::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0)
        return -1;
    struct stat info {};
    const bool folderSafe = ::fstat(directory, &info) == 0 && info.st_uid == user && (info.st_mode & 077) == 0;
    const bool socketSafe = folderSafe && ::fstatat(directory, "relay", &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                            S_ISSOCK(info.st_mode) && info.st_uid == user;
    int connection = -1;
    if (socketSafe) {
        // Through the folder already checked: no rename of a path part can swap it underneath.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/relay", directory);
        connection = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ucred peer{};
        socklen_t length = sizeof peer;
        if (connection >= 0 &&
            (::connect(connection, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
             ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != user)) {
            ::close(connection);
            connection = -1;
        }
    }
    ::close(directory);
    return connection;
}

// The relay's answer to the action; reached says whether a relay of this user took the question.
std::string askRelay(const char* folder, const char* action, const std::string& question, bool& reached)
{
    reached = false;
    const int connection = connectRelay(folder);
    if (connection < 0)
        return std::string();
    reached = writeAll(connection, std::string("action=") + action + '\n' + question);
    ::shutdown(connection, SHUT_WR);
    const std::string answer = reached ? readAll(connection, relayWaitMs) : std::string();
    ::close(connection);
    return answer;
}

void printLogin(const std::string& answer)
{
    const std::string user = field(answer, "username");
    const std::string password = field(answer, "password");
    if (user.empty() || password.empty())
        return;
    const std::string lines = "username=" + user + "\npassword=" + password + "\n";
    std::fwrite(lines.data(), 1, lines.size(), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    ::signal(SIGPIPE, SIG_IGN);
    if (argc != 4 || std::getenv(innerVariable))
        return 0;
    const char* folder = argv[1];
    const char* ownIndex = argv[2];
    const std::string action = argv[3];
    std::string question = readAll(0, -1);
    // git ends the question with an empty line; the helpers asked below get it the same way.
    while (!question.empty() && question.back() == '\n')
        question.pop_back();
    question += "\n\n";
    if (action == "get") {
        const std::string own = userHelpers("fill", question, ownIndex);
        if (!field(own, "username").empty() && !field(own, "password").empty()) {
            printLogin(own);
            return 0;
        }
        bool reached = false;
        printLogin(askRelay(folder, "get", question, reached));
        return 0;
    }
    if (action != "store" && action != "erase")
        return 0;
    bool reached = false;
    const std::string verdict = askRelay(folder, action.c_str(), question, reached);
    // A login the relay gave goes into no other store; without the relay the login's origin is
    // unknown, and it goes nowhere.
    if (!reached || field(verdict, "origin") == "relay")
        return 0;
    userHelpers(action == "store" ? "approve" : "reject", question, ownIndex);
    return 0;
}
