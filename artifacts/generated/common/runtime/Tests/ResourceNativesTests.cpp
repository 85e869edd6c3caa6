// Resource natives against a resource manager of the test's own in the
// manager table.
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/services/ResourceManager.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
const TestClassRegistration s_ResourceNativesRegisterManager(&ResourceManager::RegisterClass);

// Puts a fresh ResourceManager in the manager table for each test and gives the earlier one back
// afterwards, so entries made here don't reach other tests.
class ResourceNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        m_Previous = GetManagerFromTable(kResourceManagerSlot);
        m_Manager = static_cast<ResourceManager*>(
            Object::Produce(ResourceManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kResourceManagerSlot, m_Manager);
    }
    void TearDown() override
    {
        // The table is switched back before the manager is destroyed, so it doesn't point at a
        // dead object in between.
        SetManagerInTable(kResourceManagerSlot, m_Previous);
        DestroyObject(m_Manager);
    }

    // The container's entries under one lower-case path, in order.
    void SetEntries(const char* path, std::initializer_list<InstanceID> ids)
    {
        // Clearing first makes each call replace the earlier entries. All IDs go in under the same
        // key, and the test for the first match depends on them staying in the order given.
        m_Manager->m_Container.clear();
        for (InstanceID id : ids)
            m_Manager->m_Container.emplace(path, PPtr<Object>(id));
    }

    static System::Type* TypeOf(::Object* object)
    {
        // Takes the System.Type from the class of the object's script wrapper, so the types match
        // what script code would pass for that kind of object.
        return static_cast<System::Type*>(SystemTypeOfClass(scripting::ClassOf(ScriptWrapperOf(object))));
    }

    GameManager* m_Previous = nullptr;
    ResourceManager* m_Manager = nullptr;
};

InternalCall<VeltoEngine::Object*(System::String*, System::Type*)>& ResourceNativesLoad()
{
    // Built on the first call, which comes from inside a test, and then shared by later calls.
    static InternalCall<VeltoEngine::Object*(System::String*, System::Type*)> s_Load(
        "VeltoEngine.Resources::Load(System.String,System.Type)");
    return s_Load;
}

TEST_F(ResourceNativesTest, PathsIgnoreCaseAndSeparatorAndTheFirstEntryOfTheTypeWins)
{
    GameObject* first = NewScriptTestObject("first prefab");
    GameObject* second = NewScriptTestObject("second prefab");
    TextAsset* text = NewTestObject<TextAsset>();
    System::Type* gameObjectType = TypeOf(first);
    System::Type* transformType = TypeOf(first->GetTransform());
    // An entry whose object cannot be had, an asset of another type, then two
    // prefabs.
    SetEntries("prefabs/tower", {0x7ffffff0, text->GetInstanceID(), first->GetInstanceID(), second->GetInstanceID()});

    // "Prefabs\\Tower" is looked up as "prefabs/tower". The unknown ID and the text asset are
    // passed over, and of the two prefabs the earlier entry is returned.
    EXPECT_EQ(ResourceNativesLoad()(System::String::New("Prefabs\\Tower"), gameObjectType), ScriptWrapperOf(first));
    EXPECT_EQ(ResourceNativesLoad()(System::String::New("prefabs/tower"), transformType),
              ScriptWrapperOf(first->GetTransform()))
        << "a component type finds the first game object's component";
    // "prefabs/tow" is a prefix of the stored path, so a search that stopped at the first key not
    // below it would wrongly answer with the prefab.
    EXPECT_EQ(ResourceNativesLoad()(System::String::New("prefabs/tow"), gameObjectType), nullptr)
        << "only the exact path";

    SetEntries("notes", {text->GetInstanceID()});
    // The path exists but its one entry is of another type, which gives null and raises nothing.
    EXPECT_EQ(ResourceNativesLoad()(System::String::New("notes"), gameObjectType), nullptr);
    EXPECT_EQ(ResourceNativesLoad()(nullptr, gameObjectType), nullptr) << "a path that names nothing";

    // A null type raises, while a null path above simply finds nothing.
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>(
                  [] { ResourceNativesLoad()(System::String::New("prefabs/tower"), nullptr); }),
              "(null)");
    DestroyObject(text);
    DestroyScriptTestObject(first);
    DestroyScriptTestObject(second);
}

TEST_F(ResourceNativesTest, BuiltinResourcesNeedATypeAndAPath)
{
    static InternalCall<VeltoEngine::Object*(System::Type*, System::String*)> s_Builtin(
        "VeltoEngine.Resources::GetBuiltinResource(System.Type,System.String)");
    GameObject* gameObject = NewScriptTestObject("any");
    System::Type* type = TypeOf(gameObject);
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { s_Builtin(type, System::String::New("")); }),
              "Invalid path");
    // A null path is treated like an empty one, here with an exception; Load answers null for it.
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { s_Builtin(type, nullptr); }), "Invalid path");
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_Builtin(nullptr, System::String::New("x")); }),
              "(null)");
    // Both arguments pass the checks, so a resource that isn't found gives null rather than an
    // exception.
    EXPECT_EQ(s_Builtin(type, System::String::New("Default-Material")), nullptr) << "no built-in table";
    DestroyScriptTestObject(gameObject);
}
} // namespace
