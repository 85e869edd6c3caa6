// The script rows of the component rules, on the script-component test world:
// a script whose cache reports a class-name mismatch, scripts that may appear
// once per game object, and a required script type without a loaded script.
// Also the script side of the unused-asset collection, which needs that world's
// script heap.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/services/ComponentAddition.h"
#include "Runtime/services/ObjectDestruction.h"
#include "Runtime/services/SceneSearches.h"
#include "Runtime/services/UnusedAssetMarking.h"

namespace ScriptRulesScripts
{
// A script type no script asset stands for.
class Unloaded : public VeltoEngine::MonoBehaviour
{
};

// The answers the scripting interface's attribute helper gives, over the test
// world's game scripts: PlainStart may appear once; CoroutineStart and the
// classes derived from it once between them; QuietUpdater requires Unloaded
// and PlainStart.
class RulesHelper : public System::Object
{
public:
    static Ref<System::Type> GetParentTypeDisallowingMultipleInclusion(Ref<System::Type> type);
    static Ref<Array<System::Type>> GetRequiredComponents(Ref<System::Type> type);
};

// The helper's methods answer with managed type objects, while the tests and the class comparisons
// use class handles; this goes from the handle to the type.
Ref<System::Type> ScriptRulesTypeOf(ScriptingClassPtr klass)
{
    return Ref<System::Type>(static_cast<System::Type*>(SystemTypeOfClass(klass)));
}

// The answer is the class whose instances are counted together, which may be a base of the one
// asked about. Null means the script may be added any number of times.
Ref<System::Type> RulesHelper::GetParentTypeDisallowingMultipleInclusion(Ref<System::Type> type)
{
    ScriptingClassPtr klass = ClassFromSystemType(type.Get());
    // An exact comparison, so a class derived from PlainStart would not inherit the restriction
    // through this branch.
    if (klass == ambrel::ClassOf<GameScripts::PlainStart>())
        return ScriptRulesTypeOf(klass);
    // Starts at the class itself and climbs until there is no parent. DerivedPlainStart therefore
    // answers CoroutineStart, which is why either of the two blocks the other.
    for (ScriptingClassPtr c = klass; c != nullptr; c = ClassParent(c))
    {
        if (c == ambrel::ClassOf<GameScripts::CoroutineStart>())
            return ScriptRulesTypeOf(c);
    }
    return nullptr;
}

Ref<Array<System::Type>> RulesHelper::GetRequiredComponents(Ref<System::Type> type)
{
    if (ClassFromSystemType(type.Get()) != ambrel::ClassOf<GameScripts::QuietUpdater>())
        return nullptr;
    // The type without a loaded script comes first, so the test also shows that skipping it does
    // not keep the next requirement from being added.
    Ref<Array<System::Type>> types = Array<System::Type>::New(2);
    types->begin()[0] = ScriptRulesTypeOf(ambrel::ClassOf<Unloaded>());
    types->begin()[1] = ScriptRulesTypeOf(ambrel::ClassOf<GameScripts::PlainStart>());
    return types;
}

// A script static that keeps an engine object's wrapper alive.
class AssetHolder : public System::Object
{
public:
    // In the collection test this is the only script reference to the asset. It must be cleared
    // before that asset is destroyed.
    static inline Ref<VeltoEngine::Object> s_Held;
};

// Destroys, with the engine's rules, its own component or its own game object in
// the callback named by s_DestroyIn.
class RulesSelfDestroyer : public VeltoEngine::MonoBehaviour
{
public:
    void Awake() { Step("Awake"); }
    void OnEnable() { Step("OnEnable"); }
    // Both callbacks pass their own name here, and any callback other than the chosen one returns
    // at once. The names are compared as strings because comparing the pointers would not compare
    // the text.
    void Step(const char* callback)
    {
        if (std::string(callback) != s_DestroyIn)
            return;
        // The static casts check nothing; they hold because a script of this class sits on a
        // native component. Nothing of the object is touched after either destroy call, since it
        // may be gone by then.
        auto* self = static_cast<Velto::Component*>(static_cast<::Object*>(m_CachedPtr));
        if (s_DestroyGameObject)
            DestroyObjectWithRules(self->GetGameObject(), false);
        else
            DestroyObjectWithRules(self, false);
    }

