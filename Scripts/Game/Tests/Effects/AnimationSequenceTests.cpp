#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Scripts/Game/Effects/AnimationSequence.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Tests/Effects/EffectsFixture.h"
#include "Scripts/VeltoEngine/Animation.h"

namespace GameTests
{
namespace
{
const TestClassRegistration s_SequenceAnimationClasses(&RegisterAnimationClasses);

// A tower object whose Animation lists the legacy clips "Fire" (1 s) and
// "Reload" (0.5 s), both holding their last frame, and its visuals naming
// them in that order.
class AnimationSequenceTest : public EffectsFixture
{
protected:
    void SetUp() override
    {
        EffectsFixture::SetUp();
        m_Tower = MakeObject("Tower");
        m_Animation = NewTestObject<Animation>();
        m_Animation->m_PlayAutomatically = false;
        // Clips hold their last frame: a clip played at engine speed must
        // stay at its end for the sequence to see it there (a clip that
        // plays once rewinds as it stops).
        m_Animation->m_WrapMode = kWrapClampForever;
        for (auto [name, length] : {std::pair{"Fire", 1.0f}, std::pair{"Reload", 0.5f}})
        {
            AnimationClip* clip = NewTestObject<AnimationClip>();
            clip->SetName(name);
            clip->SetLegacy(true);
            AnimationCurve curve;
            curve.InsertKey(Keyframe(0.0f, 0.0f));
            curve.InsertKey(Keyframe(length, 1.0f));
            clip->AddFloatCurve(curve, "", GameObject::GetClassInfoStatic(), "m_IsActive");
            clip->OnLoaded(0);
            m_Animation->m_Animations.push_back(clip);
            m_Clips.push_back(clip);
        }
        m_Tower->AddComponentInternal(m_Animation);
        m_Animation->OnLoaded(0);
        m_Visuals = Add<tovanix::TowerAnimation>(m_Tower);
        m_Visuals->clipNames = New<tovanix::TowerAnimation::ClipNames>();
        m_Visuals->clipNames->Add(tovanix::Text("Fire"));
        m_Visuals->clipNames->Add(tovanix::Text("Reload"));
    }
    void TearDown() override
    {
        m_Visuals = nullptr;
        EffectsFixture::TearDown();
        for (AnimationClip* clip : m_Clips)
            DestroyObject(clip);
    }

    ::AnimationState& State(const char* name) { return *m_Animation->GetState(name); }
    // The engine's animation time moves on (speeds apply).
    void EngineAdvance(double seconds)
    {
        m_EngineTime += seconds;
        m_Animation->UpdateAnimation(m_EngineTime);
    }

    GameObject* m_Tower = nullptr;
    Animation* m_Animation = nullptr;
    std::vector<AnimationClip*> m_Clips;
    static inline Ref<tovanix::TowerAnimation> m_Visuals;
    double m_EngineTime = 0.0;
};

TEST_F(AnimationSequenceTest, AGameDrivenStepFollowsTheClockThenTheNextClipPlaysAtEngineSpeed)
{
    Ref<VeltoEngine::GameObject> target = Ref<VeltoEngine::GameObject>::FromObject(ScriptWrapperOf(m_Tower));
    Ref<tovanix::AnimationSequence> sequence = tovanix::AnimationSequence::Make(target, m_Visuals);
    sequence->AddStep(tovanix::AnimationSequenceStep::Make(0, 1.0f));
    sequence->AddStep(tovanix::AnimationSequenceStep::Make(1, 0.0f));
    sequence->Play();
    EXPECT_EQ(State("Fire").GetSpeed(), 0.0f);
    EXPECT_TRUE(m_Animation->IsPlayingByName("Fire"));

    auto& clock = Statics<tovanix::GameClock>();
    clock.deltaTime = 0.25f;
    EXPECT_FALSE(sequence->Update());
    EngineAdvance(0.25);
    EXPECT_FLOAT_EQ(State("Fire").GetTime(), 0.25f);
    // A paused clock: no advance, whatever the engine's time does.
    clock.deltaTime = 0.0f;
    EXPECT_FALSE(sequence->Update());
    EngineAdvance(0.25);
    EXPECT_FLOAT_EQ(State("Fire").GetTime(), 0.25f);

    clock.deltaTime = 0.25f;
    EXPECT_FALSE(sequence->Update());
    EXPECT_FALSE(sequence->Update());
    EXPECT_EQ(sequence->index, 0);
    // The fourth quarter ends the clip: Reload is rewound and faded in.
    EXPECT_FALSE(sequence->Update());
    EXPECT_EQ(sequence->index, 1);
    EXPECT_TRUE(m_Animation->IsPlayingByName("Reload"));
    EXPECT_FLOAT_EQ(State("Reload").GetTime(), 0.0f);
    EXPECT_EQ(State("Reload").GetSpeed(), 1.0f);

    // Rate 0: the sequence leaves Reload's time alone; the engine's playing
    // moves it (here set as the engine would reach it).
    EXPECT_FALSE(sequence->Update());
    EXPECT_FLOAT_EQ(State("Reload").GetTime(), 0.0f);
    State("Reload").SetTime(0.25);
    EXPECT_FALSE(sequence->Update());
    EXPECT_FLOAT_EQ(State("Reload").GetTime(), 0.25f);
    State("Reload").SetTime(0.5);
    EXPECT_TRUE(sequence->Update());
    EXPECT_EQ(sequence->index, 0);
}
} // namespace
} // namespace GameTests
