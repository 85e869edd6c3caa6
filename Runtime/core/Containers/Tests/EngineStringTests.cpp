/*
 * Checks the text of core::string together with where that text is stored and what it costs in
 * allocations. A string keeps up to 15 characters inside the object, longer ones in a block from
 * its label's allocator, or it borrows characters that belong to someone else. The tests tell
 * these states apart by comparing addresses, by IsBorrowed and by the events of a
 * RecordingAllocator. Many cases pass a string part of its own text, where the source may move or
 * be overwritten during the call. The last test repeats random edits on a std::string.
 */
#include "Runtime/core/Containers/EngineString.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "Runtime/core/Containers/Tests/RecordingAllocator.h"

namespace
{
using Kind = RecordingAllocator::Kind;

// Uses size() and not the terminator, so a wrong size or a stray zero byte shows up in the
// comparison.
std::string Text(const core::string& s)
{
    return std::string(s.c_str(), s.size());
}

// Inline text is part of the object, so its address falls within the object's own bytes; a heap
// block or borrowed text lies outside them.
bool StoredInside(const core::string& s)
{
    const char* text = s.c_str();
    const char* object = reinterpret_cast<const char*>(&s);
    return text >= object && text < object + sizeof(s);
}

// The text copied onto its own page, which is then made read-only: writing the
// borrowed characters faults instead of passing unnoticed.
class ReadOnlyText
{
public:
    // The text and its terminator must fit into one page.
    explicit ReadOnlyText(const char* text)
    {
        const size_t pageSize = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        m_Page = mmap(nullptr, pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_Size = pageSize;
        std::strcpy(static_cast<char*>(m_Page), text);
        mprotect(m_Page, pageSize, PROT_READ);
    }
    // Strings that borrow from c_str() must not be read after this, since the page is gone.
    ~ReadOnlyText() { munmap(m_Page, m_Size); }
    const char* c_str() const { return static_cast<const char*>(m_Page); }

private:
    void* m_Page;
    size_t m_Size;
};

TEST(EngineString, FifteenCharactersStayInlineSixteenTakeAnExactBlock)
{
    RecordingAllocator recorder;
    core::string fifteen("123456789012345", recorder.Label());
    EXPECT_TRUE(StoredInside(fifteen));
    EXPECT_EQ(fifteen.capacity(), 15u);
    EXPECT_TRUE(recorder.Events().empty());

    core::string sixteen("1234567890123456", recorder.Label());
    EXPECT_FALSE(StoredInside(sixteen));
    EXPECT_EQ(sixteen.capacity(), 16u);
    const auto events = recorder.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, Kind::Allocate);
    // Sixteen characters and the terminator. Construction takes just this size, without the
    // doubling that appending uses.
    EXPECT_EQ(events[0].size, 17u);
    EXPECT_EQ(events[0].alignment, 16u);
    EXPECT_EQ(Text(sixteen), "1234567890123456");
}

TEST(EngineString, AppendGrowsToThirtyThenSixty)
{
    RecordingAllocator recorder;
    {
        core::string s("123456789012345", recorder.Label());
        // The sixteenth character no longer fits inline, and doubling 15 gives a capacity of 30.
        // The 14 letters that follow fill it exactly, and one more doubles it to 60.
        s.Append("x");
        EXPECT_EQ(s.capacity(), 30u);
        s.Append("abcdefghijklmn"); // size 30, capacity 30
        EXPECT_EQ(s.capacity(), 30u);
        s.Append("y");
        EXPECT_EQ(s.capacity(), 60u);
        EXPECT_EQ(Text(s), "123456789012345xabcdefghijklmny");
        EXPECT_EQ(s.c_str()[s.size()], '\0');

        const auto events = recorder.Events();
        ASSERT_EQ(events.size(), 2u);
        // Inline text has no block to resize, so the first growth allocates and only the second
        // reallocates. Both sizes include one byte for the terminator.
        EXPECT_EQ(events[0].kind, Kind::Allocate);
        EXPECT_EQ(events[0].size, 31u);
        EXPECT_EQ(events[1].kind, Kind::Reallocate);
        EXPECT_EQ(events[1].size, 61u);
    }
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}

TEST(EngineString, AssignmentReusesALargerBlockAndNeverShrinks)
{
    RecordingAllocator recorder;
    core::string s(recorder.Label());
    s.Reserve(40);
    // Three characters would fit inline, but the string keeps the block it already has.
    s.Assign("abc", 3);
    EXPECT_EQ(s.capacity(), 40u);
    EXPECT_EQ(Text(s), "abc");
    EXPECT_EQ(recorder.Events().size(), 1u);

    // A longer text than the block holds gets a new exact block.
    s.Assign("0123456789012345678901234567890123456789012", 43);
    EXPECT_EQ(s.capacity(), 43u);
    // The old text is not needed any more, so its block is freed instead of being reallocated,
    // which would carry the text along.
    EXPECT_EQ(recorder.Count(Kind::Free), 1u);
    EXPECT_EQ(recorder.LiveBlocks(), 1u);
}

TEST(EngineString, AssigningFromItsOwnTextAllocatesNothing)
{
    RecordingAllocator recorder;
    core::string s("0123456789abcdefghij", recorder.Label());
    recorder.ClearEvents();

    const core::string& same = s; // assigned through another name, so no compiler flags the self-assignment
    s = same;
    EXPECT_EQ(Text(s), "0123456789abcdefghij");
    // Source and target overlap in one block: characters 2 to 6 move to 0 to 4, so the copy must
    // tolerate overlap.
    s.Assign(s.c_str() + 2, 5);
    EXPECT_EQ(Text(s), "23456");
    EXPECT_EQ(s.c_str()[5], '\0');
    // A length past the end of the own text is cut to the characters that follow.
    s.Assign(s.c_str() + 3, 100);
    EXPECT_EQ(Text(s), "56");
    EXPECT_TRUE(recorder.Events().empty());
}

TEST(EngineString, AppendingItselfDoublesTheText)
{
    // 8 + 8 = 16 characters exceed the inline 15, so the text moves to the heap while it is also
    // the source of the append.
    core::string inlineText("abcdefgh");
    inlineText.Append(inlineText);
    EXPECT_EQ(Text(inlineText), "abcdefghabcdefgh");

    // Growing from 20 to 40 characters replaces the block that the argument points into, so the
    // source has to be found again after the growth or copied before it.
    core::string heapText("0123456789abcdefghij");
    heapText += heapText;
    EXPECT_EQ(Text(heapText), "0123456789abcdefghij0123456789abcdefghij");

    // Here the argument is a plain pointer into the full inline buffer, so the string can
    // recognise its own text only by the address.
    core::string part("0123456789abcde");
    part.Append(part.c_str() + 10, 5);
    EXPECT_EQ(Text(part), "0123456789abcdeabcde");
}

TEST(EngineString, BorrowedTextIsCopiedOnFirstChangeAndNeverWritten)
{
    const char* const kText = "Borrowed Text Of Some Length";
    ReadOnlyText page(kText);
    const size_t length = std::strlen(kText);

    struct Change
    {
        const char* name;
        // A std::function is needed because one of the lambdas captures the length, which a plain
        // function pointer cannot hold.
        std::function<void(core::string&)> apply;
        const char* expected;
    };
    // ResizeToSize and Reserve leave the characters alone and still have to end the borrowing. The
    // rows with an own part read from the page while the string is leaving it. Erase(8, 5) takes
    // out the space at index 8 and the word "Text".
    const Change changes[] = {
        {"Append", [](core::string& s) { s.Append("!"); }, "Borrowed Text Of Some Length!"},
        {"AppendOwnPart", [](core::string& s) { s.Append(s.c_str(), 8); }, "Borrowed Text Of Some LengthBorrowed"},
        {"MutableData", [](core::string& s) { s.MutableData()[0] = 'b'; }, "borrowed Text Of Some Length"},
        {"Index", [](core::string& s) { s[1] = 'O'; }, "BOrrowed Text Of Some Length"},
        {"Erase", [](core::string& s) { s.Erase(8, 5); }, "Borrowed Of Some Length"},
        {"ResizeShorter", [](core::string& s) { s.Resize(8, false); }, "Borrowed"},
        {"ResizeToSize", [&](core::string& s) { s.Resize(length, false); }, "Borrowed Text Of Some Length"},
        {"AssignOwnPart", [](core::string& s) { s.Assign(s.c_str() + 9, 4); }, "Text"},
        {"Reserve", [](core::string& s) { s.Reserve(100); }, "Borrowed Text Of Some Length"},
        {"Clear", [](core::string& s) { s.clear(); }, ""},
    };
    for (const Change& change : changes)
    {
        SCOPED_TRACE(change.name);
        core::string borrowed(core::kBorrowedText, page.c_str(), length);
        // Copying a borrowed string borrows the same characters again. The change goes to the
        // copy, and the first string shows that the shared text stays as it was.
        core::string copy(borrowed);
        ASSERT_TRUE(copy.IsBorrowed());
        EXPECT_EQ(copy.c_str(), page.c_str());

        change.apply(copy);
        EXPECT_FALSE(copy.IsBorrowed());
        EXPECT_NE(copy.c_str(), page.c_str());
        EXPECT_EQ(Text(copy), change.expected);
        // After the cut to "Borrowed" the page still has a space at index 8, so this terminator
        // can only stand in the string's own storage.
        EXPECT_EQ(copy.c_str()[copy.size()], '\0');
        // The original still borrows the unchanged characters.
        EXPECT_EQ(borrowed.c_str(), page.c_str());
        EXPECT_STREQ(page.c_str(), kText);
    }

    core::string borrowed(core::kBorrowedText, page.c_str(), length);
    EXPECT_EQ(Text(ToLowerCopy(borrowed)), "borrowed text of some length");
    EXPECT_STREQ(page.c_str(), kText);
}

TEST(EngineString, CompareIsBytewiseWithUnsignedBytes)
{
    struct Case
    {
        const char* a;
        const char* b;
        int expected;
    };
    // The result is the difference of the first unequal bytes taken as unsigned: 0x80 - 'z' is 128
    // - 122 = 6, where signed bytes would give a negative number. If one text is the start of the
    // other, the shorter one is less by 1.
    const Case cases[] = {
        {"ab", "abc", -1}, {"b", "a", 1}, {"abc", "abc", 0}, {"", "", 0}, {"\x80", "z", 0x80 - 'z'}, {"a\xff", "a", 1},
    };
    for (const Case& c : cases)
    {
        const core::string a(c.a);
        const core::string b(c.b);
        EXPECT_EQ(core::string::Compare(a, b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(core::string::LessThan(a, b), c.expected < 0) << c.a << " vs " << c.b;
        EXPECT_EQ(a == b, c.expected == 0) << c.a << " vs " << c.b;
    }
}

TEST(EngineString, FindEdgeCases)
{
    const core::string s("abcabc");
    EXPECT_EQ(s.Find("bc", 0, 2), 1u);
    // The search starts at the given position, so the match at 1 is skipped and the one at 4 is
    // found.
    EXPECT_EQ(s.Find("bc", 2, 2), 4u);
    EXPECT_EQ(s.Find("bd", 0, 2), core::string::npos);
    // The length decides and not the characters: with n = 0 the "x" is never looked at.
    EXPECT_EQ(s.Find("x", 4, 0), 4u);                  // an empty pattern answers the position
    EXPECT_EQ(s.Find("bc", 5, 2), core::string::npos); // position + n past the size
    EXPECT_EQ(s.Find("abcabc"), 0u);
    EXPECT_EQ(s.Find("abcabcd"), core::string::npos);
}

TEST(EngineString, ToLowerCopyChangesOnlyAsciiCapitals)
{
    // '@' and '[' are the neighbours of 'A' and 'Z', and '`' stands just before 'a', so a range
    // that is off by one would change one of them. Bytes above 0x7f must stay, or multi-byte UTF-8
    // text would break.
    const core::string mixed("AbZ09@[`\xc3\x89\xff", kMemTest);
    const core::string lower = ToLowerCopy(mixed);
    EXPECT_EQ(Text(lower), "abz09@[`\xc3\x89\xff");
    EXPECT_EQ(lower.GetLabel(), kMemTest);
    EXPECT_EQ(Text(mixed), "AbZ09@[`\xc3\x89\xff");
}

TEST(EngineString, ConcatenationsTakeTheLabelOfTheStringOperand)
{
    const core::string left("left", kMemTest);
    const core::string right("right", kMemIO);
    // With two strings the left operand's label wins; beside a plain literal the string's label is
    // used on either side.
    EXPECT_EQ((left + right).GetLabel(), kMemTest);
    EXPECT_EQ((right + left).GetLabel(), kMemIO);
    EXPECT_EQ((left + "text").GetLabel(), kMemTest);
    EXPECT_EQ(("text" + right).GetLabel(), kMemIO);
    EXPECT_EQ(Text("text" + right), "textright");
    EXPECT_EQ(Text(left + right + "!"), "leftright!");
}

TEST(EngineString, ConcatenationAllocatesOnce)
{
    RecordingAllocator recorder;
    const core::string left("a left part of twenty", recorder.Label());
    recorder.ClearEvents();
    const core::string joined = left + " and a right part";
    EXPECT_EQ(Text(joined), "a left part of twenty and a right part");
    // One event means that room for both parts is taken before either is copied; copying the left
    // part and then growing would log two.
    EXPECT_EQ(recorder.Events().size(), 1u);
}

TEST(EngineString, EraseAndSubstr)
{
    core::string s("0123456789abcdefghij", kMemTest);
    s.Erase(5, 10);
    EXPECT_EQ(Text(s), "01234fghij");
    // Only two characters follow position 8, so the count of 100 is cut to 2.
    s.Erase(8, 100);
    EXPECT_EQ(Text(s), "01234fgh");
    s.Erase(8, 1); // at the end: nothing
    EXPECT_EQ(Text(s), "01234fgh");

    const core::string sub = s.substr(3, 100);
    EXPECT_EQ(Text(sub), "34fgh");
    EXPECT_EQ(sub.GetLabel(), kMemTest);
    // A position equal to the size is valid and gives an empty string.
    EXPECT_TRUE(s.substr(8).empty());
}

TEST(EngineString, MovesTakeTheBlockOnlyUnderTheSameLabel)
{
    RecordingAllocator recorder;
    core::string source("a text long enough for the heap", recorder.Label());
    // The address identifies the block, so an equal c_str() after a move shows that the block was
    // handed over and not copied.
    const char* block = source.c_str();
    recorder.ClearEvents();

    core::string moved(std::move(source));
    EXPECT_EQ(moved.c_str(), block);
    EXPECT_EQ(moved.GetLabel(), recorder.Label());
    EXPECT_TRUE(source.empty()); // NOLINT(bugprone-use-after-move)

    core::string sameLabel(recorder.Label());
    sameLabel = std::move(moved);
    EXPECT_EQ(sameLabel.c_str(), block);

    core::string otherLabel(kMemTest);
    // A block must be freed under the label it came from, so different labels force a copy. The
    // new block comes from kMemTest and the source still holds its own, which is why the recorder
    // logs nothing.
    otherLabel = std::move(sameLabel);
    EXPECT_NE(otherLabel.c_str(), block);
    EXPECT_EQ(otherLabel.GetLabel(), kMemTest);
    EXPECT_EQ(Text(otherLabel), "a text long enough for the heap");
    EXPECT_TRUE(recorder.Events().empty());
}

TEST(EngineString, ReallocateBackToInlineFreesTheBlock)
{
    RecordingAllocator recorder;
    core::string s(recorder.Label());
    // Reserving first puts the string on the heap, and the short assignment keeps it there, so the
    // Reallocate below has a block to give up.
    s.Reserve(32);
    s.Assign("short", 5);
    // Five characters fit inline, so the text is copied back into the object before the block is
    // freed.
    s.Reallocate(5);
    EXPECT_TRUE(StoredInside(s));
    EXPECT_EQ(Text(s), "short");
    EXPECT_EQ(recorder.LiveBlocks(), 0u);

    s.Assign("a text that is longer than fifteen", 34);
    s.ReleaseStorage();
    EXPECT_TRUE(s.empty());
    EXPECT_EQ(s.GetLabel(), recorder.Label());
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}

// Random edits applied to the engine string and to std::string must agree.
TEST(EngineString, RandomOperationsMatchStdString)
{
    RecordingAllocator recorder;
    std::mt19937 random(12345);
    // The two bytes above 0x7f exercise the unsigned comparison, and the small alphabet lets
    // searches for short patterns succeed often.
    const std::string alphabet = "abcXYZ\x80\xff";
    auto randomText = [&](size_t maximum)
    {
        std::string text;
        const size_t length = random() % (maximum + 1);
        for (size_t i = 0; i < length; ++i)
            text += alphabet[random() % alphabet.size()];
        return text;
    };

    core::string s(recorder.Label());
    std::string expected;
    for (int step = 0; step < 4000; ++step)
    {
        switch (random() % 8)
        {
        case 0:
        {
            const std::string text = randomText(40);
            s.Append(text.c_str(), text.size());
            expected += text;
            break;
        }
        case 1:
        {
            const std::string text = randomText(40);
            s.Assign(text.c_str(), text.size());
            expected = text;
            break;
        }
        case 2:
        {
            // The position stays within the text, or is 0 for an empty one, because std::string
            // throws for a position past its size. The count may run past the end, where both
            // sides cut it.
            const size_t position = expected.empty() ? 0 : random() % expected.size();
            const size_t count = random() % 10;
            s.Erase(position, count);
            expected.erase(position, count);
            break;
        }
        case 3:
        {
            const size_t position = expected.empty() ? 0 : random() % expected.size();
            const size_t count = random() % 20;
            const core::string sub = s.substr(position, count);
            ASSERT_EQ(Text(sub), expected.substr(position, count));
            s = sub;
            expected = expected.substr(position, count);
            break;
        }
        case 4:
        {
            const size_t length = random() % 70;
            const size_t oldSize = expected.size();
            s.Resize(length, (random() & 1) != 0);
            expected.resize(length);
            // The characters gained by growing are written on both sides before the comparison, so
            // nothing here depends on what Resize leaves in them.
            for (size_t i = oldSize; i < length; ++i)
                s[i] = expected[i] = 'r';
            break;
        }
        case 5:
        {
            const std::string text = randomText(3);
            // The + 2 lets the position reach one past the size, which covers a search that starts
            // behind the text.
            const size_t position = random() % (expected.size() + 2);
            const size_t found = s.Find(text.c_str(), position, text.size());
            // An empty pattern answers the position even when that lies past the size, where
            // std::string::find would give npos, so this case is computed separately.
            const size_t wanted =
                text.empty() ? position
                             : (position > expected.size() ? std::string::npos : expected.find(text, position));
            ASSERT_EQ(found, wanted);
            break;
        }
        case 6:
        {
            if (!expected.empty())
            {
                // Position and count stay within the current text, so the argument always points
                // into the string itself. Sooner or later the append outgrows its block with such
                // a source.
                const size_t position = random() % expected.size();
                const size_t count = random() % (expected.size() - position + 1);
                s.Append(s.c_str() + position, count);
                expected += expected.substr(position, count);
            }
            break;
        }
        default:
        {
            const core::string other(randomText(20).c_str());
            const int compare = core::string::Compare(s, other);
            const int wanted = expected.compare(std::string(other.c_str(), other.size()));
            // Only the signs are compared, since the standard leaves the magnitude of
            // std::string::compare open.
            ASSERT_EQ(compare < 0, wanted < 0);
            ASSERT_EQ(compare == 0, wanted == 0);
            break;
        }
        }
        ASSERT_EQ(Text(s), expected) << "step " << step;
        ASSERT_EQ(s.c_str()[s.size()], '\0');
        ASSERT_GE(s.capacity(), s.size());
    }
    // The string is still alive at this point, so it must give up its block before the count.
    s.ReleaseStorage();
    EXPECT_EQ(recorder.LiveBlocks(), 0u);
}
} // namespace
