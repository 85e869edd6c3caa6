// The component rules: requirements added first, conflicts, single-only
// classes, abstract classes, the one Transform, and additions by class name.
// Engine classes the rules name are stood in for by small components
// registered under their real class IDs and names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Tests/BridgeTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Component.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/services/ComponentAddition.h"
#include "Runtime/services/ComponentRequirements.h"
#include "Runtime/services/Tests/ServicesStandIns.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

// The tests live beside the stand-ins so they read as the engine's classes.
namespace RulesStandIns
{
namespace
{
// Starts each test with a game object that has no components. Its name, "Target", is part of
// several expected messages, so renaming it breaks those comparisons.
class ComponentRulesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureBridgeForTests();
        RegisterComponentAdditionServices(); // start-up's job, which the test world does not run
        m_GameObject = NewTestObject<GameObject>();
        m_GameObject->SetName("Target");
    }
    void TearDown() override
    {
        DestroyTarget(m_GameObject);
        UnregisterComponentAdditionServices();
    }

    // Static and given its object, so that tests can also use it for objects they make themselves.
    // Those may end without a Transform when the addition was refused.
    static void DestroyTarget(GameObject* gameObject)
    {
        if (gameObject->GetTransform() != nullptr)
            DestroyTransformObject(gameObject);
        else
            DestroyObject(gameObject);
    }

    // The names are in component order, so comparing the list checks where each component was
    // placed as well as which ones exist.
    std::vector<std::string> ComponentNames() const
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < m_GameObject->GetComponentCount(); ++i)
            names.push_back(m_GameObject->GetComponentAtIndex(i)->GetClassInfo()->GetName());
        return names;
    }

    // Adds an engine class through the full rules, with no script class. A test that does not look
    // at the refusal text leaves error null.
    Velto::Component* Add(const RuntimeClassInfo* classInfo, core::string* error = nullptr)
    {
        return AddComponent(*m_GameObject, classInfo, nullptr, error);
    }

    GameObject* m_GameObject = nullptr;
};

TEST_F(ComponentRulesTest, RequiredClassesComeFirstAndTheRequestedOneIsReturned)
{
    // The object is empty, so the rules have to add a Transform before the Camera. The pointer
    // returned must still be the Camera's and not that of the first component made.
    Velto::Component* camera = Add(Camera::GetClassInfoStatic());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetClassInfo(), Camera::GetClassInfoStatic());
    EXPECT_EQ(ComponentNames(), (std::vector<std::string>{"Transform", "Camera"}));

    GameObject* other = NewTestObject<GameObject>();
    // With the Transform already there, only the missing requirement is added: FlareLayer brings a
    // Camera, and the Camera finds its Transform present. That gives three components and no
    // second Transform.
    AddComponentWithoutChecks(*other, Transform::GetClassInfoStatic());
    ASSERT_NE(AddComponent(*other, FlareLayer::GetClassInfoStatic(), nullptr, nullptr), nullptr);
    std::vector<std::string> names;
    for (size_t i = 0; i < other->GetComponentCount(); ++i)
        names.push_back(other->GetComponentAtIndex(i)->GetClassInfo()->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Transform", "Camera", "FlareLayer"}));
    // TearDown destroys only the fixture's own object, so this one is destroyed here.
    DestroyTransformObject(other);

    // TextMesh brings its MeshRenderer.
    ASSERT_NE(Add(TextMesh::GetClassInfoStatic()), nullptr);
    EXPECT_EQ(ComponentNames(), (std::vector<std::string>{"Transform", "Camera", "MeshRenderer", "TextMesh"}));
}

// One refused addition: the components put on first, the class then asked for, and the exact text
// expected.
struct RefusalCase
{
    const char* name;
    // Added through the rules too, so their own requirements come along.
    std::vector<const RuntimeClassInfo*> before;
    const RuntimeClassInfo* added;
    const char* message;
};

