/*
 * Checks what an AnimationClip reports about itself, such as its range and whether it is a human
 * motion, and whom it tells when it changes or goes away. TestMotionUser is the listener: its
 * class initialiser registers one handler for each of the two motion messages, and each handler
 * adds to a counter. A clip reaches it once AddUser has joined the clip to the component's user
 * list. Animation states are the other dependants, and they lose their clip when it is destroyed.
 */
#include "Runtime/animation/AnimationClip.h"

#include <gtest/gtest.h>

#include "Runtime/animation/Tests/AnimationTestSupport.h"
#include "Runtime/animation/sorvik/ClipMuscleConstant.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"

// An object that records the motion messages its user list receives.
class TestMotionUser : public Velto::Component
{
    VELTO_DECLARE_OBJECT_CLASS(TestMotionUser, Velto::Component)

    TestMotionUser(MemoryLabel label, ObjectCreationMode mode)
        : Velto::Component(label, mode)
        , m_Users(this)
    {
    }
    static void InitializeClass();

    // Constructed with its owner, so that messages sent to the list arrive at this component.
    UserList m_Users;
    int m_Modified = 0;
    int m_Deleted = 0;
};

namespace
{
void TestMotionUserModified(Object* receiver, int32_t, MessageData&)
{
    // The cast holds because the handler is registered for this class alone.
    ++static_cast<TestMotionUser*>(receiver)->m_Modified;
}
void TestMotionUserDeleted(Object* receiver, int32_t, MessageData&)
{
    ++static_cast<TestMotionUser*>(receiver)->m_Deleted;
}
} // namespace

// The class initialiser has to be passed here; without it no handler is registered and both
// counters stay at 0.
VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(TestMotionUser, "TestMotionUser", "", 9461, kClassFlagsNone,
                                            &TestMotionUser::InitializeClass, nullptr, nullptr)

void TestMotionUser::InitializeClass()
{
    MessageRegistry& registry = GetMessageRegistry();
    // The parameter class is taken from the message itself, so the handler's registration cannot
    // disagree with it.
    registry.RegisterHandler(GetClassInfoStatic(), kDidModifyMotion, &TestMotionUserModified,
                             kDidModifyMotion.GetParameterClass());
    registry.RegisterHandler(GetClassInfoStatic(), kDidDeleteMotion, &TestMotionUserDeleted,
                             kDidDeleteMotion.GetParameterClass());
}

