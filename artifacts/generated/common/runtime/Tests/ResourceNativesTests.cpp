// Resource natives against a resource container of the test's own in the
// engine-service hooks.
#include <string>
#include <vector>

#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/services/ScriptFacingServices.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/Tests/IcallTestSupport.h"

namespace
{
struct ResourceNativesContainer
{
    static inline std::vector<std::string> asked;
    static inline std::vector<int32_t> entries;
    static inline int preloads = 0;
    static void GetPathRange(const core::string& path, dynamic_array<int32_t>& out)
    {
        asked.emplace_back(path.c_str());
        for (int32_t id : entries)
            out.PushBack(id);
    }
    static void Preload(int32_t) { ++preloads; }
};

class ResourceNativesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureIcallWorld();
        m_Previous = GetScriptResourceServiceHooks();
        ScriptResourceServiceHooks hooks;
        hooks.getPathRange = &ResourceNativesContainer::GetPathRange;
        hooks.preloadDependencies = &ResourceNativesContainer::Preload;
        SetScriptResourceServiceHooks(hooks);
        ResourceNativesContainer::asked.clear();
        ResourceNativesContainer::entries.clear();
        ResourceNativesContainer::preloads = 0;
    }
    void TearDown() override { SetScriptResourceServiceHooks(m_Previous); }

    static System::Type* TypeOf(::Object* object)
    {
        return static_cast<System::Type*>(SystemTypeOfClass(scripting::ClassOf(ScriptWrapperOf(object))));
    }

    ScriptResourceServiceHooks m_Previous;
};

InternalCall<VeltoEngine::Object*(System::String*, System::Type*)>& ResourceNativesLoad()
{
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
    ResourceNativesContainer::entries = {0x7ffffff0, text->GetInstanceID(), first->GetInstanceID(),
        second->GetInstanceID()};

    EXPECT_EQ(ResourceNativesLoad()(System::String::New("Prefabs\\Tower"), gameObjectType), ScriptWrapperOf(first));
    EXPECT_EQ(ResourceNativesLoad()(System::String::New("prefabs/tower"), transformType),
        ScriptWrapperOf(first->GetTransform()))
        << "a component type finds the first game object's component";
    EXPECT_EQ(ResourceNativesContainer::asked, (std::vector<std::string>{"prefabs/tower", "prefabs/tower"}));
    EXPECT_GE(ResourceNativesContainer::preloads, 2);

    ResourceNativesContainer::entries = {text->GetInstanceID()};
    EXPECT_EQ(ResourceNativesLoad()(System::String::New("notes"), gameObjectType), nullptr);
    ResourceNativesContainer::entries.clear();
    EXPECT_EQ(ResourceNativesLoad()(nullptr, gameObjectType), nullptr) << "a path that names nothing";
    EXPECT_EQ(ResourceNativesContainer::asked.back(), "");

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
    EXPECT_EQ(RaisedMessage<System::ArgumentException>([&] { s_Builtin(type, nullptr); }), "Invalid path");
    EXPECT_EQ(RaisedMessage<System::NullReferenceException>([&] { s_Builtin(nullptr, System::String::New("x")); }),
        "(null)");
    EXPECT_EQ(s_Builtin(type, System::String::New("Default-Material")), nullptr) << "no built-in table";
    DestroyScriptTestObject(gameObject);
}
} // namespace