    // Static because the callbacks run inside the call that adds the component, before the test
    // has an instance it could configure.
    static inline const char* s_DestroyIn = "";
    static inline bool s_DestroyGameObject = false;
};

namespace
{
constexpr uint32_t kScriptRulesStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;

// The names given here are the ones the lookups use: SetUp finds the two helper methods by name,
// and both callbacks are registered under theirs. Renaming a C++ method alone changes nothing for
// them.
void DescribeScriptRulesImage(ambrel::ImageBuilder& image)
{
    image.Add<Unloaded>("", "Unloaded",
                        [](ambrel::ClassBuilder<Unloaded>& c) { c.Parent<VeltoEngine::MonoBehaviour>(); });
    image.Add<RulesSelfDestroyer>("", "RulesSelfDestroyer",
                                  [](ambrel::ClassBuilder<RulesSelfDestroyer>& c)
                                  {
                                      c.Parent<VeltoEngine::MonoBehaviour>()
                                          .Method<&RulesSelfDestroyer::Awake>("Awake", ambrel::kMethodPrivate)
                                          .Method<&RulesSelfDestroyer::OnEnable>("OnEnable", ambrel::kMethodPrivate);
                                  });
    image.Add<AssetHolder>("", "AssetHolder",
                           [](ambrel::ClassBuilder<AssetHolder>& c) { c.StaticField("s_Held", &AssetHolder::s_Held); });
    image.Add<RulesHelper>("", "RulesHelper",
                           [](ambrel::ClassBuilder<RulesHelper>& c)
                           {
                               c.Method<&RulesHelper::GetParentTypeDisallowingMultipleInclusion>(
                                    "GetParentTypeDisallowingMultipleInclusion", kScriptRulesStatic)
                                   .Method<&RulesHelper::GetRequiredComponents>("GetRequiredComponents",
                                                                                kScriptRulesStatic);
                           });
}

class ScriptRulesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp runs for every test but the image is to be registered once per process, which the
        // static local sees to. It has to happen before the assembly is opened by the same name
        // below.
        static const bool s_Registered = RuntimeRegisterImage("Assembly - ScriptRules.dll", &DescribeScriptRulesImage);
        (void)s_Registered;
        EnsureScriptComponentWorld();
        ASSERT_NE(RuntimeApiDomainAssemblyOpen(scripting::RootDomain(), "Assembly - ScriptRules.dll"), nullptr);
        RegisterComponentAdditionServices();
        ScriptingClassCache* cache = ScriptingClassCacheInstance();
        // The class cache is shared by the whole process, so both handles are kept and put back in
        // TearDown. Otherwise later tests would go on asking this file's helper.
        m_SavedDisallowing = cache->attributeHelperGetParentTypeDisallowingMultipleInclusion;
        m_SavedRequired = cache->attributeHelperGetRequiredComponents;
        ScriptingClassPtr helper = ambrel::ClassOf<RulesHelper>();
        cache->attributeHelperGetParentTypeDisallowingMultipleInclusion.method =
            FindMethod(helper, "GetParentTypeDisallowingMultipleInclusion", 1, 0);
        cache->attributeHelperGetRequiredComponents.method = FindMethod(helper, "GetRequiredComponents", 1, 0);
        // A method that was not found leaves an empty handle. Stopping here keeps the tests from
        // running as if no script had any rules.
        ASSERT_TRUE(cache->attributeHelperGetParentTypeDisallowingMultipleInclusion);
        ASSERT_TRUE(cache->attributeHelperGetRequiredComponents);
        // Unloaded is left out on purpose, because a test depends on it having no script.
        // RulesSelfDestroyer is loaded by the one test that uses it.
        for (ScriptingClassPtr klass :
             {ambrel::ClassOf<GameScripts::PlainStart>(), ambrel::ClassOf<GameScripts::CoroutineStart>(),
              ambrel::ClassOf<GameScripts::DerivedPlainStart>(), ambrel::ClassOf<GameScripts::QuietUpdater>(),
              ambrel::ClassOf<GameScripts::Receiver>()})
            ASSERT_NE(LoadScript(klass)->GetScriptClass(), nullptr);
        m_Target = NewScriptTestObject("Target");
    }
    void TearDown() override
    {
        ScriptingClassCache* cache = ScriptingClassCacheInstance();
        cache->attributeHelperGetParentTypeDisallowingMultipleInclusion = m_SavedDisallowing;
        cache->attributeHelperGetRequiredComponents = m_SavedRequired;
        DestroyScriptTestObject(m_Target);
    }
    // The loaded script of the class (made once).
    static MonoScript* LoadScript(ScriptingClassPtr klass)
    {
        MonoScript* script = FindScriptByClass(MonoManagerInstance()->GetScripts(), klass);
        if (script == nullptr)
        {
            script = CreateMonoScriptForClass(klass);
            // Entering the script in the manager's list is what lets the lookup above find it next
            // time; without it each call would make another script for the same class.
            MonoManagerInstance()->InsertScript(script->GetInstanceID());
        }
        return script;
    }
    // A script component is added as the native MonoBehaviour class plus the script's own class. A
    // refusal returns null and puts the reason into error.
    Velto::Component* Add(ScriptingClassPtr klass, core::string& error)
    {
        return AddComponent(*m_Target, ::MonoBehaviour::GetClassInfoStatic(), klass, &error);
    }
    size_t ScriptCount() const
    {
        size_t count = 0;
        // The cast yields null for components that are not scripts, so those are not counted.
        for (size_t i = 0; i < m_Target->GetComponentCount(); ++i)
            count += ObjectCast<::MonoBehaviour>(m_Target->GetComponentAtIndex(i)) != nullptr ? 1 : 0;
        return count;
    }

