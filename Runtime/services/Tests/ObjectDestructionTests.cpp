// Destruction with the rules: refusals, hierarchies freed through deletion
// batches on the batch-deletion thread, and unloading every scene object.
#include "Runtime/services/ObjectDestruction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Mono/Tests/BridgeTestSupport.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/services/BatchDeletion.h"
#include "Runtime/services/ComponentAddition.h"
#include "Runtime/services/Tests/ServicesStandIns.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace RulesStandIns
{
namespace
{
struct CommittedBatch
{
    int32_t capacity;
    int32_t used;
    std::vector<std::string> names; // the class names of the used slots
    std::vector<InstanceID> ids;
};
std::vector<CommittedBatch> s_CommittedBatches;

void RecordBatch(int32_t capacity, int32_t used, Object* const* slots)
{
    CommittedBatch batch{capacity, used, {}, {}};
    for (int32_t i = 0; i < used; ++i)
    {
        batch.names.push_back(slots[i] != nullptr ? slots[i]->GetClassInfo()->GetName() : "null");
        batch.ids.push_back(slots[i] != nullptr ? slots[i]->GetInstanceID() : 0);
    }
    s_CommittedBatches.push_back(batch);
}

class ObjectDestructionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureBridgeForTests();
        RegisterComponentAdditionServices();
        StartBatchDeleteThread();
        SetDeletionBatchObserver(&RecordBatch);
        s_CommittedBatches.clear();
    }
    void TearDown() override
    {
        SetDeletionBatchObserver(nullptr);
        StopBatchDeleteThread();
        UnregisterComponentAdditionServices();
        DestroyingOnDeactivate::s_Target = nullptr;
        DestroyingOnParentChange::s_Target = nullptr;
    }

    // An active game object with a Transform and the given components, under
    // the parent when one is given.
    GameObject* Make(const char* name, std::initializer_list<const RuntimeClassInfo*> classes = {},
                     GameObject* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObjectWithComponents(name, {"Transform"});
        for (const RuntimeClassInfo* classInfo : classes)
            EXPECT_NE(AddComponentUnchecked(*gameObject, classInfo, nullptr, nullptr, nullptr), nullptr);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
        return gameObject;
    }
};

// The loading code reaches this module's engine object service once the
// services are registered, and not after.
TEST_F(ObjectDestructionTest, RegistrationPublishesTheEngineObjectService)
{
    const bool registeredBefore = EngineObjectServiceSlot().IsPresent();
    RegisterObjectDestructionServices();
    EXPECT_TRUE(EngineObjectServiceSlot().IsPresent());
    UnregisterObjectDestructionServices();
    EXPECT_FALSE(EngineObjectServiceSlot().IsPresent());
    if (registeredBefore)
        RegisterObjectDestructionServices();
}

TEST_F(ObjectDestructionTest, AComponentAnotherRequiresStaysUnlessThereAreTwo)
{
    GameObject* target = Make("Target");
    Velto::Component* text = AddComponent(*target, TextMesh::GetClassInfoStatic(), nullptr, nullptr);
    ASSERT_NE(text, nullptr);
    Velto::Component* renderer = target->FindComponentOfType(MeshRenderer::GetClassInfoStatic());
    ASSERT_NE(renderer, nullptr);
    {
        ScopedLogCapture log;
        DestroyObjectWithRules(renderer, false);
        EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Can't remove MeshRenderer because TextMesh depends on it"}));
        EXPECT_EQ(target->FindComponentOfType(MeshRenderer::GetClassInfoStatic()), renderer);
    }
    // With a second renderer one of them may go; skipping the check lets the last go too.
    Velto::Component* second =
        AddComponentUnchecked(*target, MeshRenderer::GetClassInfoStatic(), nullptr, nullptr, nullptr);
    ASSERT_NE(second, nullptr);
    core::string error;
    EXPECT_TRUE(CanRemoveComponent(*renderer, &error));
    EXPECT_TRUE(error.empty());
    const InstanceID rendererID = renderer->GetInstanceID();
    DestroyObjectWithRules(renderer, false);
    EXPECT_EQ(ResolveInstanceID(rendererID), nullptr);
    DestroyObjectWithRules(second, true);
    EXPECT_EQ(target->FindComponentOfType(MeshRenderer::GetClassInfoStatic()), nullptr);
    DestroyObjectWithRules(target, false);
}

