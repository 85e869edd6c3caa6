// An Animator through the player: a first scene written by the serialized-file
// writer into the data folder (a walker with an Animator and a child "Arm",
// the Idle and Move controller and its two clips) is loaded by the player's
// first-level load and played by the player loop on a fake clock.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/PlayerLoop.h"
#include "Runtime/animation/Animator.h"
#include "Runtime/animation/AnimatorControllerPlayable.h"
#include "Runtime/animation/Tests/AnimatorTestSupport.h"
#include "Runtime/core/Utilities/CommandLine.h"
#include "Runtime/director/PlayableGraphManager.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/vfs/Tests/VfsTestSupport.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/platform/TimeManager.h"
#include "Runtime/player/PlayerStartup.h"
#include "Runtime/player/Tests/PlayerTestSupport.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/transform/Transform.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
double s_PlayerAnimatorNow = 0.0;

class PlayerAnimatorTest : public testing::Test
{
protected:
    void SetUp() override { SetBatchMode(true); }

    bool StartEngine()
    {
        RegisterDirectorServices();
        m_Bundle = MakeTestBundle(true);
        StartRuntimeWithFakeSettings(&CompleteSettingsFiles);
        if (!PlayerInitEngineNoGraphics((m_Bundle + "/Data").c_str(), m_Bundle.c_str()))
            return false;
        return PlayerInitEngineGraphics();
    }

    // The first scene: the walker (path IDs 1-3), its arm (4-5), the
    // controller (6) and its clips (7, 8). Written, then forgotten, so that
    // the load reads it back.
    void WriteFirstScene()
    {
        PersistentManager* manager = PersistentManagerInstance();
        ASSERT_NE(manager, nullptr);
        const std::string path = m_Bundle + "/Data/level0";
        std::vector<std::pair<Object*, int64_t>> objects;
        const auto make = [&](const RuntimeClassInfo* classInfo, int64_t pathID)
        {
            Object* object = Object::Produce(classInfo, manager->InstanceIDForPath(path.c_str(), pathID),
                                             kMemBaseObject, kCreateObjectDefault);
            object->Reset();
            objects.emplace_back(object, pathID);
            return object;
        };
        auto* walker = static_cast<GameObject*>(make(GameObject::GetClassInfoStatic(), 1));
        walker->SetName("Walker");
        auto* walkerTransform = static_cast<Transform*>(make(Transform::GetClassInfoStatic(), 2));
        walker->AttachComponentNoNotify(walkerTransform);
        auto* animator = static_cast<Animator*>(make(Animator::GetClassInfoStatic(), 3));
        walker->AttachComponentNoNotify(animator);
        auto* arm = static_cast<GameObject*>(make(GameObject::GetClassInfoStatic(), 4));
        arm->SetName("Arm");
        auto* armTransform = static_cast<Transform*>(make(Transform::GetClassInfoStatic(), 5));
        arm->AttachComponentNoNotify(armTransform);
        armTransform->SetParent(walkerTransform, 0);
        auto* controller = static_cast<AnimatorController*>(make(AnimatorController::GetClassInfoStatic(), 6));
        auto* idle = static_cast<AnimationClip*>(make(AnimationClip::GetClassInfoStatic(), 7));
        auto* move = static_cast<AnimationClip*>(make(AnimationClip::GetClassInfoStatic(), 8));
        FillArmClip(*idle, 0.0f, 0.0f);
        FillArmClip(*move, 0.0f, 1.0f);
        FillAnimatorTestController(*controller, idle, move);
        animator->m_Controller = controller;
        walker->SetActive(true);
        arm->SetActive(true);

        PersistentManagerReferenceMapper mapper(*manager, manager->IndexForPath(path.c_str(), true));
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        writer.SetReferenceMapper(&mapper);
        for (const auto& each : objects)
            EXPECT_TRUE(writer.AddObject(each.second, *each.first));
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(writer.Write(bytes));
        WriteTextFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        armTransform->SetParent(nullptr, 0);
        for (const auto& each : objects)
            if (auto* gameObject = ObjectCast<GameObject>(each.first))
                while (gameObject->GetComponentCount() != 0)
                    gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
        for (const auto& each : objects)
            DestroyObject(each.first);
    }

    void Frame()
    {
        s_PlayerAnimatorNow += 0.1;
        PlayerLoop();
    }

    float ArmX() const
    {
        auto* arm = static_cast<Transform*>(FindInstanceIDInMemory(m_ArmID));
        return arm != nullptr ? arm->GetLocalPosition().x : -1.0f;
    }

    std::string m_Bundle;
    InstanceID m_AnimatorID = 0;
    InstanceID m_ArmID = 0;
};

TEST_F(PlayerAnimatorTest, ALoadedAnimatorMovesTheArmAfterItsTriggerThroughThePlayerLoop)
{
    ASSERT_TRUE(StartEngine());
    WriteFirstScene();
    TimeManagerInstance()->SetRealtimeClock([] { return s_PlayerAnimatorNow; });
    TimeManagerInstance()->ResetTime(true);
    PlayerLoadFirstLevel(false);

    // The load reads the file under the data folder's own name for it: the
    // objects are found by class, not by the IDs they were written with.
    dynamic_array<int32_t> animators(kMemTempAlloc);
    FindInstanceIDsOfType(Animator::GetClassInfoStatic(), animators, false);
    ASSERT_EQ(animators.size(), 1u);
    m_AnimatorID = animators[0];
    auto* animator = ObjectCast<Animator>(FindInstanceIDInMemory(m_AnimatorID));
    ASSERT_NE(animator, nullptr);
    ASSERT_EQ(animator->GetGameObject()->GetTransform()->GetChildrenCount(), 1u);
    m_ArmID = animator->GetGameObject()->GetTransform()->GetChild(0)->GetInstanceID();
    ASSERT_TRUE(animator->IsBound()) << "bound on load";
    ASSERT_NE(animator->GetOwnOutput(), nullptr);
    EXPECT_EQ(animator->GetOwnOutput()->GetNameHash(), 0x2E09C37Cu);
    AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
    ASSERT_NE(playable, nullptr);

    for (int frame = 0; frame < 4; ++frame)
    {
        Frame();
        EXPECT_EQ(ArmX(), 0.0f) << "Idle, frame " << frame;
    }
    // This fixture starts no script runtime: the trigger is set as the
    // script call's native sets it (the natives have their own tests).
    EXPECT_EQ(animator->SetTrigger(static_cast<int32_t>(AnimatorTestHash("Go"))), 1);
    for (int frame = 0; frame < 6; ++frame)
        Frame();
    ASSERT_EQ(ObjectCast<Animator>(FindInstanceIDInMemory(m_AnimatorID)), animator);
    ASSERT_FALSE(playable->IsInTransition(0));
    AnimatorStateInfo state;
    ASSERT_TRUE(playable->GetAnimatorStateInfo(0, 0, state));
    EXPECT_EQ(static_cast<uint32_t>(state.m_Name), AnimatorTestHash("Move"));
    EXPECT_GT(ArmX(), 0.3f);
    EXPECT_NEAR(ArmX(), state.m_NormalizedTime, 1e-5f) << "the arm follows the Move clip";
    // The scene goes before the process ends, as a level change takes it, and
    // the next frame destroys the animator's graph: the controller's records
    // (reached through offsets the leak checker cannot follow) go with them.
    UnloadAllSceneObjects();
    EXPECT_EQ(FindInstanceIDInMemory(m_AnimatorID), nullptr);
    Frame();
}
} // namespace
