// Power-up pickups, their storage in the HUD buttons and the queue, firing
// by type, and the power-up button's drag.
#include "Scripts/Game/Tests/Combat/PowerUpFixture.h"

#include <cmath>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Scripts/Game/Combat/CombatServices.h"
#include "Scripts/Game/Combat/Meteor.h"
#include "Scripts/Game/Combat/StormCloudObject.h"
#include "Scripts/Game/Effects/GuiQuads.h"
#include "Scripts/Game/Flow/AutoPlayer.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Progress/SaveManager.h"

namespace GameTests
{
namespace
{
using tovanix::AbilityManager;
using tovanix::GUIButtonPowerUp;
using tovanix::Template;
using VeltoEngine::Vector3;

// Each helper here runs the whole path a player would cause, and returns live script objects, so
// the tests can check the call log, the buttons and the manager's state after it.
class PowerUpTest : public PowerUpFixture
{
protected:
    // Presses the button at (100, 100) and releases it at the offset.
    void Drag(Ref<GUIButtonPowerUp> button, float dx, float dy)
    {
        // A drag takes one press and two updates. For dx = -30 the mouse is at x = 100 on the
        // press, 85 while held and 70 on the release, so the button sees movement before the
        // release decides whether it fires.
        TestInput().mouse = Vector3(100.0f, 100.0f, 0.0f);
        button->OnPress();
        TestInput().held = true;
        TestInput().mouse = Vector3(100.0f + dx * 0.5f, 100.0f + dy * 0.5f, 0.0f);
        button->Update();
        TestInput().held = false;
        TestInput().released = true;
        TestInput().mouse = Vector3(100.0f + dx, 100.0f + dy, 0.0f);
        button->Update();
        TestInput().released = false;
    }
    // The bot playing with one power-up button, and two monsters on a road
    // along z = 3 for its aim to choose between.
    struct BotAimScene
    {
        Ref<GUIButtonPowerUp> button;
        Ref<tovanix::AutoPlayer> player;
        Ref<tovanix::Monster> near;
        Ref<tovanix::Monster> far;
    };
    // The caller must still collect a pickup and place both monsters before firing. The button
    // goes into its slot before the bot starts, and pickups have to come after this helper,
    // because the bot's start empties the buttons.
    BotAimScene StartBotBetweenTwoMonsters()
    {
        BotAimScene scene;
        scene.button = MakeButton("Button");
        SetSlots(scene.button);
        status->SetAutoPlayer(true, true, false);
        scene.player = status->GetAutoPlayerComponent();
        // Runs the bot's start, and with it the level restart, before the road and monsters are
        // made.
        RunScriptTestFrame();
        Frames(2);
        Ref<tovanix::RNS> road = MakePath("Road", {V(-8, 0, 3), V(8, 0, 3)});
        // The far monster is made before the near one, so an aim that just took the first monster
        // made would give the wrong target.
        scene.far = MakeMonster(road);
        scene.near = MakeMonster(road);
        return scene;
    }
    // A pickup of the class, collected into the manager.
    template <typename T>
    Ref<T> Collected(const std::string& name = "Pickup")
    {
        // The returned pickup may already be spent: a type that fires on collection is only
        // waiting for the engine's deferred destruction. Check it with Alive or Gone before
        // relying on it.
        Ref<T> pickup = MakePickup<T>(V(0, 0, 0), name);
        TapAndCollect(pickup);
        return pickup;
    }
};

// The event line carries type 0, while the getter gives the meteor shower's type once Init has
// returned. A Spawned handler therefore can't tell the pickups apart by type.
TEST_F(PowerUpTest, SpawnedIsRaisedBeforeTheClassSetsItsTypeAndPlaysTheSpawnSound)
{
    Ref<tovanix::MeteorShower> pickup = MakePickup<tovanix::MeteorShower>(V(0, 0, 0));
    EXPECT_EQ(Count("Spawned 0"), 1);
    EXPECT_EQ(Count("Sound.Play 45"), 1);
    EXPECT_EQ(pickup->GetPowerUpType(), tovanix::kPowerUpMeteorShower);
}

TEST_F(PowerUpTest, TheFirstHopIsNeverTestedAgainstTheField)
{
    // Thrown below the field's bottom edge (z = -10).
    Ref<Template> pickup = MakePickup<tovanix::Earthquake>(V(0, 0, -20));
    pickup->Launch(V(1, 0, 0));
    int32_t steps = 0;
    // The cap of 200 steps turns a pickup that never lands into a failed assertion below instead
    // of an endless loop.
    while (pickup->GetState() == Template::kThrown && steps < 200)
    {
        Frame();
        ++steps;
    }
    ASSERT_EQ(pickup->GetState(), Template::kHopping);
    EXPECT_GE(steps, 59);
    EXPECT_EQ(Count("Lost"), 0);
    // The first frame after landing is the first to test the field. The pickup lies at z = -20,
    // below the edge at -10, so this one frame both starts the vanishing and raises Lost.
    Frame();
    EXPECT_EQ(pickup->GetState(), Template::kVanishing);
    EXPECT_EQ(Count("Lost"), 1);

    // On the field the pickup keeps hopping down in small steps.
    Ref<Template> inside = MakePickup<tovanix::Earthquake>(V(0, 0, 5), "Inside");
    inside->Launch(V(1, 0, 0));
    Frames(200);
    EXPECT_EQ(inside->GetState(), Template::kHopping);
    // The log still holds the first pickup's line, so a count of one here means that the second
    // pickup added none.
    EXPECT_EQ(Count("Lost"), 1);
}

TEST_F(PowerUpTest, LandedIsRaisedOnceWhenTheThrowLandsNeverForLaterHopsOrATappedThrow)
{
    Ref<tovanix::TemplateEventHandler> landed = tovanix::TemplateEventHandler::FromLambda(
        [](Ref<Template> pickup) { Calls().push_back("Landed " + pickup->get_gameObject()->get_name()->ToUtf8()); });
    // The event is static and would keep this handler after the test, so it is removed at the end.
    // The checks in between are EXPECTs, which don't return early, so the removal is reached.
    Template::add_Landed(landed);
    Ref<Template> hopping = MakePickup<tovanix::Earthquake>(V(0, 0, 5), "Hopping");
    hopping->Launch(V(1, 0, 0));
    Ref<Template> tapped = MakePickup<tovanix::Earthquake>(V(2, 0, 5), "Tapped");
    tapped->Launch(V(1, 0, 0));
    // The tap comes while the throw is still in the air. It takes the pickup out of the thrown
    // state, so the landing that would raise the event never happens.
    tapped->OnTapped(V(2, 0, 5));
    int32_t steps = 0;
    for (; hopping->GetState() == Template::kThrown && steps < 200; ++steps)
        Frame();
    EXPECT_GE(steps, 59);
    EXPECT_EQ(Count("Landed Hopping"), 1);
    Frames(200);
    EXPECT_EQ(hopping->GetState(), Template::kHopping);
    EXPECT_EQ(Count("Landed Hopping"), 1);
    EXPECT_EQ(Count("Landed Tapped"), 0);
    Template::remove_Landed(landed);
}

TEST_F(PowerUpTest, TapsCountInTheThrownAndHoppingStatesOnly)
{
    Ref<Template> thrown = MakePickup<tovanix::Earthquake>(V(0, 0, 0), "Thrown");
    thrown->OnTapped(V(0, 0, 0));
    EXPECT_EQ(thrown->GetState(), Template::kCollected);
    // The second tap finds the pickup collected and must change nothing; the collecting sound
    // stays at one.
    thrown->OnTapped(V(0, 0, 0));
    EXPECT_EQ(Count("Sound.Play 40"), 1);

    Ref<Template> lost = MakePickup<tovanix::Earthquake>(V(0, 0, -20), "Lost");
    // Frames alone carry this pickup to vanishing without a Launch, because it starts beyond the
    // bottom edge. The later tap must neither rescue it nor play the sound again.
    for (int32_t i = 0; i < 200 && lost->GetState() != Template::kVanishing; ++i)
        Frame();
    ASSERT_EQ(lost->GetState(), Template::kVanishing);
    lost->OnTapped(V(0, 0, -20));
    EXPECT_EQ(lost->GetState(), Template::kVanishing);
    EXPECT_EQ(Count("Sound.Play 40"), 1);
}

// With one slot, the first pickup sits in the button and the other two wait. Each drag fires the
// held one and refills the button within the same call, so the queue goes from 2 to 1 to 0 and the
// button hides only after the third drag.
TEST_F(PowerUpTest, CollectedPickupsFillTheButtonThenQueueFirstInFirstOut)
{
    Ref<GUIButtonPowerUp> button = MakeButton("Button");
    SetSlots(button);
    Ref<Template> first = Collected<tovanix::Earthquake>("First");
    Ref<Template> second = Collected<tovanix::MeteorShower>("Second");
    Ref<Template> third = Collected<tovanix::UpgradeAllTowers>("Third");
    // The collected event is raised for the queued ones too.
    EXPECT_EQ(Count("Collected 1"), 1);
    EXPECT_EQ(Count("Collected 4"), 1);
    EXPECT_EQ(Count("Collected 3"), 1);
    EXPECT_EQ(button->GetPowerUp().Get(), first.Get());
    EXPECT_TRUE(button->IsShown());
    ASSERT_EQ(abilities->Queue()->Count(), 2);
    // A stored pickup is switched off, not destroyed; the object must live on, since firing needs
    // it.
    EXPECT_FALSE(first->get_gameObject()->get_activeSelf());

    const Vector3 rest = button->get_transform()->get_localPosition();
    Drag(button, -30.0f, 0.0f);
    EXPECT_TRUE(Gone(first));
    EXPECT_EQ(button->GetPowerUp().Get(), second.Get());
    EXPECT_TRUE(button->IsShown());
    // The refilled button must be back at its resting place at once, not at the spot where the
    // drag let go of it.
    EXPECT_TRUE(Same(button->get_transform()->get_localPosition(), rest));
    Drag(button, -30.0f, 0.0f);
    EXPECT_EQ(button->GetPowerUp().Get(), third.Get());
    Drag(button, -30.0f, 0.0f);
    EXPECT_FALSE(button->IsShown());
    EXPECT_EQ(abilities->Queue()->Count(), 0);
}

TEST_F(PowerUpTest, TheBotCollectsALandedPickupAndFiresWhatTheButtonsHold)
{
    Ref<GUIButtonPowerUp> button = MakeButton("Button");
    SetSlots(button);
    status->SetAutoPlayer(true, true, false);
    Ref<tovanix::AutoPlayer> player = status->GetAutoPlayerComponent();
    ASSERT_TRUE(VeltoEngine::Object::Exists(player));
    // The bot's start restarts the level (which empties the buttons) first.
    RunScriptTestFrame();
    Frames(2);
    // The throw lands: the bot taps the pickup, which then flies into the
    // button.
    Ref<Template> landed = MakePickup<tovanix::UpgradeAllTowers>(V(0, 0, 5), "Landed");
    landed->Launch(V(1, 0, 0));
    int32_t frames = 0;
    // Ends as soon as the bot has tapped the pickup, or after 200 frames if it never does, which
    // the assertion then reports.
    while (landed->GetState() != Template::kCollected && frames < 200)
    {
        Frame();
        ++frames;
    }
    ASSERT_EQ(landed->GetState(), Template::kCollected);
    // Gives the collected pickup time to fly in and be handed to the manager before the button is
    // checked.
    Frames(5);
    EXPECT_EQ(button->GetPowerUp().Get(), landed.Get());
    // One more waits in the queue; firing empties the button into the
    // effect, and the queued one takes the button and is fired in turn on
    // the next call.
    // No wave is under way: only these calls fire.
    player->waveStartCount = 0;
    Ref<Template> queued = Collected<tovanix::UpgradeAllTowers>("Queued");
    ASSERT_EQ(abilities->Queue()->Count(), 1);
    // One call fires only what the button held when it began. The queued pickup moves up during
    // the call, yet it is still there afterwards, so a second call is needed to fire it.
    player->FirePowerUps();
    EXPECT_EQ(abilities->Queue()->Count(), 0);
    EXPECT_TRUE(Gone(landed));
    EXPECT_EQ(button->GetPowerUp().Get(), queued.Get());
    player->FirePowerUps();
    EXPECT_TRUE(Gone(queued));
    EXPECT_FALSE(button->IsShown());
    player->FirePowerUps(); // nothing held: nothing happens
    EXPECT_FALSE(button->IsShown());
    // The tests that switch the bot on all end by switching it off again with this call.
    status->SetAutoPlayer(false, true, false);
}

TEST_F(PowerUpTest, OnceTheWavesHaveBegunTheBotFiresWhatItCollectsOnTheNextFrames)
{
    Ref<GUIButtonPowerUp> button = MakeButton("Button");
    SetSlots(button);
    status->SetAutoPlayer(true, true, false);
    Ref<tovanix::AutoPlayer> player = status->GetAutoPlayerComponent();
    ASSERT_TRUE(VeltoEngine::Object::Exists(player));
    RunScriptTestFrame();
    Frames(2);
    // Before the first wave a collected power-up waits in its button.
    Ref<Template> early = Collected<tovanix::UpgradeAllTowers>("Early");
    // Update on its own doesn't fire here, since no wave has begun; the same call does once
    // waveStartCount is 1.
    player->Update();
    EXPECT_EQ(button->GetPowerUp().Get(), early.Get());
    // With the waves under way (a challenge's pickups fall in long after its
    // waves began), the next frame fires it; the one queued behind it takes
    // the button and goes on the frame after; then nothing is left to fire.
    player->waveStartCount = 1;
    Ref<Template> late = Collected<tovanix::UpgradeAllTowers>("Late");
    ASSERT_EQ(abilities->Queue()->Count(), 1);
    // Early is in the button and Late in the queue. This update fires Early and lets Late move up,
    // and the next one fires Late.
    player->Update();
    EXPECT_EQ(abilities->Queue()->Count(), 0);
    EXPECT_EQ(button->GetPowerUp().Get(), late.Get());
    player->Update();
    EXPECT_FALSE(button->IsShown());
    // The flag goes down once nothing is left to fire, so later updates have no work to do.
    EXPECT_FALSE(player->powerUpCollected);
    // Gone runs a script frame of its own. Asking only now keeps that frame from slipping in
    // between the two updates above.
    EXPECT_TRUE(Gone(early));
    EXPECT_TRUE(Gone(late));
    // A paused battle holds what it collects until it runs again.
    Ref<Template> paused = Collected<tovanix::UpgradeAllTowers>("Paused");
    // Only the level's state differs between the two updates that follow: the first must keep the
    // pickup in the button and the second must fire it.
    level->SetState(tovanix::kLevelPaused);
    player->Update();
    EXPECT_EQ(button->GetPowerUp().Get(), paused.Get());
    level->SetState(tovanix::kLevelRunning);
    player->Update();
    EXPECT_TRUE(Gone(paused));
    status->SetAutoPlayer(false, true, false);
}

TEST_F(PowerUpTest, TheBotAimsAMeteorShowerAtTheMonsterNearestTheFieldsMiddle)
{
    const auto [button, player, near, far] = StartBotBetweenTwoMonsters();
    Ref<tovanix::MeteorShower> shower = MakePickup<tovanix::MeteorShower>(V(0, 0, 0), "Shower");
    // The shower needs something to drop, so its prefab is set before the pickup is collected and
    // fired.
    shower->Settings()->meteorPrefab = MakeEffectPrefab<tovanix::Meteor>("Meteor")->get_gameObject();
    TapAndCollect(shower);
    ASSERT_EQ(button->GetPowerUp().Get(), shower.Get());
    // Both monsters stand in the row z = 3, at x = 1 and x = -7, so only their distance along x
    // decides. They are placed right before firing, with no frame in between that could move them.
    near->State()->position = V(1, 0, 3);
    far->State()->position = V(-7, 0, 3);
    player->FirePowerUps();
    const Vector3 centre = abilities->MeteorShower()->centre;
    EXPECT_EQ(centre.x, near->GetCenter().x);
    EXPECT_EQ(centre.z, near->GetCenter().z);
    // The exact checks above compare the aim with the monster's own centre. This one makes sure
    // that the centre really is near the place where the test put the monster.
    EXPECT_NEAR(centre.x, 1.0f, 0.5f);
    status->SetAutoPlayer(false, true, false);
}

TEST_F(PowerUpTest, TheBotFliesAStormCloudInToTheMonsterNearestTheFieldsMiddle)
{
    const auto [button, player, near, far] = StartBotBetweenTwoMonsters();
    Ref<tovanix::PowerUpStormCloud> storm = MakePickup<tovanix::PowerUpStormCloud>(V(0, 0, 0), "Storm pickup");
    storm->Settings()->prefab = MakeEffectPrefab<tovanix::StormCloudObject>("Storm")->get_gameObject();
    TapAndCollect(storm);
    ASSERT_EQ(button->GetPowerUp().Get(), storm.Get());
    near->State()->position = V(2, 0, 3);
    far->State()->position = V(-7, 0, 3);
    player->FirePowerUps();
    ASSERT_TRUE(VeltoEngine::Object::Exists(abilities->stormCloudInstance));
    Ref<tovanix::StormCloudObject> cloud = abilities->stormCloudInstance->GetComponent<tovanix::StormCloudObject>();
    ASSERT_TRUE(VeltoEngine::Object::Exists(cloud));
    EXPECT_EQ(cloud->target.x, near->GetCenter().x);
    EXPECT_EQ(cloud->target.z, near->GetCenter().z);
    // It flies in from beyond the right edge along the monster's row.
    EXPECT_EQ(cloud->flyInStart.z, cloud->target.z);
    EXPECT_EQ(cloud->get_transform()->get_position().x, cloud->flyInStart.x);
    // A second one waits in its button while the first still flies or
    // strikes, and goes once the first is over.
    Ref<tovanix::PowerUpStormCloud> next = MakePickup<tovanix::PowerUpStormCloud>(V(0, 0, 0), "Next pickup");
    next->Settings()->prefab = storm->Settings()->prefab;
    TapAndCollect(next);
    // This call must leave everything as it is: the button keeps the second pickup, and the
    // manager's instance is still the first cloud.
    player->FirePowerUps();
    EXPECT_EQ(button->GetPowerUp().Get(), next.Get());
    EXPECT_EQ(abilities->stormCloudInstance->GetComponent<tovanix::StormCloudObject>().Get(), cloud.Get());
    // Ends the first cloud by hand instead of playing out its flight and strikes. The next call
    // may then fire the waiting pickup.
    cloud->state = tovanix::StormCloudObject::kIdle;
    player->FirePowerUps();
    EXPECT_FALSE(button->IsShown());
    status->SetAutoPlayer(false, true, false);
}

TEST_F(PowerUpTest, ACollectibleThrowsItsPickupSidewaysAndADropWithoutOneIsNamed)
{
    Ref<Template> pickup = MakePickup<tovanix::MoneyRain>(V(0, 0, 5), "Drop");
    // The collectible sits on the pickup's own object, which is where ThrowFrom finds the pickup
    // to launch.
    Ref<tovanix::Collectible> front =
        ScriptOf<tovanix::Collectible>(AddScript<tovanix::Collectible>(*NativeOf(pickup->get_gameObject())));
    // Distance and direction are only bound to a range, so several throws are checked against the
    // limits instead of one against fixed values.
    for (int32_t i = 0; i < 10; ++i)
    {
        // The motion is purely along x, so the hop's x is its part along the motion and its z the
        // part across. At exactly 45 degrees the two are equal, which is why the check below
        // allows equality.
        front->ThrowFrom(V(2, 0, 0));
        const float along = pickup->hopVector.x;
        const float length =
            std::sqrt(pickup->hopVector.x * pickup->hopVector.x + pickup->hopVector.z * pickup->hopVector.z);
        EXPECT_GE(length, pickup->launchDistanceMin - 1e-5f);
        EXPECT_LE(length, pickup->launchDistanceMax + 1e-5f);
        // Sideways within 45 degrees: never more along the motion than across it.
        EXPECT_LE(std::fabs(along), std::fabs(pickup->hopVector.z) + 1e-5f);
    }
    GameObject* bare = MakeObject("Bare Drop", m_Root);
    Ref<tovanix::Collectible> lone = ScriptOf<tovanix::Collectible>(AddScript<tovanix::Collectible>(*bare));
    ScopedLogCapture logs;
    // Without a pickup both calls must come back after logging one error each, hence two entries.
    // The message names the object, so the faulty drop can be found.
    lone->ThrowFrom(V(1, 0, 0));
    lone->SetUp(nullptr);
    ASSERT_EQ(logs.Errors().size(), 2u);
    EXPECT_NE(logs.Errors()[0].find("\"Bare Drop\" has no power-up pickup"), std::string::npos) << logs.Errors()[0];
}

TEST_F(PowerUpTest, AFreedButtonIsFilledBeforeALaterOne)
{
    Ref<GUIButtonPowerUp> a = MakeButton("A");
    Ref<GUIButtonPowerUp> b = MakeButton("B");
    SetSlots(a, b);
    Collected<tovanix::UpgradeAllTowers>("First");
    Ref<Template> second = Collected<tovanix::UpgradeAllTowers>("Second");
    // Nothing is queued, so the drag leaves the first button empty while the second stays full.
    // The third pickup must take the gap, as slots are searched in fill order.
    Drag(a, -30.0f, 0.0f);
    EXPECT_FALSE(a->IsShown());
    Ref<Template> third = Collected<tovanix::UpgradeAllTowers>("Third");
    EXPECT_EQ(a->GetPowerUp().Get(), third.Get());
    EXPECT_EQ(b->GetPowerUp().Get(), second.Get());
}

TEST_F(PowerUpTest, MoneyRainStartsAtOnceEvenWithEveryButtonFull)
{
    SetSlots(MakeButton("Button"));
    Collected<tovanix::Earthquake>("Held");
    // Drops the lines of the held pickup, so the counts below belong to the money rain alone.
    Calls().clear();
    // Money rain bypasses the slots and the queue: it starts during collection and its pickup is
    // used up, while the earthquake stays in the button.
    Ref<Template> rain = Collected<tovanix::MoneyRain>("Rain");
    EXPECT_TRUE(abilities->moneyRainActive);
    EXPECT_EQ(abilities->Queue()->Count(), 0);
    EXPECT_EQ(Count("Collected 2"), 1);
    EXPECT_EQ(Count("Sound.Play 28"), 1);
    EXPECT_TRUE(Gone(rain));
}

TEST_F(PowerUpTest, WithoutQueueingAPickupForAFullHudIsNeitherStoredNorFired)
{
    SetSlots(MakeButton("Button"));
    // With this off, a pickup that finds no free button is still collected and switched off, but
    // it lands neither in a slot nor in the queue. It stays alive, and its effect doesn't start.
    abilities->queueWhenFull = false;
    Collected<tovanix::Earthquake>("Held");
    Ref<Template> extra = Collected<tovanix::Earthquake>("Extra");
    EXPECT_TRUE(Alive(extra));
    EXPECT_FALSE(extra->get_gameObject()->get_activeSelf());
    EXPECT_EQ(abilities->Queue()->Count(), 0);
    EXPECT_FALSE(abilities->IsEarthquakeActive());
}

TEST_F(PowerUpTest, FiringPlaysTheTypesSoundsAndAlwaysConsumesThePickup)
{
    Ref<Template> quake = MakePickup<tovanix::Earthquake>(V(0, 0, 0), "Quake");
    Calls().clear();
    abilities->Activate(quake);
    // This has to stop the test on failure, as the comparison below needs a found rumble. A
    // missing fire sound is caught too: its iterator would be the end of the log, which is not
    // before the rumble.
    ASSERT_GE(Count("Sound.Play 46"), 1);
    const auto fire = std::find(Calls().begin(), Calls().end(), "Sound.Play 28");
    const auto rumble = std::find(Calls().begin(), Calls().end(), "Sound.Play 46");
    EXPECT_LT(fire, rumble);
    EXPECT_TRUE(abilities->IsEarthquakeActive());
    EXPECT_EQ(Count("Gui.SetPowerUpButtonFlag 1"), 1);
    EXPECT_TRUE(Gone(quake));

    // Types 0 and outside 1-8 do nothing but go.
    for (int32_t type : {0, 9})
    {
        Ref<Template> plain = MakePickup<Template>(V(0, 0, 0), "Plain");
        // The type is set by hand on the base class, after Init, so that Activate meets a number
        // without an effect. The pickup must still be consumed.
        plain->type = type;
        Calls().clear();
        abilities->Activate(plain);
        EXPECT_EQ(Count("Sound.Play 28"), 0) << type;
        EXPECT_TRUE(Gone(plain)) << type;
    }
}

TEST_F(PowerUpTest, ResetAllEmptiesButtonsAndQueueAndClearsTheTimedEffects)
{
    Ref<GUIButtonPowerUp> button = MakeButton("Button");
    SetSlots(button);
    Ref<Template> held = Collected<tovanix::Earthquake>("Held");
    Ref<Template> queued = Collected<tovanix::Earthquake>("Queued");
    // Fills all three places that ResetAll has to clear: a button, the queue and a timed effect.
    abilities->StartMoneyRain();
    abilities->ResetAll();
    EXPECT_TRUE(Gone(held));
    EXPECT_TRUE(Gone(queued));
    EXPECT_FALSE(button->IsShown());
    EXPECT_EQ(abilities->Queue()->Count(), 0);
    EXPECT_FALSE(abilities->moneyRainActive);
}

TEST_F(PowerUpTest, APickupRecordIsReadBackOnceExceptItsTwoEnabledFlags)
{
    Ref<Template> pickup = MakePickup<tovanix::Earthquake>(V(2, 0, 3));
    pickup->Launch(V(1, 0, 0));
    // Seventy frames take the pickup past its landing, so the saved state is hopping and the timer
    // and position differ from those of a fresh pickup.
    Frames(70);
    const Vector3 position = pickup->GetPosition();
    const float hopTimer = pickup->hopTimer;
    pickup->SaveState(tovanix::Text("Saved"));

    Ref<Template> restored = MakePickup<tovanix::Earthquake>(V(0, 0, 0), "Restored");
    restored->LoadState(tovanix::Text("Saved"));
    // The store keeps floats as text: equal to a few units in the last place.
    EXPECT_NEAR(Vector3::DistanceBetween(restored->GetPosition(), position), 0.0f, 1e-5f);
    EXPECT_NEAR(restored->hopTimer, hopTimer, 1e-6f);
    EXPECT_EQ(restored->GetState(), Template::kHopping);

    // The first load removed most of the keys, so this one falls back to defaults: the origin, a
    // zero timer and the thrown state. It overwrites the restored values instead of keeping them.
    restored->LoadState(tovanix::Text("Saved"));
    EXPECT_TRUE(Same(restored->GetPosition(), V(0, 0, 0)));
    EXPECT_EQ(restored->hopTimer, 0.0f);
    EXPECT_EQ(restored->GetState(), Template::kThrown);
    EXPECT_TRUE(tovanix::SaveManager::HasKey(tovanix::Text("Saved.PickupPopOn")));
    EXPECT_TRUE(tovanix::SaveManager::HasKey(tovanix::Text("Saved.PickupVanishOn")));
    EXPECT_FALSE(tovanix::SaveManager::HasKey(tovanix::Text("Saved.PickupState")));
}

// ---- the button ----

struct DragCase
{
    const char* name;
    float dx;
    float dy;
    bool fires;
};
// The threshold is strict: 20 px doesn't fire and 20.5 px does. The other cases move 40 px, well
// past that distance, to show that only the leftward part counts.
const DragCase kDragCases[] = {
    {"20 px left", -20.0f, 0.0f, false}, {"20.5 px left", -20.5f, 0.0f, true}, {"right", 40.0f, 0.0f, false},
    {"up", 0.0f, 40.0f, false},          {"down", 0.0f, -40.0f, false},
};

TEST_F(PowerUpTest, OnlyAReleaseMoreThanTheThresholdLeftFiresOthersShowTheHintForASecond)
{
    // At 0.25 s an update, the way back takes two updates and the hint four. After three, at 0.75
    // s, the button is at rest with the hint still up; the fourth reaches 1.0 s and hides it.
    Natives().frameDelta = 0.25f;
    for (const DragCase& c : kDragCases)
    {
        SCOPED_TRACE(c.name);
        Ref<GUIButtonPowerUp> button = MakeButton(c.name);
        SetSlots(button);
        Ref<Template> pickup = Collected<tovanix::UpgradeAllTowers>(c.name);
        ASSERT_EQ(button->GetPowerUp().Get(), pickup.Get());
        const Vector3 rest = button->get_transform()->get_localPosition();
        Drag(button, c.dx, c.dy);
        EXPECT_EQ(button->hint->get_activeSelf(), !c.fires);
        if (c.fires)
        {
            EXPECT_TRUE(Gone(pickup));
            continue;
        }
        EXPECT_TRUE(Alive(pickup));
        // The way back (0.5 s) and the hint (1.0 s) on frame time.
        for (int32_t i = 0; i < 3; ++i)
            button->Update();
        EXPECT_TRUE(Same(button->get_transform()->get_localPosition(), rest));
        EXPECT_TRUE(button->hint->get_activeSelf());
        button->Update();
        EXPECT_FALSE(button->hint->get_activeSelf());
    }
}

TEST_F(PowerUpTest, TheLevelWaitingDuringADragSnapsTheButtonBackWithoutTheHint)
{
    Ref<GUIButtonPowerUp> button = MakeButton("Button");
    SetSlots(button);
    Ref<Template> pickup = Collected<tovanix::UpgradeAllTowers>();
    const Vector3 rest = button->get_transform()->get_localPosition();
    TestInput().mouse = V(100, 100, 0);
    button->OnPress();
    TestInput().held = true;
    // At 50 px left the drag is far past the firing threshold, so the pickup survives only because
    // the level's change cancels the drag.
    TestInput().mouse = V(50, 100, 0);
    button->Update();
    EXPECT_FALSE(Same(button->get_transform()->get_localPosition(), rest));
    level->SetState(1);
    // The mouse still counts as held, so it is the level's state, not a release, that ends the
    // drag here.
    button->Update();
    EXPECT_TRUE(Same(button->get_transform()->get_localPosition(), rest));
    EXPECT_FALSE(button->hint->get_activeSelf());
    EXPECT_FALSE(button->pressed);
    EXPECT_TRUE(Alive(pickup));
}

TEST_F(PowerUpTest, APressIsIgnoredOnAnEmptyButtonAWaitingLevelOrWithoutTheHudCamera)
{
    Ref<GUIButtonPowerUp> empty = MakeButton("Empty");
    empty->OnPress();
    EXPECT_FALSE(empty->pressed);

    Ref<GUIButtonPowerUp> button = MakeButton("Button");
    SetSlots(button);
    Collected<tovanix::UpgradeAllTowers>();
    level->SetState(3);
    button->OnPress();
    EXPECT_FALSE(button->pressed);
    level->SetState(2);
    // One camera only: the drag would need the second.
    TestInput().cameras = 1;
    button->OnPress();
    EXPECT_FALSE(button->pressed);
    TestInput().cameras = 2;
    // The same button takes the press once the level and both cameras are back, which shows that
    // each refusal above came from the one condition changed.
    button->OnPress();
    EXPECT_TRUE(button->pressed);
}

TEST_F(PowerUpTest, IconsAreCellsOfTheHudTextureAndAnUnknownTypeGetsTheEmptyRectangle)
{
    Ref<GUIButtonPowerUp> button = MakeButton("Button");
    // Type 4 pins one cell exactly. It spans 0.8125 - 0.71875 = 0.09375 across and 0.875 - 0.6875
    // = 0.1875 up, the size that the loop then expects of each type from 1 to 8.
    button->ShowIcon(4);
    EXPECT_TRUE(Same(button->icon->uvMin, 0.71875f, 0.6875f));
    EXPECT_TRUE(Same(button->icon->uvMax, 0.8125f, 0.875f));
    for (int32_t type = 1; type <= 8; ++type)
    {
        button->ShowIcon(type);
        EXPECT_FLOAT_EQ(button->icon->uvMax.x - button->icon->uvMin.x, 0.09375f) << type;
        EXPECT_FLOAT_EQ(button->icon->uvMax.y - button->icon->uvMin.y, 0.1875f) << type;
    }
    button->ShowIcon(9);
    EXPECT_TRUE(Same(button->icon->uvMin, 0.0f, 0.0f));
    EXPECT_TRUE(Same(button->icon->uvMax, 0.0f, 0.0f));
}
} // namespace
} // namespace GameTests
