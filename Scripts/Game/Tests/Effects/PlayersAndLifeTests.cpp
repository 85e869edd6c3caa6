/*
 * Builds small scenes of native objects, steps a simulated clock by hand and checks how the effect
 * components on them animate, spawn, move and destroy. Most tests call a component's Update
 * directly after moving the clock, so the number of frames to an event can be predicted from the
 * frame length. Where the engine's own Start or the carrying out of a destroy matters,
 * RunScriptTestFrame runs a whole frame instead. Frame counts are compared with a margin of one
 * where float rounding or a random duration decides the exact frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/BaseObject.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Effects/AnimationPlayers.h"
#include "Scripts/Game/Effects/ObjectLife.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/EffectComponentsFixture.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace GameTests
{
namespace
{
using tovanix::Text;
using tovanix::Wing;
using VeltoEngine::Vector3;
using Lines = std::vector<std::string>;

class PlayersAndLifeTest : public EffectComponentsFixture
{
protected:
    // The clock moves before Update, so the wing sees the new time in the same frame; the other
    // order would shift every count by one.
    static void Frames(Ref<Wing> wing, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            AdvanceFrame(0.1f);
            wing->Update();
        }
    }
    // Frames of 0.1 s until the wing's state changes; answers how many.
    static int32_t FramesUntilStateChanges(Ref<Wing> wing, int32_t limit)
    {
        const int32_t from = wing->state;
        int32_t frames = 0;
        // The limit ends the loop for a wing that never changes state; the limit is then returned,
        // and at 40 it fails the upper bounds the test checks against.
        while (wing->state == from && frames < limit)
        {
            Frames(wing, 1);
            ++frames;
        }
        return frames;
    }
};

TEST_F(PlayersAndLifeTest, WingRestsOpensBeatsClosesAndRestsAgain)
{
    GameObject* object = MakeObject("Wing");
    // The object is inactive while its clips and the component are added, so activation finds both
    // in place.
    object->Deactivate(0);
    ::Animation* animation = AddAnimation(object, {Wing::kOpenClip, Wing::kBeatClip, Wing::kCloseClip});
    Ref<Wing> wing = Add<Wing>(object);
    Activate(object);
    wing->Start();
    EXPECT_EQ(animation->GetState(Wing::kOpenClip)->GetWrapMode(), 8);
    EXPECT_EQ(animation->GetState(Wing::kBeatClip)->GetWrapMode(), 2);
    EXPECT_EQ(animation->GetState(Wing::kCloseClip)->GetWrapMode(), 1);
    EXPECT_EQ(animation->GetState(Wing::kBeatClip)->GetLayer(), 1);

    // 2 s of rest after the start, then the opening clip.
    const int32_t rest = FramesUntilStateChanges(wing, 40);
    // 2 s at 0.1 s a frame is 20 frames; the 21st is allowed because twenty float additions of 0.1
    // may land just short of 2.
    EXPECT_GE(rest, 20);
    EXPECT_LE(rest, 21);
    EXPECT_EQ(wing->state, tovanix::kWingOpening);
    EXPECT_TRUE(animation->IsPlayingByName(Wing::kOpenClip));

    // The opening ends (its time passes 1): the beat loops for 1 to 1.5 s.
    Frames(wing, 3);
    EXPECT_EQ(wing->state, tovanix::kWingOpening);
    // Stepping the wing does not bring the clip to its end here, as the three frames above show,
    // so the test moves the clip's time there itself.
    animation->GetState(Wing::kOpenClip)->SetNormalizedTime(1.0f);
    Frames(wing, 1);
    EXPECT_EQ(wing->state, tovanix::kWingBeating);
    EXPECT_FALSE(animation->IsPlayingByName(Wing::kOpenClip));
    EXPECT_TRUE(animation->IsPlayingByName(Wing::kBeatClip));
    const int32_t beat = FramesUntilStateChanges(wing, 40);
    // A random 1 to 1.5 s is 10 to 15 frames, plus one for rounding.
    EXPECT_GE(beat, 10);
    EXPECT_LE(beat, 16);
    // The wing counts as resting as soon as the closing clip starts, not when it ends, which is
    // why the timer has to be held back below.
    EXPECT_EQ(wing->state, tovanix::kWingResting);
    EXPECT_TRUE(animation->IsPlayingByName(Wing::kCloseClip));
    EXPECT_FALSE(animation->IsPlayingByName(Wing::kBeatClip));

    // While closing nothing counts; the pause of 1 to 1.5 s starts after it.
    const float pause = wing->timer;
    // 30 frames are 3 s, twice the longest pause, so a timer that ran during the closing clip
    // could not go unnoticed.
    Frames(wing, 30);
    EXPECT_EQ(wing->timer, pause);
    // Stopping the clip by hand takes the place of its natural end and releases the pause.
    animation->StopByName(Wing::kCloseClip);
    const int32_t after = FramesUntilStateChanges(wing, 40);
    EXPECT_GE(after, 10);
    EXPECT_LE(after, 16);
    EXPECT_EQ(wing->state, tovanix::kWingOpening);
}

TEST_F(PlayersAndLifeTest, KeyPlayerAnswersTheArrowKeysOnly)
{
    GameObject* object = MakeObject("Keys");
    object->Deactivate(0);
    ::Animation* animation =
        AddAnimation(object, {tovanix::KeyAnimationPlayer::kLeftClip, tovanix::KeyAnimationPlayer::kRightClip});
    Ref<tovanix::KeyAnimationPlayer> player = Add<tovanix::KeyAnimationPlayer>(object);
    Activate(object);
    // The key that must do nothing comes first, while neither clip has been started; after the
    // other two presses a wrong start could not be told from an earlier one.
    KeysDown() = {32};
    player->Update();
    EXPECT_FALSE(animation->IsPlayingByName(tovanix::KeyAnimationPlayer::kLeftClip));
    EXPECT_FALSE(animation->IsPlayingByName(tovanix::KeyAnimationPlayer::kRightClip));
    KeysDown() = {275};
    player->Update();
    EXPECT_TRUE(animation->IsPlayingByName(tovanix::KeyAnimationPlayer::kRightClip));
    KeysDown() = {276};
    player->Update();
    EXPECT_TRUE(animation->IsPlayingByName(tovanix::KeyAnimationPlayer::kLeftClip));
}

TEST_F(PlayersAndLifeTest, PathRunnerTakesTwoSecondsThenFiresAtTheStartAndStops)
{
    // The recorder is in the scene before the runner starts; the effects fired are read back as
    // text through Calls().
    Add<EffectPoolRecorder>(MakeObject("Pool"));
    GameObject* road = MakeObject("Road");
    Ref<tovanix::RNS> rns = Add<tovanix::RNS>(road);
    const Vector3 points[] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(10.0f, 0.0f, 0.0f), Vector3(20.0f, 0.0f, 0.0f)};
    rns->RebuildFromPoints(points, 3);
    // Two legs of 10 units each. Covered in 2 s, that is 10 units a second, or 2.5 in a frame of
    // 0.25 s.
    ASSERT_FLOAT_EQ(rns->GetTotalLength(), 20.0f);
    Ref<tovanix::PathEffectRunner> runner = Add<tovanix::PathEffectRunner>(MakeObject("Runner"));
    runner->pathObject = ScriptObjectOf(road);
    runner->loop = false;
    runner->Start();

    int32_t frames = 0;
    // The runner ends the loop by disabling itself; the bound of 100 catches one that never does.
    while (runner->get_enabled() && frames < 100)
    {
        AdvanceFrame(0.25f);
        runner->Update();
        ++frames;
    }
    // 2.5 units a frame: eight frames to the end, the ninth wraps.
    EXPECT_EQ(frames, 9);
    // ASSERT rather than EXPECT, because the lines below index into the list.
    ASSERT_EQ(Calls().size(), 9u);
    EXPECT_EQ(Calls()[0], "Fx 5 2.50,0.00,0.00");
    // The eighth frame arrives at 8 x 2.5 = 20, exactly the length: that still counts as the end
    // of the path, and the wrap waits for the frame after it.
    EXPECT_EQ(Calls()[7], "Fx 5 20.00,0.00,0.00");
    EXPECT_EQ(Calls()[8], "Fx 5 0.00,0.00,0.00"); // the wrap frame fires at the start
    EXPECT_EQ(runner->progress, 0.0f);
}

// A damaged scene's runner (its path object gone, or pointing at an object
// without a path) logs once and stops instead of failing every frame.
TEST_F(PlayersAndLifeTest, PathRunnerWithoutAUsablePathLogsOnceAndIsDisabled)
{
    // No effect is expected here, yet the recorder is needed: without it the empty list checked at
    // the end would prove nothing.
    Add<EffectPoolRecorder>(MakeObject("Pool"));
    GameObject* plain = MakeObject("NotARoad");
    struct Case
    {
        const char* name;
        GameObject* pathObject;
        const char* error;
    };
    for (const Case& c : {Case{"RunnerA", nullptr, "RunnerA: PathEffectRunner.pathObject names no object"},
                          Case{"RunnerB", plain, "RunnerB: PathEffectRunner.pathObject carries no RNS"}})
    {
        // A capture for each case, so the comparison below sees that case's errors alone.
        ScopedLogCapture log;
        Ref<tovanix::PathEffectRunner> runner = Add<tovanix::PathEffectRunner>(MakeObject(c.name));
        if (c.pathObject != nullptr)
            runner->pathObject = ScriptObjectOf(c.pathObject);
        EXPECT_NO_THROW(runner->Start()) << c.name;
        // Start may already have disabled the runner, and a disabled component gets no Update. If
        // Start left it on, three frames follow, so an error repeated per frame would make the
        // list longer than one line.
        if (runner->get_enabled())
            for (int32_t frame = 0; frame < 3; ++frame)
            {
                AdvanceFrame(0.25f);
                EXPECT_NO_THROW(runner->Update()) << c.name;
            }
        EXPECT_FALSE(runner->get_enabled()) << c.name;
        EXPECT_EQ(log.Errors(), Lines{std::string(c.error) + "; the component is disabled"}) << c.name;
    }
    EXPECT_TRUE(Calls().empty());
}

TEST_F(PlayersAndLifeTest, ScatterWithoutSizePlacesCopiesOneAboveTheOther)
{
    GameObject* prefabs[3];
    for (int32_t i = 0; i < 3; ++i)
    {
        // The prefabs stand far from where the copies are expected, so a copy that kept its
        // prefab's position would fail.
        prefabs[i] = MakeObject(("Scatter" + std::to_string(i)).c_str());
        ScriptObjectOf(prefabs[i])->get_transform()->set_position(Vector3(9.0f, 9.0f, 9.0f));
    }
    Ref<tovanix::ScatterSpawner> spawner = Add<tovanix::ScatterSpawner>(MakeObject("Spawner"));
    spawner->prefabs = Array<VeltoEngine::GameObject>::New(3);
    for (int32_t i = 0; i < 3; ++i)
        (*spawner->prefabs)[i] = ScriptObjectOf(prefabs[i]);
    for (int32_t frame = 0; frame < 6; ++frame) // Start, then the spawn 0.05 s later
        RunScriptTestFrame();
    for (int32_t i = 0; i < 3; ++i)
    {
        Ref<VeltoEngine::GameObject> copy =
            VeltoEngine::GameObject::Find(Text("Scatter" + std::to_string(i) + "(Clone)"));
        ASSERT_TRUE(VeltoEngine::Object::Exists(copy)) << i;
        const Vector3 at = copy->get_transform()->get_position();
        EXPECT_FLOAT_EQ(at.x, 0.0f);
        // The copies are stacked by index: 1.00, 1.01 and 1.02.
        EXPECT_FLOAT_EQ(at.y, 1.0f + 0.01f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(at.z, 1.1f);
        // The spawner made these copies, not MakeObject, so the test adds their ids to the
        // fixture's list itself.
        m_EffectObjects.push_back(NativeOf(copy)->GetInstanceID());
    }
}

TEST_F(PlayersAndLifeTest, ChildlessHarakiriTakesItsInactiveChildThenItself)
{
    GameObject* parent = MakeObject("Harakiri");
    GameObject* child = MakeObject("Inactive");
    ScriptObjectOf(child)->get_transform()->SetParent(ScriptObjectOf(parent)->get_transform(), false);
    ScriptObjectOf(child)->SetActive(false);
    Add<tovanix::NoChildsHarakiri>(parent);
    // Ids are taken while both objects exist. After a destroy the pointers may no longer be used,
    // whereas an id that resolves to null shows that the object is gone.
    const InstanceID parentId = parent->GetInstanceID();
    const InstanceID childId = child->GetInstanceID();
    RunScriptTestFrame();
    EXPECT_EQ(ResolveInstanceID(childId), nullptr);
    // The parent outlasts the frame that removes its child and goes in the next one, so the two
    // removals need two frames.
    EXPECT_NE(ResolveInstanceID(parentId), nullptr);
    RunScriptTestFrame();
    EXPECT_EQ(ResolveInstanceID(parentId), nullptr);
}

TEST_F(PlayersAndLifeTest, PopAndFadeGrowsLivesThenDriftsAndWithoutFadeSpeedNeverGoes)
{
    GameObject* object = MakeObject("Pop");
    GameObject* visual = MakeRendererObject("Visual");
    Activate(visual);
    ScriptObjectOf(visual)->get_transform()->SetParent(ScriptObjectOf(object)->get_transform(), false);
    // Opaque white gives the alpha a known start of 1, on which the opacity check and the count of
    // fading frames rest.
    ScriptObjectOf(visual)->GetComponent<VeltoEngine::Renderer>()->get_material()->set_color(
        VeltoEngine::Color(1.0f, 1.0f, 1.0f, 1.0f));
    Ref<tovanix::PopAndFade> pop = Add<tovanix::PopAndFade>(object);
    pop->visual = ScriptObjectOf(visual)->get_transform();
    pop->acceleration = Vector3(0.0f, 1.0f, 0.0f);
    SetEngineTime(0.0f);
    // With a frame delta of 0 the frame that runs Start cannot also grow or move anything, so the
    // scale read next is Start's own.
    SetFrameDelta(0.0f);
    RunScriptTestFrame(); // the engine's Start, at engine time 0
    EXPECT_EQ(pop->visual->get_localScale().x, 0.0f);
    // Most of its size within a few tenths of a second; nothing else yet.
    for (int32_t frame = 0; frame < 10; ++frame)
    {
        AdvanceFrame(0.05f);
        pop->Update();
    }
    EXPECT_GT(pop->visual->get_localScale().x, 0.8f * pop->size);
    EXPECT_EQ(ScriptObjectOf(object)->get_transform()->get_position().y, 0.0f);
    // Long after its life: still there, drifting ever faster, fully opaque.
    const InstanceID id = object->GetInstanceID();
    // 200 frames of 0.05 s are 10 s. The script frame afterwards would carry out a destroy that
    // was requested meanwhile.
    for (int32_t frame = 0; frame < 200; ++frame)
    {
        AdvanceFrame(0.05f);
        pop->Update();
    }
    RunScriptTestFrame();
    ASSERT_NE(ResolveInstanceID(id), nullptr);
    // Ten seconds at an acceleration of 1 cover about 50 units; the bound of 10 leaves ample room
    // for the time before the drift begins.
    EXPECT_GT(ScriptObjectOf(object)->get_transform()->get_position().y, 10.0f);
    EXPECT_EQ(MaterialColour(visual).a, 1.0f);

    // With a fade speed it fades out over half a second and goes.
    pop->fadeSpeed = 2.0f;
    int32_t fading = 0;
    while (MaterialColour(visual).a > 0.0f && fading < 20)
    {
        AdvanceFrame(0.05f);
        pop->Update();
        ++fading;
    }
    // A fade speed of 2 takes 2 x 0.05 = 0.1 of alpha a frame, so 10 frames from 1 to 0 and one
    // more for rounding.
    EXPECT_GE(fading, 10);
    EXPECT_LE(fading, 11);
    RunScriptTestFrame();
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
}
} // namespace
} // namespace GameTests
