// Whole-file text tools, atomic writes, the persistent-folder guard, links,
// dated preferences and the small numeric and field tools.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/graphics/RenderTexture.h"
#include "Runtime/graphics/TempRenderTexturePool.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/FileTools.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/GameTestWorld.h"
#include "Scripts/Game/Tests/Progress/ProgressFixture.h"

using tovanix::CaptureTools;
using tovanix::DatedPrefs;
using tovanix::FieldCopier;
using tovanix::FileTools;
using tovanix::IsInsidePersistentFolder;
using tovanix::MathTools;
using tovanix::SaveManager;
using tovanix::Text;
using tovanix::Utf8;
using tovanix::WriteFileAtomically;

namespace GameTests
{
namespace
{
std::string s_FileToolsPersistentFolder;
std::vector<std::string> s_FileToolsOpenedLinks;

// Replaces the engine's URL call and records the address instead of opening it. A null string is
// kept as a marker, so it cannot be mistaken for an empty address.
void FileToolsTestOpenUrl(System::String* url)
{
    s_FileToolsOpenedLinks.push_back(url != nullptr ? url->ToUtf8() : "<null>");
}

// The level time stands still, so code that compares it before and after opening a link sees no
// time pass.
float FileToolsTestLevelTime()
{
    return 12.5f;
}

// Paired with CopyTarget to cover the copier's cases: a field equal in name and type, one equal in
// name but float here and int there, a reference field, and one that exists on the target alone.
class CopySource : public System::Object
{
public:
    int32_t shared = 0;
    float sameNameOtherType = 0;
    Ref<System::String> label;
};

class CopyTarget : public System::Object
{
public:
    int32_t shared = 0;
    int32_t sameNameOtherType = 0;
    Ref<System::String> label;
    int32_t ownOnly = 0;
};

// The initialiser runs before main, so the classes are registered before any test starts. The
// fields are listed by hand: a field added to either class needs its line here too, or it will not
// be part of the registered class.
const bool s_FileToolsTestClasses = AddTestClasses(
    [](ambrel::ImageBuilder& image)
    {
        image.Add<CopySource>("GameTests", "CopySource",
                              [](ambrel::ClassBuilder<CopySource>& c) {
                                  c.VELTO_FIELD(CopySource, shared)
                                      .VELTO_FIELD(CopySource, sameNameOtherType)
                                      .VELTO_FIELD(CopySource, label);
                              });
        image.Add<CopyTarget>("GameTests", "CopyTarget",
                              [](ambrel::ClassBuilder<CopyTarget>& c)
                              {
                                  c.VELTO_FIELD(CopyTarget, shared)
                                      .VELTO_FIELD(CopyTarget, sameNameOtherType)
                                      .VELTO_FIELD(CopyTarget, label)
                                      .VELTO_FIELD(CopyTarget, ownOnly);
                              });
    });

class FileToolsTest : public ProgressFixture
{
protected:
    void SetUp() override
    {
        ProgressFixture::SetUp();
        // A function-local static runs its lambda once per process, so the two native calls are
        // registered by the first test and kept for the later ones. The folder and the link list
        // below are refreshed for every test.
        static bool s_Natives = []
        {
            ambrel::AddInternalCall("VeltoEngine.Application::OpenURL(System.String)", &FileToolsTestOpenUrl);
            ambrel::AddInternalCall("VeltoEngine.Time::get_timeSinceLevelLoad()", &FileToolsTestLevelTime);
            return true;
        }();
        (void)s_Natives;
        s_FileToolsPersistentFolder = m_PersistentFolder;
        s_FileToolsOpenedLinks.clear();
    }

