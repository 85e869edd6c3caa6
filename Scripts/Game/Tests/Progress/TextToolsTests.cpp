// Packing for transport, digests and signatures, and the small text tools.
#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/textrendering/Font.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/TextTools.h"
#include "Scripts/Game/Tests/Progress/ProgressFixture.h"

using tovanix::ProgressSettings;
using tovanix::RequestSigner;
using tovanix::Text;
using tovanix::TextDigest;
using tovanix::TextTools;
using tovanix::Utf8;

namespace GameTests
{
namespace
{
using TextToolsTest = ProgressFixture;

// Compares the text tools with fixed expected values, with their own round trips and with the
// error or exception a bad input gives. Managed strings go in through Text and come back through
// Utf8, so the comparisons are between plain UTF-8 strings. Tests that depend on a limit or a
// secret install their settings before the calls that read them. The font class is registered here
// because the last test produces a native font to search.
const TestClassRegistration s_TextToolsFontClasses([] { TextRendering::Font::RegisterClass(); });

TEST_F(TextToolsTest, PackMatchesTheStandardToolsAndUnpacksAsAscii)
{
    // Expected texts made with `bzip2 -9 | base64 -w0`.
    EXPECT_EQ("QlpoORdyRThQkAAAAAA=", Utf8(TextTools::Pack(Text(""))));
    EXPECT_EQ("QlpoOTFBWSZTWXZzRooAAAOZgBAAIBAgAAAKIAAiGNAwBwD6sLuSKcKEg7OaNFA=",
              Utf8(TextTools::Pack(Text("{\"a\":\"1\"}"))));
    EXPECT_EQ("", Utf8(TextTools::Unpack(TextTools::Pack(Text("")))));
    const std::string ascii(5000, 'q');
    EXPECT_EQ(ascii, Utf8(TextTools::Unpack(TextTools::Pack(Text(ascii)))));
    // Each of the two UTF-8 bytes of "é" comes back as its own question mark, so a round trip
    // keeps only ASCII text.
    EXPECT_EQ("??", Utf8(TextTools::Unpack(TextTools::Pack(Text("é")))));
    EXPECT_EQ("", Utf8(TextTools::Unpack(nullptr)));
}

TEST_F(TextToolsTest, UnpackFailuresLogOnceAndGiveEmptyText)
{
    struct Case
    {
        const char* name;
        std::string packed;
    };
    // Each entry fails at a different check. The cut bzip2 text is 36 characters long, a multiple
    // of four, so it still decodes as Base64 and only the decompression can reject it.
    const Case cases[] = {
        {"not Base64", "@@@@"},        {"Base64 with a stray character", "QlpoORdyRThQ kAAAAAA="},
        {"not bzip2", "aGVsbG8="},     {"bzip2 cut short", "QlpoOTFBWSZTWXZzRooAAAOZgBAAIBAgAAAK"},
        {"non-ASCII", "Qlpo\xc3\xa9"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedLogCapture log;
        EXPECT_EQ("", Utf8(TextTools::Unpack(Text(c.packed))));
        EXPECT_EQ(1u, log.Errors().size());
    }
}

TEST_F(TextToolsTest, UnpackStopsAtTheSizeLimit)
{
    ProgressSettings settings = IdentitySettings(0);
    // The limit counts unpacked characters, not packed ones, and is inclusive: 1000 pass and 1001
    // give empty text. Pack itself is not held to it.
    settings.unpackLimit = 1000;
    ProgressSettings::Install(settings);
    Ref<System::String> small = TextTools::Pack(Text(std::string(1000, 'x')));
    Ref<System::String> large = TextTools::Pack(Text(std::string(1001, 'x')));
    EXPECT_EQ(1000u, Utf8(TextTools::Unpack(small)).size());
    ScopedLogCapture log;
    EXPECT_EQ("", Utf8(TextTools::Unpack(large)));
    EXPECT_EQ(1u, log.Errors().size());
}

TEST_F(TextToolsTest, DigestsAndSignatures)
{
    EXPECT_EQ("da39a3ee5e6b4b0d3255bfef95601890afd80709", Utf8(RequestSigner::Digest(Text(""))));
    ProgressSettings settings = IdentitySettings(0);
    // The two secrets differ so that a signer reading the wrong one would fail below.
    settings.requestSecret = "test-secret";
    settings.digestSecret = "other";
    ProgressSettings::Install(settings);
    // `printf '%s' 'test-secret{"a":"1"}' | sha1sum`
    EXPECT_EQ("9501942007100113877dce72f3b608f09162c982", Utf8(RequestSigner::Sign(Text("{\"a\":\"1\"}"))));
    // Null text adds nothing to the hash, which leaves the digest of the secret alone.
    EXPECT_EQ(Utf8(RequestSigner::Digest(Text("test-secret"))), Utf8(RequestSigner::Sign(nullptr)));
    EXPECT_EQ(Utf8(TextDigest::Digest(Text("otherx"))), Utf8(TextDigest::Sign(Text("x"))));
}

TEST_F(TextToolsTest, SmallTextTools)
{
    // Positions run from right to left: 1234567 becomes 1234,567 at 4, then 1,234,567 at 1. In
    // this order an insert does not shift the positions still to come.
    Ref<Array<int32_t>> positions = Array<int32_t>::New(2);
    (*positions)[0] = 4;
    (*positions)[1] = 1;
    EXPECT_EQ("1,234,567", Utf8(TextTools::FormatNumber(1234567, Text("D"), Text(","), positions)));
    EXPECT_EQ("1234567", Utf8(TextTools::FormatNumber(1234567, Text(""), Text(","), positions)));
    (*positions)[1] = 40;
    // The text "12" has two digits, so 4 and 40 both lie past its end; the call raises instead of
    // clamping.
    EXPECT_EQ("ArgumentOutOfRangeException",
              RaisedClassName([&] { TextTools::FormatNumber(12, Text("D"), Text(","), positions); }));

    // The word ends at the first space, and leading spaces are not skipped.
    EXPECT_EQ("", Utf8(TextTools::FirstWord(Text(" a"))));
    EXPECT_EQ("two", Utf8(TextTools::FirstWord(Text("two words"))));
    EXPECT_EQ("one", Utf8(TextTools::FirstWord(Text("one"))));

    Ref<Array<uint8_t>> bytes = TextTools::Utf16FromText(Text("Aé"));
    ASSERT_EQ(4, bytes->Count());
    // Little-endian without a byte order mark: "A" is 41 00 and "é" is E9 00, so the low bytes sit
    // at 0 and 2.
    EXPECT_EQ(0x41, (*bytes)[0]);
    EXPECT_EQ(0xE9, (*bytes)[2]);
    EXPECT_EQ("Aé", Utf8(TextTools::TextFromUtf16(bytes)));
    ScopedLogCapture log;
    // Three bytes cannot be split into whole two-byte units.
    EXPECT_EQ("", Utf8(TextTools::TextFromUtf16(Array<uint8_t>::New(3))));
    EXPECT_EQ(1u, log.Errors().size());
}
} // namespace
} // namespace GameTests

namespace GameTests
{
namespace
{
TEST_F(TextToolsTest, FindCharacterIndexAnswersTheFirstGlyphWithTheCode)
{
    auto* font = static_cast<TextRendering::Font*>(
        Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    Ref<VeltoEngine::Font> wrapper = New<VeltoEngine::Font>();
    BindScriptWrapper(wrapper.Get(), font);
    EXPECT_EQ(-1, TextTools::FindCharacterIndex('A', wrapper)); // an empty table
    // The order gives B index 0 and A indexes 1 and 2, so the answer 1 for A shows that the first
    // duplicate wins.
    for (int32_t code : {'B', 'A', 'A'})
    {
        TextRendering::CharacterInfo glyph;
        glyph.index = code;
        font->GetCore().m_CharacterRects.push_back(glyph);
    }
    EXPECT_EQ(1, TextTools::FindCharacterIndex('A', wrapper));
    EXPECT_EQ(0, TextTools::FindCharacterIndex('B', wrapper));
    EXPECT_EQ(-1, TextTools::FindCharacterIndex('C', wrapper));
    // The wrapper outlives its native font, and a lookup through it then raises just as a null
    // wrapper does.
    DestroyObject(font);
    EXPECT_EQ("NullReferenceException", RaisedClassName([&] { TextTools::FindCharacterIndex('A', wrapper); }));
    EXPECT_EQ("NullReferenceException", RaisedClassName([] { TextTools::FindCharacterIndex('A', nullptr); }));
}
} // namespace
} // namespace GameTests