    ScriptMethodHandle m_SavedDisallowing;
    ScriptMethodHandle m_SavedRequired;
    GameObject* m_Target = nullptr;
};
} // namespace

TEST_F(ScriptRulesTest, AScriptWhoseFileNameDoesNotMatchItsClassIsRefused)
{
    // The script asset carries its file's name, which no longer matches the class.
    MonoScript* script = LoadScript(ambrel::ClassOf<GameScripts::Receiver>());
    // The refusal names the script by this text, not by its class, which the expected message
    // below shows.
    script->SetName("ReceiverFile");
    MonoScriptCache* cache = script->GetScriptCache();
    ASSERT_NE(cache, nullptr);
    // The cache belongs to a script that other tests use as well, so the type is put back right
    // after the two attempts.
    const int32_t saved = cache->scriptType;
    cache->scriptType = kScriptTypeMissingClass;
    core::string error;
    Velto::Component* added = Add(ambrel::ClassOf<GameScripts::Receiver>(), error);
    // Starts after the first attempt, so the log holds only what the second one reports. Adding
    // directly returns the reason, adding by class name logs it, and both must give the same text.
    ScopedLogCapture log;
    AddComponentsByClassNames(*m_Target, {"Receiver"});
    cache->scriptType = saved;

    const std::string expected = "Can't add script behaviour ReceiverFile. The scripts file name does not match the "
                                 "name of the class defined in the script!";
    EXPECT_EQ(added, nullptr);
    EXPECT_EQ(std::string(error.c_str()), expected);
    EXPECT_EQ(log.Errors(), (std::vector<std::string>{expected}));
    EXPECT_EQ(ScriptCount(), 0u);
}

// The component can be gone before AddComponent returns, alone or with its game object, so the
// caller must get null and not a pointer to a destroyed object.
TEST_F(ScriptRulesTest, AnAdditionWhoseScriptDestroysItReturnsNull)
{
    struct Case
    {
        const char* destroyIn;
        bool gameObject;
    };
    const Case cases[] = {{"Awake", false}, {"Awake", true}, {"OnEnable", false}, {"OnEnable", true}};
    LoadScript(ambrel::ClassOf<RulesSelfDestroyer>());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.destroyIn) + (c.gameObject ? " game object" : " component"));
        // A case that destroys the game object leaves no target, so the next case makes a new one.
        if (m_Target == nullptr)
            m_Target = NewScriptTestObject("Target");
        RulesSelfDestroyer::s_DestroyIn = c.destroyIn;
        RulesSelfDestroyer::s_DestroyGameObject = c.gameObject;
        // Read before the addition, because afterwards the pointer may refer to a destroyed
        // object. The id can still be looked up.
        const InstanceID targetID = m_Target->GetInstanceID();
        core::string error;
        ScopedLogCapture log;
        EXPECT_EQ(Add(ambrel::ClassOf<RulesSelfDestroyer>(), error), nullptr);
        RulesSelfDestroyer::s_DestroyIn = "";
        // The message after << is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(log.Errors().empty()) << log.Errors().front();
        EXPECT_EQ(FindInstanceIDInMemory(targetID) == nullptr, c.gameObject);
        // The pointer is dropped as soon as the object is known to be gone, so neither the next
        // case nor TearDown uses it.
        if (c.gameObject)
            m_Target = nullptr;
        else
            EXPECT_EQ(ScriptCount(), 0u);
    }
}