TEST_F(ObjectDestructionTest, TransformsAreNeverDestroyedAlone)
{
    GameObject* target = Make("Target");
    {
        ScopedLogCapture log;
        DestroyObjectWithRules(target->GetTransform(), false);
        EXPECT_EQ(log.Errors(),
                  (std::vector<std::string>{"Can't destroy Transform component of 'Target'. If you want to destroy the "
                                            "game object, please call 'Destroy' on the game object instead. "
                                            "Destroying the transform component is not allowed."}));
    }
    Velto::Component* rect = AddComponent(*target, UI::RectTransform::GetClassInfoStatic(), nullptr, nullptr);
    ASSERT_NE(rect, nullptr);
    {
        ScopedLogCapture log;
        DestroyObjectWithRules(rect, false);
        EXPECT_EQ(log.Errors(),
                  (std::vector<std::string>{"Can't destroy RectTransform component of 'Target'. If you want to destroy "
                                            "the game object, please call 'Destroy' on the game object instead. "
                                            "Destroying the RectTransform component is not allowed."}));
    }
    EXPECT_EQ(target->GetTransform(), rect);
    DestroyObjectWithRules(target, false);
}

// One batch, children before their parent, each game object after its
// components; afterwards no ID resolves, and the thread frees them all.
TEST_F(ObjectDestructionTest, AHierarchyGoesInOneBatchChildrenFirst)
{
    GameObject* root = Make("Root", {AudioSource::GetClassInfoStatic()});
    std::vector<GameObject*> children;
    for (const char* name : {"A", "B", "C"})
        children.push_back(Make(name, {AudioSource::GetClassInfoStatic()}, root));
    const InstanceID firstChild = children[0]->GetInstanceID();

    DestroyObjectWithRules(root, false);
    ASSERT_EQ(s_CommittedBatches.size(), 1u);
    const CommittedBatch& batch = s_CommittedBatches[0];
    EXPECT_EQ(batch.capacity, 12);
    EXPECT_EQ(batch.used, 12);
    const std::vector<std::string> perObject = {"Transform", "AudioSource", "GameObject"};
    std::vector<std::string> wanted;
    for (int i = 0; i < 4; ++i)
        wanted.insert(wanted.end(), perObject.begin(), perObject.end());
    EXPECT_EQ(batch.names, wanted);
    EXPECT_EQ(batch.ids[2], firstChild);
    for (InstanceID id : batch.ids)
        EXPECT_EQ(ResolveInstanceID(id), nullptr);
}

TEST_F(ObjectDestructionTest, LargeHierarchiesGoInBatchesOfAtMost256)
{
    GameObject* root = Make("Root");
    for (int i = 0; i < 299; ++i)
        Make("Child", {}, root);
    DestroyObjectWithRules(root, false); // 300 game objects with their transforms
    ASSERT_EQ(s_CommittedBatches.size(), 3u);
    EXPECT_EQ(s_CommittedBatches[0].capacity, 256);
    EXPECT_EQ(s_CommittedBatches[1].capacity, 256);
    EXPECT_EQ(s_CommittedBatches[2].capacity, 256);
    EXPECT_EQ(s_CommittedBatches[2].used, 88);
}

TEST_F(ObjectDestructionTest, DeletingByInstanceIDLeavesNullSlotsForDeadIDs)
{
    GameObject* kept = Make("Kept");
    Velto::Component* first =
        AddComponentUnchecked(*kept, AudioSource::GetClassInfoStatic(), nullptr, nullptr, nullptr);
    Velto::Component* second =
        AddComponentUnchecked(*kept, AudioSource::GetClassInfoStatic(), nullptr, nullptr, nullptr);
    const InstanceID ids[] = {first->GetInstanceID(), 999999, second->GetInstanceID()};
    kept->RemoveComponentAtIndex(2);
    kept->RemoveComponentAtIndex(1);
    DeleteObjectsByInstanceID(ids, 3);
    ASSERT_EQ(s_CommittedBatches.size(), 1u);
    EXPECT_EQ(s_CommittedBatches[0].names, (std::vector<std::string>{"AudioSource", "null", "AudioSource"}));
    EXPECT_EQ(ResolveInstanceID(ids[0]), nullptr);
    EXPECT_EQ(ResolveInstanceID(ids[2]), nullptr);
    s_CommittedBatches.clear();
    DestroyObjectWithRules(kept, false);
}

