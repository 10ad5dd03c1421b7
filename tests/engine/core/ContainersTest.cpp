/*
 * Tests List, Array and BitSet against known results: random sequences of changes checked with a
 * std::vector as the model, tables of edge cases, and the exact bytes that Array writes and reads.
 * The fixtures record the error and debug channels, so a test can also check which lines a misuse
 * logs, or that correct use logs none. The Array tests add a temporary folder, made before each
 * test and removed after it, through which arrays and hand-made records pass as files.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "Array.h"
#include "BitSet.h"
#include "File.h"
#include "List.h"
#include "LogCapture.h"
#include "Log.h"
#include "Str.h"
#include "StrPair.h"
#include "Vector3D.h"

using namespace Vantorel;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Reads by position, while walked() follows the iterators. Comparing both with the same model
// tells a wrong index from a broken chain.
template <class T>
std::vector<T> contents(const List<T>& list)
{
    std::vector<T> out;
    for (int i = 0; i < list.getCount(); ++i)
        out.push_back(list.get(i));
    return out;
}

template <class T>
std::vector<T> walked(const List<T>& list)
{
    std::vector<T> out;
    for (const T& v : list)
        out.push_back(v);
    return out;
}

List<int> listOf(std::initializer_list<int> values)
{
    List<int> list;
    for (int v : values)
        list.append(v);
    return list;
}

// ---- List

class ListTest : public Testing::LoggedTest {};

// Appends, removals (by position and by value) and reads interleaved at random against a std::vector: catches an index
// that resumes at the wrong place, a stale entry after a removal, or broken head/tail links.
TEST_F(ListTest, InterleavedChangesMatchAVector)
{
    // The fixed seed gives the same sequence on each run, so a step named in a failure can be
    // reached again.
    std::mt19937 random(12345);
    List<int> list;
    std::vector<int> model;
    for (int step = 0; step < 20000; ++step) {
        // Of the ten draws, 0 to 4 append, 5 and 6 remove and 7 to 9 read, so the list gains about
        // three elements in ten steps and ends near 6000. An empty model always appends, which
        // also keeps the modulo below from dividing by zero.
        int op = int(random() % 10);
        if (op < 5 || model.empty()) {
            list.append(step);
            model.push_back(step);
        } else if (op < 7) {
            // By position, or by value, which unlinks while walking the chain.
            int at = int(random() % model.size());
            // Each value is the number of the step that appended it, so it occurs once. Removal by
            // value thus takes the very element at this position, and one erase on the model
            // serves both branches.
            if (op == 5)
                ASSERT_TRUE(list.remove(at));
            else
                ASSERT_TRUE(list.removeValue(model[size_t(at)]));
            model.erase(model.begin() + at);
        } else {
            int at = int(random() % model.size());
            ASSERT_EQ(list.get(at), model[size_t(at)]) << "step " << step;
        }
        ASSERT_EQ(list.count, int(model.size()));
    }
    EXPECT_EQ(contents(list), model);
    EXPECT_EQ(walked(list), model);
    EXPECT_TRUE(errors().empty());
}

TEST_F(ListTest, BadIndexLogsAndGivesTheDefaultElement)
{
    List<int> list;
    for (int i = 0; i < 1000; ++i)
        list.append(i + 1);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(list.get(i), i + 1);
    ASSERT_TRUE(errors().empty());

    // The last valid index is 999, so 1000 is the first one outside. The call still returns a
    // usable reference, to a default element, and logs two lines.
    int& fallback = list.get(1000);
    EXPECT_EQ(fallback, 0);
    EXPECT_EQ(errors(), (Lines{"List bounds erros\n", "List [1000] out of bounds 0->1000\n"}));

    // Writing through the default changes only the default, never the list.
    fallback = 77;
    EXPECT_EQ(list.get(999), 1000);
    EXPECT_EQ(list.count, 1000);

    clearLog();
    list.getLinear(-1);
    EXPECT_EQ(errors(), (Lines{"List bounds erros\n", "List [-1] out of bounds 0->1000\n"}));
    EXPECT_EQ(list.getLinear(500), 501);

    // For a pointer element the default is null, here on a list that never held anything.
    List<Str*> pointers;
    EXPECT_EQ(pointers.get(0), nullptr);
}

TEST_F(ListTest, RemoveAtTheEdgesKeepsTheOthersInOrder)
{
    struct Case {
        int index;
        std::vector<int> left;
    };
    const std::vector<Case> cases = {{0, {20, 30}}, {1, {10, 30}}, {2, {10, 20}}};
    for (const Case& c : cases) {
        List<int> list = listOf({10, 20, 30});
        list.get(2); // indexed before the removal, so remove works on a clean index
        ASSERT_TRUE(list.remove(c.index));
        EXPECT_EQ(contents(list), c.left) << "remove(" << c.index << ")";
        // The chain's ends follow: appending after removing the tail links behind the new tail.
        list.append(40);
        std::vector<int> expected = c.left;
        expected.push_back(40);
        EXPECT_EQ(walked(list), expected);
        EXPECT_EQ(contents(list), expected);
    }
    EXPECT_TRUE(errors().empty());

    List<int> list = listOf({10, 20, 30});
    // 3 equals the count and is the first index past the end; a refused removal returns false,
    // logs one line and leaves the elements alone.
    EXPECT_FALSE(list.remove(3));
    EXPECT_FALSE(list.remove(-1));
    EXPECT_EQ(errors(),
              (Lines{"remove(3) index out of range 0->3\n", "remove(-1) index out of range 0->3\n"}));
    EXPECT_EQ(contents(list), (std::vector<int>{10, 20, 30}));

    // Removing everything from the front, then refilling.
    while (list.count > 0)
        ASSERT_TRUE(list.remove(0));
    EXPECT_TRUE(list.begin() == list.end());
    // Shows that removing the last element reset both ends of the chain: a tail left on a removed
    // node would take the 5 where a walk from the head cannot reach it.
    list.append(5);
    EXPECT_EQ(contents(list), (std::vector<int>{5}));
}

TEST_F(ListTest, ClearThenAppendReadsTheNewElement)
{
    List<Str> list;
    list.append(Str("a"));
    list.append(Str("b"));
    // Reads before the clear, so a position remembered from this read would show up as a stale
    // element after the next append.
    list.get(1);
    list.clear();
    EXPECT_EQ(list.count, 0);
    EXPECT_TRUE(list.begin() == list.end());
    list.append(Str("c"));
    EXPECT_TRUE(list.get(0) == "c");
    EXPECT_TRUE(errors().empty());
}

TEST_F(ListTest, AppendEmptyGivesTheNewTailToFill)
{
    List<StrPair> rows;
    rows.appendEmpty().first = "name";
    StrPair& second = rows.appendEmpty();
    second.first = "key";
    second.second = "value";
    ASSERT_EQ(rows.count, 2);
    EXPECT_TRUE(rows.get(0).first == "name");
    // The first row's second text was never filled, so it must read as empty while its neighbour
    // holds a value.
    EXPECT_TRUE(rows.get(0).second.isEmpty());
    EXPECT_TRUE(rows.getLinear(1).second == "value");
}

// Nested lists stand for settings nodes that own child lists: copies must be deep.
TEST_F(ListTest, CopiesAreDeep)
{
    List<List<int>> tree;
    tree.append(listOf({1, 2}));
    tree.appendEmpty().append(3);

    List<List<int>> copy(tree);
    // The copy is changed in two ways, by a longer child list and by an overwritten element; a
    // child shared with the tree would show one of them there.
    copy.get(0).append(9);
    copy.get(1).get(0) = 30;
    EXPECT_EQ(contents(tree.get(0)), (std::vector<int>{1, 2}));
    EXPECT_EQ(contents(tree.get(1)), (std::vector<int>{3}));

    List<List<int>> assigned;
    assigned.append(listOf({7}));
    assigned = tree;
    ASSERT_EQ(assigned.count, 2);
    EXPECT_EQ(contents(assigned.get(0)), (std::vector<int>{1, 2}));
    // Self-assignment must keep both children; an assignment that emptied its target before
    // copying would lose them.
    assigned = assigned;
    EXPECT_EQ(assigned.count, 2);
    EXPECT_EQ(contents(copy.get(0)), (std::vector<int>{1, 2, 9}));
}

// Nodes taken from the reserved room behave as allocated ones: removal in the middle, at the
// edges and by value, moves, copies and emptying (the sanitizer build checks that nothing is
// freed twice or leaks), and appends past the room allocate again.
TEST_F(ListTest, ReservedRoomServesAppendsLikeAllocatedNodes)
{
    List<std::string> list;
    // Room for four, then seven appends and an empty one: four nodes come from the room and four
    // are allocated, so the removals below meet both kinds.
    list.reserve(4);
    std::vector<std::string> model;
    for (int i = 0; i < 7; ++i) {
        // Forty characters are too many for the short-string buffers of the usual standard
        // libraries, so each element owns heap memory, and a node destroyed twice or not at all
        // shows up in a memory checker.
        list.append(std::string(40, char('a' + i)));
        model.push_back(std::string(40, char('a' + i)));
    }
    list.appendEmpty() = "empty";
    model.push_back("empty");
    ASSERT_TRUE(list.remove(2));
    model.erase(model.begin() + 2);
    ASSERT_TRUE(list.remove(0));
    model.erase(model.begin());
    ASSERT_TRUE(list.removeValue(std::string(40, 'f')));
    // After the first two removals the model holds b, d, e, f, g and "empty", which puts f at
    // position 3.
    model.erase(model.begin() + 3);
    EXPECT_EQ(contents(list), model);
    EXPECT_EQ(walked(list), model);

    const List<std::string> copy(list);
    List<std::string> moved(std::move(list));
    EXPECT_EQ(contents(moved), model);
    EXPECT_EQ(contents(copy), model);
    // A moved-from list must be empty and ready for new appends, which is more than the standard
    // asks of moved-from containers.
    EXPECT_EQ(list.getCount(), 0);
    list.append("again");
    EXPECT_EQ(contents(list), (std::vector<std::string>{"again"}));

    // Emptying and reserving again puts new room on a list that got its nodes through a move.
    moved.clear();
    moved.reserve(2);
    moved.append("x");
    EXPECT_EQ(contents(moved), (std::vector<std::string>{"x"}));
    moved = copy;
    EXPECT_EQ(contents(moved), model);
    EXPECT_TRUE(errors().empty());
}

// Elements in room reserved on an empty list are read by position without the index, until a
// removal, an append outside the room, a move or emptying changes which node holds which position.
TEST_F(ListTest, ReservedRoomIsReadByPositionThroughEveryChange)
{
    std::mt19937 random(777);
    List<int> list;
    std::vector<int> model;
    list.reserve(64);
    for (int step = 0; step < 20000; ++step) {
        // Of the twenty draws, 0 to 8 append (0 through appendEmpty), 9 and 10 remove, 11
        // reserves, 12 moves and the rest read. One reserve in four empties the list first, about
        // once in 80 steps. With a net gain of 7 elements in 20 steps the list stays at some tens
        // of elements, so the reserved room is often large enough and sometimes not.
        const int op = int(random() % 20);
        if (op < 9 || model.empty()) {
            if (op == 0)
                list.appendEmpty() = step;
            else
                list.append(step);
            model.push_back(step);
        } else if (op < 11) {
            const int at = int(random() % model.size());
            if (op == 9)
                ASSERT_TRUE(list.remove(at));
            else
                ASSERT_TRUE(list.removeValue(model[size_t(at)]));
            model.erase(model.begin() + at);
        } else if (op == 11) {
            // Room made on a list that holds elements, or after emptying it.
            if (random() % 4 == 0) {
                list.clear();
                model.clear();
            }
            // Asks for 0 to 199, so the request may be nothing, less than the list already holds,
            // or far more.
            list.reserve(int(random() % 200));
        } else if (op == 12) {
            // The nodes go to a second list and back. The first move leaves the list empty and the
            // second must restore each element to its position.
            List<int> moved(std::move(list));
            list = std::move(moved);
        } else {
            const int at = int(random() % model.size());
            ASSERT_EQ(list.get(at), model[size_t(at)]) << "step " << step;
            ASSERT_EQ(list.at(at), model[size_t(at)]) << "step " << step;
        }
        ASSERT_EQ(list.count, int(model.size()));
    }
    EXPECT_EQ(contents(list), model);
    EXPECT_EQ(walked(list), model);
    EXPECT_TRUE(errors().empty());
}

// ---- Array

class ArrayTest : public Testing::LoggedTest {
protected:
    // mkdtemp writes the final name into its argument, so the pattern has to be a writable array
    // and not a pointer to a literal. Each test gets a folder of its own, so runs side by side do
    // not meet in the same files.
    void SetUp() override
    {
        LoggedTest::SetUp();
        char pattern[] = "/tmp/brantel-array-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        fs::remove_all(dir);
        LoggedTest::TearDown();
    }

    std::string path(const char* name) const { return (dir / name).string(); }

    template <class T>
    bool writeTo(const std::string& file, const Array<T>& array)
    {
        File out(std::fopen(file.c_str(), "wb"));
        return array.write(out);
    }

    template <class T>
    bool readFrom(const std::string& file, Array<T>& array)
    {
        File in(std::fopen(file.c_str(), "rb"));
        return array.read(in);
    }

    // Reads the file without Array, so the written form is checked on its own and not through a
    // matching mistake in read.
    std::vector<std::uint8_t> bytesOf(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Writes 32-bit words in the machine's byte order. A record is the count, the capacity, the
    // growth step and then the elements: {2, 5, 5, 7, 8} is an int array of 7 and 8 with room for
    // five and a step of five.
    void writeBytes(const std::string& file, const std::vector<std::int32_t>& words)
    {
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
    }

    fs::path dir;
};

TEST_F(ArrayTest, GrowthFollowsTheStep)
{
    struct Case {
        int growBy;
        std::vector<int> sizes; // maxSize after each append
    };
    // Without a step, a full array grows by 40 % of its size, rounded down: 4 gives 1.6, so 5; 5
    // gives 2, so 7; 7 gives 2.8, so 9; 9 gives 3.6, so 12. Below 3 the share rounds to 0, and the
    // minimum of 1 applies.
    const std::vector<Case> cases = {
        {0, {1, 2, 3, 4, 5, 7, 7, 9, 9, 12, 12, 12}}, // 40 % of the size, at least 1
        {-4, {1, 2, 3, 4, 5, 7}},                     // a negative step counts as none
        {3, {3, 3, 3, 6, 6, 6, 9}},
        {1, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        Array<int> array;
        array.setGrowBy(c.growBy);
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            array.append(int(i) * 10);
            ASSERT_EQ(array.getMaxSize(), c.sizes[i]) << "growBy " << c.growBy << " append " << i;
            ASSERT_EQ(array.getNumElements(), int(i) + 1);
        }
        for (size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(array.get(int(i)), int(i) * 10);
    }
    EXPECT_TRUE(errors().empty());
}

TEST_F(ArrayTest, AppendingAnOwnElementSurvivesTheGrowth)
{
    Array<Str> array;
    array.append(Str("first"));
    array.append(array.get(0)); // full: the block the value lives in is replaced
    ASSERT_EQ(array.getNumElements(), 2);
    EXPECT_TRUE(array.get(1) == "first");
}

TEST_F(ArrayTest, GetIsBoundedByTheCapacity)
{
    Array<int> array;
    array.resize(8);
    array.append(1);
    array.append(2);
    // Slot 4 lies past the two elements but within the capacity of 8, so it can be read and
    // written without a message. The bound is the capacity, and 8 is the first index outside it.
    array.get(4) = 44;
    EXPECT_EQ(array.get(4), 44);
    EXPECT_TRUE(errors().empty());

    int& fallback = array.get(8);
    EXPECT_EQ(fallback, 0);
    EXPECT_EQ(debugs(), (Lines{"Array [8] out of bounds : num elements 2 max size 8\n"}));
    EXPECT_EQ(errors(), (Lines{"Array out of bounds intercepted\n"}));
    // A write through the default must not land in the block, so the last real slot still reads 0.
    fallback = 5;
    EXPECT_EQ(array.get(7), 0);

    clearLog();
    Array<Vector3D> empty;
    EXPECT_EQ(empty.get(0), Vector3D());
    EXPECT_EQ(empty.get(-1), Vector3D());
    EXPECT_EQ(debugs(), (Lines{"Array [0] out of bounds : num elements 0 max size 0\n",
                               "Array [-1] out of bounds : num elements 0 max size 0\n"}));
    EXPECT_EQ(errors().size(), 2u);
}

TEST_F(ArrayTest, ResizeKeepsWhatFits)
{
    struct Case {
        int size;
        int maxSize;
        int numElements;
        std::vector<int> kept;
    };
    const std::vector<Case> cases = {
        {6, 6, 6, {1, 2, 3, 4, 5, 6}}, // same size: untouched
        {10, 10, 6, {1, 2, 3, 4, 5, 6, 0, 0, 0, 0}},
        {3, 3, 3, {1, 2, 3}},
        {0, 0, 0, {}},
        {-2, 0, 0, {}},
    };
    for (const Case& c : cases) {
        Array<int> array;
        for (int v = 1; v <= 6; ++v)
            array.append(v);
        ASSERT_EQ(array.getMaxSize(), 7);
        // Six appends without a step leave a capacity of 7, going 1, 2, 3, 4, 5, 7. This trims the
        // spare slot, so that the case of size 6 asks for exactly the size the array has and must
        // keep its block.
        array.resize(6);
        const int* before = array.getData();
        array.resize(c.size);
        EXPECT_EQ(array.getMaxSize(), c.maxSize) << "resize " << c.size;
        EXPECT_EQ(array.getNumElements(), c.numElements) << "resize " << c.size;
        if (c.size == 6) {
            EXPECT_EQ(array.getData(), before);
        }
        if (c.maxSize == 0) {
            EXPECT_EQ(array.getData(), nullptr);
        }
        // Covers the whole capacity and not just the elements, so the four slots gained by growing
        // to 10 must read 0. A null block with capacity 0 gives an empty vector.
        std::vector<int> seen(array.getData(), array.getData() + array.getMaxSize());
        EXPECT_EQ(seen, c.kept) << "resize " << c.size;
    }
}

TEST_F(ArrayTest, CopiesOwnTheirBlock)
{
    Array<int> array;
    array.setGrowBy(4);
    array.append(1);
    array.append(2);
    Array<int> copy(array);
    EXPECT_NE(copy.getData(), array.getData());
    // The first append took the whole step, which made the capacity 4. The copy keeps capacity and
    // step along with the elements.
    EXPECT_EQ(copy.getMaxSize(), 4);
    EXPECT_EQ(copy.getGrowBy(), 4);
    EXPECT_EQ(copy.getNumElements(), 2);
    copy.get(0) = 100;
    EXPECT_EQ(array.get(0), 1);

    Array<int> assigned;
    assigned.append(9);
    assigned = array;
    EXPECT_EQ(assigned.getNumElements(), 2);
    EXPECT_EQ(assigned.get(1), 2);
    EXPECT_NE(assigned.getData(), array.getData());
}

// A borrowed block is used in place and never freed by the array; growing, resizing, reading
// or assigning moves the array into a block of its own, leaving the lender's memory as it was.
TEST_F(ArrayTest, BorrowedBlockIsUsedInPlaceUntilTheArrayOutgrowsIt)
{
    int lender[6] = {1, 2, 3, 4, 5, 6};
    Array<int> array;
    array.append(42);
    // Lends lender[1] to lender[3], with 2 and 3 as the elements and one free slot; the array's
    // own 42 is dropped. The append of 30 fills the free slot, and 40 no longer fits, so it forces
    // the move to an own block.
    array.borrow(lender + 1, 3, 2);
    EXPECT_EQ(array.getData(), lender + 1);
    EXPECT_EQ(array.getMaxSize(), 3);
    EXPECT_EQ(array.getNumElements(), 2);
    array.append(30);
    EXPECT_EQ(lender[3], 30) << "appends within the capacity write the lender's block";
    array.append(40);
    EXPECT_NE(array.getData(), lender + 1);
    EXPECT_EQ(array.getNumElements(), 4);
    EXPECT_EQ(array.get(3), 40);
    EXPECT_EQ(lender[4], 5) << "growing leaves the next elements of the block alone";

    const std::string file = path("borrowed.bin");
    Array<int> borrowed;
    borrowed.borrow(lender, 4, 3);
    ASSERT_TRUE(writeTo(file, borrowed));
    Array<int> owned;
    // The capacity must match the borrowed one, because the header stores it and the files are
    // compared byte for byte.
    owned.resize(4);
    for (int v : {1, 2, 3})
        owned.append(v);
    const std::string ownFile = path("owned.bin");
    ASSERT_TRUE(writeTo(ownFile, owned));
    EXPECT_EQ(bytesOf(file), bytesOf(ownFile)) << "a borrowed array writes the bytes of an owned one";

    Array<int> copy(borrowed);
    EXPECT_NE(copy.getData(), lender);
    // A copy gets its own block, but a move passes the borrowed one on, so the lender's memory
    // must now outlive the new array.
    Array<int> taken(std::move(borrowed));
    EXPECT_EQ(taken.getData(), lender);
    taken.resize(2);
    EXPECT_NE(taken.getData(), lender);
    EXPECT_EQ(taken.get(1), 2);
    Array<int> reborrowed;
    reborrowed.borrow(lender, 6, 6);
    // Reading gives up the borrowed block although its six slots would hold the three stored
    // elements.
    ASSERT_TRUE(readFrom(ownFile, reborrowed));
    EXPECT_NE(reborrowed.getData(), lender);
    EXPECT_EQ(lender[0], 1);
    EXPECT_TRUE(errors().empty());
}

TEST_F(ArrayTest, BinaryFormRoundTrip)
{
    Array<Vector3D> points;
    points.setGrowBy(5);
    points.append({1.0f, 2.0f, 3.0f});
    points.append({-4.5f, 0.0f, 6.25f});
    const std::string file = path("points.bin");
    ASSERT_TRUE(writeTo(file, points));

    // Twelve bytes of header, then two points of three floats at 12 bytes each. The three spare
    // slots are not written; only the capacity in the header tells of them.
    std::vector<std::uint8_t> expected(12 + 2 * 12);
    const std::int32_t header[3] = {2, 5, 5};
    std::memcpy(expected.data(), header, 12);
    std::memcpy(expected.data() + 12, points.getData(), 24);
    EXPECT_EQ(bytesOf(file), expected);

    Array<Vector3D> back;
    back.append({9.0f, 9.0f, 9.0f}); // replaced, not added to
    ASSERT_TRUE(readFrom(file, back));
    EXPECT_EQ(back.getNumElements(), 2);
    EXPECT_EQ(back.getMaxSize(), 5);
    EXPECT_EQ(back.getGrowBy(), 5);
    EXPECT_EQ(back.get(0), Vector3D(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(back.get(1), Vector3D(-4.5f, 0.0f, 6.25f));
    // A spare slot restored from the capacity alone holds a default element.
    EXPECT_EQ(back.get(4), Vector3D());
    EXPECT_TRUE(errors().empty());
}

TEST_F(ArrayTest, EmptyArrayWritesTheCountAlone)
{
    Array<int> empty;
    empty.setGrowBy(3);
    const std::string file = path("empty.bin");
    ASSERT_TRUE(writeTo(file, empty));
    // Four zero bytes are the count. Capacity and step are left out, so the step of 3 is not
    // stored.
    EXPECT_EQ(bytesOf(file), (std::vector<std::uint8_t>{0, 0, 0, 0}));

    Array<int> back;
    back.append(1);
    ASSERT_TRUE(readFrom(file, back));
    EXPECT_EQ(back.getNumElements(), 0);
    EXPECT_EQ(back.getMaxSize(), 0);
    EXPECT_EQ(back.getData(), nullptr);

    // A negative count is read like zero: the read succeeds and drops the element the array held.
    writeBytes(file, {-3});
    back.append(1);
    ASSERT_TRUE(readFrom(file, back));
    EXPECT_EQ(back.getNumElements(), 0);
}

TEST_F(ArrayTest, BadStreamsLeaveTheArrayEmpty)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> words;
        bool refusedSize;
    };
    // A record needs three header words and then as many elements as it counts. A header cut short
    // fails without a message, while a full header whose sizes cannot be right logs one error.
    // Either way the element from before is gone too.
    const std::vector<Case> cases = {
        {"nothing at all", {}, false},
        {"count without header", {2}, false},
        {"count and maxSize only", {2, 4}, false},
        {"one element of three", {3, 4, 0, 11}, true},
        {"size below count", {3, 1, 0, 11, 12, 13}, true},
        {"zero size", {2, 0, 0, 11, 12}, true},
    };
    for (const Case& c : cases) {
        clearLog();
        const std::string file = path("bad.bin");
        writeBytes(file, c.words);
        Array<int> array;
        array.append(1);
        EXPECT_FALSE(readFrom(file, array)) << c.what;
        EXPECT_EQ(array.getNumElements(), 0) << c.what;
        EXPECT_EQ(array.getMaxSize(), 0) << c.what;
        EXPECT_EQ(array.getData(), nullptr) << c.what;
        EXPECT_EQ(errors().size(), c.refusedSize ? 1u : 0u) << c.what;
    }
}

TEST_F(ArrayTest, StoredSizesBeyondTheStreamAreRefusedBeforeAllocating)
{
    // Elements so large that allocating the stored size would fail: reading must refuse it
    // from the header alone and never throw.
    struct Big {
        char bytes[4096];
    };
    struct Case {
        const char* what;
        std::vector<std::int32_t> words;
    };
    // The first count, 2147483647 elements of 4096 bytes, comes to about 8 TiB. The second needs
    // 8192 bytes, but only one word follows the header.
    const std::vector<Case> cases = {
        {"count far beyond the stream", {0x7fffffff, 0x7fffffff, 0, 1, 2, 3}},
        {"count just beyond the stream", {2, 2, 0, 1}},
    };
    for (const Case& c : cases) {
        clearLog();
        const std::string file = path("huge.bin");
        std::vector<std::int32_t> words = c.words;
        // The single stored element of Big, when the header promises one that is there.
        words.resize(words.size() + (c.words[0] == 1 ? sizeof(Big) / 4 : 0));
        writeBytes(file, words);
        Array<Big> array;
        // Starts as true, so that a read which throws before assigning also fails the check for
        // false.
        bool read = true;
        EXPECT_NO_THROW(read = readFrom(file, array)) << c.what;
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(array.getData(), nullptr) << c.what;
        EXPECT_EQ(array.getMaxSize(), 0) << c.what;
        EXPECT_EQ(errors().size(), 1u) << c.what;
    }
}

// The stored capacity is spare room a damaged record can inflate: a read allocates at most the
// count again (16 for small arrays), and the elements read back whole.
TEST_F(ArrayTest, AStoredCapacityIsBoundedByTheCount)
{
    struct Case {
        const char* what;
        std::vector<std::int32_t> words;
        int capacity;
    };
    // The limit is the count plus the larger of 16 and the count: 1 + 16 = 17, 2 + 16 = 18, 20 +
    // 20 = 40. A stored 40 therefore passes and 41 is cut to 40, while 5 for two elements is below
    // the limit of 18 and stays.
    const std::vector<Case> cases = {
        {"a tiny record asking for the largest capacity", {1, 0x7fffffff, 0, 7}, 17},
        {"a small record asking for a million", {2, (1 << 20) + 2, 0, 7, 8}, 18},
        {"spare room within the bound", {2, 5, 5, 7, 8}, 5},
        {"twice the count", {20, 40, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 40},
        {"beyond twice the count", {20, 41, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 40},
    };
    for (const Case& c : cases) {
        clearLog();
        const std::string file = path("capacity.bin");
        writeBytes(file, c.words);
        Array<int> array;
        ASSERT_TRUE(readFrom(file, array)) << c.what;
        EXPECT_EQ(array.getMaxSize(), c.capacity) << c.what;
        ASSERT_EQ(array.getNumElements(), c.words[0]) << c.what;
        // The elements start at word 3, behind the count, the capacity and the step.
        for (int i = 0; i < c.words[0]; ++i)
            EXPECT_EQ(array.get(i), c.words[size_t(3 + i)]) << c.what;
        EXPECT_TRUE(errors().empty()) << c.what;
    }
    // The stored growth step is bounded the same way: the largest one made the next append
    // overflow the new size, free the block and write through null.
    const struct {
        const char* what;
        std::int32_t growBy;
        // With two elements the step may be at most 16, so 1000 becomes 16 and 9 stays; a negative
        // step becomes 0, which means growth by share.
        int kept;
    } steps[] = {{"the largest step", 0x7fffffff, 16}, {"a step past the count", 1000, 16},
                 {"a negative step", -5, 0}, {"a step within the bound", 9, 9}};
    for (const auto& step : steps) {
        clearLog();
        writeBytes(path("step.bin"), {2, 2, step.growBy, 7, 8});
        Array<int> array;
        ASSERT_TRUE(readFrom(path("step.bin"), array)) << step.what;
        EXPECT_EQ(array.getGrowBy(), step.kept) << step.what;
        // The record is full at 2 of 2, so the very first append has to grow and uses the restored
        // step. With the two elements read, 100 appends make 102, and the last value, 99, sits at
        // index 101.
        for (int i = 0; i < 100; ++i)
            array.append(i);
        ASSERT_EQ(array.getNumElements(), 102) << step.what;
        EXPECT_EQ(array.get(1), 8) << step.what;
        EXPECT_EQ(array.get(101), 99) << step.what;
        EXPECT_TRUE(errors().empty()) << step.what;
    }
    // A grown array reads back with its elements and room for as many again.
    Array<int> grown;
    grown.resize(1000);
    grown.append(5);
    ASSERT_TRUE(writeTo(path("grown.bin"), grown));
    Array<int> back;
    ASSERT_TRUE(readFrom(path("grown.bin"), back));
    EXPECT_EQ(back.getNumElements(), 1);
    EXPECT_EQ(back.get(0), 5);
    // The file says 1000, but a single element allows only 1 + 16.
    EXPECT_EQ(back.getMaxSize(), 17);
}

TEST_F(ArrayTest, ElementsWithoutARawFormAreRefused)
{
    Array<Str> texts;
    texts.append(Str("a"));
    const std::string file = path("texts.bin");
    EXPECT_FALSE(writeTo(file, texts));
    EXPECT_EQ(errors().size(), 1u);
    // An int array would accept this record of one zero element. For Str the read fails, and the
    // text the array held before is dropped as well.
    writeBytes(file, {1, 1, 0, 0});
    EXPECT_FALSE(readFrom(file, texts));
    EXPECT_EQ(texts.getNumElements(), 0);
}

// ---- BitSet

class BitSetTest : public Testing::LoggedTest {};

TEST_F(BitSetTest, MembersZeroToThirtyOne)
{
    BitSet set;
    for (int i = 0; i < 32; ++i)
        ASSERT_FALSE(set.isSet(i)) << i;
    set.setBit(31);
    // 0 and 31 are the two ends of the valid range, and 5 stands for the middle.
    set.setBit(0);
    set.setBit(5);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(set.isSet(i), i == 0 || i == 5 || i == 31) << i;
    set.clearBit(5);
    // Clearing a member that was never set is allowed: it changes nothing and logs nothing.
    set.clearBit(6);
    EXPECT_FALSE(set.isSet(5));
    EXPECT_TRUE(set.isSet(31));
    EXPECT_TRUE(errors().empty());
}

TEST_F(BitSetTest, OutsideMembersLogAndChangeNothing)
{
    BitSet set;
    set.setBit(3);
    set.setBit(32);
    set.setBit(-1);
    set.clearBit(32);
    set.clearBit(-1);
    EXPECT_FALSE(set.isSet(32));
    EXPECT_FALSE(set.isSet(-1));
    // The lines follow the order of the calls, and a refused isSet logs without naming its method.
    EXPECT_EQ(errors(), (Lines{
                            "BitSet::setBit(32) invalid member, expecting value between 0 and 31\n",
                            "BitSet::setBit(-1) invalid member, expecting value between 0 and 31\n",
                            "BitSet::clearBit(32) invalid member, expecting value between 0 and 31\n",
                            "BitSet::clearBit(-1) invalid member, expecting value between 0 and 31\n",
                            "BitSet [32] invalid member, expecting value between 0 and 31\n",
                            "BitSet [-1] invalid member, expecting value between 0 and 31\n",
                        }));
    // Looks at all 32 members, since an outside number cut to five bits would land on a real one:
    // 32 on 0, and -1 on 31.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(set.isSet(i), i == 3) << i;
}

} // namespace