// Each refusal leaves the game object as it was and writes the rendered text.
TEST_F(ComponentRulesTest, RefusalsWriteTheirMessageAndChangeNothing)
{
    const RefusalCase cases[] = {
        {"second single-only component",
         {Rigidbody::GetClassInfoStatic()},
         Rigidbody::GetClassInfoStatic(),
         "Can't add component 'Rigidbody' to Target because such a component is already added to the game object!"},
        {"conflict with an existing component",
         {TextMesh::GetClassInfoStatic()},
         MeshFilter::GetClassInfoStatic(),
         "Can't add component 'MeshFilter' to Target because it conflicts with the existing 'TextMesh' derived "
         "component!"},
        {"abstract class",
         {},
         Collider::GetClassInfoStatic(),
         "Cannot add component of type 'Collider' because it is abstract. Add component of type that is derived from "
         "'Collider' instead."},
        {"not a component",
         {},
         GameObject::GetClassInfoStatic(),
         "Can't add component because 'GameObject' is not derived from Component."},
    };
    for (const RefusalCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new object for each case keeps the components of one case from causing a refusal in
        // the next.
        GameObject* target = NewTestObject<GameObject>();
        target->SetName("Target");
        for (const RuntimeClassInfo* classInfo : c.before)
            ASSERT_NE(AddComponent(*target, classInfo, nullptr, nullptr), nullptr);
        // Taken after the preparation, so it includes whatever the requirements brought. For the
        // abstract class and the non-component it is 0, so a requirement added ahead of the
        // refusal would show as a changed count.
        const size_t count = target->GetComponentCount();
        core::string error;
        EXPECT_EQ(AddComponent(*target, c.added, nullptr, &error), nullptr);
        EXPECT_EQ(std::string(error.c_str()), c.message);
        EXPECT_EQ(target->GetComponentCount(), count);
        DestroyTarget(target);
    }
}

TEST_F(ComponentRulesTest, SomeClassesMayAppearSeveralTimes)
{
    // Only the first BoxCollider finds no Transform and brings one. The three later additions
    // reuse it, which gives five components: one Transform and two of each class.
    for (const RuntimeClassInfo* classInfo : {BoxCollider::GetClassInfoStatic(), AudioSource::GetClassInfoStatic()})
    {
        ASSERT_NE(Add(classInfo), nullptr);
        // The second addition is the one under test, so its failure names the class and lets the
        // loop go on.
        EXPECT_NE(Add(classInfo), nullptr) << classInfo->GetName();
    }
    EXPECT_EQ(ComponentNames(),
              (std::vector<std::string>{"Transform", "BoxCollider", "BoxCollider", "AudioSource", "AudioSource"}));
}

