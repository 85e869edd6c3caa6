// The wave creature's clip sequences on a real legacy Animation whose clips
// each last one second and hold their last frame. The engine enumerates
// states by layer, then by name descending: clip index i is named
// "c" + (9 - i), so that enumeration order is index order.
#include <gtest/gtest.h>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/animation/Animation.h"
#include "Runtime/animation/AnimationState.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Scripts/Game/Combat/BigDaddyAnimation.h"
#include "Scripts/Game/Tests/GameTestWorld.h"

namespace GameTests
{
namespace
{
const TestClassRegistration s_CreatureAnimationClasses(&RegisterAnimationClasses);

class CreatureAnimationTest : public testing::Test
{
protected:
    void SetUp() override { EnsureGameTestWorld(); }
    void TearDown() override
    {
        s_Creature = nullptr;
        if (m_Object != nullptr)
            DestroyScriptTestObject(m_Object);
        for (AnimationClip* clip : m_Clips)
            DestroyObject(clip);
    }
    // A creature whose Animation lists `clips` clips, followed by `unloaded`
    // entries whose clip is gone (as when its asset file was cut short).
    Ref<tovanix::BigDaddyAnimation> Make(int32_t clips, int32_t unloaded = 0)
    {
        m_Object = NewScriptTestObject("Creature");
        m_Animation = NewTestObject<Animation>();
        m_Animation->m_PlayAutomatically = false;
        m_Animation->m_WrapMode = kWrapClampForever;
        for (int32_t i = 0; i < clips; ++i)
        {
            AnimationClip* clip = NewTestObject<AnimationClip>();
            clip->SetName(Name(i).c_str());
            clip->SetLegacy(true);
            AnimationCurve curve;
            curve.InsertKey(Keyframe(0.0f, 0.0f));
            curve.InsertKey(Keyframe(1.0f, 1.0f));
            clip->AddFloatCurve(curve, "", GameObject::GetClassInfoStatic(), "m_IsActive");
            clip->OnLoaded(0);
            m_Animation->m_Animations.push_back(clip);
            m_Clips.push_back(clip);
        }
        for (int32_t i = 0; i < unloaded; ++i)
            m_Animation->m_Animations.push_back(PPtr<AnimationClip>());
        m_Object->AddComponentInternal(m_Animation);
        m_Animation->OnLoaded(0);
        s_Creature = ScriptOf<tovanix::BigDaddyAnimation>(AddScript<tovanix::BigDaddyAnimation>(*m_Object));
        return s_Creature;
    }
    static std::string Name(int32_t clip) { return "c" + std::to_string(9 - clip); }
    ::AnimationState& State(int32_t clip) { return *m_Animation->GetState(Name(clip)); }
    bool Playing(int32_t clip) { return m_Animation->IsPlayingByName(Name(clip)); }
    static std::string Steps(Ref<tovanix::ClipSequence> sequence)
    {
        // "clip x speed" runs, e.g. "1x0.9 2x0.6*100".
        std::string text;
        int32_t i = 0;
        while (i < sequence->steps->Count())
        {
            Ref<tovanix::ClipStep> step = (*sequence->steps)[i];
            int32_t run = 1;
            while (i + run < sequence->steps->Count() && (*sequence->steps)[i + run]->clipIndex == step->clipIndex)
                ++run;
            char buffer[48];
            std::snprintf(buffer, sizeof(buffer), "%s%dx%g%s", text.empty() ? "" : " ", step->clipIndex, step->speed,
                          run > 1 ? ("*" + std::to_string(run)).c_str() : "");
            text += buffer;
            i += run;
        }
        return text;
    }

