/*
 * Drives the scripting manager handed out by the test bridge: class and method lookups, start-up,
 * the stored form of its settings, object searches, destruction and component searches. The tests
 * build native objects or small transform hierarchies, call the manager, then compare what it
 * returns with the script wrappers of those objects or with the captured log. The manager is
 * shared by the tests, and so are the manager table, the engine callbacks and the destruction
 * rules, so a test that swaps one of these for its own has to put it back. A log capture must be
 * open before the call it judges, because the checks count entries exactly.
 */
#include "Runtime/Mono/MonoManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/corlib/Dictionary.h"
#include "Platform/corlib/List.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/Tests/BridgeTestSupport.h"
#include "Runtime/core/EngineCallbacks.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/DelayedCallManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/serialize/ObjectMemoryTransfer.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

namespace
{
// Game objects with real transforms: the manager's searches walk the
// transform module's hierarchy and map the script class "Transform" to it.
GameObject* NewHierarchyObject(const char* name, bool selfActive = true)
{
    GameObject* gameObject = NewTransformObject(name);
    gameObject->SetActive(selfActive);
    return gameObject;
}

// Siblings are linked in the order in which the component searches are later expected to list
// them. Linked children are not destroyed one by one: the tests hand the root to
// DestroyTransformObject and rely on it to take the rest along.
void LinkHierarchy(GameObject& parent, GameObject& child)
{
    child.GetTransform()->SetParent(parent.GetTransform(), kTransformLocalPositionStays);
}

// There is no TearDown: the pointer is borrowed, and whatever a test changes on the manager is
// still there for the next one.
class MonoManagerTest : public testing::Test
{
protected:
    void SetUp() override { m_Manager = &EnsureBridgeForTests(); }

    MonoManager* m_Manager = nullptr;
};

TEST_F(MonoManagerTest, LookupsFindWhatExistsAndReportMissesExactly)
{
    struct Case
    {
        const char* name;
        bool found;
        std::string message; // "" for no message
        int32_t line;
        bool run;
    };
    // The lookup runs as an argument, so its log entry is already in the capture when the body
    // reads it. An empty message demands an empty log; otherwise exactly one entry must match in
    // text, line, mode 1 and empty file name. A failing ASSERT leaves this lambda alone, so the
    // cases after it still run.
    auto check = [](const char* name, const void* result, bool expectFound, const ScopedLogCapture& capture,
                    const std::string& message, int32_t line)
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(result != nullptr, expectFound);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        if (message.empty())
        {
            EXPECT_TRUE(entries.empty());
            return;
        }
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].message, message);
        EXPECT_EQ(entries[0].line, line);
        EXPECT_EQ(entries[0].mode, 1u);
        EXPECT_EQ(entries[0].file, "");
    };
    {
        // Each block has its own capture, so the entry of one miss cannot be counted against the
        // next case.
        ScopedLogCapture capture;
        // The slash steps into a nested type: Outer/Inner is the Inner declared inside Outer,
        // which the declaring class check below confirms.
        ScriptingClassPtr inner = FindScriptClass("VeltoEngine.dll", "VeltoEngine", "Outer/Inner");
        check("nested", inner, true, capture, "", 0);
        EXPECT_EQ(ClassDeclaringClass(inner), EngineTestClass("Outer"));
    }
    {
        ScopedLogCapture capture;
        check("missing nested segment", FindScriptClass("VeltoEngine.dll", "VeltoEngine", "Outer/Nope"), false, capture,
              "Unable to find type [VeltoEngine.dll]VeltoEngine.Outer/Nope", 123);
    }
    {
        ScopedLogCapture capture;
        // The assembly is found without its .dll suffix as well.
        check("by short assembly name", FindScriptClass("VeltoEngine", "VeltoEngine", "Calls"), true, capture, "", 0);
    }
    {
        ScopedLogCapture capture;
        check("missing class", FindScriptClass("VeltoEngine.dll", "VeltoEngine", "Tower"), false, capture,
              "Unable to find type [VeltoEngine.dll]VeltoEngine.Tower", 123);
    }
    {
        ScopedLogCapture capture;
        // An absent assembly yields one entry with the same wording and line as an absent class.
        // The bracketed name is the one the caller passed.
        check("class in an absent assembly", FindScriptClass("Missing.dll", "VeltoEngine", "Calls"), false, capture,
              "Unable to find type [Missing.dll]VeltoEngine.Calls", 123);
    }
    {
        ScopedLogCapture capture;
        check("missing method", FindScriptMethod("VeltoEngine.dll", "VeltoEngine", "Calls", "Fly"), false, capture,
              "Unable to find method Fly in [VeltoEngine.dll]VeltoEngine.Calls", 140);
    }
    {
        ScopedLogCapture capture;
        check("method", FindScriptMethod("VeltoEngine.dll", "VeltoEngine", "Calls", "Seven"), true, capture, "", 0);
    }
    {
        ScopedLogCapture capture;
        // Two lookups can share this capture because a hit logs nothing: the second check still
        // expects an empty log.
        check("corlib class", FindCorlibClass("System", "Int32"), true, capture, "", 0);
        check("corlib class by assembly", FindScriptClass("mscorlib.dll", "System", "String"), true, capture, "", 0);
    }
    {
        ScopedLogCapture capture;
        // The corlib forms have wording and line numbers of their own, without a bracketed
        // assembly.
        check("missing corlib class", FindCorlibClass("System", "Tower"), false, capture,
              "Unable to find corlib type System.Tower", 148);
    }
    {
        ScopedLogCapture capture;
        check("missing corlib method", FindCorlibMethod("System", "Object", "Fly"), false, capture,
              "Unable to find method Fly in corlib System.Object", 157);
    }
    {
        ScopedLogCapture capture;
        // These are misses that the ordinary forms log above. Through the silent forms a null
        // result is the whole report.
        check("silent class", FindScriptClassSilent("VeltoEngine.dll", "VeltoEngine", "Tower"), false, capture, "", 0);
        check("silent method", FindScriptMethodSilent("VeltoEngine.dll", "VeltoEngine", "Calls", "Fly"), false, capture,
              "", 0);
    }
}

