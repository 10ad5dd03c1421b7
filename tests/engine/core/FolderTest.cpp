/*
 * Tests Folder, which scans a directory tree into files and subfolders, and the free functions
 * that look up, list and create folders, against trees built in a temporary folder. Fixture
 * helpers build a tree on one side and turn the engine's lists into standard containers on the
 * other, so that whole results are compared at once. The container tells what is promised: file
 * paths go into a vector because their order is checked, folder paths into a set because it is
 * not. Failures are checked by return value and error text, and by what was or was not logged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "Folder.h"
#include "FileTestSupport.h"

using namespace Vantorel;
using namespace filetest;

namespace {

class FolderTest : public ::testing::Test {
protected:
    // Makes the parent folders first, since opening a file for writing does not, so "sub/x" needs
    // no folder call before it.
    void file(const std::string& name, const std::string& bytes = "")
    {
        fs::create_directories((dir.path() / name).parent_path());
        writeBytes(dir.path() / name, bytes);
    }
    void folder(const std::string& name) { fs::create_directories(dir.path() / name); }

    // Keeps the order of getFiles, which is what lets the sorting test use it. Only files directly
    // in the folder appear, not those of subfolders.
    static std::vector<std::string> filePaths(const Folder& f)
    {
        std::vector<std::string> result;
        for (const File& each : f.getFiles())
            result.push_back(text(each.getPath()));
        return result;
    }
    static std::vector<std::string> names(const List<Str>& list)
    {
        std::vector<std::string> result;
        for (const Str& each : list)
            result.push_back(text(each));
        return result;
    }
    // A set, so that the comparison does not depend on the order in which the file system returns
    // the entries.
    static std::set<std::string> folderPaths(const Folder& f)
    {
        std::set<std::string> result;
        for (const Folder& each : f.getFolders())
            result.insert(text(each.getPath()));
        return result;
    }

    TempFolder dir;
    LogCapture log;
};

} // namespace

TEST_F(FolderTest, FileExistsIgnoresTrailingSlashesOnly)
{
    file("plain.txt");
    folder("d");
    file("odd\\", "a backslash is part of this name");
    // A backslash is an ordinary character here: the file "odd\" is found only under its full
    // name, and "d\" is not the folder d. The lone "/" shows that cutting trailing slashes must
    // not leave an empty path, which counts as missing.
    struct Case {
        std::string path;
        bool exists;
    } cases[] = {
        {dir / "plain.txt", true},   {dir / "d", true},        {dir / "d/", true},
        {dir / "d//", true},         {dir / "missing", false}, {"/", true},
        {dir / "odd\\", true},       {dir / "odd", false},     {dir / "d\\", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fileExists(c.path.c_str()), c.exists) << c.path;
    EXPECT_FALSE(fileExists(Str()));
}

TEST_F(FolderTest, IsDirectoryAndFileInfo)
{
    file("five.txt", "12345");
    folder("d");
    EXPECT_TRUE(isDirectory((dir / "d").c_str()));
    EXPECT_FALSE(isDirectory((dir / "five.txt").c_str()));
    EXPECT_FALSE(isDirectory((dir / "missing").c_str()));
    // A null path is accepted and is simply not a directory.
    EXPECT_FALSE(isDirectory(nullptr));

    // The plain stat call gives the reference values. creationTime is compared with st_ctime,
    // which on Unix is the time of the last status change.
    struct stat status;
    ASSERT_EQ(stat((dir / "five.txt").c_str(), &status), 0);
    FileInfo info = getFileInfo((dir / "five.txt").c_str());
    EXPECT_TRUE(info.exists());
    EXPECT_EQ(info.size, 5);
    EXPECT_EQ(info.modificationTime, static_cast<int>(status.st_mtime));
    EXPECT_EQ(info.accessTime, static_cast<int>(status.st_atime));
    EXPECT_EQ(info.creationTime, static_cast<int>(status.st_ctime));

    EXPECT_TRUE(getFileInfo((dir / "d/").c_str()).exists());
    // A missing file gives zeros, and an empty file has size 0 too, so callers have to ask
    // exists() first.
    FileInfo missing = getFileInfo((dir / "missing").c_str());
    EXPECT_FALSE(missing.exists());
    EXPECT_EQ(missing.size, 0);
    EXPECT_EQ(missing.modificationTime, 0);
}

TEST_F(FolderTest, ReadDirYieldsEveryEntry)
{
    file("a");
    file(".hidden");
    DirListing* listing = openDir(dir.path().c_str());
    ASSERT_NE(listing, nullptr);
    // A multiset, so that an entry returned twice would show. "." and ".." are part of the
    // listing, and a caller that descends has to skip them.
    std::multiset<std::string> seen;
    // Each name is copied into the set at once, before the next readDir call. After the last entry
    // the result is null and stays null on further calls.
    while (const char* name = readDir(listing))
        seen.insert(name);
    EXPECT_EQ(seen, (std::multiset<std::string>{".", "..", ".hidden", "a"}));
    EXPECT_EQ(readDir(listing), nullptr);
    closeDir(listing);

    EXPECT_EQ(readDir(nullptr), nullptr);
    EXPECT_EQ(openDir((dir / "missing").c_str()), nullptr);
    EXPECT_EQ(openDir((dir / "a").c_str()), nullptr) << "a file cannot be listed";
    EXPECT_TRUE(log.empty());
}

TEST_F(FolderTest, SetPathKeepsOneCharacterAndBackslashes)
{
    // Slashes at the end are cut but one character is kept, so "/" stays the root while "a/b//"
    // becomes "a/b". A backslash at the end is part of the name and stays.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"/", "/"}, {"a/b//", "a/b"}, {"a\\b\\", "a\\b\\"}, {"a\\b/c", "a\\b/c"}, {"", ""}};
    for (const Case& c : cases) {
        Folder f;
        f.setPath(c.in);
        EXPECT_EQ(text(f.getPath()), c.out) << c.in;
    }
}

TEST_F(FolderTest, ScanSortsFilesInByteOrderAndListsFoldersApart)
{
    file("a.txt", "aa");
    file("B.txt", "bbb");
    file("_c", "c");
    file(".hidden", "hhhh");
    file("sub/inner.txt", "not counted by a flat scan");
    folder(".git");
    std::string root = dir.path().string();

    // The last argument marks the path as absolute, so it is used as given and not put behind the
    // base folder. The pattern "*" takes in names that begin with a dot.
    Folder f(root.c_str(), "*", true);
    ASSERT_TRUE(f.scan()) << text(f.getError());
    // Byte order, not alphabetical order: '.' is 0x2E, 'B' 0x42, '_' 0x5F and 'a' 0x61, so upper
    // case comes before lower case.
    EXPECT_EQ(filePaths(f), (std::vector<std::string>{root + "/.hidden", root + "/B.txt", root + "/_c", root + "/a.txt"}));
    EXPECT_EQ(folderPaths(f), (std::set<std::string>{root + "/.git", root + "/sub"}));
    EXPECT_EQ(f.getFileCount(), 4);
    EXPECT_EQ(f.getFolderCount(), 2);
    // 4 + 3 + 1 + 2 bytes. The file in sub is not part of it, as a flat scan lists the subfolder
    // without reading it.
    EXPECT_EQ(f.getTotalSize(), 10);
    // Sorted here because this test does not rely on an order of getPaths. The list holds files
    // only, no folders.
    std::vector<std::string> found = names(f.getPaths());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, filePaths(f));

    // The first file is .hidden with its 4 bytes. A scan fills in size and times but opens no
    // stream.
    const File& first = f.getFiles().get(0);
    EXPECT_EQ(first.getSize(), 4);
    EXPECT_TRUE(first.getInfo().exists());
    EXPECT_EQ(first.getHandle(), nullptr);
    // Subfolders take over the absolute flag, which they need to be scanned later with the same
    // kind of path.
    for (const Folder& sub : f.getFolders()) {
        EXPECT_EQ(sub.getFileCount(), 0) << "not scanned without recursion";
        EXPECT_TRUE(sub.isAbsolute());
    }
}

TEST_F(FolderTest, PatternFiltersFilesButNotFolders)
{
    file("readme.md");
    file("notes.txt");
    file("md");
    folder("docs.txt");
    std::string root = dir.path().string();
    // The file "md" is left out because the pattern asks for a dot before it. The folder docs.txt
    // is listed although its name does not match, so a pattern does not hide subfolders from a
    // recursive scan.
    Folder f(root.c_str(), "*.md", true);
    ASSERT_TRUE(f.scan());
    EXPECT_EQ(filePaths(f), (std::vector<std::string>{root + "/readme.md"}));
    EXPECT_EQ(folderPaths(f), (std::set<std::string>{root + "/docs.txt"}));
}

TEST_F(FolderTest, RecursiveScanAddsUpTheTree)
{
    file("one", "1");
    file("two", "22");
    file("sub/x", "333");
    file("sub/y", "4444");
    file("sub/z", "55555");
    std::string root = dir.path().string();

    Folder f(root.c_str(), "*", true);
    // After a recursive scan the counts, the total size and getPaths cover the whole tree, while
    // getFiles still holds only the files directly in the folder: 5 files in all, 2 of them here.
    // The sizes add up as 1 + 2 + 12, where 12 is the total of sub.
    ASSERT_TRUE(f.scanEntries(true));
    EXPECT_EQ(f.getFileCount(), 5);
    EXPECT_EQ(f.getFolderCount(), 1);
    EXPECT_EQ(f.getTotalSize(), 15);
    EXPECT_EQ(f.getFiles().getCount(), 2);
    ASSERT_EQ(f.getPaths().getCount(), 5);
    std::vector<std::string> found = names(f.getPaths());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{root + "/one", root + "/sub/x", root + "/sub/y", root + "/sub/z",
                                               root + "/two"}));

    const Folder& sub = f.getFolders().get(0);
    EXPECT_EQ(filePaths(sub), (std::vector<std::string>{root + "/sub/x", root + "/sub/y", root + "/sub/z"}));
    EXPECT_EQ(sub.getTotalSize(), 12);

    Folder copy(f);
    EXPECT_EQ(copy.getFileCount(), 5);
    EXPECT_EQ(filePaths(copy.getFolders().get(0)), filePaths(sub)) << "copies are deep";
}

TEST_F(FolderTest, RelativeFoldersGoBehindTheBaseFolderOnce)
{
    file("data/a", "a");
    file("data/deep/b", "b");
    CurrentFolder here(dir.path());

    // The base folder "./" goes in front once, at the top. If each level added it again, the
    // nested file would not come out as "./data/deep/b".
    Folder f("data", "*", false);
    ASSERT_TRUE(f.scanEntries(true)) << text(f.getError());
    std::vector<std::string> found = names(f.getPaths());
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"./data/a", "./data/deep/b"}));

    // An empty relative path stands for the base folder itself, and its entries get no second
    // slash.
    Folder current("", "*", false);
    ASSERT_TRUE(current.scan());
    EXPECT_EQ(folderPaths(current), (std::set<std::string>{"./data"}));
}

TEST_F(FolderTest, ScanOfMissingFolderFailsWithReason)
{
    std::string missing = dir / "missing";
    Folder f(missing.c_str(), "*", true);
    EXPECT_FALSE(f.scan());
    // The reason stays in getError and nothing is logged, so reporting it is up to the caller.
    EXPECT_EQ(text(f.getError()), "No such file or directory '" + missing + "'");
    EXPECT_EQ(f.getFileCount(), 0);
    EXPECT_TRUE(log.empty());
}

TEST_F(FolderTest, SymbolicLinkBackUpTheTreeEndsTheRecursion)
{
    file("sub/f", "x");
    // The link leads from sub/loop back to the top. If the scan followed it, f would be counted
    // again at each round; the two folders counted are sub and the link itself.
    fs::create_directory_symlink(dir.path(), dir.path() / "sub" / "loop");
    Folder f(dir.path().c_str(), "*", true);
    ASSERT_TRUE(f.scanEntries(true));
    EXPECT_EQ(f.getFileCount(), 1);
    EXPECT_EQ(f.getFolderCount(), 2) << "the link is listed but not entered";
}

TEST_F(FolderTest, CreateFolderMakesEachMissingComponent)
{
    std::string root = dir.path().string();
    // The caller owns the returned Folder, hence the unique_ptr.
    std::unique_ptr<Folder> made(createFolder((root + "/a/b/c").c_str(), true));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(text(made->getPath()), root + "/a/b/c");
    // The flag stays false even for a path that begins with a slash. The scan further down shows
    // that such a path is listed as it is all the same.
    EXPECT_FALSE(made->isAbsolute());
    EXPECT_TRUE(isDirectory((root + "/a/b/c").c_str()));
    // One line for each component that had to be made, from the top down. Folders that already
    // exist, such as the temporary one, are passed over without a line.
    EXPECT_EQ(log.infos(), (std::vector<std::string>{"Creating folder '" + root + "/a'\n",
                                                     "Creating folder '" + root + "/a/b'\n",
                                                     "Creating folder '" + root + "/a/b/c'\n"}));

    std::unique_ptr<Folder> again(createFolder((root + "/a/b/c/").c_str(), true));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(log.infos().size(), 3u) << "existing folders are not created again";

    ASSERT_TRUE(again->scan()) << "an absolute path is listed as it is";

    CurrentFolder here(dir.path());
    std::unique_ptr<Folder> relative(createFolder("r/s", true));
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(text(relative->getPath()), "r/s");
    EXPECT_TRUE(isDirectory((root + "/r/s").c_str()));
}

TEST_F(FolderTest, CreateFolderWithoutComponentsMakesOneAttempt)
{
    std::string root = dir.path().string();
    std::string target = root + "/p/q";
    // Without components only the last name is tried, so the missing parent p makes the call fail
    // and is not left behind half made. Once only one level is missing, as below, the same call
    // works.
    EXPECT_EQ(createFolder(target.c_str(), false), nullptr);
    EXPECT_EQ(log.infos(), (std::vector<std::string>{"Creating folder '" + target + "'\n"}));
    EXPECT_EQ(log.errors(), (std::vector<std::string>{"No such file or directoryfailed to create folder'" + target + "'\n"}));
    EXPECT_FALSE(fileExists((root + "/p").c_str()));

    std::unique_ptr<Folder> one(createFolder((root + "/p").c_str(), false));
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(isDirectory((root + "/p").c_str()));
}

TEST_F(FolderTest, CreateFolderStopsAtAFileInTheWay)
{
    file("blocker");
    std::string root = dir.path().string();
    // The file stands where a folder is needed, so the work ends at that component. There is one
    // error, for blocker, and x is not tried after it.
    EXPECT_EQ(createFolder((root + "/blocker/x").c_str(), true), nullptr);
    ASSERT_EQ(log.errors().size(), 1u);
    EXPECT_EQ(log.errors()[0], "File existsfailed to create folder'" + root + "/blocker'\n");
}