    GameObject* m_Object = nullptr;
    Animation* m_Animation = nullptr;
    std::vector<AnimationClip*> m_Clips;
    static inline Ref<tovanix::BigDaddyAnimation> s_Creature;
};

TEST_F(CreatureAnimationTest, TheFourSequencesAreBuiltFromTheClipList)
{
    Ref<tovanix::BigDaddyAnimation> creature = Make(8);
    EXPECT_EQ(creature->clipNames->Count(), 8);
    EXPECT_EQ(Steps(creature->GetSequence(0)), "0x1.05");
    EXPECT_EQ(Steps(creature->GetSequence(1)), "1x0.9 2x0.6*100");
    EXPECT_EQ(Steps(creature->GetSequence(2)), "4x1.5 5x1.5*100");
    EXPECT_EQ(Steps(creature->GetSequence(3)), "6x1.5 7x1.5*100");
    EXPECT_EQ(creature->GetState(), -1);
}

TEST_F(CreatureAnimationTest, ReselectingDoesNotRestartAndASequenceResumesWhereItWas)
{
    Ref<tovanix::BigDaddyAnimation> creature = Make(8);
    creature->PlaySequence1();
    EXPECT_TRUE(Playing(1));
    EXPECT_FLOAT_EQ(State(1).GetSpeed(), 0.9f);
    State(1).SetTime(0.5);
    creature->PlaySequence1();
    EXPECT_FLOAT_EQ(State(1).GetTime(), 0.5f);
    // The opening clip ends: the loop clip follows.
    State(1).SetTime(1.0);
    creature->Update();
    EXPECT_EQ(creature->GetSequence(1)->index, 1);
    EXPECT_TRUE(Playing(2));
    creature->PlaySequence2();
    EXPECT_TRUE(Playing(4));
    creature->PlaySequence1();
    EXPECT_EQ(creature->GetSequence(1)->index, 1);
    EXPECT_TRUE(Playing(2));
    // After the hundredth loop the sequence wraps to its opening clip.
    creature->GetSequence(1)->index = 100;
    State(2).SetTime(2.0);
    EXPECT_TRUE(creature->GetSequence(1)->Update());
    EXPECT_EQ(creature->GetSequence(1)->index, 0);
    EXPECT_TRUE(Playing(1));
}

TEST_F(CreatureAnimationTest, PausingKeepsTheSpeedToResumeWith)
{
    Ref<tovanix::BigDaddyAnimation> creature = Make(8);
    creature->SetPaused(true); // stopped: nothing to pause
    creature->PlaySequence0();
    EXPECT_FLOAT_EQ(State(0).GetSpeed(), 1.05f);
    creature->SetPaused(true);
    EXPECT_EQ(State(0).GetSpeed(), 0.0f);
    creature->SetPaused(false);
    EXPECT_FLOAT_EQ(State(0).GetSpeed(), 1.05f);
    creature->Stop();
    EXPECT_EQ(creature->GetState(), -1);
}

TEST_F(CreatureAnimationTest, MissingClipsAreLoggedAndLeaveTheirStepsOut)
{
    ScopedLogCapture logs;
    Ref<tovanix::BigDaddyAnimation> creature = Make(6);
    EXPECT_EQ(logs.Errors().size(), 2u); // clips 6 and 7
    EXPECT_EQ(Steps(creature->GetSequence(3)), "");
    creature->PlaySequence3(); // an empty sequence does nothing
    EXPECT_EQ(creature->GetState(), 3);
    creature->Update();
}

TEST_F(CreatureAnimationTest, ListedClipsThatDidNotLoadAreLoggedAndLeaveTheirStepsOut)
{
    ScopedLogCapture logs;
    // Eight entries, of which clips 5 to 7 are gone: they are counted as clips
    // but have no state, so no name to play.
    Ref<tovanix::BigDaddyAnimation> creature = Make(5, 3);
    EXPECT_EQ(creature->clipNames->Count(), 5);
    ASSERT_EQ(logs.Errors().size(), 3u);
    EXPECT_NE(logs.Errors()[0].find("Creature: BigDaddyAnimation: no playable clip at index 5"), std::string::npos)
        << logs.Errors()[0];
    EXPECT_EQ(Steps(creature->GetSequence(2)), "4x1.5");
    EXPECT_EQ(Steps(creature->GetSequence(3)), "");
    // The leave sequence plays its opening clip and wraps to it again.
    creature->PlaySequence2();
    EXPECT_TRUE(Playing(4));
    State(4).SetTime(1.0);
    EXPECT_TRUE(creature->GetSequence(2)->Update());
    EXPECT_TRUE(Playing(4));
    creature->PlaySequence3();
    creature->Update();
    EXPECT_EQ(logs.Errors().size(), 3u);
}
} // namespace
} // namespace GameTests