// The callback is a plain function without state of its own, so its count lives at namespace scope
// and the test zeroes it before use.
int s_ScriptsLoaded = 0;
void CountScriptsLoaded()
{
    ++s_ScriptsLoaded;
}

TEST_F(MonoManagerTest, InitialisationOpensTheNamedAssembliesAndAnnouncesScriptsOnce)
{
    // Registered just before the initialisation and removed just after it, so the count covers
    // this one call and later tests do not reach the counter.
    GetEngineCallbacks().ScriptsLoaded.Register(&CountScriptsLoaded);
    // The handler's count keeps running across initialisations, so the test compares against the
    // value beforehand: one initialisation must add exactly one.
    const int32_t catchersBefore = TestEngine::UnhandledExceptionHandler::s_Calls;
    s_ScriptsLoaded = 0;
    m_Manager->InitializeAfterLoad();
    GetEngineCallbacks().ScriptsLoaded.Unregister(&CountScriptsLoaded);
    EXPECT_EQ(s_ScriptsLoaded, 1);
    EXPECT_EQ(TestEngine::UnhandledExceptionHandler::s_Calls, catchersBefore + 1);

    EXPECT_EQ(MonoManagerInstance(), m_Manager);
    // Indices follow the list of assembly names. A name that is empty or cannot be opened keeps
    // its place with a null image, so three names give a count of 3 although index 0 alone has an
    // image. Dropping such entries would shift the index of the assemblies after them.
    EXPECT_EQ(m_Manager->GetAssemblyCount(), 3);
    EXPECT_NE(m_Manager->GetAssemblyImage(0), nullptr);
    EXPECT_EQ(m_Manager->GetAssemblyImage(1), nullptr); // empty name: skipped
    EXPECT_EQ(m_Manager->GetAssemblyImage(2), nullptr); // absent assembly
    EXPECT_EQ(m_Manager->GetAssemblyIndex(m_Manager->GetAssemblyImage(0)), 0);
    // An image that is not among the named assemblies has no index and gives -1.
    EXPECT_EQ(m_Manager->GetAssemblyIndex(CorlibImage()), -1);
    EXPECT_EQ(m_Manager->GetEngineImage(), m_Manager->GetAssemblyImage(0));

    const CommonScriptClasses& common = m_Manager->GetCommonClasses();
    EXPECT_EQ(common.int32, FindCorlibClass("System", "Int32"));
    EXPECT_NE(common.hashtable, nullptr);
    EXPECT_NE(common.dateTime, nullptr);
    EXPECT_NE(common.iEnumeratorMoveNext, nullptr);
    EXPECT_NE(common.iDisposableDispose, nullptr);
    // Stops here on null, because the next line reads the element class out of this array class.
    ASSERT_NE(common.floatArray, nullptr);
    EXPECT_EQ(ClassElementClass(common.floatArray), common.single);

    ScriptingClassCache* cache = ScriptingClassCacheInstance();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->component, EngineTestClass("Component"));
    EXPECT_NE(cache->setupCoroutineInvokeMoveNext.method, nullptr);
    EXPECT_EQ(cache->setupCoroutineInvokeMoveNext.extra, 0u);
    EXPECT_EQ(cache->www, EngineTestClass("WWW")); // optional: found when the image declares it
    // The check has to recognise a closed generic, here Dictionary of int to int, and must not
    // take an ordinary class for one.
    EXPECT_TRUE(IsCorlibDictionary(ambrel::ClassOf<System::Collections::Generic::Dictionary<int32_t, int32_t>>()));
    EXPECT_FALSE(IsCorlibDictionary(common.int32));
}

