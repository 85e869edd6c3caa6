/*
 * Pins down the path helpers with tables of input and expected text, so a new edge case is one
 * more row. Engine-string results pass through Std, which checks their memory label and turns them
 * into a std::string for comparison; the helpers that work on C strings are compared directly.
 * Only text is examined, so the paths need not exist on disk.
 */
#include "Runtime/core/Strings/PathUtilities.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Copies by size instead of stopping at the first NUL, so a result with an embedded NUL is
// compared whole. A wrong label is reported but does not end the test.
std::string Std(const core::string& text)
{
    EXPECT_EQ(text.GetLabel(), kMemString);
    return std::string(text.c_str(), text.size());
}

struct PathCase
{
    const char* path;
    const char* expected;
};

TEST(PathStrings, DeleteLastPathComponent)
{
    // Slashes around the removed component go with it: "a/b//c//" loses "//c//" and leaves "a/b".
    // A root slash stays when a component followed it, so "/a" gives "/", whereas "///" has no
    // component and gives an empty text.
    const PathCase cases[] = {
        {"a/b/c", "a/b"}, {"a/b/", "a"}, {"/a", "/"},  {"a", ""},      {"", ""},
        {"///", ""},      {"a//b", "a"}, {"//a", "/"}, {"/a/b", "/a"}, {"a/b//c//", "a/b"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(Std(DeleteLastPathComponent(core::string(c.path))), c.expected) << c.path;
    EXPECT_EQ(Std(DeleteLastPathComponent(core::string("a\\b/c"), "/\\")), "a\\b");
}

TEST(PathStrings, AppendPathComponentPutsOneSlashAtTheJoint)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* joined;
    };
    // One slash at most is added or dropped: "a//" and "//b" bring four to the joint and three
    // remain. An empty side brings no slash of its own.
    const Case cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"},  {"", "b", "b"},  {"a", "", "a"},
        {"a/", "b", "a/b"},  {"a", "/b", "a/b"}, {"/", "/", "/"}, {"a//", "//b", "a///b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Std(AppendPathComponent(core::string(c.a), core::string(c.b))), c.joined) << c.a << " + " << c.b;
}

TEST(PathStrings, ExtensionsLookOnlyAtTheLastComponent)
{
    // A dot in a directory name does not count, but a leading dot in the last component does, so
    // ".hidden" is all extension.
    const PathCase extensions[] = {
        {"a/b.c.d", "d"}, {"dir.d/file", ""}, {"file.", ""}, {".hidden", "hidden"}, {"", ""}};
    for (const PathCase& c : extensions)
        EXPECT_EQ(Std(GetPathExtension(core::string(c.path))), c.expected) << c.path;

    const PathCase stripped[] = {{"a/b.c.d", "a/b.c"}, {"dir.d/file", "dir.d/file"}, {"x.png", "x"}, {"", ""}};
    for (const PathCase& c : stripped)
        EXPECT_EQ(Std(StripPathExtension(core::string(c.path))), c.expected) << c.path;

    EXPECT_EQ(Std(AppendPathExtension(core::string("a/b"), core::string("txt"))), "a/b.txt");
    EXPECT_EQ(Std(AppendPathExtension(core::string("a/b"), core::string())), "a/b");
}

TEST(PathStrings, ComponentAndSlashHelpers)
{
    const PathCase last[] = {{"a/b/c", "c"}, {"c", "c"}, {"a/", ""}, {"", ""}};
    for (const PathCase& c : last)
        EXPECT_EQ(Std(GetLastPathComponent(core::string(c.path))), c.expected) << c.path;

    const PathCase afterFirst[] = {{"a/b/c", "b/c"}, {"abc", ""}, {"/x", "x"}, {"a/", ""}};
    for (const PathCase& c : afterFirst)
        EXPECT_EQ(Std(GetPathAfterFirstSlash(core::string(c.path))), c.expected) << c.path;

    const PathCase leading[] = {{"/a", "a"}, {"/", "/"}, {"//a", "//a"}, {"a/", "a/"}, {"", ""}};
    for (const PathCase& c : leading)
        EXPECT_EQ(Std(StripLeadingSlash(core::string(c.path))), c.expected) << c.path;

    char text[] = "a\\b\\\\c/d";
    ConvertBackslashesInPlace(text);
    EXPECT_STREQ(text, "a/b//c/d");
}

// Unlike ConvertBackslashesInPlace the engine-string form covers every byte,
// also those past an embedded NUL.
TEST(PathStrings, ConvertPathSeparatorsCoversEveryByte)
{
    core::string path;
    path.Append("a\\b\\c", 5);
    ConvertPathSeparators(path);
    EXPECT_EQ(Std(path), "a/b/c");

    core::string embedded;
    // The length has to be given, because as a C string the text would end at the NUL after two
    // bytes.
    embedded.Append("x\\\0y\\z", 6);
    ConvertPathSeparators(embedded);
    EXPECT_EQ(Std(embedded), std::string("x/\0y/z", 6));

    core::string plain("no/separators.here");
    ConvertPathSeparators(plain);
    EXPECT_EQ(Std(plain), "no/separators.here");
}

TEST(PathStrings, SkipPathPrefix)
{
    const char* path = "root//data/x";
    // With true the prefix must stand at the start; with false it may stand further in. Slashes
    // after a match are skipped too, both of them in "root//data/x".
    EXPECT_STREQ(SkipPathPrefix(path, "root", 4, true), "data/x");
    EXPECT_STREQ(SkipPathPrefix(path, "data", 4, true), path);
    EXPECT_STREQ(SkipPathPrefix(path, "data", 4, false), "x");
    EXPECT_STREQ(SkipPathPrefix(path, "nope", 4, false), path);
    // Only prefixLength characters of the prefix take part.
    EXPECT_STREQ(SkipPathPrefix(path, "rooted", 4, true), "data/x");
    // The prefix does not match here, yet the leading slash is still skipped.
    EXPECT_STREQ(SkipPathPrefix("/abs", "zz", 2, true), "abs");
}

TEST(PathStrings, RebasePathSwapsTheRootAndNormalisesBackslashes)
{
    EXPECT_EQ(Std(RebasePath(core::string("C:\\old\\sub\\f.txt"), core::string("C:\\old"), core::string("new\\"))),
              "new/sub/f.txt");
    EXPECT_EQ(Std(RebasePath(core::string("old/f"), core::string("old/"), core::string("new"))), "new/f");
    // A path shorter than the old root keeps nothing of itself.
    EXPECT_EQ(Std(RebasePath(core::string("ab"), core::string("abcdef"), core::string("n"))), "n");
}
} // namespace
