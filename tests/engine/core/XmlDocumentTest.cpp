/*
 * Feeds small XML texts through XmlDocument and compares the resulting flat list of tags, the log
 * messages and the bytes written back. Opening and closing tags are separate entries in that list,
 * and text after a tag is stored as that tag's content. Most reading cases go through the
 * fixture's parse, which writes a file, loads it and copies the tags into comparable strings.
 * Saving cases build tags by hand, where the standalone flag decides whether a closing tag is
 * added. The remaining cases cover symbolic links, a reader running during saves, and failed
 * loads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "FileTestSupport.h"
#include "XmlDocument.h"

using namespace Vantorel;
using namespace filetest;

namespace {

// Holds copies of a tag's four text parts, so that whole lists can be compared in one expectation
// and remain valid after the document is cleared.
struct TagView {
    std::string raw;
    std::string tagText;
    std::string name;
    std::string content;
    bool operator==(const TagView& o) const
    {
        return raw == o.raw && tagText == o.tagText && name == o.name && content == o.content;
    }
};

// GoogleTest finds this operator through the namespace of TagView and uses it to print mismatches
// as text; without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& out, const TagView& t)
{
    return out << "{raw '" << t.raw << "' tag '" << t.tagText << "' name '" << t.name << "' content '" << t.content
               << "'}";
}

std::vector<TagView> viewOf(XmlDocument& doc)
{
    std::vector<TagView> result;
    for (int i = 0; i < doc.getTagCount(); ++i) {
        XmlTag& t = doc.getTag(i);
        result.push_back({text(t.getRaw()), text(t.getTagText()), text(t.getName()), text(t.getContent())});
    }
    return result;
}

// GoogleTest builds a new fixture object for each test, so the folder, the captured log and the
// document start fresh. Within one test they are shared, and log messages from several parse calls
// add up.
class XmlDocumentTest : public ::testing::Test {
protected:
    // Parses bytes as a file would give them.
    std::vector<TagView> parse(const std::string& bytes)
    {
        std::string path = dir / "doc.xml";
        writeBytes(path, bytes);
        // Drops the tags, path and error of an earlier call, so the returned list describes these
        // bytes alone.
        doc.clear();
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a vector, so a failed load is recorded and the tags found so far are still returned.
        EXPECT_TRUE(doc.load(path.c_str())) << text(doc.getError());
        return viewOf(doc);
    }

    TempFolder dir;
    LogCapture log;
    XmlDocument doc;
};

const char* const treeCache = "<Root>\n"
                              "\t<Name>projects</Name>\n"
                              "\t<Path>/home/u/projects</Path>\n"
                              "\t<Repo>\n"
                              "\t\t<Name>repo one</Name>\n"
                              "\t\t<Remote>https://example.org/one.git</Remote>\n"
                              "\t\t<Expanded>1</Expanded>\n"
                              "\t</Repo>\n"
                              "</Root>\n";

} // namespace

TEST_F(XmlDocumentTest, ReadsATreeCacheFile)
{
    std::vector<TagView> tags = parse(treeCache);
    // Five elements with text give two tags apiece, and the opening and closing tags of Root and
    // Repo add four: 5 * 2 + 4 = 14. The test stops here on a mismatch because fixed indexes
    // follow.
    ASSERT_EQ(tags.size(), 14u);
    EXPECT_EQ(tags[0], (TagView{"<Root>", "<Root>", "Root", ""}));
    EXPECT_EQ(tags[1], (TagView{"<Name>", "<Name>", "Name", "projects"}));
    EXPECT_EQ(tags[2], (TagView{"</Name>", "</Name>", "/Name", ""}));
    EXPECT_EQ(tags[5], (TagView{"<Repo>", "<Repo>", "Repo", ""}));
    EXPECT_EQ(tags[6], (TagView{"<Name>", "<Name>", "Name", "repo one"}));
    EXPECT_EQ(tags[8], (TagView{"<Remote>", "<Remote>", "Remote", "https://example.org/one.git"}));
    EXPECT_EQ(tags[13], (TagView{"</Root>", "</Root>", "/Root", ""}));
    for (int i = 0; i < doc.getTagCount(); ++i)
        EXPECT_EQ(doc.getTag(i).getStandalone(), 1);
    EXPECT_EQ(text(doc.getPath()), dir / "doc.xml");
    EXPECT_TRUE(log.empty()) << "indentation before a tag is skipped silently";

    // The way the tree's readers walk it: by tag text, value from the content.
    std::vector<std::string> repoNames;
    // The closing tag's text is "</Name>", so it does not match and each name is collected once.
    for (int i = 0; i < doc.getTagCount(); ++i)
        if (doc.getTag(i).getTagText() == "<Name>")
            repoNames.push_back(text(doc.getTag(i).getContent()));
    EXPECT_EQ(repoNames, (std::vector<std::string>{"projects", "repo one"}));
}

namespace {

// The label becomes part of the test's name, so it must be unique in the list and made of letters
// and digits.
struct XmlLineCase {
    const char* label;
    std::string bytes;
    std::vector<TagView> tags;
};

// Joins the fixture with the parameter interface, which lets a parameterized test call parse and
// GetParam together.
class XmlLines : public XmlDocumentTest, public ::testing::WithParamInterface<XmlLineCase> {};

} // namespace

TEST_P(XmlLines, ParsesTags)
{
    EXPECT_EQ(parse(GetParam().bytes), GetParam().tags);
}

// A tag runs to the first '>', even across a line break or a second '<', and its content runs to
// the next '<' or the line end, without CR or LF. The name stops at a space but not at a line
// break, so "<Name\nmore>" is named "Name\nmore". A Key attribute replaces the name, and an empty
// one leaves it empty. CDATA yields its inner text as content with no tag text or name. A tag
// still open at the end of the file keeps just its raw text, with a line break added.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlLines,
    ::testing::Values(
        XmlLineCase{"ElementWithText",
                 "<Name>repo one</Name>\n",
                 {{"<Name>", "<Name>", "Name", "repo one"}, {"</Name>", "</Name>", "/Name", ""}}},
        XmlLineCase{"ContentIsUntrimmed", "<Size> 12 </Size>", {{"<Size>", "<Size>", "Size", " 12 "}, {"</Size>", "</Size>", "/Size", ""}}},
        XmlLineCase{"NameEndsAtFirstSpace",
                 "<item a=\"1\" b=\"x y\">",
                 {{"<item a=\"1\" b=\"x y\">", "<item a=\"1\" b=\"x y\">", "item", ""}}},
        XmlLineCase{"TrailingSpacesLeaveTheName", "<Name  >x", {{"<Name  >", "<Name  >", "Name", "x"}}},
        XmlLineCase{"KeyAttributeNamesTheTag",
                 "<Repo id=\"7\" Key=\"main one \">",
                 {{"<Repo id=\"7\" Key=\"main one \">", "<Repo id=\"7\" Key=\"main one \">", "main one", ""}}},
        XmlLineCase{"CData", "<![CDATA[some text]]>", {{"<![CDATA[some text]]>", "", "", "some text"}}},
        XmlLineCase{"CommentHasNoName", "<!-- note -->after", {{"<!-- note -->", "", "", "after"}}},
        XmlLineCase{"SplitOverTwoLines",
                 "<Name\nmore>v<X>w\n",
                 {{"<Name\nmore>", "<Name\nmore>", "Name\nmore", "v"}, {"<X>", "<X>", "X", "w"}}},
        XmlLineCase{"CrLfLines", "<A>1</A>\r\n<B>2\r\n",
                 {{"<A>", "<A>", "A", "1"}, {"</A>", "</A>", "/A", ""}, {"<B>", "<B>", "B", "2"}}},
        XmlLineCase{"UnclosedAtEndOfFile", "<A>x\n<Name", {{"<A>", "<A>", "A", "x"}, {"<Name\n", "", "", ""}}},
        XmlLineCase{"EmptyBrackets", "<>", {{"<>", "<>", "", ""}}},
        XmlLineCase{"NestedOpening", "<a<b>c", {{"<a<b>", "<a<b>", "a<b", "c"}}},
        XmlLineCase{"BareKey", "<K Key=>", {{"<K Key=>", "<K Key=>", "", ""}}}),
    [](const ::testing::TestParamInfo<XmlLineCase>& info) { return info.param.label; });

TEST_F(XmlDocumentTest, TextWithoutTagIsLoggedAndSkipped)
{
    std::vector<TagView> tags = parse("<A>\nplain text\n\n<B> tail\nx > y\n");
    EXPECT_EQ(tags, (std::vector<TagView>{{"<A>", "<A>", "A", ""}, {"<B>", "<B>", "B", " tail"}}));
    // Text after the last tag of a line is its content and then, as the rest of the line
    // holds no tag, also gives the message.
    std::vector<std::string> expected{"Empty tag found line 1, skipping line\n",
                                      "Empty tag found line 3, skipping line\n",
                                      "Empty tag found line 4, skipping line\n"};
    // The same messages go to both the info and the debug log.
    EXPECT_EQ(log.infos(), expected);
    EXPECT_EQ(log.debugs(), expected);
}

TEST_F(XmlDocumentTest, LineCountGrowsAcrossSplitTags)
{
    parse("<A\nb>\nstray\n");
    EXPECT_EQ(log.infos(), (std::vector<std::string>{"Empty tag found line 2, skipping line\n"}));
}

TEST_F(XmlDocumentTest, AttributesSplitAtSpacesOutsideQuotes)
{
    // The quoted space keeps "x y" in one value. The bare word flag has no '=' and is dropped,
    // while c= stays with an empty value, which leaves three attributes.
    parse("<item a=\"1\" b=\"x y\" flag c=>\n<plain>\n");
    ASSERT_TRUE(doc.parseAttributes(false));
    XmlTag& item = doc.getTag(0);
    ASSERT_EQ(item.getAttributes().getCount(), 3);
    std::vector<std::pair<std::string, std::string>> got;
    for (const GameVar& v : item.getAttributes()) {
        got.emplace_back(text(v.getName()), text(v.getValue()));
        // The value "1" gets the same type as the text "x y"; a number is not recognised here.
        EXPECT_EQ(v.getType(), 0);
    }
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"b", "x y"}, {"c", ""}}));
    EXPECT_EQ(doc.getTag(1).getAttributes().getCount(), 0);

    EXPECT_EQ(item.parseAttributes(true), 3) << "a second run replaces the list";
    // Passing true upper-cases the attribute names, so b is now found as B.
    EXPECT_EQ(text(item.getAttributes().get(1).getName()), "B");
    EXPECT_FALSE(item.addAttribute("word", false));
    EXPECT_TRUE(item.addAttribute("k=v=w", false));
    // The split is at the first '=', so later ones belong to the value. The refused "word" added
    // nothing, which puts this attribute at index 3.
    EXPECT_EQ(text(item.getAttributes().get(3).getValue()), "v=w");
}

TEST_F(XmlDocumentTest, WritesTheTreeCacheAndReadsItBack)
{
    // Built as the tree builds it: blocks on lines of their own, fields with their text.
    doc.addTag(XmlTag("<Root>", "", 1));
    // Without the third argument a tag is written with its content and a closing tag on one line.
    // A tag given 1 stands on its own line, so the closing tag of a block has to be added by hand.
    // Indentation is part of the tag text.
    doc.addTag(XmlTag("\t<Name>", "projects"));
    doc.addTag(XmlTag("\t<Repo>", "", 1));
    doc.addTag(XmlTag("\t\t<Name>", "repo one"));
    doc.addTag(XmlTag("\t\t<Remote>", ""));
    doc.addTag(XmlTag("\t</Repo>", "", 1));
    doc.addTag(XmlTag("</Root>", "", 1));
    std::string path = dir / ".gitree";
    ASSERT_TRUE(doc.save(path.c_str()));
    EXPECT_EQ(readBytes(path), "<Root>\n"
                               "\t<Name>projects</Name>\n"
                               "\t<Repo>\n"
                               "\t\t<Name>repo one</Name>\n"
                               "\t\t<Remote></Remote>\n"
                               "\t</Repo>\n"
                               "</Root>\n");

    XmlDocument back;
    ASSERT_TRUE(back.load(path.c_str()));
    std::vector<TagView> tags = viewOf(back);
    // Seven tags were added, but the three fields come back as an opening and a closing tag each:
    // 4 + 3 * 2 = 10.
    ASSERT_EQ(tags.size(), 10u);
    EXPECT_EQ(tags[1], (TagView{"<Name>", "<Name>", "Name", "projects"}));
    EXPECT_EQ(tags[4], (TagView{"<Name>", "<Name>", "Name", "repo one"}));
    EXPECT_EQ(tags[6], (TagView{"<Remote>", "<Remote>", "Remote", ""}));
    EXPECT_EQ(tags[8], (TagView{"</Repo>", "</Repo>", "/Repo", ""}));
}

TEST_F(XmlDocumentTest, SaveWritesClosingTagsFromTheOpeningTag)
{
    doc.addTag(XmlTag("<Name>", ""));
    // A closing tag without the standalone flag is left out together with its content, since
    // closing tags are produced from the opening ones. With the flag, as for </Kept>, it is
    // written as given.
    doc.addTag(XmlTag("</Skipped>", "not written"));
    // The closing tag takes just the name, without indentation or attributes, while the spaces
    // after '>' stay in front of the content.
    doc.addTag(XmlTag("  <Repo id=\"1\">  ", "x"));
    doc.addTag(XmlTag("</Kept>", "", 1));
    std::string path = dir / "out.xml";
    ASSERT_TRUE(doc.save(path.c_str()));
    EXPECT_EQ(readBytes(path), "<Name></Name>\n"
                               "  <Repo id=\"1\">  x</Repo>\n"
                               "</Kept>\n");
}

// saveReplacingLink puts the file where a link stood, live or dangling, and leaves what the link
// pointed at alone; save writes through it, as it always has.
TEST_F(XmlDocumentTest, SaveReplacingLinkReplacesTheLinkNotItsTarget)
{
    doc.addTag(XmlTag("<Root>", "", 1));
    const std::string victim = dir / "victim.txt";
    writeBytes(victim, "precious\n");
    // The first target exists; the second dangles, and even its parent folder is absent.
    for (const std::string& target : {victim, std::string(dir / "missing/gone")}) {
        SCOPED_TRACE(target);
        const std::string link = dir / ".gitree";
        // The second pass finds the regular file saved by the first, and create_symlink throws if
        // the name is taken. remove acts on the entry itself and does not follow a link.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(target, link);
        ASSERT_TRUE(doc.saveReplacingLink(link.c_str()));
        EXPECT_FALSE(std::filesystem::is_symlink(link));
        EXPECT_EQ(readBytes(link), "<Root>\n");
        EXPECT_EQ(readBytes(victim), "precious\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    }
    const std::string link = dir / "followed";
    std::filesystem::create_symlink(victim, link);
    ASSERT_TRUE(doc.save(link.c_str()));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(readBytes(victim), "<Root>\n");
}

TEST_F(XmlDocumentTest, SavingAReadDocumentPutsEachTagOnItsOwnLine)
{
    // Tags that were read are standalone, so a line break follows the opening tag and the content
    // lands on the next line. Loading and saving therefore does not give back the same bytes.
    parse("<Name>repo one</Name>\n");
    std::string path = dir / "again.xml";
    ASSERT_TRUE(doc.save(path.c_str()));
    EXPECT_EQ(readBytes(path), "<Name>\nrepo one</Name>\n");
}

TEST_F(XmlDocumentTest, ReadersSeeTheOldOrTheNewFileWhileItIsSaved)
{
    for (int i = 0; i < 200; ++i)
        doc.addTag(XmlTag("\t<Path>", "/home/u/projects/repository"));
    std::string path = dir / ".gitree";
    ASSERT_TRUE(doc.save(path.c_str()));
    XmlDocument first;
    ASSERT_TRUE(first.load(path.c_str()));
    // Counted from a loaded file and not from doc, because the 200 added tags are read back as
    // 400, an opening and a closing one for each.
    const int fullCount = first.getTagCount();

    std::atomic<bool> saving{true};
    std::atomic<int> partialReads{0};
    // The thread loads into a document of its own and shares just the atomics, the path and the
    // count, which nobody changes meanwhile; doc stays with the main thread. Between here and join
    // no ASSERT may return early, as destroying a joinable std::thread ends the program.
    std::thread reader([&] {
        while (saving) {
            XmlDocument seen;
            if (!seen.load(path.c_str()) || seen.getTagCount() != fullCount)
                ++partialReads;
        }
    });
    bool allSaved = true;
    // save stands on the left of && so that it still runs after an earlier failure, and the reader
    // faces all 300 saves.
    for (int i = 0; i < 300; ++i)
        allSaved = doc.save(path.c_str()) && allSaved;
    // Must come before join, because the reader loops until it sees this flag cleared.
    saving = false;
    reader.join();

    EXPECT_TRUE(allSaved);
    EXPECT_EQ(partialReads.load(), 0);
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    EXPECT_EQ(files, 1) << "no file of a finished save stays behind";
}

TEST_F(XmlDocumentTest, FailuresLeaveReasons)
{
    std::string missing = dir / "missing.xml";
    EXPECT_FALSE(doc.load(missing.c_str()));
    // The system's reason comes first, then the path and a line break. The path is kept although
    // the load failed.
    EXPECT_EQ(text(doc.getError()), "No such file or directory " + missing + "\n");
    EXPECT_EQ(text(doc.getPath()), missing);
    EXPECT_EQ(doc.getTagCount(), 0);

    std::string empty = dir / "empty.xml";
    writeBytes(empty, "");
    // An empty file counts as a failed load, not as a document without tags.
    EXPECT_FALSE(doc.load(empty.c_str()));
    EXPECT_EQ(text(doc.getError()), "file " + empty + " is empty\n");

    doc.addTag(XmlTag("<A>", "1"));
    // save does not create absent folders; it reports failure.
    EXPECT_FALSE(doc.save((dir / "no/such/out.xml").c_str()));

    doc.clear();
    EXPECT_EQ(doc.getTagCount(), 0);
    EXPECT_TRUE(doc.getPath().isEmpty());
    EXPECT_TRUE(doc.getError().isEmpty());
    EXPECT_TRUE(doc.getTag(0).getRaw().isEmpty()) << "a bad index gives the default tag";
}

TEST_F(XmlDocumentTest, ParseAppendsAndTakesTheFileNameWhenItHasNoPath)
{
    char bytes[] = "<A>1</A>";
    // The size 8 covers the three parts "<A>", "1" and "</A>" without the terminating zero of the
    // array.
    FileData data("mem.xml", 8, bytes, false);
    doc.addTag(XmlTag("<Old>", "x"));
    ASSERT_TRUE(doc.parse(data));
    // Parsing keeps the tag already there and appends two, so <A> sits at index 1. Unlike the
    // fixture's parse, nothing is cleared first.
    EXPECT_EQ(doc.getTagCount(), 3);
    EXPECT_EQ(text(doc.getPath()), "mem.xml");
    EXPECT_EQ(text(doc.getTag(1).getContent()), "1");
}