// The player opens the assemblies its global settings name: the names and the
// script list survive the stored form (read back into the same manager, which
// stays the table's; reading alone opens nothing).
TEST_F(MonoManagerTest, AssemblyNamesAndScriptsSurviveTheStoredForm)
{
    // Held by value, since the manager's own list is replaced twice below before this copy is put
    // back.
    const dynamic_array<core::string> original = m_Manager->GetAssemblyNames();
    dynamic_array<core::string> stored(kMemTempAlloc);
    stored.PushBack(core::string("VeltoEngine.dll"));
    // The empty name in the middle must come back as an entry of its own; otherwise Game.dll would
    // move from index 2 to index 1.
    stored.PushBack(core::string());
    stored.PushBack(core::string("Game.dll"));
    m_Manager->SetAssemblyNames(stored);
    // The IDs go in out of numerical order. The check below compares with the list as it stood
    // when it was written, not with fixed numbers, so scripts the shared manager already held do
    // no harm.
    m_Manager->InsertScript(12);
    m_Manager->InsertScript(4);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ASSERT_TRUE(WriteObjectToMemory(*m_Manager, bytes, kTransferNoOptions));
    const dynamic_array<int32_t> scripts = m_Manager->GetScripts();

    // Emptied first, so the three names found after reading can only have come from the bytes.
    m_Manager->SetAssemblyNames(dynamic_array<core::string>(kMemTempAlloc));
    ASSERT_TRUE(ReadObjectFromMemory(*m_Manager, bytes, kTransferNoOptions));
    const dynamic_array<core::string> read = m_Manager->GetAssemblyNames();
    // Put back ahead of the size check: a failing ASSERT returns at once and would skip a restore
    // placed at the end of the test.
    m_Manager->SetAssemblyNames(original);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_STREQ(read[0].c_str(), "VeltoEngine.dll");
    EXPECT_TRUE(read[1].empty());
    EXPECT_STREQ(read[2].c_str(), "Game.dll");
    // Copied into std::vector so that the elements are compared and gtest can print both lists on
    // a failure.
    EXPECT_EQ(std::vector<int32_t>(m_Manager->GetScripts().begin(), m_Manager->GetScripts().end()),
              std::vector<int32_t>(scripts.begin(), scripts.end()));
    EXPECT_EQ(MonoManagerInstance(), m_Manager);
}

