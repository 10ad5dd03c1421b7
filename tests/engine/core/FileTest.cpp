/*
 * Tests a File, which wraps a stdio stream, and a FileData, which holds the bytes of a file or
 * buffer in memory, mostly against real files in a temporary folder. Many cases write by one
 * route, such as File or the plain stream helpers, and read back by another, so that a mistake
 * shared by both sides cannot hide. The log capture of the fixture is a second result: several
 * cases pin the exact message, or that there was none. Line splitting is a table of byte patterns
 * with a fixture of its own, where a new pattern needs just one more row.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "File.h"
#include "FileTestSupport.h"

using namespace Vantorel;
using namespace filetest;

namespace {

// The length is given because the first byte is NUL, where a plain C string would end. The literal
// is split after \xfe because a hex escape takes in every hex digit that follows, and a, b and c
// are hex digits.
const std::string binary = std::string("\x00\x01\xff\xfe" "abc\r\n\x7f", 10);

// gtest builds a new fixture for each test, so files and log lines of one test are not seen by the
// next.
class FileTest : public ::testing::Test {
protected:
    TempFolder dir;
    LogCapture log;
};

} // namespace

TEST_F(FileTest, BinaryBytesRoundTripThroughCreateOpenReadAndFileData)
{
    std::string path = dir / "blob.bin";
    {
        // File takes over the stream that create returns. The 7 is a value of the caller's that
        // File only carries along.
        File out(File::create(path.c_str()), 7);
        ASSERT_NE(out.getHandle(), nullptr);
        EXPECT_EQ(out.getUserValue(), 7);
        EXPECT_EQ(out.write(binary.data(), static_cast<int>(binary.size())), 10);
    } // the destructor closes the stream
    // Has to come after the block: written bytes may sit in the stdio buffer until the stream is
    // closed.
    EXPECT_EQ(readBytes(path), binary);

    File in(File::openRead(path.c_str()));
    ASSERT_NE(in.getHandle(), nullptr);
    char buffer[32] = {};
    EXPECT_EQ(in.read(buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), binary);
    // Offset 4 skips 00 01 ff fe, so the next three bytes are "abc".
    EXPECT_TRUE(in.seek(4));
    EXPECT_EQ(in.tell(), 4);
    EXPECT_EQ(in.read(buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");

    FileData data(path.c_str());
    ASSERT_TRUE(data.load()) << text(data.getError());
    ASSERT_EQ(data.getSize(), 10);
    EXPECT_EQ(std::string(data.getData(), 10), binary);
    // One byte past the data holds a terminator that getSize does not count: the data is at 0 to
    // 9, the NUL at 10.
    EXPECT_EQ(data.getData()[10], '\0');
    EXPECT_EQ(data.getByte(), 0);
    EXPECT_EQ(data.getByte(), 1);
    // Read as a signed char, 0xff would be -1 and look like the end of the data.
    EXPECT_EQ(data.getByte(), 255) << "bytes are unsigned, -1 is kept for the end";
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(FileTest, OpenMeasuresSizeAndReportsFailures)
{
    std::string path = dir / "text.txt";
    ASSERT_TRUE(File::writeText(path.c_str(), "hello world"));
    EXPECT_EQ(readBytes(path), "hello world");

    // Construction from a path just stores the name. The stream and the size of 11 come with
    // open().
    File file{Str(path.c_str())};
    EXPECT_EQ(file.getHandle(), nullptr);
    ASSERT_TRUE(file.open());
    EXPECT_EQ(file.getSize(), 11);
    EXPECT_EQ(file.tell(), 0);
    EXPECT_TRUE(file.open()) << "an open stream is kept";

    // A failing open() leaves the reason in getError and logs the same text, here without a line
    // feed at its end.
    std::string missing = dir / "missing.txt";
    File absent{Str(missing.c_str())};
    EXPECT_FALSE(absent.open());
    std::string expected = "File open failed for " + missing + " : No such file or directory";
    EXPECT_EQ(text(absent.getError()), expected);

    File unnamed;
    EXPECT_FALSE(unnamed.open());
    EXPECT_EQ(text(unnamed.getError()), "File open failed for file with no name");

    // One message for each failed open, in call order. The successful and the repeated open of
    // text.txt add none.
    EXPECT_EQ(log.errors(), (std::vector<std::string>{expected, "File open failed for file with no name"}));
}

TEST_F(FileTest, NoStreamMeansNeutralResults)
{
    // With neither path nor stream, reads and writes count 0 bytes and moves fail. The 0 from
    // tell() is the same as at the start of a real file, so it does not show that a stream is
    // there.
    File file;
    char buffer[4];
    EXPECT_EQ(file.read(buffer, 4), 0);
    EXPECT_EQ(file.write("abcd", 4), 0);
    EXPECT_EQ(file.tell(), 0);
    EXPECT_FALSE(file.seek(0));
    EXPECT_FALSE(file.setPosition(0));
}

TEST_F(FileTest, SetPositionReportsTrueWhateverTheMoveGivesButSeekDoesNot)
{
    std::string path = dir / "p.txt";
    ASSERT_TRUE(File::writeText(path.c_str(), "abc"));
    File file(File::openRead(path.c_str()));
    // A position before the start is refused by the stream. Only seek passes that on, so code that
    // has to know whether the move worked must call seek.
    EXPECT_TRUE(file.setPosition(-10));
    EXPECT_FALSE(file.seek(-10));
}

TEST_F(FileTest, WriteTextEdgeCases)
{
    // Empty text still makes a file of 0 bytes, whereas an empty path is refused. A default Str
    // counts as an empty path too.
    std::string empty = dir / "empty.txt";
    EXPECT_TRUE(File::writeText(empty.c_str(), ""));
    EXPECT_TRUE(fs::exists(empty));
    EXPECT_EQ(fs::file_size(empty), 0u);

    EXPECT_FALSE(File::writeText("", "text"));
    EXPECT_FALSE(File::writeText(Str(), "text"));
    EXPECT_EQ(File::create(""), nullptr);
    EXPECT_TRUE(log.empty()) << "an empty path fails silently";

    // The second text is shorter on purpose: if the old bytes were kept, the file would read
    // "abnger text".
    ASSERT_TRUE(File::writeText(empty.c_str(), "longer text"));
    ASSERT_TRUE(File::writeText(empty.c_str(), "ab"));
    EXPECT_EQ(readBytes(empty), "ab") << "create truncates";
}

TEST_F(FileTest, CreateInMissingFolderLogsErrnoLine)
{
    std::string path = dir / "no/such/file.txt";
    EXPECT_EQ(File::create(path.c_str()), nullptr);
    EXPECT_FALSE(File::writeText(path.c_str(), "x"));
    // writeText logs the same line as create, once for each call, and the errno at its end is 2,
    // the ENOENT of the platform.
    std::string line = "File::create(\"" + path + "\") : No such file or directory : errno 2\n";
    EXPECT_EQ(log.errors(), (std::vector<std::string>{line, line}));

    // openRead logs the bare reason, with no path and no line feed, so its caller has to add the
    // path if a reader should see it.
    EXPECT_EQ(File::openRead(path.c_str()), nullptr);
    ASSERT_EQ(log.errors().size(), 3u);
    EXPECT_EQ(log.errors()[2], "No such file or directory");
}

TEST_F(FileTest, CopiesCarryEntryFactsButNoStream)
{
    std::string path = dir / "c.txt";
    ASSERT_TRUE(File::writeText(path.c_str(), "12345"));
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);

    // Built from a path and a stat result, a File knows size and times without opening anything.
    File entry(Str(path.c_str()), &status);
    EXPECT_EQ(entry.getSize(), 5);
    EXPECT_EQ(entry.getModificationTime(), static_cast<int>(status.st_mtime));
    EXPECT_TRUE(entry.getInfo().exists());
    EXPECT_EQ(entry.getInfo().size, 5);
    EXPECT_EQ(entry.getInfo().creationTime, static_cast<int>(status.st_ctime));
    EXPECT_EQ(entry.getHandle(), nullptr);

    // With the path alone nothing is looked up on disk, so exists() is false and the size 0
    // although the file is there with 5 bytes.
    File plain{Str(path.c_str())};
    EXPECT_FALSE(plain.getInfo().exists());
    EXPECT_EQ(plain.getSize(), 0);

    File open(File::openRead(path.c_str()), 3);
    // A copy gets the user value but no stream. Two Files with the same stream would both close
    // it.
    File copy(open);
    EXPECT_EQ(copy.getHandle(), nullptr);
    EXPECT_EQ(copy.getUserValue(), 3);

    File assigned(File::openRead(path.c_str()));
    // The target has a stream of its own before the assignment, so this covers the closing of the
    // old stream as well as the taking over of path and size.
    assigned = entry;
    EXPECT_EQ(assigned.getHandle(), nullptr) << "the old stream is closed, not carried";
    EXPECT_EQ(text(assigned.getPath()), path);
    EXPECT_EQ(assigned.getSize(), 5);
}

TEST_F(FileTest, WrappingStandardOutputDoesNotCloseIt)
{
    {
        // The destructor has to leave standard output open, or everything the process prints
        // afterwards would be lost.
        File out(stdout);
    }
    EXPECT_NE(fflush(stdout), EOF);
    EXPECT_NE(fileno(stdout), -1);
}

TEST_F(FileTest, SetHandleReplacesWithoutClosing)
{
    std::string path = dir / "h.txt";
    ASSERT_TRUE(File::writeText(path.c_str(), "abc"));
    FILE* first = File::openRead(path.c_str());
    File file(first);
    // setHandle gives the old stream back to the caller, who then has to close it, as the fclose
    // below does. To close a stream through File, leave it in place until the destructor runs.
    file.setHandle(nullptr);
    char c = 0;
    EXPECT_EQ(fread(&c, 1, 1, first), 1u) << "the old stream is still open";
    fclose(first);
}

// FileData

namespace {

// One row of the line reading table. The line number counts line feeds passed, not lines returned:
// "x\nyz" gives two lines but the number 1.
struct LineCase {
    // Becomes part of the test name, for which gtest accepts letters, digits and underscores only.
    const char* label;
    std::string bytes;
    std::vector<std::string> lines;
    int lineNumber;
    int nulMessages;
};

// A fixture of its own because TEST_P needs a base class that carries the parameter.
class FileDataLines : public ::testing::TestWithParam<LineCase> {
protected:
    TempFolder dir;
    LogCapture log;
};

} // namespace

TEST_P(FileDataLines, ReadsLinesAndCountsLineFeeds)
{
    const LineCase& c = GetParam();
    std::string path = dir / "lines.txt";
    writeBytes(path, c.bytes);
    FileData data(path.c_str());
    ASSERT_TRUE(data.load()) << text(data.getError());

    std::vector<std::string> lines;
    // Starts with leftover text, so a first call that appended to it would give a wrong first
    // line.
    Str line("stale");
    // The return value marks the end, not the text: in the EmptyLines row the first two calls
    // succeed with an empty line.
    while (data.readLine(line))
        lines.push_back(text(line));
    EXPECT_TRUE(line.isEmpty()) << "the failing call empties the line";
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(data.getLineNumber(), c.lineNumber);
    // NUL bytes are reported on the debug channel, one message for each.
    EXPECT_EQ(static_cast<int>(log.debugs().size()), c.nulMessages);
}

// A carriage return is dropped wherever it stands, so "a\rb" reads as "ab". A NUL ends a line as a
// line feed does but is not counted: "ab\0cd\n" gives two lines, the number 1 and one message. Its
// length of 6 is passed because the literal has a NUL inside.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileDataLines,
    ::testing::Values(LineCase{"CrLf", "a\r\n", {"a"}, 1, 0},
                      LineCase{"LastLineWithoutFeed", "x\nyz", {"x", "yz"}, 1, 0},
                      LineCase{"EmptyLines", "\n\nq\n", {"", "", "q"}, 3, 0},
                      LineCase{"CarriageReturnInside", "a\rb\n", {"ab"}, 1, 0},
                      LineCase{"NulSplitsLine", std::string("ab\0cd\n", 6), {"ab", "cd"}, 1, 1}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.label; });

TEST_F(FileTest, NulMessageNamesPositionAndLength)
{
    // The bytes a and b are at 0 and 1, the NUL at 2, and the length of 4 is that of the whole
    // file. The message is compared byte for byte, so its wording can be changed only together
    // with this test.
    std::string path = dir / "nul.txt";
    writeBytes(path, std::string("ab\0c", 4));
    FileData data(path.c_str());
    ASSERT_TRUE(data.load());
    Str line;
    ASSERT_TRUE(data.readLine(line));
    EXPECT_EQ(log.debugs(), (std::vector<std::string>{"FileData found '\\0' at position 2 in file lenght 4\n"}));
}

TEST_F(FileTest, LoadOfEmptyFileFailsWithoutLogging)
{
    std::string path = dir / "empty.txt";
    writeBytes(path, "");
    // An empty file is a failed load, told from a missing one only by the error text. It is not
    // logged, and FileData::open turns it into a null pointer.
    FileData data(path.c_str());
    EXPECT_FALSE(data.load());
    EXPECT_EQ(text(data.getError()), "file " + path + " is empty\n");
    EXPECT_EQ(data.getSize(), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(FileData::open(path.c_str()), nullptr);
}

TEST_F(FileTest, LoadOfMissingFileNamesThePathAndLogsOnce)
{
    std::string missing = dir / "missing.txt";
    FileData absolute(missing.c_str());
    EXPECT_FALSE(absolute.load());
    std::string expected = "No such file or directory " + missing + "\n";
    EXPECT_EQ(text(absolute.getError()), expected) << "an absolute path is not put behind \"./\"";
    EXPECT_EQ(log.errors(), (std::vector<std::string>{expected}));

    // Relative names are looked up from the current folder, so it is set to one that surely has no
    // gone.txt. As a local it is put back before the fixture removes that folder.
    CurrentFolder here(dir.path());
    FileData relative("gone.txt");
    EXPECT_FALSE(relative.load());
    EXPECT_EQ(text(relative.getError()), "No such file or directory gone.txt\n") << "the retry with the path alone";
    EXPECT_EQ(log.errors().size(), 2u);

    FileData folder(dir.path().c_str());
    EXPECT_FALSE(folder.load()) << "a folder is not a file";
    EXPECT_EQ(text(folder.getError()), "Is a directory " + dir.path().string() + "\n");

    // An empty path turns into "./", which is a folder, so the load fails for that reason. The log
    // stays at three lines: missing, relative and folder.
    FileData unnamed;
    EXPECT_FALSE(unnamed.load());
    EXPECT_EQ(text(unnamed.getError()), "Is a directory ./\n");
    EXPECT_EQ(log.errors().size(), 3u) << "an empty path is not logged";
}

TEST_F(FileTest, RelativeAndAbsolutePathsLoad)
{
    fs::create_directory(dir.path() / "sub");
    writeBytes(dir.path() / "sub" / "r.txt", "relative");
    CurrentFolder here(dir.path());

    for (const char* path : {"sub/r.txt", "./sub/r.txt"}) {
        // open returns an object the caller must delete, or null when the load fails. The file
        // name is kept as it was passed, with or without "./".
        FileData* data = FileData::open(path);
        ASSERT_NE(data, nullptr) << path;
        EXPECT_EQ(std::string(data->getData(), data->getSize()), "relative");
        EXPECT_EQ(text(data->getFileName()), path);
        delete data;
    }
    std::string absolute = (dir.path() / "sub" / "r.txt").string();
    FileData* data = FileData::open(absolute.c_str());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->getSize(), 8);
    delete data;
    EXPECT_TRUE(log.errors().empty());
}

TEST_F(FileTest, SeekCurStopsAtTheEndsAndLogsTheAttemptedPosition)
{
    char bytes[] = "abcde";
    // The last argument says that the buffer is not handed over, and the length of 5 leaves out
    // the terminator.
    FileData data("mem", 5, bytes, false);
    data.setPosition(2);
    // The position is held between 0 and the length while the log shows the sum asked for: 2 - 5
    // gives 0 and logs -3, 2 + 10 gives 5 and logs 12.
    EXPECT_EQ(data.seekCur(-5), 0);
    data.setPosition(2);
    EXPECT_EQ(data.seekCur(10), 5);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"invalid seekCur to position -3 in FileData of length 5\n",
                                                      "invalid seekCur to position 12 in FileData of length 5\n"}));
    data.setPosition(2);
    EXPECT_EQ(data.seekCur(3), 5) << "the end itself is valid";
    EXPECT_EQ(data.seekCur(-5), 0);
    EXPECT_EQ(log.errors().size(), 2u);
}

TEST_F(FileTest, CurrentPointerAndByteStopAtTheEnd)
{
    char bytes[] = "xyz";
    FileData data("mem", 3, bytes, false);
    EXPECT_EQ(data.getCurrentPointer(), bytes);
    data.setPosition(3);
    EXPECT_EQ(data.getCurrentPointer(), nullptr);
    EXPECT_EQ(data.getByte(), -1);
    // setPosition keeps the -1 as it is, as the message shows. It is the reading calls that check
    // the range: getCurrentPointer logs and gives null, getByte gives -1 silently, hence two
    // messages for four calls.
    data.setPosition(-1);
    EXPECT_EQ(data.getCurrentPointer(), nullptr);
    EXPECT_EQ(data.getByte(), -1);
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"invalid pointer request position 3 in FileData of length 3\n",
                                                      "invalid pointer request position -1 in FileData of length 3\n"}));
}

TEST_F(FileTest, WrappedBuffersAreFreedOnlyWhenOwned)
{
    char stack[] = "line one\nline two";
    {
        // 17 is 8 + 1 + 8, without the terminator. Reading a line must not put a terminator into
        // the buffer, because that buffer belongs to the caller.
        FileData borrowed("blob", 17, stack, false);
        Str line;
        ASSERT_TRUE(borrowed.readLine(line));
        EXPECT_EQ(text(line), "line one");
    }
    EXPECT_EQ(std::string(stack), "line one\nline two") << "the caller's buffer is untouched";

    char* heap = static_cast<char*>(malloc(3));
    memcpy(heap, "abc", 3);
    // The last argument hands the block over, so it must not be freed here as well.
    FileData owned("heap", 3, heap, true); // freed by the destructor (a leak checker would tell)
    EXPECT_EQ(owned.getByte(), 'a');
}

TEST_F(FileTest, LoadingAgainReplacesTheData)
{
    std::string path = dir / "again.txt";
    writeBytes(path, "first\n");
    FileData data(path.c_str());
    ASSERT_TRUE(data.load());
    Str line;
    ASSERT_TRUE(data.readLine(line));
    writeBytes(path, "second file\n");
    // Loading again also resets the reading place. The first readLine had moved the line number to
    // 1, so the 0 below can come only from the reload.
    ASSERT_TRUE(data.load());
    EXPECT_EQ(data.getSize(), 12);
    EXPECT_EQ(data.getLineNumber(), 0);
    ASSERT_TRUE(data.readLine(line));
    EXPECT_EQ(text(line), "second file");
}