TEST_F(ScriptRulesTest, OncePerObjectScriptsRefuseASecondOfTheirKind)
{
    struct Case
    {
        ScriptingClassPtr first;
        ScriptingClassPtr second;
        const char* refusal;
    };
    // A second script of the same class gets the short message. When the one present has another
    // class, the message names that class and adds a line with the class they share.
    const Case cases[] = {
        {ambrel::ClassOf<GameScripts::PlainStart>(), ambrel::ClassOf<GameScripts::PlainStart>(),
         "Can't add 'PlainStart' to Target because a 'PlainStart' is already added to the game object!"},
        {ambrel::ClassOf<GameScripts::DerivedPlainStart>(), ambrel::ClassOf<GameScripts::CoroutineStart>(),
         "Can't add 'CoroutineStart' to Target because a 'DerivedPlainStart' is already added to the game object!\n"
         "A GameObject can only contain one 'CoroutineStart' component."},
    };
    for (const Case& c : cases)
    {
        // Each case needs an object without scripts, or the component left by the previous case
        // could cause the refusal.
        DestroyScriptTestObject(m_Target);
        m_Target = NewScriptTestObject("Target");
        core::string error;
        ASSERT_NE(Add(c.first, error), nullptr) << c.refusal;
        EXPECT_TRUE(error.empty());
        EXPECT_EQ(Add(c.second, error), nullptr);
        EXPECT_EQ(std::string(error.c_str()), c.refusal);
        EXPECT_EQ(ScriptCount(), 1u);
    }
    // Scripts without the restriction may come twice.
    core::string error;
    EXPECT_NE(Add(ambrel::ClassOf<GameScripts::Receiver>(), error), nullptr);
    EXPECT_NE(Add(ambrel::ClassOf<GameScripts::Receiver>(), error), nullptr);
    EXPECT_TRUE(error.empty());
}

// One request adds two scripts: the required PlainStart comes before QuietUpdater in the component
// list, and Unloaded is missing without an error for the caller.
TEST_F(ScriptRulesTest, RequiredScriptTypesAreAddedFirstOrSkippedSilentlyWithoutALoadedScript)
{
    ScopedLogCapture log;
    core::string error;
    Velto::Component* added = Add(ambrel::ClassOf<GameScripts::QuietUpdater>(), error);
    ASSERT_NE(added, nullptr);
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(static_cast<::MonoBehaviour*>(added)->GetScriptClass(), ambrel::ClassOf<GameScripts::QuietUpdater>());
    std::vector<ScriptingClassPtr> scripts;
    for (size_t i = 0; i < m_Target->GetComponentCount(); ++i)
    {
        if (auto* behaviour = ObjectCast<::MonoBehaviour>(m_Target->GetComponentAtIndex(i)))
            scripts.push_back(behaviour->GetScriptClass());
    }
    EXPECT_EQ(scripts, (std::vector<ScriptingClassPtr>{ambrel::ClassOf<GameScripts::PlainStart>(),
                                                       ambrel::ClassOf<GameScripts::QuietUpdater>()}));
    // Checks the entries and not only the errors, so a mere warning about the skipped type would
    // fail the test too.
    EXPECT_TRUE(log.Entries().empty());
}

namespace
{
std::vector<InstanceID> s_ScriptRulesDeleted;
void ScriptRulesRecordDeletion(const InstanceID* ids, int32_t count)
{
    // Appends a copy of the ids, so deletions made in several calls are all kept until the test
    // clears the list.
    s_ScriptRulesDeleted.insert(s_ScriptRulesDeleted.end(), ids, ids + count);
}
} // namespace