TEST_F(MonoManagerTest, ScriptClassesMapBackToEngineClassesUnderTheScriptComponentRule)
{
    // The first two script classes stand for registered engine classes and map to their class
    // info. Calls is an ordinary script class with no engine counterpart, so the answer is null.
    EXPECT_EQ(m_Manager->EngineClassOfScriptClass(EngineTestClass("TestEngineThing")),
              TestEngineThing::GetClassInfoStatic());
    EXPECT_EQ(m_Manager->EngineClassOfScriptClass(EngineTestClass("Transform")), Transform::GetClassInfoStatic());
    EXPECT_EQ(m_Manager->EngineClassOfScriptClass(EngineTestClass("Calls")), nullptr);
    // An engine script class the player did not register is no behaviour.
    EXPECT_EQ(m_Manager->EngineClassOfScriptClass(EngineTestClass("TestUnregisteredBehaviour")), nullptr);
    // Without an engine MonoBehaviour class a script component has no engine class.
    EXPECT_EQ(m_Manager->EngineClassOfScriptClass(EngineTestClass("MonoBehaviour")), nullptr);
}

// The manager takes a type object, not a class, so the class is wrapped first. The result is null
// for a class not derived from the engine's Object, as with Calls below.
ScriptingArrayPtr FindAll(MonoManager& manager, const char* className, int32_t mode)
{
    return manager.FindAllObjectsOfType(TypeObjectOf(EngineTestClass(className)), mode);
}

// Compares references, not values, and ignores the position: a search covers the loaded objects at
// large, so the array may hold more than the test created.
bool ArrayHolds(ScriptingArrayPtr array, ScriptingObjectPtr element)
{
    for (uint32_t i = 0; i < ScriptArrayLengthUnsigned(array); ++i)
    {
        // The elements are object references, hence the pointer-sized stride.
        if (*static_cast<ScriptingObjectPtr*>(ArrayElementAddress(array, i, sizeof(void*))) == element)
            return true;
    }
    return false;
}

TEST_F(MonoManagerTest, FindAllObjectsOfTypeFiltersByMode)
{
    TestEngineThing* plain = NewBridgeTestObject<TestEngineThing>();
    // The object is of another class than the one searched for, so finding it also shows that a
    // search takes in derived classes.
    TestEngineSubThing* asset = NewBridgeTestObject<TestEngineSubThing>();
    // Being persistent is what makes an object an asset for the modes: mode 1 leaves it out, modes
    // 0 and 2 list it.
    asset->SetIsPersistent(true);
    TestEngineThing* hidden = NewBridgeTestObject<TestEngineThing>();
    // This sets the flag value 4, which keeps the object out of modes 0 and 1, while mode 2 still
    // lists it.
    hidden->SetHideFlags(1u << 2);
    GameObject* inactive = NewHierarchyObject("inactive", false);
    GameObject* active = NewHierarchyObject("active", true);

    struct Case
    {
        int32_t mode;
        bool plain, asset, hidden;
    };
    // Mode 0 gives runtime objects and assets, mode 1 drops the assets, mode 2 adds the hidden
    // objects. Inactive game objects follow a rule of their own: they are listed in modes 0 and 2
    // and missing in mode 1.
    for (const Case& c : {Case{0, true, true, false}, Case{1, true, false, false}, Case{2, true, true, true}})
    {
        SCOPED_TRACE(c.mode);
        ScriptingArrayPtr things = FindAll(*m_Manager, "TestEngineThing", c.mode);
        ASSERT_NE(things, nullptr);
        // The array is typed after the class searched for, TestEngineThing[], whatever the classes
        // of its elements.
        EXPECT_EQ(RuntimeApiObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(things)),
                  RuntimeApiArrayClassGet(EngineTestClass("TestEngineThing"), 1));
        EXPECT_EQ(ArrayHolds(things, ScriptWrapperOf(plain)), c.plain);
        EXPECT_EQ(ArrayHolds(things, ScriptWrapperOf(asset)), c.asset);
        EXPECT_EQ(ArrayHolds(things, ScriptWrapperOf(hidden)), c.hidden);

        ScriptingArrayPtr gameObjects = FindAll(*m_Manager, "GameObject", c.mode);
        EXPECT_TRUE(ArrayHolds(gameObjects, ScriptWrapperOf(active)));
        EXPECT_EQ(ArrayHolds(gameObjects, ScriptWrapperOf(inactive)), c.mode != 1);
        ScriptingArrayPtr transforms = FindAll(*m_Manager, "Transform", c.mode);
        // A transform is judged by the active state of its game object, so it comes and goes with
        // it.
        EXPECT_EQ(ArrayHolds(transforms, ScriptWrapperOf(inactive->GetTransform())), c.mode != 1);
    }

    // Opened after the successful searches, so the two entries belong to the two refused calls, in
    // call order: first the null type, then the class outside the Object hierarchy.
    ScopedLogCapture capture;
    EXPECT_EQ(m_Manager->FindAllObjectsOfType(nullptr, 0), nullptr);
    EXPECT_EQ(FindAll(*m_Manager, "Calls", 0), nullptr);
    ASSERT_EQ(capture.Entries().size(), 2u);
    EXPECT_EQ(capture.Entries()[0].message, "FindAllObjectsOfType: Invalid Type");
    EXPECT_EQ(capture.Entries()[0].line, 801);
    EXPECT_EQ(capture.Entries()[1].message,
              "FindAllObjectsOfType: The type has to be derived from VeltoEngine.Object. Type is Calls.");
    EXPECT_EQ(capture.Entries()[1].line, 809);

    DestroyTransformObject(active);
    DestroyTransformObject(inactive);
    DestroyObject(hidden);
    asset->SetIsPersistent(false);
    DestroyObject(asset);
    DestroyObject(plain);
}

