// The content-pack download screen on the start-up world's web doubles:
// requests answer from served bodies by URL; a request can be held running.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "Scripts/Game/Flow/BundleDownloader.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Menus/DownloadScreen.h"
#include "Scripts/Game/Tests/Flow/StartupFixture.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace GameTests
{
namespace
{
using tovanix::DownloadPack;
using tovanix::DownloadScreen;
using tovanix::Text;
using tovanix::Utf8;

// Requests of these objects report that they are still running; disposed
// ones are counted.
std::set<const void*>& HeldRequests()
{
    static std::set<const void*> s_Held;
    return s_Held;
}
int32_t& Disposed()
{
    static int32_t s_Disposed = 0;
    return s_Disposed;
}
int32_t DownloadTestDone(VeltoEngine::WWW* self)
{
    return HeldRequests().count(self) != 0 ? 0 : 1;
}
int32_t& Stops()
{
    static int32_t s_Stops = 0;
    return s_Stops;
}
void DownloadTestStopAll(VeltoEngine::MonoBehaviour*)
{
    ++Stops();
}
void DownloadTestDestroy(VeltoEngine::WWW* self, int32_t disposing)
{
    if (disposing != 0 && HeldRequests().erase(self) != 0)
        ++Disposed();
    self->m_Ptr = nullptr;
}

class DownloadScreenTest : public StartupFixture
{
protected:
    void SetUp() override
    {
        StartupFixture::SetUp();
        ambrel::AddInternalCall("VeltoEngine.WWW::get_isDone", &DownloadTestDone);
        ambrel::AddInternalCall("VeltoEngine.WWW::DestroyWWW", &DownloadTestDestroy);
        ambrel::AddInternalCall("VeltoEngine.MonoBehaviour::StopAllCoroutines", &DownloadTestStopAll);
        Stops() = 0;
        HeldRequests().clear();
        Disposed() = 0;
        screen = AddNew<DownloadScreen>("Downloads");
        screen->introText = Text("intro");
        screen->doneText = Text("done");
        screen->addressPrefix = Text("http://127.0.0.1/packs/");
        // The editor's entry that fills the pack list.
        ASSERT_TRUE(VeltoEngine::RunContextMenu(screen, "Init URL's"));
        Statics<DownloadScreen>().Closed = nullptr;
        DownloadScreen::add_Closed(System::Action<>::FromLambda([this] { ++closed; }));
    }
    void TearDown() override
    {
        Statics<DownloadScreen>().Closed = nullptr;
        screen = nullptr;
        HeldRequests().clear();
        StartupFixture::TearDown();
    }
    void Serve(int32_t pack)
    {
        const std::string address = Utf8((*screen->packs)[pack]->address);
        StartupState().served[address] = std::string(kBundleMark) + address;
    }
    void Press(const char* button) { screen->OnButton(Text(button)); }

    // In static data, where the collector looks (a fixture is on the C++ heap).
    static inline Ref<DownloadScreen> screen;
    int32_t closed = 0;
};

TEST_F(DownloadScreenTest, TwoPressesStartOneRunThatLoadsEveryPackInTurn)
{
    ASSERT_EQ(screen->PackCount(), 2);
    EXPECT_EQ(Utf8((*screen->packs)[1]->name), "Pack0_2");
    EXPECT_EQ(Utf8((*screen->packs)[1]->address), "http://127.0.0.1/packs/0_2.bundle");
    Serve(0);
    Serve(1);
    EXPECT_TRUE(screen->NeedsDownload());
    EXPECT_EQ(screen->current, 0);
    Press(DownloadScreen::kStartButton);
    Press(DownloadScreen::kStartButton);
    auto first = TakeStartedRoutines();
    ASSERT_EQ(first->Count(), 1);
    EXPECT_TRUE(screen->statusShown);
    RunToEnd(RoutineAt(first, 0));
    auto second = TakeStartedRoutines();
    ASSERT_EQ(second->Count(), 1);
    RunToEnd(RoutineAt(second, 0));
    EXPECT_TRUE(screen->finished);
    EXPECT_FALSE(screen->downloading);
    EXPECT_EQ(Utf8(screen->shownMessage), "done");
    EXPECT_TRUE(screen->messageShown);

    // Finished: the first button closes; open again, the intro shows and a
    // new run may start.
    Press(DownloadScreen::kStartButton);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(screen->finished);
    EXPECT_EQ(Utf8(screen->shownMessage), "intro");
    screen->Show(true);
    Press(DownloadScreen::kStartButton);
    EXPECT_TRUE(screen->downloading);
    EXPECT_EQ(TakeStartedRoutines()->Count(), 1);
}

TEST_F(DownloadScreenTest, CancellingDuringTheFirstPackDisposesItsRequestAndCloses)
{
    Serve(0);
    Serve(1);
    Press(DownloadScreen::kStartButton);
    Ref<System::Collections::IEnumerator> routine = RoutineAt(TakeStartedRoutines(), 0);
    ASSERT_TRUE(routine->MoveNext()); // the request is made and handed over
    ASSERT_NE(screen->request.GetObject(), nullptr);
    HeldRequests().insert(screen->request.Get());

    Press(DownloadScreen::kCancelButton);
    EXPECT_EQ(Stops(), 1);
    EXPECT_EQ(Disposed(), 1);
    EXPECT_EQ(screen->request.GetObject(), nullptr);
    EXPECT_FALSE(screen->downloading);
    EXPECT_EQ(closed, 1);
    // Should a cancelled run's answer still come, it starts and ends nothing.
    Ref<tovanix::DownloadRun> stale = New<tovanix::DownloadRun>();
    stale->screen = screen;
    stale->run = screen->run - 1;
    stale->OnLoaded(nullptr, Text("Pack0_1"));
    stale->OnFailed(Text("aborted"));
    EXPECT_EQ(TakeStartedRoutines()->Count(), 0);
    EXPECT_FALSE(screen->finished);
    EXPECT_FALSE(screen->failed);
}

TEST_F(DownloadScreenTest, AFailureEndsTheRunWithTheTextOfTheConnectionState)
{
    for (int32_t reachability : {0, 2})
    {
        StartupState().reachability = reachability;
        screen->finished = false;
        Serve(0); // the second pack is not served
        Press(DownloadScreen::kStartButton);
        RunToEnd(RoutineAt(TakeStartedRoutines(), 0));
        RunToEnd(RoutineAt(TakeStartedRoutines(), 0));
        EXPECT_TRUE(screen->failed);
        EXPECT_TRUE(screen->finished);
        EXPECT_FALSE(screen->downloading);
        EXPECT_EQ(Utf8(screen->shownStatus),
                  reachability == 0 ? DownloadScreen::kOfflineText : DownloadScreen::kFailedText);
        EXPECT_EQ(TakeStartedRoutines()->Count(), 0); // the run stops at the failed pack
        screen->Show(true);
        Press(DownloadScreen::kCancelButton); // closes
        tovanix::BundleDownloader::UnloadAll();
    }
}
} // namespace
} // namespace GameTests