namespace
{
// Records the deletions (frees nothing) and runs the real liveness walk when
// asked to.
class ScriptRulesCollectionRecorder final : public IEngineObjectService
{
public:
    // Turned off, the collection gets no marks from scripts, which gives the test its
    // counter-example.
    bool m_Walk = true;
    void UnloadAllSceneObjects() override {}
    void SendLevelWasLoaded(int32_t) override {}
    // Reports success without destroying anything, so the same two objects are still there for a
    // second collection.
    bool DeleteObjectsByInstanceID(const InstanceID* instanceIDs, int32_t count) override
    {
        ScriptRulesRecordDeletion(instanceIDs, count);
        return true;
    }
    void MarkScriptReferences(UnusedAssetMarker& marker) override
    {
        if (m_Walk)
            MarkScriptReferencesForUnusedAssets(marker);
    }
};
} // namespace

// An asset only a script static refers to survives a collection that includes
// script references, through the liveness walk; without the walk it goes.
TEST_F(ScriptRulesTest, TheCollectionKeepsAssetsThatScriptStaticsReach)
{
    ScriptRulesCollectionRecorder recorder;
    // Declared after the recorder and therefore destroyed before it, so the service slot does not
    // keep a pointer to a dead recorder.
    ScopedOwnerService<IEngineObjectService> scope(EngineObjectServiceSlot(), &recorder);

    std::vector<GameObject*> assets;
    for (int i = 0; i < 2; ++i)
    {
        assets.push_back(static_cast<GameObject*>(
            Object::Produce(GameObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault)));
        assets.back()->SetIsPersistent(true);
    }
    const InstanceID held = assets[0]->GetInstanceID();
    const InstanceID loose = assets[1]->GetInstanceID();
    // Only the first asset is given to the static. The second is otherwise the same, so a
    // difference in the result comes from this reference.
    AssetHolder::s_Held = Ref<VeltoEngine::Object>(static_cast<VeltoEngine::Object*>(ScriptWrapperOf(assets[0])));
    ASSERT_NE(AssetHolder::s_Held.Get(), nullptr);

    auto deleted = [](InstanceID id)
    { return std::find(s_ScriptRulesDeleted.begin(), s_ScriptRulesDeleted.end(), id) != s_ScriptRulesDeleted.end(); };
    UnusedAssetCollectorState(true).Run();
    EXPECT_FALSE(deleted(held));
    EXPECT_TRUE(deleted(loose));

    // Emptied so that the second run is judged by its own deletions alone.
    s_ScriptRulesDeleted.clear();
    recorder.m_Walk = false;
    UnusedAssetCollectorState(true).Run();
    // The reference is still held here. That the asset goes nevertheless shows that the walk kept
    // it in the first run.
    EXPECT_TRUE(deleted(held));

    // The reference is released first, because the objects are destroyed right after. The recorder
    // only noted their deletion, so they still have to be destroyed here.
    AssetHolder::s_Held = nullptr;
    s_ScriptRulesDeleted.clear();
    for (GameObject* asset : assets)
        DestroyObject(asset);
}
TEST_F(ScriptRulesTest, ABehaviourIsFoundByAScriptOfItsClassOrOfABaseClass)
{
    MonoScript* baseScript = LoadScript(ambrel::ClassOf<GameScripts::CoroutineStart>());
    // Added first, so a search that returned the first script it met would find this one instead
    // of the derived one.
    AddScript<GameScripts::PlainStart>(*m_Target);
    ::MonoBehaviour* derived = AddScript<GameScripts::DerivedPlainStart>(*m_Target);
    EXPECT_EQ(FindComponentOfClassOrScript(*m_Target, ::MonoBehaviour::GetClassInfoStatic(), baseScript), derived);
    // Without a script there is nothing to match, so the result is null although the object has
    // two behaviours.
    EXPECT_EQ(FindComponentOfClassOrScript(*m_Target, ::MonoBehaviour::GetClassInfoStatic(), nullptr), nullptr);
}
} // namespace ScriptRulesScripts