// Attaches the behaviour before enabling it. The game object takes it over: the tests do not
// destroy it separately but let it go with the hierarchy.
TestToggleBehaviour* AddToggle(GameObject& gameObject)
{
    TestToggleBehaviour* behaviour = NewBridgeTestObject<TestToggleBehaviour>();
    gameObject.AddComponentInternal(behaviour);
    behaviour->SetEnabled(true);
    return behaviour;
}

TEST_F(MonoManagerTest, DestroyWithoutDelayDisablesTheBehavioursOfTheObjectAndItsDirectChildren)
{
    // The delayed destruction is queued on whatever manager sits in this table slot, so the test
    // installs one of its own and reads its call count.
    DelayedCallManager* calls = NewBridgeTestObject<DelayedCallManager>();
    SetManagerInTable(kDelayedCallManagerSlot, calls);
    GameObject* root = NewHierarchyObject("root");
    GameObject* child = NewHierarchyObject("child");
    GameObject* grandchild = NewHierarchyObject("grandchild");
    LinkHierarchy(*root, *child);
    LinkHierarchy(*child, *grandchild);
    TestToggleBehaviour* onRoot = AddToggle(*root);
    TestToggleBehaviour* onChild = AddToggle(*child);
    TestToggleBehaviour* onGrandchild = AddToggle(*grandchild);

    // The destruction itself waits in the queue, but the behaviours go quiet at once. That reaches
    // one level down: root and child are disabled, the grandchild two levels below stays enabled.
    // The whole hierarchy costs a single queued call.
    m_Manager->DestroyObjectDelayed(root->GetInstanceID(), 0.0f);
    EXPECT_FALSE(onRoot->GetEnabled());
    EXPECT_FALSE(onChild->GetEnabled());
    EXPECT_TRUE(onGrandchild->GetEnabled());
    EXPECT_EQ(calls->GetCallCount(), 1u);

    // A behaviour alone is disabled; an unknown ID does nothing.
    onGrandchild->SetEnabled(true);
    // A negative delay acts like zero here: the behaviour is disabled immediately and the queue
    // grows from 1 to 2.
    m_Manager->DestroyObjectDelayed(onGrandchild->GetInstanceID(), -1.0f);
    EXPECT_FALSE(onGrandchild->GetEnabled());
    // No object has this ID, so nothing is queued and the count stays at 2.
    m_Manager->DestroyObjectDelayed(-999998, 0.0f);
    EXPECT_EQ(calls->GetCallCount(), 2u);

    {
        // Clearing runs the queued destructions, which have no rules to run here.
        ScopedLogCapture capture;
        calls->ClearAll();
    }
    // The slot is emptied before the manager is destroyed, so the table never points at a freed
    // object.
    SetManagerInTable(kDelayedCallManagerSlot, nullptr);
    DestroyObject(calls);
    DestroyTransformObject(root);
}

