// The build spots: the reveal one spot after the other on engine time while
// the level runs, lookups among the free spots, and their saved state.
#include <string>

#include "Scripts/Game/Effects/SoundPlayer.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/Game/Tests/Combat/TowerFixture.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace GameTests
{
namespace
{
class TowerPlaceTest : public TowerFixture
{
protected:
    // Five spots, prepared for the reveal as at the start of a level.
    void PrepareFiveSpots()
    {
        for (int32_t i = 0; i < 5; ++i)
            MakePlace("Spot " + std::to_string(i), V(static_cast<float>(i), 0, 0));
        m_Places->revealDone = 0;
        m_Places->Start();
    }
    // One engine frame of the spot manager (1/64 s).
    void RevealFrame()
    {
        if (m_Places->get_enabled())
            m_Places->Update();
    }
};
} // namespace

TEST_F(TowerPlaceTest, FiveSpotsAreRevealedOneSecondAfterTheStartAndPauseHaltsThem)
{
    // The double's voices are not set up; the pitched reveal sounds are
    // not what this test checks.
    tovanix::SoundPlayer::get_Instance()->soundEnabled = false;
    PrepareFiveSpots();
    EXPECT_FALSE(m_Places->get_enabled());
    EXPECT_EQ(m_Places->CountFree(), 1);
    int32_t revealed = 0;
    Ref<tovanix::TowerPlaceManager::RevealedHandler> onRevealed =
        tovanix::TowerPlaceManager::RevealedHandler::FromLambda([&revealed] { ++revealed; });
    tovanix::TowerPlaceManager::add_Revealed(onRevealed);
    m_Places->StartReveal();
    EXPECT_EQ(CountCalls("Sound.Play 38"), 1);
    // Half way through the second spot the level pauses for a while.
    for (int32_t frame = 0; frame < 19; ++frame)
        RevealFrame();
    EXPECT_EQ(m_Places->CountFree(), 2);
    level->SetState(3);
    for (int32_t frame = 0; frame < 100; ++frame)
        RevealFrame();
    level->SetState(2);
    // 0.2 s is 12.8 frames: each spot completes on its 13th frame, so five
    // spots take 65 frames (1.0 s and a fraction of a frame).
    for (int32_t frame = 19; frame < 64; ++frame)
        RevealFrame();
    EXPECT_EQ(revealed, 0);
    RevealFrame();
    tovanix::TowerPlaceManager::remove_Revealed(onRevealed);
    EXPECT_EQ(revealed, 1);
    EXPECT_FALSE(m_Places->get_enabled());
    EXPECT_EQ(m_Places->CountFree(), 5);
    EXPECT_EQ(m_Places->GetFreePlace(4)->get_transform()->get_localScale().x, 1.0f);
}

TEST_F(TowerPlaceTest, AfterARestartTheResetAppearanceLetsTheRevealRunAgain)
{
    tovanix::SoundPlayer::get_Instance()->soundEnabled = false;
    PrepareFiveSpots();
    m_Places->StartReveal();
    for (int32_t frame = 0; frame < 65; ++frame)
        RevealFrame();
    ASSERT_EQ(m_Places->CountFree(), 5);
    // The level's restart finishes the reveal; the tutorial's then hides the
    // spots again, the first one at zero scale, and waits for StartReveal.
    m_Places->SkipReveal();
    m_Places->ResetAppearance();
    EXPECT_FALSE(m_Places->get_enabled());
    EXPECT_EQ(m_Places->CountFree(), 1);
    EXPECT_EQ((*m_Places->places)[0]->get_transform()->get_localScale().x, 0.0f);
    int32_t revealed = 0;
    Ref<tovanix::TowerPlaceManager::RevealedHandler> onRevealed =
        tovanix::TowerPlaceManager::RevealedHandler::FromLambda([&revealed] { ++revealed; });
    tovanix::TowerPlaceManager::add_Revealed(onRevealed);
    m_Places->StartReveal();
    for (int32_t frame = 0; frame < 65; ++frame)
        RevealFrame();
    tovanix::TowerPlaceManager::remove_Revealed(onRevealed);
    EXPECT_EQ(revealed, 1);
    EXPECT_EQ(m_Places->CountFree(), 5);
}

TEST_F(TowerPlaceTest, AResumedGameKeepsItsSpotsAndHasNoReveal)
{
    for (int32_t i = 0; i < 3; ++i)
        MakePlace("Spot " + std::to_string(i), V(static_cast<float>(i), 0, 0));
    m_Places->revealDone = 1;
    m_Places->Start();
    m_Places->StartReveal();
    EXPECT_FALSE(m_Places->get_enabled());
    EXPECT_EQ(m_Places->CountFree(), 3);
    EXPECT_EQ(CountCalls("Sound.Play 38"), 0);
    // A restart finishes any reveal with every spot free.
    (*m_Places->places)[1]->SetFree(false);
    m_Places->SkipReveal();
    EXPECT_EQ(m_Places->CountFree(), 3);
}

TEST_F(TowerPlaceTest, LookupsCountOnlyFreeSpotsInChildOrder)
{
    Ref<tovanix::TowerPlace> a = MakePlace("A", V(0, 0, 0));
    Ref<tovanix::TowerPlace> b = MakePlace("B", V(1, 0, 0));
    Ref<tovanix::TowerPlace> c = MakePlace("C", V(2, 0, 0));
    a->Occupy();
    EXPECT_FALSE(a->get_gameObject()->get_activeSelf());
    EXPECT_EQ(m_Places->GetFreePlace(0).Get(), b.Get());
    EXPECT_EQ(m_Places->GetFreePlace(1).Get(), c.Get());
    EXPECT_EQ(m_Places->GetFreePlace(2).GetObject(), nullptr);
    EXPECT_EQ(m_Places->FindPlaceByName(tovanix::Text("C")).Get(), c.Get());
    EXPECT_EQ(m_Places->FindPlaceByName(tovanix::Text("D")).GetObject(), nullptr);
    // The tutorial's flag changes the count without showing the spot.
    a->SetFreeFlag(true);
    EXPECT_EQ(m_Places->CountFree(), 3);
    EXPECT_FALSE(a->get_gameObject()->get_activeSelf());
}

// The editor's "Enumerate Places" names the spots by the tag towers compare
// with, in child order, whatever they were called before.
TEST_F(TowerPlaceTest, EnumeratePlacesNamesEverySpotByItsIndex)
{
    Ref<tovanix::TowerPlace> a = MakePlace("Left", V(0, 0, 0));
    Ref<tovanix::TowerPlace> b = MakePlace("Right", V(1, 0, 0));
    ASSERT_TRUE(VeltoEngine::RunContextMenu(m_Places, "Enumerate Places"));
    EXPECT_EQ(tovanix::Utf8(a->get_gameObject()->get_name()), std::string(tovanix::TowerPlaceManager::kPlaceTag) + "0");
    EXPECT_EQ(tovanix::Utf8(b->get_gameObject()->get_name()), std::string(tovanix::TowerPlaceManager::kPlaceTag) + "1");
    EXPECT_EQ(m_Places->FindPlaceByName(tovanix::Text(std::string(tovanix::TowerPlaceManager::kPlaceTag) + "1")).Get(),
              b.Get());
}

TEST_F(TowerPlaceTest, SavedSpotsComeBackOnceAndAnUnsavedSpotStaysTaken)
{
    Ref<tovanix::TowerPlace> a = MakePlace("A", V(0, 0, 0));
    Ref<tovanix::TowerPlace> b = MakePlace("B", V(1, 0, 0));
    b->Occupy();
    a->SaveState(tovanix::Text("Place_A"));
    b->SaveState(tovanix::Text("Place_B"));
    b->Release();
    a->LoadState(tovanix::Text("Place_A"));
    b->LoadState(tovanix::Text("Place_B"));
    EXPECT_TRUE(a->IsFree());
    EXPECT_FALSE(b->IsFree());
    // The keys went with the load.
    a->LoadState(tovanix::Text("Place_A"));
    EXPECT_FALSE(a->IsFree());
}

TEST_F(TowerPlaceTest, AMissingMarkerPrefabSpawnsNothing)
{
    Ref<tovanix::TowerPlace> a = MakePlace("A", V(0, 0, 0));
    m_Places->SpawnMarkerOnAll(nullptr, V(0, 1, 0));
    EXPECT_EQ(a->get_transform()->get_childCount(), 0);
    GameObject* markerObject = MakeObject("Marker", m_PrefabRoot);
    m_Places->SpawnMarkerOn(a, ScriptObject(markerObject), V(0, 1, 0));
    ASSERT_EQ(a->get_transform()->get_childCount(), 1);
    EXPECT_EQ(a->get_transform()->GetChild(0)->get_localPosition().y, 1.0f);
}
} // namespace GameTests