namespace
{
const TestClassRegistration s_RegisterTestMotionUser(&TestMotionUser::RegisterClass);

TEST(AnimationClipTest, ObjectKeyExtendsRangeByOneSample)
{
    AnimationTestScene scene;
    AnimationClip& clip = scene.Clip("Swap");
    PPtrCurve curve;
    // The key refers to no object, yet its time still counts towards the range.
    curve.curve.push_back({2.0f, PPtr<Object>()});
    clip.AddPPtrCurve(std::move(curve));
    const auto range = clip.GetRange();
    EXPECT_FLOAT_EQ(range.first, 2.0f);
    // An object key holds for one sample, so a lone key at 2 ends at 2 + 1/60, about 2.0167, and
    // the range is not empty.
    EXPECT_FLOAT_EQ(range.second, 2.0f + 1.0f / 60.0f);
}

TEST(AnimationClipTest, EmptyClipHasUnitRangeAndNoMuscleAnswers)
{
    AnimationTestScene scene;
    AnimationClip& clip = scene.Clip("Empty");
    clip.OnLoaded(0);
    const auto range = clip.GetRange();
    EXPECT_FLOAT_EQ(range.first, 0.0f);
    EXPECT_FLOAT_EQ(range.second, 1.0f);
    // The length is 0 although the range is 0 to 1, so it is not simply the range's end minus its
    // start.
    EXPECT_EQ(clip.GetLength(), 0.0f);
    EXPECT_FALSE(clip.IsLooping());
    EXPECT_EQ(clip.GetApparentSpeed(), 0.0f);
}

// A clip made for the Animator starts its range from its muscle clip's, and a
// muscle binding of the Animator makes it a human motion; a legacy clip keeps
// to its curves.
TEST(AnimationClipTest, MuscleClipGivesTheRangeAndTheHumanMotion)
{
    AnimationTestScene scene;
    for (const bool legacy : {false, true})
    {
        SCOPED_TRACE(legacy ? "legacy" : "animator");
        AnimationClip& clip = scene.Clip(legacy ? "Old" : "Walk", legacy);
        // Writing gives the clip its default muscle clip.
        WriteWith([&](DirectBinaryWrite& t) { clip.Transfer(t); });
        // Checked first because the lines below write through the pointer.
        ASSERT_NE(clip.GetMuscleClip(), nullptr);
        clip.m_MuscleClipSize = 1024;
        clip.GetMuscleClip()->m_StartTime = 2.0f;
        clip.GetMuscleClip()->m_StopTime = 5.0f;
        AnimationEvent event;
        // The event lies inside the muscle clip's 2 to 5 and so leaves that range alone. The
        // legacy clip ignores the muscle clip and has no curves, so the event alone gives it 3 to
        // 3.
        event.time = 3.0f;
        clip.AddEvent(event);
        clip.OnLoaded(0);
        const auto range = clip.GetRange();
        EXPECT_FLOAT_EQ(range.first, legacy ? 3.0f : 2.0f);
        EXPECT_FLOAT_EQ(range.second, legacy ? 3.0f : 5.0f);

        // Having a muscle clip is not enough: without a muscle binding the answer is no.
        EXPECT_FALSE(clip.IsHumanMotion());
        GenericBinding root;
        root.typeID = 95; // Animator
        root.attribute = 13;
        clip.m_ClipBindingConstant.genericBindings.PushBack(root);
        EXPECT_FALSE(clip.IsHumanMotion()) << "root slots are no muscles";
        GenericBinding muscle = root;
        muscle.attribute = 14;
        clip.m_ClipBindingConstant.genericBindings.PushBack(muscle);
        // One muscle binding among root slots is enough. This holds in both passes, so the legacy
        // flag changes the range but not this answer.
        EXPECT_TRUE(clip.IsHumanMotion());
    }
}

TEST(AnimationClipTest, CollectsItsOwnInstanceIDAndZeroForNone)
{
    AnimationTestScene scene;
    AnimationClip& clip = scene.Clip("Walk");
    const dynamic_array<int32_t> own = AnimationClip::CollectAnimationClips(&clip);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0], clip.GetInstanceID());
    const dynamic_array<int32_t> none = AnimationClip::CollectAnimationClips(nullptr);
    // No clip still gives one entry, holding 0, so a caller cannot use an empty array as the sign
    // for none.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0], 0);
}

TEST(AnimationClipTest, RenameTellsUsersOnlyWhenTheNameChanges)
{
    AnimationTestScene scene;
    AnimationClip& clip = scene.Clip("Walk");
    auto* user = NewTestObject<TestMotionUser>();
    clip.AddUser(user->m_Users);
    clip.SetName("Walk");
    EXPECT_EQ(user->m_Modified, 0);
    clip.SetName("Run");
    EXPECT_EQ(user->m_Modified, 1);
    clip.OnLoaded(0);
    // OnLoaded reports a modification even though nothing was edited since the rename.
    EXPECT_EQ(user->m_Modified, 2);
    DestroyObject(user);
    // The user's list went with it: nothing is sent to it any more.
    clip.SetName("Jog");
    // The destroyed user's counter can no longer be read, so the clip's own list is checked
    // instead.
    EXPECT_EQ(clip.GetUserList().GetCount(), 0u);
}

TEST(AnimationClipTest, DestroyTellsUsersAndDetachesStates)
{
    AnimationTestScene scene;
    // Made directly and not through the scene, because the test destroys it itself.
    auto* clip = NewTestObject<AnimationClip>();
    clip->SetLegacy(true);
    clip->AddPositionCurve(MakeLinearVectorCurve(Vector3f(), Vector3f(1.0f, 0.0f, 0.0f), 1.0f), "");
    auto* user = NewTestObject<TestMotionUser>();
    clip->AddUser(user->m_Users);
    AnimationState state;
    state.Init("Walk", clip, kWrapLoop, false, 0.0);
    // Clears what Init has set, so that a rebind bit found later must come from the clip's
    // destruction.
    state.ClearDirtyBits();
    DestroyObject(clip);
    EXPECT_EQ(user->m_Deleted, 1);
    // The test never adds the state as a user: Init alone ties it to the clip, which drops the
    // pointer and asks for a rebind.
    EXPECT_EQ(state.GetClip(), nullptr);
    EXPECT_NE(state.GetDirtyBits() & AnimationState::kDirtyRebind, 0u);
    DestroyObject(user);
}
} // namespace