    // Reads in binary so that the bytes are compared exactly as stored. A file that cannot be
    // opened gives an empty string, so this alone does not tell a missing file from an empty one.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(FileToolsTest, LinesAndTextRoundTrip)
{
    const std::string path = m_Folder + "/lines.txt";
    Ref<Array<System::String>> lines = Array<System::String>::New(3);
    (*lines)[0] = Text("first");
    (*lines)[1] = Text("");
    (*lines)[2] = Text("dernière");
    FileTools::WriteLines(Text(path), lines);
    // Every line ends in a newline, the last one included, and the accented letter is stored as
    // two UTF-8 bytes with no byte-order mark in front.
    EXPECT_EQ("first\n\nderni\xc3\xa8re\n", ReadFile(path));
    Ref<Array<System::String>> back = FileTools::ReadLines(Text(path));
    // Three lines and not four: the final newline closes the last line and does not begin an empty
    // one, while the empty line in the middle is kept.
    ASSERT_EQ(3, back->Count());
    EXPECT_EQ("", Utf8((*back)[1]));
    EXPECT_EQ("dernière", Utf8((*back)[2]));

    FileTools::WriteText(Text(path), Text("é"));
    EXPECT_EQ("\xc3\xa9", ReadFile(path));
    // A byte-order mark names the encoding when reading.
    std::ofstream(path, std::ios::binary) << std::string("\xff\xfe"
                                                         "A\0\xe9\0",
                                                         6);
    // The mark ff fe means little-endian UTF-16, so 41 00 is A and e9 00 is é. The explicit length
    // of 6 keeps the zero bytes, at which the string would otherwise end.
    EXPECT_EQ("Aé", Utf8(FileTools::ReadText(Text(path))));
}

TEST_F(FileToolsTest, MissingFilesReadEmptyWithOneErrorOrRaise)
{
    ScopedLogCapture log;
    // The readers differ on a missing file: ReadLines logs one error and returns an empty array,
    // while ReadText raises. WriteText raises too when the folder does not exist, and does not
    // create it.
    EXPECT_EQ(0, FileTools::ReadLines(Text(m_Folder + "/missing.txt"))->Count());
    EXPECT_EQ(1u, log.Errors().size());
    EXPECT_EQ("InvalidOperationException", RaisedClassName([&] { FileTools::ReadText(Text(m_Folder + "/missing")); }));
    EXPECT_EQ("InvalidOperationException",
              RaisedClassName([&] { FileTools::WriteText(Text(m_Folder + "/no/such/folder/x"), Text("x")); }));
}

// The two texts differ in letter and size, 1 MiB against 8 MiB, so a partly written file matches
// neither. From the second round on the file may already hold the new text, which is why both are
// accepted each time.
TEST_F(FileToolsTest, AKilledWriterLeavesTheOldOrTheNewFile)
{
    const std::string path = m_Folder + "/progress.txt";
    const std::string oldText(1 << 20, 'o');
    const std::string newText(8 << 20, 'n');
    ASSERT_TRUE(WriteFileAtomically(path, oldText));
    for (int round = 0; round < 3; ++round)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            for (;;)
                WriteFileAtomically(path, newText);
        }
        // Kill it once a temporary file shows it is mid-write.
        while (!std::filesystem::exists(path + ".tmp"))
            sched_yield();
        // SIGKILL cannot be caught, so the child gets no chance to tidy up. Waiting for it before
        // reading ensures that nothing is still writing to the file.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        const std::string contents = ReadFile(path);
        // On failure the size is printed: 1048576 and 8388608 are the whole files, and anything
        // else is a torn or missing one.
        EXPECT_TRUE(contents == oldText || contents == newText) << contents.size();
    }
}

TEST_F(FileToolsTest, ResourceNamesDigestsAndByteComparison)
{
    // The 17 characters of Assets/Resources/ and the extension are dropped. In the last case the
    // prefix sits behind 17 other letters, and it is those that go, leaving the prefix itself in
    // the name.
    EXPECT_EQ("Levels/one", Utf8(FileTools::ResourceName(Text("Assets/Resources/Levels/one.bytes"))));
    EXPECT_EQ("Levels/one", Utf8(FileTools::ResourceName(Text("Assets/Resources/Levels/one"))));
    // The prefix anywhere drops as many characters from the start.
    EXPECT_EQ("/Assets/Resources/x/y", Utf8(FileTools::ResourceName(Text("abcdefghijklmnopq/Assets/Resources/x/y.z"))));

    Ref<Array<uint8_t>> empty = Array<uint8_t>::New(0);
    EXPECT_TRUE(FileTools::BytesEqual(empty, Array<uint8_t>::New(0)));
    // A null array is not equal to an empty one, although neither holds any bytes.
    EXPECT_FALSE(FileTools::BytesEqual(nullptr, empty));
    EXPECT_FALSE(FileTools::BytesEqual(empty, Array<uint8_t>::New(1)));
    Ref<Array<uint8_t>> digest = FileTools::Md5(empty);
    ASSERT_EQ(16, digest->Count());
    EXPECT_EQ(0xd4, (*digest)[0]); // d41d8cd98f00b204e9800998ecf8427e
    EXPECT_EQ(0x7e, (*digest)[15]);
}

TEST_F(FileToolsTest, DeletePersistentFileStaysInsideTheFolder)
{
    const std::string inside = s_FileToolsPersistentFolder + "/shot.png";
    const std::string outside = m_Folder + "/keep.txt";
    std::ofstream(inside) << "x";
    std::ofstream(outside) << "x";
    FileTools::DeletePersistentFile(Text(""));
    FileTools::DeletePersistentFile(Text("absent.png"));
    // The capture starts after the empty and the absent name, so the four errors counted below
    // belong to the four escaping names alone.
    ScopedLogCapture log;
    // Each name climbs out in its own way. The backslash form matters because POSIX treats that
    // character as part of a file name, so the tool has to refuse it by itself.
    for (const char* name : {"../keep.txt", "..", "sub/../../keep.txt", "..\\keep.txt"})
        FileTools::DeletePersistentFile(Text(name));
    EXPECT_EQ(4u, log.Errors().size());
    EXPECT_TRUE(std::filesystem::exists(outside));
    FileTools::DeletePersistentFile(Text("shot.png"));
    EXPECT_FALSE(std::filesystem::exists(inside));

    // The link lies in the folder but leads to a file outside it, so the check must follow links
    // and not just compare path text. The second name shows that a file need not exist to count as
    // inside.
    std::filesystem::create_symlink(outside, s_FileToolsPersistentFolder + "/link");
    EXPECT_FALSE(IsInsidePersistentFolder(s_FileToolsPersistentFolder + "/link"));
    EXPECT_TRUE(IsInsidePersistentFolder(s_FileToolsPersistentFolder + "/new.png"));
}

TEST_F(FileToolsTest, RenderToTextureWithoutACameraRaisesAndGivesTheTemporaryBack)
{
    // The pool is created here and destroyed at the end because this fixture does not set one up.
    CreateTempRenderTexturePool();
    EXPECT_EQ("NullReferenceException", RaisedClassName([] { CaptureTools::RenderToTexture(nullptr, 8, 4, 16); }));
    // The temporary was taken and made active before the camera was needed;
    // both are undone on the way out.
    EXPECT_EQ(0u, GetTempRenderTexturePool()->GetLentCount());
    // The temporary went back to the pool's free list for reuse and was not destroyed.
    EXPECT_EQ(1u, GetTempRenderTexturePool()->GetFreeCount());
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    DestroyTempRenderTexturePool();
}

TEST_F(FileToolsTest, OpenLinkOpensBothAddressesWithinOneFrame)
{
    CaptureTools::OpenLink(Text("https://fallback.test/"), Text("app://preferred"));
    // The preferred address is opened first and the fallback after it, with the level time
    // unchanged in between.
    EXPECT_EQ((std::vector<std::string>{"app://preferred", "https://fallback.test/"}), s_FileToolsOpenedLinks);
}

TEST_F(FileToolsTest, DatedPreferences)
{
    // A key that was never stored counts as dated now, so its age is close to zero and not some
    // huge span.
    EXPECT_LT(DatedPrefs::Age(Text("absent")), 1.0);
    EXPECT_LT(DatedPrefs::PlainAge(Text("absent")), 1.0);
    std::time_t date = 0;
    ASSERT_TRUE(DatedPrefs::ParseDate("03/04/2021 05:06:07", date));
    DatedPrefs::SetDate(Text("when"), date);
    EXPECT_EQ("03/04/2021 05:06:07", Utf8(SaveManager::GetString(Text("when"), Text(""))));
    EXPECT_EQ(date, DatedPrefs::GetDate(Text("when")));
    // The result is the second date minus the first, in seconds; one day is 86400.
    EXPECT_EQ(86400.0, DatedPrefs::Between(date, date + 86400));
    // The day does not exist, and it is refused instead of being rolled over into March.
    EXPECT_FALSE(DatedPrefs::ParseDate("02/31/2021 00:00:00", date));

    SaveManager::SetString(Text("bad"), Text("not a date"));
    ScopedLogCapture log;
    // Unreadable text also falls back to the present time. The tolerance of one second covers the
    // clock ticking between the two readings.
    EXPECT_LE(std::abs(std::difftime(DatedPrefs::GetDate(Text("bad")), std::time(nullptr))), 1.0);
    EXPECT_EQ(0.0, DatedPrefs::Age(Text("bad")));
    // GetDate and Age each read the bad text and each log one warning.
    EXPECT_EQ(2u, log.Warnings().size());
}

TEST_F(FileToolsTest, SignedAngleAndFieldCopier)
{
    // The sign follows the y part of the cross product: x to z gives -y and so -90, and z to x
    // gives +90.
    EXPECT_FLOAT_EQ(-90.0f, MathTools::SignedAngle({1, 0, 0}, {0, 0, 1}));
    EXPECT_FLOAT_EQ(90.0f, MathTools::SignedAngle({0, 0, 1}, {1, 0, 0}));
    // The value comes first and the result is not clamped: (4 - 1) / (3 - 1) = 1.5. The reversed
    // form gives 1 - 0.75 = 0.25.
    EXPECT_FLOAT_EQ(1.5f, MathTools::InverseLerp(4, 1, 3));
    EXPECT_FLOAT_EQ(25.0f, MathTools::Remap(0.5f, 0, 1, 0, 50));
    EXPECT_FLOAT_EQ(0.25f, MathTools::InverseLerpReversed(0.75f, 0, 1));

    Ref<CopySource> source = New<CopySource>();
    source->shared = 5;
    source->sameNameOtherType = 2.5f;
    source->label = Text("copied");
    Ref<CopyTarget> target = New<CopyTarget>();
    target->sameNameOtherType = 9;
    target->ownOnly = 4;
    FieldCopier::CopyFields(source, target);
    EXPECT_EQ(5, target->shared);
    // The float 2.5 is not converted into the int field of the same name; a field is copied when
    // both name and type match, so 9 stays.
    EXPECT_EQ(9, target->sameNameOtherType);
    EXPECT_EQ("copied", Utf8(target->label));
    EXPECT_EQ(4, target->ownOnly);
    ScopedLogCapture log;
    // A null source is reported with one log message and does not raise.
    FieldCopier::CopyFields(nullptr, target);
    EXPECT_EQ(1u, log.Messages().size());
}
} // namespace
} // namespace GameTests
