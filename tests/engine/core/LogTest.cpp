/*
 * Follows messages from the static Log class to the places they can end up: a history ring and a
 * queue per channel, text files, registered callbacks, message boxes and standard output.
 * LogHistory and LogQueue are first tested alone, then through Log. Log's state is shared by the
 * whole process and outlives a test, so the tests look at the newest entries or overfill a buffer
 * instead of expecting it to start empty. The fixture gives each test its own temporary folder and
 * removes the callbacks afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "Log.h"
#include "LogHistory.h"
#include "LogQueue.h"
#include "LogStream.h"

using namespace Vantorel;
namespace fs = std::filesystem;

namespace {

// Binary mode and a whole-buffer read keep line ends and a missing final newline, since the tests
// compare file contents exactly.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Str newest(LogHistory* history)
{
    return history->getEntry(history->getPosition() - 1);
}

// Standard output of fn, through a temporary file standing in for descriptor 1.
template <typename Fn>
std::string captureStdout(const fs::path& file, Fn fn)
{
    // Text already buffered has to reach the real output before descriptor 1 is switched, or it
    // would end up in the captured file.
    std::fflush(stdout);
    int saved = dup(1);
    FILE* sink = std::fopen(file.c_str(), "wb");
    dup2(fileno(sink), 1);
    fn();
    // What fn printed may still sit in the stdio buffer; flushing before the descriptor is
    // restored sends it to the file.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    std::fclose(sink);
    return readFile(file);
}

struct Received {
    int type;
    std::string text;
};
// Guards the list below, because a callback runs on whichever thread logs. The tests that read the
// list without the lock do all their logging on their own thread.
std::mutex receivedMutex;
std::vector<Received> received;

// A callback is given the message but not its channel, so the number is built into the function:
// each Type yields a separate function to register. A null message is stored as an empty string,
// since std::string cannot be built from null.
template <int Type>
void record(Str message)
{
    std::lock_guard<std::mutex> guard(receivedMutex);
    received.push_back({Type, message.c_str() ? message.c_str() : ""});
}

// Callbacks stay registered for the whole process, so one left behind would keep adding to the
// list during later tests. Type 5 is the notify channel, which has a callback but neither a
// history nor a queue.
void unregisterAll()
{
    for (int type = 0; type <= 5; ++type)
        Log::registerCallback(nullptr, type);
}

class LogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp() replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/brantel-log-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
        {
            std::lock_guard<std::mutex> guard(receivedMutex);
            received.clear();
        }
    }
    void TearDown() override
    {
        unregisterAll();
        // The log keeps its files open; removing them is fine on Linux.
        fs::remove_all(dir);
    }
    // The trailing slash is needed because enableFiles() puts folder and file name together as
    // they are.
    std::string folder() const { return dir.string() + "/"; }
    std::string file(const char* name) const { return readFile(dir / name); }

    fs::path dir;
};

} // namespace

TEST(LogHistoryTest, RingWrapsAtTheStartOfTheAddAfterCapacity)
{
    LogHistory history(100);
    EXPECT_EQ(history.getPosition(), 0);
    EXPECT_TRUE(history.getEntry(0).isEmpty());
    for (int i = 0; i < 100; ++i)
        history.add(Str(("line " + std::to_string(i)).c_str()));
    EXPECT_EQ(history.getPosition(), 100);
    EXPECT_STREQ(history.getEntry(0).c_str(), "line 0");
    EXPECT_STREQ(history.getEntry(99).c_str(), "line 99");

    history.add(Str("line 100"));
    EXPECT_EQ(history.getPosition(), 1);
    EXPECT_STREQ(history.getEntry(0).c_str(), "line 100");
    EXPECT_STREQ(history.getEntry(1).c_str(), "line 1");
    EXPECT_TRUE(history.getEntry(100).isEmpty());
    EXPECT_TRUE(history.getEntry(-1).isEmpty());

    // These 99 lines fill slots 1 to 99, which brings the position back to 100 with the newest
    // line in the last slot.
    for (int i = 101; i < 200; ++i)
        history.add(Str(("line " + std::to_string(i)).c_str()));
    EXPECT_EQ(history.getPosition(), 100);
    EXPECT_STREQ(history.getEntry(99).c_str(), "line 199");
}

TEST(LogQueueTest, KeepsTheMostRecentLinesInOrder)
{
    LogQueue queue(2000);
    for (int i = 1; i <= 2000; ++i)
        queue.push(Str(std::to_string(i).c_str()));
    EXPECT_EQ(queue.getCount(), 2000);
    // Unlike the history, the queue is indexed by age: 0 is the oldest line kept and getCount() -
    // 1 the newest.
    EXPECT_STREQ(queue.getEntry(0).c_str(), "1");

    queue.push(Str("2001")); // pushes out the first line
    EXPECT_EQ(queue.getCount(), 2000);
    EXPECT_STREQ(queue.getEntry(0).c_str(), "2");
    EXPECT_STREQ(queue.getEntry(1999).c_str(), "2001");
    EXPECT_TRUE(queue.getEntry(2000).isEmpty());
    EXPECT_TRUE(queue.getEntry(-1).isEmpty());
}

TEST_F(LogTest, QueuesAreCreatedOnceAndFedByTheirChannels)
{
    Log::createQueues();
    LogQueue* info = Log::getQueue(Log::Info);
    ASSERT_NE(info, nullptr);
    for (int type = 0; type <= 4; ++type)
        EXPECT_NE(Log::getQueue(type), nullptr) << type;
    EXPECT_EQ(Log::getQueue(5), nullptr);
    // A second call must keep the existing queues, as pointers handed out earlier would otherwise
    // dangle and collected lines be lost.
    Log::createQueues();
    EXPECT_EQ(Log::getQueue(Log::Info), info);

    // 2001 lines are one more than the queue holds, so whatever earlier tests left is pushed out
    // along with "q0", and the oldest line is "q1".
    for (int i = 0; i < 2001; ++i)
        Log::infof("q%d", i);
    EXPECT_EQ(info->getCount(), 2000);
    EXPECT_STREQ(info->getEntry(0).c_str(), "q1");
    EXPECT_STREQ(info->getEntry(1999).c_str(), "q2000");

    Log::debug(Str("to debug"));
    EXPECT_STREQ(Log::getQueue(Log::Debug)->getEntry(Log::getQueue(Log::Debug)->getCount() - 1).c_str(),
                 "to debug");
}

TEST_F(LogTest, EnableFilesCreatesFiveEmptyFiles)
{
    { std::ofstream old(dir / "log-info.txt"); old << "from the last run"; }
    Log::enableFiles(Str(folder().c_str()));
    for (const char* name : {"log-info.txt", "log-warning.txt", "log-error.txt", "log-debug.txt", "log-print.txt"}) {
        EXPECT_TRUE(fs::exists(dir / name)) << name;
        EXPECT_EQ(file(name), "") << name;
    }
    // The announcement goes to the debug channel before its file is open.
    EXPECT_EQ(std::string(newest(Log::getHistory(Log::Debug)).c_str()), "Log::enableFiles(" + folder() + ")");
}

// The earlier run's log is replaced by a new file, not emptied in place: a link to it keeps its
// lines. A log that is a symbolic link is written through.
TEST_F(LogTest, EnableFilesReplacesTheEarlierRunsFilesAndWritesThroughASymbolicLink)
{
    { std::ofstream old(dir / "log-info.txt"); old << "from the last run"; }
    // A hard link names the same file on disk, so truncating log-info.txt in place would empty
    // kept.txt too. The text surviving there proves that a new file was created.
    fs::create_hard_link(dir / "log-info.txt", dir / "kept.txt");
    { std::ofstream target(dir / "elsewhere.txt"); target << "earlier"; }
    fs::create_symlink(dir / "elsewhere.txt", dir / "log-error.txt");
    Log::enableFiles(Str(folder().c_str()));
    Log::info(Str("new\n"));
    Log::error(Str("e\n"));
    EXPECT_EQ(file("kept.txt"), "from the last run");
    EXPECT_EQ(file("log-info.txt"), "info:new\n");
    EXPECT_TRUE(fs::is_symlink(dir / "log-error.txt"));
    // The link is still a link, and its target lost "earlier" and received the new line, so it was
    // opened for writing from the start.
    EXPECT_EQ(file("elsewhere.txt"), "error:e\n");
}

TEST_F(LogTest, EnableFilesJoinsFolderAndNameWithoutSeparator)
{
    // Without a trailing slash the last part of the path becomes a prefix, giving files such as
    // "logslog-info.txt" beside the folder that might be expected.
    std::string prefix = (dir / "logs").string();
    Log::enableFiles(Str(prefix.c_str()));
    EXPECT_TRUE(fs::exists(prefix + "log-info.txt"));
    EXPECT_TRUE(fs::exists(prefix + "log-print.txt"));
}

TEST_F(LogTest, ChannelsWritePrefixedTextFormsAndBareFormattedForms)
{
    Log::enableFiles(Str(folder().c_str()));

    // The text forms put the channel name in front and the formatted forms do not. Empty text
    // differs by channel: info and debug write nothing, warning writes its bare prefix, and error
    // and print write "null msg". No newline is ever added, which is why "warning:" and
    // "warning:w" run together in the expected file.
    Log::info(Str("i1\n"));
    Log::info(Str(""));
    Log::infof("%d%% %s\n", 50, "x");
    Log::warning(Str(""));
    Log::warning(Str("w\n"));
    Log::warningf("%d\n", 7);
    Log::error(Str(""));
    Log::errorf("50%% done\n");
    Log::error(Str("e\n"));
    Log::debug(Str());
    Log::debug(Str("d\n"));
    Log::debugf("%s", "100%"); // a '%' left after formatting is written as it is
    Log::print(Str(""));
    Log::print(Str("p\n"));
    // The pieces streamed in one statement arrive as a single message with one prefix, and the
    // float is written with six decimals.
    Log::warningStream() << "a" << 5;
    Log::infoStream() << "s" << Str("t") << 1.5f;
    { LogStream unknown(9); unknown << "nowhere"; }

    EXPECT_EQ(file("log-info.txt"), "info:i1\n50% x\ninfo:st1.500000");
    EXPECT_EQ(file("log-warning.txt"), "warning:warning:w\n7\nwarning:a5");
    EXPECT_EQ(file("log-error.txt"), "error:null msg50% done\nerror:e\n");
    EXPECT_EQ(file("log-debug.txt"), "debug:d\n100%");
    EXPECT_EQ(file("log-print.txt"), "print:null msgprint:p\n");
}

TEST_F(LogTest, FolderThatCannotHoldFilesLeavesChannelsWorking)
{
    std::string missing = (dir / "missing").string() + "/";
    Log::enableFiles(Str(missing.c_str()));
    // The newest error names log-print.txt, the last file in the list of five. The missing folder
    // is not created, and the channel still records to its history.
    std::string error = newest(Log::getHistory(Log::Error)).c_str();
    EXPECT_NE(error.find("File::create(\"" + missing + "log-print.txt\")"), std::string::npos) << error;
    Log::info(Str("still logged"));
    EXPECT_STREQ(newest(Log::getInfoHistory()).c_str(), "still logged");
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(LogTest, PrintfGoesToStandardOutputAndBothHistories)
{
    Log::enableFiles(Str(folder().c_str()));
    Log::registerCallback(record<3>, Log::Info);
    Log::registerCallback(record<4>, Log::Print);
    // printf() adds the line to the info and print histories but calls the print callback alone
    // and writes to neither log file.
    std::string out = captureStdout(dir / "stdout", [] { Log::printf("x %d%%\n", 5); });
    EXPECT_EQ(out, "x 5%\n");
    EXPECT_STREQ(newest(Log::getInfoHistory()).c_str(), "x 5%\n");
    EXPECT_STREQ(newest(Log::getHistory(Log::Print)).c_str(), "x 5%\n");
    EXPECT_EQ(file("log-print.txt"), "");
    EXPECT_EQ(file("log-info.txt"), "");
    ASSERT_EQ(received.size(), 1u); // the print callback alone
    EXPECT_EQ(received[0].type, 4);
}

TEST_F(LogTest, HistoriesTakeEveryNonEmptyLineAndFormattingIsCut)
{
    LogHistory* info = Log::getInfoHistory();
    // The history may already hold lines from earlier tests, so the position is compared with its
    // earlier value and not with zero.
    int before = info->getPosition();
    Log::info(Str(""));
    EXPECT_EQ(info->getPosition(), before);
    Log::info(Str("one"));
    EXPECT_STREQ(newest(info).c_str(), "one");

    // 70000 characters exceed what a formatted message can hold; the result is cut to 65535 and
    // still logged.
    std::string huge(70000, 'y');
    Log::infof("%s", huge.c_str());
    EXPECT_EQ(newest(info).length(), 65535);

    LogHistory* error = Log::getHistory(Log::Error);
    Log::error(Str(""));
    EXPECT_TRUE(newest(error).isEmpty()); // an empty error still counts as a line
    Log::errorf("e%d", 2);
    EXPECT_STREQ(newest(error).c_str(), "e2");
    EXPECT_EQ(Log::getHistory(5), nullptr);
    EXPECT_EQ(Log::getHistory(-1), nullptr);
}

TEST_F(LogTest, CallbacksReceiveTheirChannelOnly)
{
    Log::registerCallback(record<0>, 0);
    Log::registerCallback(record<1>, 1);
    Log::registerCallback(record<2>, 2);
    Log::registerCallback(record<3>, 3);
    Log::registerCallback(record<4>, 4);
    Log::registerCallback(record<5>, 5);

    // 6 is one past the last channel. The complaint goes to standard output and not through a log
    // channel, so it has to be captured there.
    std::string out = captureStdout(dir / "stdout", [] { Log::registerCallback(record<0>, 6); });
    EXPECT_EQ(out, "Error : undefined type 6 in register callback\n");

    Log::error(Str("e"));
    Log::warningf("w%d", 1);
    Log::debug(Str("d"));
    // An empty info message is dropped before the callback, so the expected list holds a single
    // entry for channel 3, the "i" logged next.
    Log::info(Str(""));
    Log::infof("i");
    Log::print(Str("p"));
    Log::notify(Str("n"));
    { LogStream notify(5); notify << "s" << 5; }

    std::vector<std::pair<int, std::string>> want = {
        {0, "e"}, {1, "w1"}, {2, "d"}, {3, "i"}, {4, "p"}, {5, "n"}, {5, "s5"}};
    std::vector<std::pair<int, std::string>> got;
    for (const Received& r : received)
        got.emplace_back(r.type, r.text);
    EXPECT_EQ(got, want);

    received.clear();
    Log::registerCallback(nullptr, 0);
    Log::error(Str("unheard"));
    // Registering the type 1 function on channel 0 means the recorded type tells which function
    // ran, not which channel was used. That is how the entry for "heard" can carry type 1.
    Log::registerCallback(record<1>, 0); // replaces, and keeps type 1 as it was
    Log::error(Str("heard"));
    Log::warning(Str("w"));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].type, 1);
    EXPECT_EQ(received[0].text, "heard");
    EXPECT_EQ(received[1].text, "w");
}

TEST_F(LogTest, MessageBoxesDuringStartUpOnly)
{
    Log::enableFiles(Str(folder().c_str()));
    Log::registerCallback(record<0>, Log::Error);
    Log::registerCallback(record<1>, Log::Warning);
    struct Box {
        std::string title;
        std::string text;
        size_t callbacksBefore; // modal: the line goes on only once the box is closed
        bool operator==(const Box&) const = default;
    };
    std::vector<Box> boxes;
    // The handler refers to the local boxes vector, so it has to be removed before this test
    // returns, as the last line does.
    Log::setMessageBoxHandler([&](const char* title, const char* text) {
        boxes.push_back({title, text, received.size()});
    });

    Log::error(Str("e1\n"));
    Log::errorf("e%d\n", 2);
    Log::warning(Str("w1"));
    Log::warningf("w2");
    Log::info(Str("i"));
    Log::debug(Str("d"));
    Log::print(Str("p"));
    captureStdout(dir / "stdout", [] { Log::printf("p"); });
    Log::error(Str());

    // The third number counts callbacks already made when the box opened. "w2" opens no box, since
    // formatted warnings do not, but its callback still runs: e1, e2, w1 and w2 make 4 by the time
    // the null error shows an empty text.
    std::vector<Box> want = {{"Error", "e1\n", 0}, {"Error", "e2\n", 1}, {"Warning", "w1", 2}, {"Error", "", 4}};
    EXPECT_EQ(boxes, want);

    Log::disableMessageBoxes();
    boxes.clear();
    Log::error(Str("after\n"));
    Log::errorf("after %d\n", 2);
    Log::warning(Str("after"));
    EXPECT_TRUE(boxes.empty());
    // Turning the boxes off changes nothing else: the later errors still reach the file. The null
    // error appears as "null msg" here although its box was empty.
    EXPECT_EQ(file("log-error.txt"), "error:e1\ne2\nerror:null msgerror:after\nafter 2\n");
    Log::setMessageBoxHandler(nullptr);
}

TEST_F(LogTest, ConcurrentLoggingKeepsLinesWholeAndInOrder)
{
    Log::createQueues();
    Log::enableFiles(Str(folder().c_str()));
    // Being static, the counter can be used by a lambda that captures nothing. The separate reset
    // matters because the initializer runs only once, even if the test is repeated in the same
    // process.
    static std::atomic<int> heard{0};
    heard = 0;
    Log::registerCallback([](Str) { heard.fetch_add(1); }, Log::Info);

    constexpr int threads = 8;
    constexpr int lines = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int n = 0; n < lines; ++n) {
                // Odd numbers take the formatted path and even ones the text path, so both are
                // mixed on one channel and the prefix later shows which path wrote a line.
                if (n % 2)
                    Log::infof("t%d n%d\n", t, n);
                else
                    Log::info(Str(("t" + std::to_string(t) + " n" + std::to_string(n) + "\n").c_str()));
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_EQ(heard.load(), threads * lines);
    std::istringstream in(file("log-info.txt"));
    // Holds the next number expected from each thread. Lines of different threads may alternate
    // freely, but those of one thread must appear as 0, 1, 2 and so on, so a lost, repeated or
    // swapped line fails the comparison.
    std::vector<int> next(threads, 0);
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        int t = -1, n = -1;
        // 5 is the length of "info:", skipped so that both kinds of line parse alike.
        int prefixed = line.rfind("info:", 0) == 0 ? 5 : 0;
        ASSERT_EQ(std::sscanf(line.c_str() + prefixed, "t%d n%d", &t, &n), 2) << line;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, threads);
        EXPECT_EQ(n, next[t]) << line;
        EXPECT_EQ(prefixed != 0, n % 2 == 0) << line;
        next[t] = n + 1;
        ++count;
    }
    EXPECT_EQ(count, threads * lines);

    LogQueue* queue = Log::getQueue(Log::Info);
    // The 4000 lines logged here are twice what the queue holds, so nothing older remains. Its
    // entries start with 't' because the prefix is added for the file only.
    ASSERT_EQ(queue->getCount(), 2000);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(queue->getEntry(i).c_str()[0], 't') << i;
    LogHistory* history = Log::getInfoHistory();
    // The same holds for the ring: far more than 100 lines were added, so each slot has been
    // overwritten by this test.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(history->getEntry(i).c_str()[0], 't') << i;
}