TEST_F(ObjectDestructionTest, DestroyingTwiceOrDuringAnActivationPassIsRefused)
{
    GameObject* parent = Make("Parent");
    GameObject* first = Make("First", {DestroyingOnDeactivate::GetClassInfoStatic()}, parent);
    GameObject* sibling = Make("Sibling", {}, parent);
    {
        // While the parent walks its children, a child's callback destroys a sibling.
        DestroyingOnDeactivate::s_Target = sibling;
        ScopedLogCapture log;
        parent->SetActive(false);
        EXPECT_EQ(log.Errors(), (std::vector<std::string>{"Cannot destroy GameObject while it's parent is being "
                                                          "activated or deactivated."}));
        EXPECT_EQ(ResolveInstanceID(sibling->GetInstanceID()), sibling);
    }
    {
        // A callback of the object being deactivated destroys that object.
        parent->SetActive(true);
        DestroyingOnDeactivate::s_Target = first;
        ScopedLogCapture log;
        first->SetActive(false);
        EXPECT_EQ(log.Errors(),
                  (std::vector<std::string>{"Cannot destroy GameObject while it is being activated or deactivated."}));
    }
    {
        Velto::Component* transform = sibling->GetTransform();
        sibling->MarkBeingDestroyed();
        ScopedLogCapture log;
        DestroyObjectWithRules(transform, true);
        EXPECT_EQ(log.Errors(),
                  (std::vector<std::string>{"Destroying object multiple times. Don't use DestroyImmediate "
                                            "on the same object in OnDisable or OnDestroy."}));
        sibling->GetTransform()->RemoveFromParent();
    }
    DestroyObjectWithRules(parent, false);
}

// A descendant whose own activation pass is running when its ancestor is
// destroyed is left out; it moves to the scene root instead of hanging under
// the freed ancestor, and its pass ends normally.
TEST_F(ObjectDestructionTest, ADescendantLeftOutMovesToTheRoot)
{
    GameObject* parent = Make("Parent", {AudioSource::GetClassInfoStatic()});
    GameObject* child = Make("Child", {DestroyingOnDeactivate::GetClassInfoStatic()}, parent);
    const InstanceID parentID = parent->GetInstanceID();
    DestroyingOnDeactivate::s_Target = parent;
    ScopedLogCapture log;
    child->SetActive(false);
    EXPECT_EQ(ResolveInstanceID(parentID), nullptr);
    EXPECT_EQ(ResolveInstanceID(child->GetInstanceID()), child);
    EXPECT_EQ(child->GetTransform()->GetParent(), nullptr);
    EXPECT_FALSE(child->IsBeingDestroyed());
    EXPECT_GE(log.Count("Cannot destroy GameObject while it is being activated or deactivated."), 1u);
    DestroyObjectWithRules(child, false);
}

TEST_F(ObjectDestructionTest, LockedObjectsAreReportedAndStillGoWithTheirHierarchy)
{
    GameObject* root = Make("Root");
    root->SetHideFlags(64);
    EXPECT_FALSE(CheckObjectMayBeDestroyed(root));
    ScopedLogCapture log;
    DestroyObjectWithRules(root, false);
    EXPECT_GE(log.Count("Destroying object \"Root\" is not allowed at this time."), 1u);
    ASSERT_EQ(s_CommittedBatches.size(), 1u);
    EXPECT_EQ(s_CommittedBatches[0].used, 2);
}

// What the nested destructions below destroy: a small hierarchy whose every
// game object records its deletion, so the test can wait for the thread.
struct NestedDestruction
{
    Object* target = nullptr;
    int deletionsToWaitFor = 0;
    bool waited = false;
};
NestedDestruction s_NestedDestruction;

void DestroyNestedTargetAndWait()
{
    Object* target = s_NestedDestruction.target;
    s_NestedDestruction.target = nullptr;
    if (target == nullptr)
        return;
    DestroyObjectWithRules(target, false);
    // Once the nested batch is freed, whatever the stream held before it is
    // freed too: with the outer batch's pointers in the stream, the objects
    // already collected would be gone while still registered.
    s_NestedDestruction.waited = RecordsDeletion::WaitForDeletions(s_NestedDestruction.deletionsToWaitFor);
}

void DestroyOnLockedObjectError(const char* message, const char*, int, bool)
{
    if (std::strstr(message, "is not allowed at this time") != nullptr)
        DestroyNestedTargetAndWait();
}