TEST_F(ComponentRulesTest, OneTransformAndARectTransformReplacesItKeepingChildren)
{
    ASSERT_NE(Add(Transform::GetClassInfoStatic()), nullptr);
    core::string error;
    // Called directly, this step still refuses a second Transform and has its own message for it,
    // which does not name the game object.
    EXPECT_EQ(AddComponentUnchecked(*m_GameObject, Transform::GetClassInfoStatic(), nullptr, nullptr, &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add a Transform component because one is already added.");

    GameObject* child = NewTestObject<GameObject>();
    AddComponentWithoutChecks(*child, Transform::GetClassInfoStatic());
    // Gives the old Transform a child, so that the replacement has a link to carry over.
    child->GetTransform()->SetParent(m_GameObject->GetTransform(), 0);

    Velto::Component* rect = Add(UI::RectTransform::GetClassInfoStatic());
    ASSERT_NE(rect, nullptr);
    // One name only: the RectTransform took the place of the Transform and was not added beside
    // it.
    EXPECT_EQ(ComponentNames(), (std::vector<std::string>{"RectTransform"}));
    // The child must point at the new component, since the one it was parented to is no longer on
    // the object.
    EXPECT_EQ(child->GetTransform()->GetParent(), rect);
}

TEST_F(ComponentRulesTest, AnAbstractRequirementListsItsConcreteClasses)
{
    core::string error;
    // Renderer is abstract, so the rules cannot choose a class to add. The message offers the
    // concrete classes derived from it, joined with "or".
    EXPECT_FALSE(CheckRequiredClassIsConcrete(*m_GameObject, Renderer::GetClassInfoStatic(), &error));
    EXPECT_STREQ(error.c_str(), "Adding component failed. Add required component of type 'MeshRenderer' or "
                                "'SpriteRenderer' to the game object 'Target' first.");
    EXPECT_TRUE(CheckRequiredClassIsConcrete(*m_GameObject, MeshRenderer::GetClassInfoStatic(), &error));
}

TEST_F(ComponentRulesTest, AGameObjectBeingDestroyedTakesNothing)
{
    // The mark is set before the addition. The count of zero below shows that the refusal comes
    // before the requirements, because otherwise the Camera's Transform would have been added.
    m_GameObject->MarkBeingDestroyed();
    core::string error;
    EXPECT_EQ(Add(Camera::GetClassInfoStatic(), &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component to object that is being destroyed.");
    EXPECT_EQ(m_GameObject->GetComponentCount(), 0u);
}

TEST_F(ComponentRulesTest, ClassNamesWithOrWithoutTheEngineNamespaceNameOneClass)
{
    Velto::Component* camera = AddComponentByClassName(*m_GameObject, "VeltoEngine.Camera", nullptr);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetClassInfo(), Camera::GetClassInfoStatic());
    core::string error;
    // This refusal is the proof that both spellings mean one class: Camera may appear only once,
    // and the first one was added under its full name.
    EXPECT_EQ(AddComponentByClassName(*m_GameObject, "Camera", &error), nullptr);
    EXPECT_STREQ(
        error.c_str(),
        "Can't add component 'Camera' to Target because such a component is already added to the game object!");

    // The same error string is passed again, and the exact comparison shows that each refusal
    // replaces the earlier text and does not append to it.
    EXPECT_EQ(AddComponentByClassName(*m_GameObject, "GameObject", &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component because 'GameObject' is not derived from Component.");
    EXPECT_EQ(AddComponentByClassName(*m_GameObject, "NoSuchThing", &error), nullptr);
    EXPECT_STREQ(error.c_str(), "Can't add component because class 'NoSuchThing' doesn't exist!");
}

TEST_F(ComponentRulesTest, CreatingAGameObjectByNamesLogsEachFailure)
{
    ScopedLogCapture log;
    // The caller gets no error string here, so a failed name goes to the log. The unknown name in
    // the middle must not stop the AudioSource after it from being added.
    GameObject* made = CreateGameObjectWithComponents("Made", {"Camera", "NoSuchThing", "AudioSource"});
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsActiveInHierarchy());
    std::vector<std::string> names;
    for (size_t i = 0; i < made->GetComponentCount(); ++i)
        names.push_back(made->GetComponentAtIndex(i)->GetClassInfo()->GetName());
    // The Transform was not in the list of names, yet it is present and comes first.
    EXPECT_EQ(names, (std::vector<std::string>{"Transform", "Camera", "AudioSource"}));
    EXPECT_EQ(log.Errors(),
              (std::vector<std::string>{"Can't add component because class 'NoSuchThing' doesn't exist!"}));
    DestroyTransformObject(made);

    // Made inactive and with hide flags. Both values must reach the object unchanged.
    GameObject* hidden = CreateGameObjectWithHideFlags("Hidden", false, 61, {"Camera"});
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->IsSelfActive());
    EXPECT_EQ(hidden->GetHideFlags(), 61u);
    DestroyTransformObject(hidden);
}

// The scripting interface's addition by type object now goes through the rules.
TEST_F(ComponentRulesTest, AdditionByTypeObjectFollowsTheRules)
{
    ScopedLogCapture log;
    Velto::Component* added = AddComponentOfType(*m_GameObject, TypeObjectOf(EngineTestClass("Transform")));
    ASSERT_NE(added, nullptr);
    // The pointer returned is the very component the game object now uses as its Transform, and a
    // successful addition logs nothing.
    EXPECT_EQ(added, m_GameObject->GetTransform());
    EXPECT_TRUE(log.Entries().empty());
}
} // namespace
} // namespace RulesStandIns
