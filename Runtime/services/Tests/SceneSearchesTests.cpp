// The searches over the scene: main camera, components by class and in a
// hierarchy, hierarchy paths and transforms.
#include "Runtime/services/SceneSearches.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Tests/BridgeTestSupport.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/services/ComponentAddition.h"
#include "Runtime/services/Tests/ServicesStandIns.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace RulesStandIns
{
namespace
{
class SceneSearchesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The bridge and the component services are set up before any test adds a component.
        // TearDown destroys the objects first and unregisters the services after that.
        EnsureBridgeForTests();
        RegisterComponentAdditionServices();
    }
    void TearDown() override
    {
        for (GameObject* root : m_Roots)
            DestroyTransformObject(root);
        UnregisterComponentAdditionServices();
    }

    // A game object with a transform, under parent when given.
    GameObject* Make(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = NewTransformObject(name);
        if (parent != nullptr)
            gameObject->GetTransform()->SetParent(parent->GetTransform(), 0);
        else
            m_Roots.push_back(gameObject);
        return gameObject;
    }

    // Holds only objects made without a parent. TearDown relies on each root taking its children
    // along when it is destroyed.
    std::vector<GameObject*> m_Roots;
};

TEST(SceneSearchesLanguageTest, CodesFollowTheIndexTable)
{
    // 0 and 39 are the two ends of the table. 40 and -1 lie just outside it and give an empty
    // string, not a read past the table.
    const std::pair<int32_t, const char*> cases[] = {{0, "af"}, {10, "en"}, {31, "hr"}, {39, "vi"}, {40, ""}, {-1, ""}};
    for (const auto& [index, code] : cases)
        EXPECT_STREQ(GetLanguageCodeForIndex(index).c_str(), code) << index;
}

TEST_F(SceneSearchesTest, MainCameraIsTheFirstEnabledCameraOfTheActiveTaggedObjects)
{
    EXPECT_EQ(FindMainCamera(), nullptr);
    GameObject* hidden = Make("Hidden");
    GameObject* disabled = Make("Disabled");
    GameObject* untagged = Make("Untagged");
    GameObject* main = Make("Main");
    // Filled in loop order, so the indices are 0 hidden, 1 disabled, 2 untagged and 3 main.
    std::vector<Behaviour*> cameras;
    for (GameObject* gameObject : {hidden, disabled, untagged, main})
    {
        cameras.push_back(
            static_cast<Behaviour*>(AddComponentWithoutChecks(*gameObject, Camera::GetClassInfoStatic())));
        // The untagged object stays active with its camera enabled, so only the missing tag can
        // rule it out.
        if (gameObject != untagged)
            gameObject->SetTag(5);
    }
    // Each decoy fails a single condition: this object is tagged and its camera enabled, but it is
    // inactive, while the next one is active with its camera switched off.
    hidden->SetActive(false);
    cameras[1]->SetEnabled(false);
    EXPECT_EQ(FindMainCamera(), cameras[3]);
    // Whatever the list order, a disabled camera is passed over.
    cameras[1]->SetEnabled(true);
    cameras[3]->SetEnabled(false);
    EXPECT_EQ(FindMainCamera(), cameras[1]);
    cameras[1]->SetEnabled(false);
    // The untagged object still has an enabled camera at this point, so null also shows that there
    // is no fallback to other cameras.
    EXPECT_EQ(FindMainCamera(), nullptr);
}

TEST_F(SceneSearchesTest, PathsReadFromTheRootDownAndTransformsComeFromEitherEnd)
{
    GameObject* level = Make("Level");
    GameObject* tower = Make("Tower", level);
    GameObject* turret = Make("Turret", tower);
    Velto::Component* camera = AddComponentWithoutChecks(*turret, Camera::GetClassInfoStatic());
    EXPECT_STREQ(GetHierarchyPath(turret).c_str(), "Level/Tower/Turret");
    // A component has the path of its game object and adds no part of its own.
    EXPECT_STREQ(GetHierarchyPath(camera).c_str(), "Level/Tower/Turret");
    EXPECT_STREQ(GetHierarchyPath(level).c_str(), "Level");
    EXPECT_STREQ(GetHierarchyPath(nullptr).c_str(), "");
    EXPECT_STREQ(DescribeHierarchyPath(tower).c_str(), "Scene hierarchy path \"Level/Tower\"");
    // Null gives an empty text, not the prefix with empty quotes after it.
    EXPECT_STREQ(DescribeHierarchyPath(nullptr).c_str(), "");

    EXPECT_EQ(GetTransformOf(turret), turret->GetTransform());
    EXPECT_EQ(GetTransformOf(camera), turret->GetTransform());
    EXPECT_EQ(GetTransformOf(nullptr), nullptr);
}

TEST_F(SceneSearchesTest, HierarchyCollectionIsDepthFirstAndSkipsInactivePartsUnlessAsked)
{
    GameObject* level = Make("Level");
    GameObject* tower = Make("Tower", level);
    GameObject* turret = Make("Turret", tower);
    GameObject* gate = Make("Gate", level);
    std::vector<std::string> order;
    for (GameObject* gameObject : {level, tower, turret, gate})
        AddComponentWithoutChecks(*gameObject, BoxCollider::GetClassInfoStatic());
    AddComponentWithoutChecks(*tower, Camera::GetClassInfoStatic()); // not a collider
    // Turret stays active itself but lies under Tower, so the active-only search below must leave
    // out the whole branch.
    tower->SetActive(false);

    auto names = [](const dynamic_array<Velto::Component*>& components)
    {
        std::vector<std::string> result;
        for (Velto::Component* component : components)
            result.push_back(component->GetGameObject()->GetName());
        return result;
    };
    dynamic_array<Velto::Component*> all;
    CollectComponentsInHierarchy(*level, true, Collider::GetClassInfoStatic(), all);
    // Turret comes before Gate because a branch is finished before the next child; level by level,
    // Gate would come first. Tower appears once, as its camera is not a Collider.
    EXPECT_EQ(names(all), (std::vector<std::string>{"Level", "Tower", "Turret", "Gate"}));
    dynamic_array<Velto::Component*> active;
    CollectComponentsInHierarchy(*level, false, Collider::GetClassInfoStatic(), active);
    EXPECT_EQ(names(active), (std::vector<std::string>{"Level", "Gate"}));
}

TEST_F(SceneSearchesTest, ClassSearchFindsTheFirstDerivedComponentAndScriptsNeedAScriptClass)
{
    GameObject* gameObject = Make("Tower");
    AddComponentWithoutChecks(*gameObject, Camera::GetClassInfoStatic());
    Velto::Component* box = AddComponentWithoutChecks(*gameObject, BoxCollider::GetClassInfoStatic());
    // The camera was added first but does not derive from Collider. The search passes over it and
    // matches the box through its base class.
    EXPECT_EQ(FindComponentOfClassOrScript(*gameObject, Collider::GetClassInfoStatic(), nullptr), box);
    EXPECT_EQ(FindComponentOfClassOrScript(*gameObject, Rigidbody::GetClassInfoStatic(), nullptr), nullptr);
    // Behaviours are matched by script class only: no script, no match.
    EXPECT_EQ(FindComponentOfClassOrScript(*gameObject, FindClassByName("MonoBehaviour", 0), nullptr), nullptr);
}
} // namespace
} // namespace RulesStandIns
