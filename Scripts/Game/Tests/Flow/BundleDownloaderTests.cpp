// The asset-bundle downloader on recorded web requests: the loaded table, the
// four coroutines, save files (confined to plain keys, written atomically)
// and the save folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Flow/BundleDownloader.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Flow/StartupFixture.h"

namespace GameTests
{
namespace
{
using tovanix::BundleDownloader;
using tovanix::Text;
using Lines = std::vector<std::string>;
using System::Collections::IEnumerator;

// The address is looked up in the fixture's table of served answers. One without an entry there,
// such as /missing, is answered with 404.
constexpr const char* kBundleUrl = "http://127.0.0.1/levels/a.bundle";

class BundleDownloaderTest : public StartupFixture
{
protected:
    void SetUp() override
    {
        StartupFixture::SetUp();
        Calls().clear();
        // The mark at the front is what makes the data count as a bundle. Data without it
        // transfers well but yields a null bundle.
        StartupState().served[kBundleUrl] = std::string(kBundleMark) + "a";
        m_SaveFolder = m_Folder + "/container/Documents/Bundles";
    }
    void TearDown() override
    {
        Calls().clear();
        StartupFixture::TearDown();
    }

    // Records the key and whether a bundle came with it, since the callback can also be handed
    // null.
    static Ref<tovanix::BundleLoadedHandler> Loaded()
    {
        return tovanix::BundleLoadedHandler::FromLambda(
            [](Ref<VeltoEngine::AssetBundle> bundle, Ref<System::String> key) {
                Calls().push_back("loaded " + tovanix::Utf8(key) +
                                  (VeltoEngine::Object::Exists(bundle) ? " bundle" : " null"));
            });
    }
    static Ref<tovanix::BundleErrorHandler> Failed()
    {
        return tovanix::BundleErrorHandler::FromLambda([](Ref<System::String> error)
                                                       { Calls().push_back("error " + tovanix::Utf8(error)); });
    }
    static Ref<tovanix::BundleStartHandler> Started()
    {
        return tovanix::BundleStartHandler::FromLambda([](Ref<VeltoEngine::WWW>) { Calls().push_back("started"); });
    }

    // Repeats the downloader's naming rule, folder plus key plus ".bundle", so the tests can look
    // at the disk without asking the code under test.
    std::string SavePath(const std::string& key) const { return m_SaveFolder + "/" + key + ".bundle"; }
    // A file that cannot be opened gives an empty string, so comparing with real content also
    // proves that the file exists.
    static std::string ReadFile(const std::string& path)
    {
        std::ifstream file(path, std::ios::binary);
        std::ostringstream content;
        content << file.rdbuf();
        return content.str();
    }
    void WriteSave(const std::string& key, const std::string& content) const
    {
        std::filesystem::create_directories(m_SaveFolder);
        // The stream is a temporary and closes at the end of this statement, so the content is on
        // disk before the next line runs. An existing file is overwritten.
        std::ofstream(SavePath(key), std::ios::binary) << content;
    }