// A destruction that starts while a hierarchy is being collected (a log
// listener reacting to the locked-object error, a left-out descendant's
// script reacting to its new parent) commits a batch of its own; the open
// batch's objects stay registered until their own commit and are freed
// exactly once.
TEST_F(ObjectDestructionTest, DestructionsStartedDuringACollectionFreeEveryObjectOnce)
{
    struct Case
    {
        const char* name;
        bool throughParentChange;
    };
    for (const Case& c : {Case{"LogListener", false}, Case{"ParentChangedMessage", true}})
    {
        SCOPED_TRACE(c.name);
        RecordsDeletion::ResetCounts();
        GameObject* nested = Make("Nested", {RecordsDeletion::GetClassInfoStatic()});
        Make("NestedChild", {RecordsDeletion::GetClassInfoStatic()}, nested);
        // The root's first children are collected before the root's error and
        // before the left-out child moves to the scene root.
        GameObject* root = Make("Root", {RecordsDeletion::GetClassInfoStatic()});
        std::vector<InstanceID> ids;
        for (const char* name : {"First", "Second"})
            ids.push_back(Make(name, {RecordsDeletion::GetClassInfoStatic()}, root)->GetInstanceID());
        ids.push_back(root->GetInstanceID());
        ids.push_back(nested->GetInstanceID());
        s_NestedDestruction = NestedDestruction{nested, 2, false};

        GameObject* leftOut = nullptr;
        ScopedLogCapture log;
        if (c.throughParentChange)
        {
            leftOut = Make(
                "LeftOut",
                {DestroyingOnDeactivate::GetClassInfoStatic(), DestroyingOnParentChange::GetClassInfoStatic()}, root);
            DestroyingOnDeactivate::s_Target = root;
            DestroyingOnParentChange::s_Target = nested;
            s_NestedDestruction.target = nullptr;
            leftOut->SetActive(false);
            EXPECT_TRUE(RecordsDeletion::WaitForDeletions(2));
        }
        else
        {
            root->SetHideFlags(64);
            GetEngineCallbacks().LogMessage.Register(&DestroyOnLockedObjectError);
            DestroyObjectWithRules(root, false);
            GetEngineCallbacks().LogMessage.Unregister(&DestroyOnLockedObjectError);
            EXPECT_TRUE(s_NestedDestruction.waited);
            EXPECT_GE(log.Count("Destroying object \"Root\" is not allowed at this time."), 1u);
        }
        for (InstanceID id : ids)
            EXPECT_EQ(ResolveInstanceID(id), nullptr);
        // Stopping the thread frees everything handed to it.
        StopBatchDeleteThread();
        StartBatchDeleteThread();
        EXPECT_EQ(RecordsDeletion::DeletedCount(), 5);
        EXPECT_EQ(RecordsDeletion::DeletedWhileRegisteredCount(), 0);
        if (leftOut != nullptr)
        {
            EXPECT_EQ(leftOut->GetTransform()->GetParent(), nullptr);
            DestroyObjectWithRules(leftOut, false);
        }
    }
}

// A batch begun for nothing writes no record: a count of 0 in the stream would
// end the thread, and every later batch would stay unfreed.
TEST_F(ObjectDestructionTest, AnEmptyBatchLeavesTheThreadRunning)
{
    RecordsDeletion::ResetCounts();
    DeletionBatch empty;
    BeginDeletionBatch(empty, 0);
    CommitDeletionBatch(empty);
    DestroyObjectWithRules(Make("Later", {RecordsDeletion::GetClassInfoStatic()}), false);
    StopBatchDeleteThread();
    StartBatchDeleteThread();
    EXPECT_EQ(RecordsDeletion::DeletedCount(), 1);
}

TEST_F(ObjectDestructionTest, UnloadingSceneObjectsKeepsPersistentAndDontUnloadObjects)
{
    GameObject* scene = Make("Scene");
    Make("SceneChild", {}, scene);
    GameObject* kept = Make("Kept");
    kept->SetHideFlags(4);
    const InstanceID sceneID = scene->GetInstanceID();
    ScopedLogCapture log;
    UnloadAllSceneObjects();
    EXPECT_EQ(ResolveInstanceID(sceneID), nullptr);
    EXPECT_EQ(ResolveInstanceID(kept->GetInstanceID()), kept);
    EXPECT_NE(log.ConsoleText().find("UnloadTime: "), std::string::npos);
    EXPECT_NE(log.ConsoleText().find(" ms\n"), std::string::npos);
    kept->SetHideFlags(0);
    DestroyObjectWithRules(kept, false);
}
} // namespace
} // namespace RulesStandIns
