// Adding components: the addition without checks the object model calls, and
// the scripting interface's addition by type object.
#include "Runtime/services/ComponentAddition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/Tests/BridgeTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// What AddForTest was last given and how often it ran. It is kept at file scope because the hook
// is a plain function pointer, which has no way to reach the fixture.
struct CheckedAddCall
{
    const RuntimeClassInfo* classInfo = nullptr;
    ScriptingClassPtr scriptClass = nullptr;
    int calls = 0;
};
CheckedAddCall s_CheckedAdd;

// Stands in for the checked addition: makes the component unchecked.
Velto::Component* AddForTest(GameObject& gameObject, const RuntimeClassInfo* classInfo, ScriptingClassPtr scriptClass,
                             core::string*)
{
    ++s_CheckedAdd.calls;
    s_CheckedAdd.classInfo = classInfo;
    s_CheckedAdd.scriptClass = scriptClass;
    // A real component is returned, so the test can compare the pointer that comes back through
    // AddComponentOfType with the one on the game object.
    return AddComponentWithoutChecks(gameObject, classInfo);
}

class ComponentAdditionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureBridgeForTests();
        // Start-up runs it with the runtime initialisation callbacks, which
        // the test world does not run.
        RegisterComponentAdditionServices();
        // The record outlives a single test. Without this reset, the call counted in one test
        // would break the exact counts expected in the next.
        s_CheckedAdd = CheckedAddCall();
        m_GameObject = NewTestObject<GameObject>();
        m_GameObject->SetName("Target");
    }
    void TearDown() override
    {
        UnregisterComponentAdditionServices();
        // Both branches are used: a test that only sees refusals leaves no Transform, while the
        // others end with one and need the Transform-aware destruction.
        if (m_GameObject->GetTransform() != nullptr)
            DestroyTransformObject(m_GameObject);
        else
            DestroyObject(m_GameObject);
    }

    GameObject* m_GameObject = nullptr;
};

TEST_F(ComponentAdditionTest, WithoutChecksMakesAndBindsConcreteComponentsOnly)
{
    Velto::Component* added = AddComponentWithoutChecks(*m_GameObject, Transform::GetClassInfoStatic());
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(Transform::GetClassInfoStatic(), added->GetClassInfo());
    EXPECT_EQ(m_GameObject, added->GetGameObject());
    EXPECT_EQ(added, m_GameObject->GetComponentAtIndex(0));
    // A scale of 1 shows that the new component was given its default values and not just
    // allocated.
    EXPECT_EQ(1.0f, static_cast<Transform*>(added)->GetSerializedLocalScale().x) << "reset";

    // Not a component class, or none: nothing is made or bound.
    for (const RuntimeClassInfo* refused :
         {GameObject::GetClassInfoStatic(), static_cast<const RuntimeClassInfo*>(nullptr)})
        EXPECT_EQ(nullptr, AddComponentWithoutChecks(*m_GameObject, refused));
    // Still the one Transform from above, so neither refusal added anything.
    EXPECT_EQ(1u, m_GameObject->GetComponentCount());
}

TEST_F(ComponentAdditionTest, RepairAddsTheMissingTransformThroughTheService)
{
    // Gives the object a component but no Transform, which is the state the consistency check has
    // to repair.
    AddTransformListener(*m_GameObject);
    ScopedLogCapture capture;
    m_GameObject->CheckConsistency();
    EXPECT_EQ((std::vector<std::string>{"Transform component could not be found on game object. Adding one!"}),
              capture.Errors());
    // The listener and the new Transform. The Transform is expected at index 0 although it was
    // added second, so the repair must put it in front.
    ASSERT_EQ(2u, m_GameObject->GetComponentCount());
    EXPECT_EQ(Transform::GetClassInfoStatic(), m_GameObject->GetComponentAtIndex(0)->GetClassInfo());
}

TEST_F(ComponentAdditionTest, RefusedTypesLogWithTheGameObjectAndReturnNull)
{
    struct Case
    {
        const char* name;
        ScriptingObjectPtr type;
        // Compared with the low 16 bits of the logged mode only.
        uint32_t mode;
        std::string message;
    };
    const Case cases[] = {
        {"no type", nullptr, kLogModeWarning, "AddComponent asking for invalid type"},
        {"no engine class of that name",
         TypeObjectOf(FindScriptClassSilent("VeltoEngine.dll", "VeltoEngine.Audio", "Plain")), kLogModeWarning,
         "AddComponent asking for \"Plain\" which is not a Velto engine type."},
        {"the script component class", TypeObjectOf(ScriptingClassCacheInstance()->monoBehaviour), kLogModeError,
         "AddComponent with MonoBehaviour is not allowed. Create a class that derives from MonoBehaviour and add it "
         "instead."},
    };
    // One game object serves all the cases, so the component count of zero also shows that no
    // earlier refusal left something behind.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScopedLogCapture capture;
        EXPECT_EQ(nullptr, AddComponentOfType(*m_GameObject, c.type));
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(1u, entries.size());
        EXPECT_EQ(c.message, entries[0].message);
        // The mask drops the upper bits, so other flags carried by the logged mode do not affect
        // the comparison.
        EXPECT_EQ(c.mode, entries[0].mode & 0xFFFFu);
        EXPECT_EQ(m_GameObject->GetInstanceID(), entries[0].instanceID);
        EXPECT_EQ(0u, m_GameObject->GetComponentCount());
        EXPECT_EQ(0, s_CheckedAdd.calls);
    }
}

TEST_F(ComponentAdditionTest, EngineTypeGoesThroughTheCheckedAddition)
{
    SetAddComponentHook(&AddForTest);
    ScopedLogCapture capture;
    Velto::Component* added = AddComponentOfType(*m_GameObject, TypeObjectOf(EngineTestClass("Transform")));
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(1, s_CheckedAdd.calls);
    EXPECT_EQ(Transform::GetClassInfoStatic(), s_CheckedAdd.classInfo);
    // Transform is an engine class, so the class info alone describes it and no script class is
    // handed on.
    EXPECT_EQ(nullptr, s_CheckedAdd.scriptClass);
    EXPECT_EQ(added, m_GameObject->GetComponentAtIndex(0));
    EXPECT_TRUE(capture.Entries().empty());
}
} // namespace