    std::string m_SaveFolder;
};

TEST_F(BundleDownloaderTest, TheSaveFolderIsTheContainerFolderWithTheSuffix)
{
    EXPECT_EQ(tovanix::Utf8(BundleDownloader::GetSaveDirectory()),
              m_Folder + "/container" + BundleDownloader::kFolderSuffix);
    // A bare name has no container folder above it to cut back to, so the call raises and does not
    // return a wrong folder.
    StartupState().dataPath = "Data";
    EXPECT_EQ(RaisedClassName([] { BundleDownloader::GetSaveDirectory(); }), "ArgumentOutOfRangeException");
}

// A key already in the table is answered from there, whatever the address, version or save flag.
// The first download fills the table, then all four coroutines are asked for the same key.
TEST_F(BundleDownloaderTest, ALoadedKeyAnswersAtOnceFromEveryCoroutine)
{
    RunToEnd(BundleDownloader::Download(Text("a"), Text(kBundleUrl), false, Loaded(), Failed(), Started()));
    EXPECT_EQ(Calls(), (Lines{"started", "loaded a bundle"}));
    Ref<VeltoEngine::AssetBundle> stored = BundleDownloader::GetBundle(Text("a"));
    ASSERT_TRUE(VeltoEngine::Object::Exists(stored));
    StartupState().requests.clear();

    // Captured by reference to compare the bundle itself. The text log could not tell the stored
    // bundle from a newly loaded one.
    Ref<VeltoEngine::AssetBundle> answered;
    Ref<tovanix::BundleLoadedHandler> capture = tovanix::BundleLoadedHandler::FromLambda(
        [&answered](Ref<VeltoEngine::AssetBundle> bundle, Ref<System::String>) { answered = bundle; });
    // The other address is not served, so a coroutine that ignored the table would leave a request
    // and an error behind.
    Ref<IEnumerator> routines[] = {
        BundleDownloader::Download(Text("a"), Text("http://127.0.0.1/other"), true, capture, Failed(), Started()),
        BundleDownloader::DownloadCached(Text("a"), Text("http://127.0.0.1/other"), 3, capture, Failed(), Started()),
        BundleDownloader::LoadSaved(Text("a"), capture, Failed()),
        BundleDownloader::LoadOrDownload(Text("a"), Text("http://127.0.0.1/other"), capture, Failed(), Started()),
    };
    for (Ref<IEnumerator>& routine : routines)
    {
        // Cleared for each routine, or the answer of the one before would pass for this one's.
        answered = nullptr;
        // False on the first step means the routine ended without yielding, so the callback ran
        // within the caller's own step.
        EXPECT_FALSE(routine->MoveNext());
        EXPECT_EQ(answered.Get(), stored.Get());
    }
    EXPECT_TRUE(StartupState().requests.empty());
    EXPECT_EQ(Calls().size(), 2u); // no start, no error
}

// Saving is asked for, yet a failed transfer must leave neither a file nor a table entry. The
// failure is logged as a plain message and not as an error.
TEST_F(BundleDownloaderTest, AFailingDownloadLogsOneLineAndCallsTheErrorCallbackOnce)
{
    ScopedLogCapture log;
    RunToEnd(
        BundleDownloader::Download(Text("b"), Text("http://127.0.0.1/missing"), true, Loaded(), Failed(), Started()));
    EXPECT_EQ(Calls(), (Lines{"started", "error 404 Not Found"}));
    EXPECT_EQ(log.Messages(), (Lines{"BundleDownloader: download of http://127.0.0.1/missing failed: 404 Not Found"}));
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_FALSE(BundleDownloader::IsSaved(Text("b")));
    EXPECT_FALSE(VeltoEngine::Object::Exists(BundleDownloader::GetBundle(Text("b"))));
}

TEST_F(BundleDownloaderTest, DownloadEntersWhatTheRequestHoldsAndSavesWhenAsked)
{
    StartupState().served["http://127.0.0.1/plain"] = "not a bundle";
    RunToEnd(
        BundleDownloader::DownloadCached(Text("c"), Text("http://127.0.0.1/plain"), 7, Loaded(), Failed(), nullptr));
    // Data without a bundle is entered as null and handed on as null.
    EXPECT_EQ(Calls(), (Lines{"loaded c null"}));
    // The cached variant passes the version, 7 here, on with its request.
    EXPECT_EQ(StartupState().requests, (Lines{"CACHED http://127.0.0.1/plain 7"}));
    EXPECT_FALSE(BundleDownloader::IsSaved(Text("c")));
    // Unload answers whether the key is in the table, not whether a bundle is behind it. GetBundle
    // cannot show this difference, as it gives null in both cases.
    EXPECT_TRUE(BundleDownloader::Unload(Text("c"))); // a null entry goes without an unload
    EXPECT_TRUE(StartupState().unloadedBundles.empty());

    // All three callbacks are null here: they are optional, and the file is saved without them.
    RunToEnd(BundleDownloader::Download(Text("a"), Text(kBundleUrl), true, nullptr, nullptr, nullptr));
    EXPECT_EQ(ReadFile(SavePath("a")), std::string(kBundleMark) + "a");
}

// The first run downloads, saves and calls back but leaves the table empty. The second run reads
// the saved file, and that path does enter the bundle, so GetBundle answers from then on.
TEST_F(BundleDownloaderTest, LoadOrDownloadWithoutASaveFileSavesAndCallsBackWithoutEnteringTheBundle)
{
    RunToEnd(BundleDownloader::LoadOrDownload(Text("a"), Text(kBundleUrl), Loaded(), Failed(), Started()));
    EXPECT_EQ(Calls(), (Lines{"started", "loaded a bundle"}));
    EXPECT_EQ(StartupState().requests, (Lines{std::string("GET ") + kBundleUrl}));
    EXPECT_EQ(ReadFile(SavePath("a")), std::string(kBundleMark) + "a");
    EXPECT_FALSE(VeltoEngine::Object::Exists(BundleDownloader::GetBundle(Text("a"))));

    // The next run finds the save file.
    StartupState().requests.clear();
    // Both logs are emptied so that the checks below see the second run alone. It reads a local
    // file, so "started" does not appear.
    Calls().clear();
    RunToEnd(BundleDownloader::LoadOrDownload(Text("a"), Text(kBundleUrl), Loaded(), Failed(), Started()));
    EXPECT_EQ(StartupState().requests, (Lines{"GET file://" + SavePath("a")}));
    EXPECT_EQ(Calls(), (Lines{"loaded a bundle"}));
    EXPECT_TRUE(VeltoEngine::Object::Exists(BundleDownloader::GetBundle(Text("a"))));
}

// The order of requests matters: the file is tried first, and the address is used once the file
// turns out to hold no bundle. Unlike a download without any save file, this path also enters the
// result in the table.
TEST_F(BundleDownloaderTest, ADamagedSaveFileIsFetchedAgainSavedAndEntered)
{
    WriteSave("a", "damaged");
    RunToEnd(BundleDownloader::LoadOrDownload(Text("a"), Text(kBundleUrl), Loaded(), Failed(), Started()));
    EXPECT_EQ(StartupState().requests, (Lines{"GET file://" + SavePath("a"), std::string("GET ") + kBundleUrl}));
    EXPECT_EQ(Calls(), (Lines{"loaded a bundle"})); // the second request is not announced
    EXPECT_EQ(ReadFile(SavePath("a")), std::string(kBundleMark) + "a");
    EXPECT_TRUE(VeltoEngine::Object::Exists(BundleDownloader::GetBundle(Text("a"))));
}

// The transfer succeeds but its data is no bundle. That goes to the error callback, and nothing is
// saved, so the bad data is not read back at the next start.
TEST_F(BundleDownloaderTest, LoadOrDownloadReportsADownloadWithoutABundle)
{
    StartupState().served["http://127.0.0.1/plain"] = "not a bundle";
    RunToEnd(BundleDownloader::LoadOrDownload(Text("d"), Text("http://127.0.0.1/plain"), Loaded(), Failed(), nullptr));
    EXPECT_EQ(Calls(), (Lines{"error "})); // a successful transfer has no error text
    EXPECT_FALSE(BundleDownloader::IsSaved(Text("d")));
}

TEST_F(BundleDownloaderTest, UnloadingRemovesKnownKeysWithTheirObjects)
{
    // Asked once with an empty table and again below with two entries, as an unknown key must not
    // touch the others.
    EXPECT_FALSE(BundleDownloader::Unload(Text("unknown")));
    RunToEnd(BundleDownloader::Download(Text("a"), Text(kBundleUrl), false, nullptr, nullptr, nullptr));
    StartupState().served["http://127.0.0.1/b"] = std::string(kBundleMark) + "b";
    RunToEnd(BundleDownloader::Download(Text("b"), Text("http://127.0.0.1/b"), false, nullptr, nullptr, nullptr));
    EXPECT_FALSE(BundleDownloader::Unload(Text("unknown")));
    EXPECT_TRUE(StartupState().unloadedBundles.empty());
    EXPECT_TRUE(BundleDownloader::Unload(Text("a")));
    EXPECT_EQ(StartupState().unloadedBundles, (Lines{"a all"}));
    EXPECT_FALSE(VeltoEngine::Object::Exists(BundleDownloader::GetBundle(Text("a"))));
    BundleDownloader::UnloadAll();
    // "a" appears once: it left the table when it was unloaded, so UnloadAll meets just "b".
    EXPECT_EQ(StartupState().unloadedBundles, (Lines{"a all", "b all"}));
    EXPECT_FALSE(VeltoEngine::Object::Exists(BundleDownloader::GetBundle(Text("b"))));
}

// The table is checked when a routine starts, and the bundle is entered when it ends. Both
// routines pass the check before either has entered anything, so the second meets an existing key
// and raises, and its callback does not run. Callers must not overlap loads of one key.
TEST_F(BundleDownloaderTest, TheSecondOfTwoOverlappingLoadsOfOneKeyRaisesBeforeItsCallback)
{
    Ref<IEnumerator> first =
        BundleDownloader::Download(Text("a"), Text(kBundleUrl), false, Loaded(), Failed(), nullptr);
    Ref<IEnumerator> second =
        BundleDownloader::Download(Text("a"), Text(kBundleUrl), false, Loaded(), Failed(), nullptr);
    // Both first steps come before either second step. Running the first routine to its end here
    // would let the second answer from the table.
    ASSERT_TRUE(first->MoveNext());
    ASSERT_TRUE(second->MoveNext());
    EXPECT_FALSE(first->MoveNext());
    EXPECT_EQ(RaisedClassName([&] { second->MoveNext(); }), "ArgumentException");
    EXPECT_EQ(Calls(), (Lines{"loaded a bundle"}));
}

// Keys are outside data: where a key forms the save file's path it must be a
// plain name.
TEST_F(BundleDownloaderTest, KeysThatWouldLeaveTheSaveFolderAreRefused)
{
    // Also creates the save folder, so that a path with ".." in it could really be followed on
    // disk.
    WriteSave("outside", std::string(kBundleMark) + "outside");
    // An empty name, a step upwards, both kinds of separator and the bare parent folder.
    for (const char* key : {"", "../outside", "sub/a", "sub\\a", ".."})
    {
        SCOPED_TRACE(key);
        Calls().clear();
        StartupState().requests.clear();
        ScopedLogCapture log;
        EXPECT_FALSE(BundleDownloader::IsSaved(Text(key)));
        EXPECT_EQ(log.Errors().size(), 1u);

        // The count starts again here and then grows by one with each of the three coroutines, so
        // each refusal logs exactly one error.
        log.Clear();
        RunToEnd(BundleDownloader::LoadSaved(Text(key), Loaded(), Failed()));
        EXPECT_EQ(log.Errors().size(), 1u);
        RunToEnd(BundleDownloader::LoadOrDownload(Text(key), Text(kBundleUrl), Loaded(), Failed(), Started()));
        EXPECT_EQ(log.Errors().size(), 2u);
        RunToEnd(BundleDownloader::Download(Text(key), Text(kBundleUrl), true, Loaded(), Failed(), Started()));
        EXPECT_EQ(log.Errors().size(), 3u);
        // Three entries for three coroutines: the error callback ran once for each, and "started"
        // was not called.
        ASSERT_EQ(Calls().size(), 3u);
        // rfind from position 0 is a test for the prefix, so the wording after "error " stays
        // free.
        for (const std::string& call : Calls())
            EXPECT_EQ(call.rfind("error ", 0), 0u) << call;
        EXPECT_TRUE(StartupState().requests.empty()); // nothing read
    }
    // Nothing was written beside or above the save folder.
    EXPECT_EQ(ReadFile(SavePath("outside")), std::string(kBundleMark) + "outside");
    EXPECT_FALSE(std::filesystem::exists(m_Folder + "/container/Documents/sub"));

    // The cached download writes no file: its keys are unchanged.
    Calls().clear();
    // Here the key just names a table entry and forms no path, so a slash in it is allowed.
    RunToEnd(BundleDownloader::DownloadCached(Text("sub/a"), Text(kBundleUrl), 1, Loaded(), Failed(), nullptr));
    EXPECT_EQ(Calls(), (Lines{"loaded sub/a bundle"}));
}

TEST_F(BundleDownloaderTest, SaveToFileReplacesTheOldFileWholeOrLeavesIt)
{
    WriteSave("a", "old");
    // Handed to SaveToFile without being run by a coroutine; the recorded request has its data
    // ready.
    Ref<VeltoEngine::WWW> request = New<VeltoEngine::WWW>(Text(kBundleUrl));
    BundleDownloader::SaveToFile(request, Text("a"));
    EXPECT_EQ(ReadFile(SavePath("a")), std::string(kBundleMark) + "a");
    // Only the save file: no temporary file stays behind.
    size_t files = 0;
    // Counts the regular files in the folder, so a leftover under another name would raise the
    // number above one.
    for (const auto& entry : std::filesystem::directory_iterator(m_SaveFolder))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);

    // A write that cannot finish raises and leaves the old file as it was.
    WriteSave("b", "old");
    // Puts a folder with content where the temporary file for "b" belongs. The file cannot be
    // opened for writing, so the save fails before it reaches the old file.
    std::filesystem::create_directories(SavePath("b") + ".tmp/blocked");
    EXPECT_EQ(RaisedClassName([&] { BundleDownloader::SaveToFile(request, Text("b")); }), "Exception");
    EXPECT_EQ(ReadFile(SavePath("b")), "old");

    ScopedLogCapture log;
    // A refused key is logged and the call returns, whereas the failed write above raises.
    BundleDownloader::SaveToFile(request, Text("../a"));
    EXPECT_EQ(log.Errors().size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(m_Folder + "/container/Documents/a.bundle"));
}
} // namespace
} // namespace GameTests