// The rule lambdas below capture nothing, so the answer they give and the count they keep have to
// live in static storage.
bool s_RulesAllow = true;
int s_ImmediateDestructions = 0;

TEST_F(MonoManagerTest, ImmediateDestructionFollowsTheRules)
{
    ObjectDestructionRules rules;
    rules.mayDestroy = [](Object*) { return s_RulesAllow; };
    rules.destroyImmediate = [](Object* object)
    {
        ++s_ImmediateDestructions;
        // The rule carries out the destruction itself; without this line the ID would still
        // resolve after the permitted call.
        DestroyObject(object);
    };
    // The rules are passed by address and live on this stack frame, so they must be withdrawn
    // before the test returns.
    SetObjectDestructionRules(&rules);
    TestEngineThing* object = NewBridgeTestObject<TestEngineThing>();
    // Kept because the pointer is dangling after the permitted call. Resolving the ID tells
    // whether the object lives without touching it.
    const InstanceID id = object->GetInstanceID();
    s_RulesAllow = false;
    m_Manager->DestroyObjectImmediate(object);
    EXPECT_EQ(ResolveInstanceID(id), object);
    s_RulesAllow = true;
    m_Manager->DestroyObjectImmediate(object);
    EXPECT_EQ(ResolveInstanceID(id), nullptr);
    // Two calls, one destruction: the refused one must stop at mayDestroy and not reach
    // destroyImmediate.
    EXPECT_EQ(s_ImmediateDestructions, 1);
    SetObjectDestructionRules(nullptr);
}

TEST_F(MonoManagerTest, UnloadAssetAcceptsOnlyIndividualAssets)
{
    TestEngineThing* runtimeObject = NewBridgeTestObject<TestEngineThing>();
    GameObject* gameObject = NewHierarchyObject("asset root");
    // Persistence gets the game object past the first test, for assets, so that it meets the
    // second one, which turns away game objects.
    gameObject->SetIsPersistent(true);
    {
        ScopedLogCapture capture;
        // Null is ignored without a message, which is why three calls leave two entries.
        m_Manager->UnloadAsset(nullptr);
        m_Manager->UnloadAsset(runtimeObject);
        m_Manager->UnloadAsset(gameObject);
        const std::vector<CapturedLogEntry> entries = capture.Entries();
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].message, "UnloadAsset can only be used on assets;");
        EXPECT_EQ(entries[0].line, 394);
        EXPECT_EQ(entries[0].instanceID, runtimeObject->GetInstanceID());
        EXPECT_EQ(
            entries[1].message,
            "UnloadAsset may only be used on individual assets and can not be used on GameObject's / Components or "
            "AssetBundles");
        EXPECT_EQ(entries[1].line, 401);
    }
    TestEngineThing* asset = NewBridgeTestObject<TestEngineThing>();
    asset->SetIsPersistent(true);
    const InstanceID assetID = asset->GetInstanceID();
    ScopedLogCapture capture;
    m_Manager->UnloadAsset(asset);
    EXPECT_TRUE(capture.Entries().empty());
    // The accepted asset is gone at this point, so it is missing from the clean-up below.
    EXPECT_EQ(ResolveInstanceID(assetID), nullptr);

    gameObject->SetIsPersistent(false);
    DestroyTransformObject(gameObject);
    DestroyObject(runtimeObject);
}

TEST_F(MonoManagerTest, AComponentSearchIntoALongerListClearsTheRestAndBumpsTheVersion)
{
    GameObject* root = NewHierarchyObject("root");
    GameObject* child = NewHierarchyObject("child");
    GameObject* hiddenChild = NewHierarchyObject("hidden child", false);
    LinkHierarchy(*root, *child);
    LinkHierarchy(*root, *hiddenChild);

    using ListOfObjects = System::Collections::Generic::List<System::Object>;
    Ref<ListOfObjects> list = New<ListOfObjects>();
    for (int i = 0; i < 5; ++i)
        list->Add(Ref<System::Object>(static_cast<System::Object*>(NewScriptString("old"))));
    // Version and backing array are noted after the list has been filled, so later differences
    // come from the search alone.
    const int32_t versionBefore = list->_version;
    ScriptingArrayPtr itemsBefore = reinterpret_cast<ScriptingArrayPtr>(list->_items.GetObject());

    ComponentSearch search;
    search.gameObject = root;
    search.type = TypeObjectOf(EngineTestClass("Transform"));
    search.resultList = list.GetObject();
    search.recursive = true;
    // With a result list set, the components go into the list and the return value is null.
    EXPECT_EQ(m_Manager->SearchComponents(search), nullptr);
    // The search finds root and child. The third transform is skipped because its game object is
    // inactive and includeInactive is not set.
    EXPECT_EQ(list->Count(), 2);
    // One step for the whole replacement, not one per element. List enumerators compare this
    // number to notice that the list changed under them.
    EXPECT_EQ(list->_version, versionBefore + 1);
    // Two results fit into the room for five, so the existing array is reused and not replaced.
    EXPECT_EQ(reinterpret_cast<ScriptingArrayPtr>(list->_items.GetObject()), itemsBefore);
    const uint32_t length = ScriptArrayLengthUnsigned(itemsBefore);
    // The backing array may be longer than the five elements added. The loop below runs over its
    // full length: slots 0 and 1 hold the transforms, and from 2 on the old strings must be gone,
    // or the array would keep them alive.
    ASSERT_GE(length, 5u);
    EXPECT_EQ(GetScriptArrayElement(itemsBefore, 0), ScriptWrapperOf(root->GetTransform()));
    EXPECT_EQ(GetScriptArrayElement(itemsBefore, 1), ScriptWrapperOf(child->GetTransform()));
    for (uint32_t i = 2; i < length; ++i)
        EXPECT_EQ(GetScriptArrayElement(itemsBefore, i), nullptr) << i;

    // Inactive children count when asked for; a single result is the first.
    search.includeInactive = true;
    // Without a list the results come back as a new array, now with 3 elements since the inactive
    // child counts. It is typed Component[], because useSearchTypeAsArrayType is not set.
    search.resultList = nullptr;
    ScriptingArrayPtr all = reinterpret_cast<ScriptingArrayPtr>(m_Manager->SearchComponents(search));
    EXPECT_EQ(ScriptArrayLength(all), 3);
    EXPECT_EQ(RuntimeApiObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(all)),
              RuntimeApiArrayClassGet(EngineTestClass("Component"), 1));
    search.singleResult = true;
    // The return value is now the wrapper itself, not an array of one.
    EXPECT_EQ(m_Manager->SearchComponents(search), ScriptWrapperOf(root->GetTransform()));

    // The fast form looks at the game object alone, inactive or not.
    EXPECT_EQ(m_Manager->GetComponentFast(hiddenChild, TypeObjectOf(EngineTestClass("Transform"))),
              ScriptWrapperOf(hiddenChild->GetTransform()));
    EXPECT_EQ(m_Manager->GetComponentFast(root, TypeObjectOf(EngineTestClass("TestToggleBehaviour"))), nullptr);
    EXPECT_EQ(m_Manager->GetComponentFast(root, TypeObjectOf(EngineTestClass("IMarked"))), nullptr);
    TestToggleBehaviour* marked = AddToggle(*child);
    // IMarked is not the behaviour's own class, yet it finds it: the search also accepts a type
    // that the script class merely conforms to. The root has no such behaviour and gave null
    // above.
    EXPECT_EQ(m_Manager->GetComponentFast(child, TypeObjectOf(EngineTestClass("IMarked"))), ScriptWrapperOf(marked));
    EXPECT_EQ(m_Manager->GetComponentFast(child, TypeObjectOf(EngineTestClass("TestToggleBehaviour"))),
              ScriptWrapperOf(marked));
    // A class the player did not register finds nothing, not the behaviour.
    EXPECT_EQ(m_Manager->GetComponentFast(child, TypeObjectOf(EngineTestClass("TestUnregisteredBehaviour"))), nullptr);

    // Towards the parents.
    ComponentSearch upwards;
    upwards.gameObject = child;
    upwards.type = TypeObjectOf(EngineTestClass("Transform"));
    upwards.recursive = true;
    // Direction 1 turns the recursion upwards. Starting at child it meets child and then root, so
    // 2 results; the inactive sibling is not on that path.
    upwards.direction = 1;
    // Makes the result Transform[] where the downward search above gave Component[].
    upwards.useSearchTypeAsArrayType = true;
    ScriptingArrayPtr parents = reinterpret_cast<ScriptingArrayPtr>(m_Manager->SearchComponents(upwards));
    EXPECT_EQ(ScriptArrayLength(parents), 2);
    EXPECT_EQ(RuntimeApiObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(parents)),
              RuntimeApiArrayClassGet(EngineTestClass("Transform"), 1));

    ComponentSearch nullType;
    nullType.gameObject = root;
    try
    {
        m_Manager->SearchComponents(nullType);
        // Reached only if the call returns normally, as a missing exception would otherwise go
        // unnoticed.
        ADD_FAILURE() << "nothing raised";
    }
    catch (const ambrel::ManagedExceptionThrow& thrown)
    {
        // Comparing the class name pins the exact class: a derived one such as
        // ArgumentNullException would fail.
        EXPECT_STREQ(RuntimeApiClassGetName(RuntimeApiObjectGetClass(thrown.Exception())), "ArgumentException");
        // The qualified name bypasses virtual dispatch, so the text is the one Exception itself
        // holds, without anything an override might add.
        EXPECT_EQ(thrown.Exception()->System::Exception::get_Message()->ToUtf8(), "Type cannot be null.");
    }
    DestroyTransformObject(root);
}
// A search finding more components than it keeps inline gives every one, in
// hierarchy order, into an array and into a list alike.
TEST_F(MonoManagerTest, AComponentSearchFindingManyComponentsKeepsThemAllInOrder)
{
    GameObject* root = NewHierarchyObject("root");
    // The expected order: the root first, then the children as they were linked, 1 + 40 = 41
    // objects.
    std::vector<GameObject*> order{root};
    for (int i = 0; i < 40; ++i)
    {
        order.push_back(NewHierarchyObject("child"));
        LinkHierarchy(*root, *order.back());
    }
    ComponentSearch search;
    search.gameObject = root;
    search.type = TypeObjectOf(EngineTestClass("Transform"));
    search.recursive = true;
    ScriptingArrayPtr all = reinterpret_cast<ScriptingArrayPtr>(m_Manager->SearchComponents(search));
    ASSERT_EQ(ScriptArrayLength(all), 41);
    using ListOfObjects = System::Collections::Generic::List<System::Object>;
    Ref<ListOfObjects> list = New<ListOfObjects>();
    // The same search runs again and only its destination changes, so both outputs can be compared
    // with the same expected order.
    search.resultList = list.GetObject();
    m_Manager->SearchComponents(search);
    ASSERT_EQ(list->Count(), 41);
    for (size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_EQ(GetScriptArrayElement(all, i), ScriptWrapperOf(order[i]->GetTransform())) << i;
        EXPECT_EQ((*list)[static_cast<int32_t>(i)].GetObject(),
                  reinterpret_cast<System::Object*>(ScriptWrapperOf(order[i]->GetTransform())))
            << i;
    }
    DestroyTransformObject(root);
}
} // namespace
