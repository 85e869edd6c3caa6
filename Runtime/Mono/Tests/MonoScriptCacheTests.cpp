/*
 * Checks how a script class becomes a MonoScriptCache: which methods reach which slot, what is
 * logged for misdeclared ones, and how the cache is shared and freed. ScriptOf creates a script
 * together with its cache, and TearDown destroys these scripts; tests that build or retain a cache
 * directly release it themselves. Scripts of one class share a cache through the manager's table,
 * so a test that counts builds or log entries needs the class to have no live cache when it
 * starts.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include <gtest/gtest.h>

#include "Runtime/Mono/ModuleMessages.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/Mono/Tests/ScriptComponentTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/objects/ManagerTable.h"
#include "Scripts/VeltoEngine/MarkerAttributes.h"

namespace
{
class MonoScriptCacheTest : public testing::Test
{
protected:
    void SetUp() override { EnsureScriptComponentWorld(); }

    // A script of the class, its cache built; logs of the build land in capture.
    MonoScript* ScriptOf(ScriptingClassPtr klass)
    {
        MonoScript* script = CreateMonoScriptForClass(klass);
        // Recorded for TearDown, so callers never destroy the script themselves.
        m_Scripts.push_back(script);
        return script;
    }
    // gtest runs this after a failing ASSERT too. Destroying the scripts gives up their caches, so
    // the next test using the same class builds and logs afresh.
    void TearDown() override
    {
        for (MonoScript* script : m_Scripts)
            DestroyObject(script);
    }

    std::vector<MonoScript*> m_Scripts;
};

template <typename T>
ScriptingClassPtr GameClass()
{
    return ambrel::ClassOf<T>();
}

TEST_F(MonoScriptCacheTest, AnUnorderedScriptTakesTheOrderItsClassAsksForByAttribute)
{
    EXPECT_EQ(ScriptOf(GameClass<GameScripts::OrderedByAttribute>())->GetScriptCache()->executionOrder, 42);
    EXPECT_EQ(ScriptOf(GameClass<GameScripts::Receiver>())->GetScriptCache()->executionOrder, 0);
}

// The hook lambda captures nothing, so the names are collected in static storage, and the test
// clears them before each build.
std::vector<std::string>& ReportedRPCNames()
{
    static std::vector<std::string> s_Names;
    return s_Names;
}

// The engine assembly's RPC attribute stands in for a marker the test class
// carries on one method (TakeIntAndInfo).
TEST_F(MonoScriptCacheTest, TheRPCHookHearsTheAttributedMethodsOnlyWhileInstalled)
{
    ScriptingClassCache* classes = ScriptingClassCacheInstance();
    ASSERT_NE(classes, nullptr);
    // The class cache is shared, so the real entry is saved and put back at the end.
    const ScriptingClassPtr savedRPC = classes->rpc;
    classes->rpc = ambrel::ClassOf<VeltoEngine::ImageEffectOpaque>();
    ReportedRPCNames().clear();
    SetScriptRPCHook([](const char* name) { ReportedRPCNames().push_back(name); });
    // Build is called directly because it scans the class anew each time; a shared cache would
    // leave the second half of the test with nothing to scan.
    MonoScriptCache* cache = MonoScriptCache::Build(GameClass<GameScripts::RPCReceiver>(), 0, 0);
    ReleaseScriptCache(cache);
    SetScriptRPCHook(nullptr);
    // Equality with a one-element list also shows that the class's other methods were not
    // reported.
    EXPECT_EQ(ReportedRPCNames(), (std::vector<std::string>{"TakeIntAndInfo"}));
    ReportedRPCNames().clear();
    // The attribute class is still swapped in, so the silence of this build is due to the missing
    // hook alone.
    cache = MonoScriptCache::Build(GameClass<GameScripts::RPCReceiver>(), 0, 0);
    ReleaseScriptCache(cache);
    classes->rpc = savedRPC;
    EXPECT_TRUE(ReportedRPCNames().empty());
}

TEST_F(MonoScriptCacheTest, OfSameNamedMethodsOfOneClassTheOneListedFirstCounts)
{
    ScopedLogCapture capture;
    const MonoScriptCache* parameterFirst = ScriptOf(GameClass<GameScripts::ParameterAwakeFirst>())->GetScriptCache();
    ASSERT_NE(parameterFirst, nullptr);
    // The Awake with a parameter is listed first and gets rejected. The valid one after it does
    // not take its place, so the slot stays empty.
    EXPECT_FALSE(parameterFirst->GetMethod(kScriptSlotAwake));
    EXPECT_EQ(capture.Count("Script error (ParameterAwakeFirst): Awake() can not take parameters."), 1u);
    const MonoScriptCache* plainFirst = ScriptOf(GameClass<GameScripts::PlainAwakeFirst>())->GetScriptCache();
    ASSERT_NE(plainFirst, nullptr);
    EXPECT_TRUE(plainFirst->GetMethod(kScriptSlotAwake));
    // Still the one entry from the first class: with the plain Awake first, the later one with a
    // parameter is not even reported.
    EXPECT_EQ(capture.Entries().size(), 1u);
}

TEST_F(MonoScriptCacheTest, MisdeclaredMethodsAreReportedOnceAndLeftOut)
{
    ScopedLogCapture capture;
    MonoScript* script = ScriptOf(GameClass<GameScripts::Misdeclared>());
    const MonoScriptCache* cache = script->GetScriptCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->scriptType, kScriptTypeMonoBehaviour);
    EXPECT_FALSE(cache->GetMethod(kScriptSlotUpdate));
    EXPECT_FALSE(cache->GetMethod(kScriptSlotAwake));
    EXPECT_TRUE(cache->GetMethod(kScriptSlotOnAudioFilterRead)); // (float[], int) is the one accepted shape
    // This one is looked up by message index and not by slot, and its error text differs from the
    // slot methods' as well.
    EXPECT_EQ(cache->GetMessageMethod(kOnParticleTrigger.GetIndex()), nullptr);

    const std::vector<std::string> expected = {
        "Script error (Misdeclared): Update() can not be a coroutine.",
        "Script error (Misdeclared): Awake() can not take parameters.",
        "Script error: OnParticleTrigger\nThe message may not have any parameters.\nThe message will be ignored.",
    };
    // Counting exactly one also catches a method reported twice, which a mere search for the text
    // would let through.
    for (const std::string& text : expected)
        EXPECT_EQ(capture.Count(text), 1u) << text;
    for (const CapturedLogEntry& entry : capture.Entries())
    {
        EXPECT_EQ(entry.mode, 0x804u) << entry.message;
        // The entries carry the ID of the script whose creation triggered the build.
        EXPECT_EQ(entry.instanceID, script->GetInstanceID()) << entry.message;
    }

    // The class is shared: a second script of it builds nothing and reports nothing.
    capture.Clear();
    // The first script is still alive and keeps the cache in the table, so this one receives the
    // very same pointer.
    MonoScript* second = ScriptOf(GameClass<GameScripts::Misdeclared>());
    EXPECT_EQ(second->GetScriptCache(), cache);
    EXPECT_TRUE(capture.Entries().empty());
}

TEST_F(MonoScriptCacheTest, AudioFilterReadNeedsAFloatArrayAndAnInt)
{
    ScopedLogCapture capture;
    EXPECT_FALSE(ScriptOf(GameClass<GameScripts::FilterOneParameter>())
                     ->GetScriptCache()
                     ->GetMethod(kScriptSlotOnAudioFilterRead));
    EXPECT_TRUE(capture.Contains("Script error (FilterOneParameter): OnAudioFilterRead.\n"
                                 "The function must have exactly 2 parameters.\nThe function will be ignored."));
    // Cleared so that the count of 1 below speaks for the second class alone.
    capture.Clear();
    EXPECT_FALSE(ScriptOf(GameClass<GameScripts::FilterWrongTypes>())
                     ->GetScriptCache()
                     ->GetMethod(kScriptSlotOnAudioFilterRead));
    ASSERT_EQ(capture.Entries().size(), 1u);
    // Compared in full, down to the missing space after "error", which sets this text apart from
    // the one for a wrong parameter count.
    EXPECT_EQ(capture.Entries()[0].message, "Script error(FilterWrongTypes): OnAudioFilterRead.\n"
                                            "The function parameters have to be of type: Single[] and Int32.\n"
                                            "The function will be ignored.");
}

TEST_F(MonoScriptCacheTest, StartSlotsByDeclaration)
{
    struct Case
    {
        ScriptingClassPtr klass;
        bool plainSlot;
        bool anySlot;
    };
    // A coroutine Start fills the start-or-coroutine slot alone, while a plain Start fills both,
    // so callers can tell the two kinds apart by looking at the plain slot.
    const Case cases[] = {
        {GameClass<GameScripts::CoroutineStart>(), false, true},
        {GameClass<GameScripts::PlainStart>(), true, true},
        {GameClass<GameScripts::DerivedPlainStart>(), true, true},
    };
    for (const Case& c : cases)
    {
        const MonoScriptCache* cache = ScriptOf(c.klass)->GetScriptCache();
        EXPECT_EQ(static_cast<bool>(cache->GetMethod(kScriptSlotStart)), c.plainSlot) << ClassName(c.klass);
        EXPECT_EQ(static_cast<bool>(cache->GetMethod(kScriptSlotStartOrCoroutine)), c.anySlot) << ClassName(c.klass);
    }
    // The derived plain Start wins over the inherited coroutine one.
    const MonoScriptCache* derived = ScriptOf(GameClass<GameScripts::DerivedPlainStart>())->GetScriptCache();
    // The table above cannot show which Start was taken, since either would fill this slot; the
    // declaring class can.
    EXPECT_EQ(MethodDeclaringClass(derived->GetMethod(kScriptSlotStartOrCoroutine).method),
              GameClass<GameScripts::DerivedPlainStart>());
}

TEST_F(MonoScriptCacheTest, ScriptTypesOfClassesThatCannotBeComponents)
{
    struct Case
    {
        ScriptingClassPtr klass;
        int32_t type;
    };
    const Case cases[] = {
        {nullptr, kScriptTypeNoClass},
        {GameClass<GameScripts::AbstractScript>(), kScriptTypeAbstract},
        {GameClass<GameScripts::Unrelated>(), kScriptTypeUnrelated},
        {GameClass<GameScripts::Asset>(), kScriptTypeScriptableObject},
    };
    for (const Case& c : cases)
    {
        // Build gives a cache even for a null class, with the reason in scriptType, so the result
        // can be read without a null check.
        MonoScriptCache* cache = MonoScriptCache::Build(c.klass, 0, 0);
        EXPECT_EQ(cache->scriptType, c.type);
        // Negative types mark classes that cannot be used and have no methods collected. The
        // ScriptableObject type is not negative, and its methods are there.
        EXPECT_EQ(cache->methods.empty(), c.type < 0);
        ReleaseScriptCache(cache);
    }
    EXPECT_EQ(ScriptTypeErrorMessage(kScriptTypeAbstract, "Tower"),
              "The class named 'Tower' is abstract. The script class can't be abstract!");
    // An empty class name is shown as 'Unknown'. The text for a missing class further down does
    // not mention the name at all.
    EXPECT_EQ(ScriptTypeErrorMessage(kScriptTypeUnrelated, ""),
              "The class named 'Unknown' is not derived from MonoBehaviour or ScriptableObject!");
    EXPECT_EQ(ScriptTypeErrorMessage(kScriptTypeNoClass, "Tower"),
              "The referenced script on this Behaviour is missing!");
}

TEST_F(MonoScriptCacheTest, OneCachePerClassFreedWithItsLastUserAndRebuiltForTheNext)
{
    int32_t builds = 0;
    auto counter = [](const void* userData, MonoScriptCache*)
    { ++*static_cast<int32_t*>(const_cast<void*>(userData)); };
    GetScriptCacheCreatedCallbacks().Register(counter, &builds);
    ScriptingClassPtr klass = GameClass<GameScripts::PlainStart>();
    MonoManager& manager = *MonoManagerInstance();
    const int64_t key = ScriptCacheKeyOfClass(klass);
    // The reference counts and the number of builds below hold only if no other script of this
    // class is alive.
    ASSERT_EQ(manager.FindScriptCache(key), nullptr);

    MonoScriptCache* first = GetOrBuildScriptCache(klass, 0, 7);
    // GetOrBuildScriptCache does not count its caller as a user, so each user retains the cache
    // itself. That is why the third call below leaves the count alone: 1 for the table plus 2
    // retained makes 3.
    RetainScriptCache(first);
    MonoScriptCache* second = GetOrBuildScriptCache(klass, 0, 0); // order 0 keeps 7
    RetainScriptCache(second);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->key, key);
    EXPECT_EQ(first->executionOrder, 7);
    EXPECT_EQ(GetOrBuildScriptCache(klass, 0, -3)->executionOrder, -3); // nonzero overwrites
    EXPECT_EQ(first->referenceCount.load(), 3);                         // the table's and two users'
    EXPECT_EQ(builds, 1);

    // From 3 to 2: one user is left and the cache stays in the table.
    ReleaseScriptCache(second);
    EXPECT_EQ(manager.FindScriptCache(key), first);
    // From 2 to 1: the table's own reference is not enough to keep the cache.
    ReleaseScriptCache(first); // the last user: out of the table and freed (ASan checks)
    EXPECT_EQ(manager.FindScriptCache(key), nullptr);

    MonoScriptCache* rebuilt = GetOrBuildScriptCache(klass, 0, 0);
    RetainScriptCache(rebuilt);
    EXPECT_EQ(builds, 2);
    // The order of -3 went with the old cache; the new one starts from the 0 passed in.
    EXPECT_EQ(rebuilt->executionOrder, 0);
    ReleaseScriptCache(rebuilt);
    // The registration holds the address of a local counter, so it must go before the test
    // returns.
    GetScriptCacheCreatedCallbacks().Unregister(counter, &builds);
}

// A script read while no scripting manager exists has no table to share its
// cache with: it holds the only reference, and destroying it frees the cache
// (the sanitizer build's leak check sees one left behind).
TEST_F(MonoScriptCacheTest, AScriptRebuiltWithoutAManagerHoldsItsCacheAlone)
{
    MonoManager* manager = MonoManagerInstance();
    ASSERT_NE(manager, nullptr);
    // With the slot empty the script finds no manager and hence no table. The pointer saved above
    // is put back at the end.
    SetManagerInTable(kMonoManagerSlot, nullptr);
    auto* script = static_cast<MonoScript*>(
        Object::Produce(MonoScript::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    script->Reset();
    script->Init(core::string(kMemString), "PlainStart", "Towers", "Assembly - Game.dll", false);
    script->RebuildScriptCache();
    ASSERT_NE(script->GetScriptCache(), nullptr);
    // The count is 1, not the 2 of a shared cache, as there is no table to hold a second
    // reference.
    EXPECT_EQ(script->GetScriptCache()->referenceCount.load(), 1);
    script->RebuildScriptCache(); // the previous cache is freed, a new one held alone
    EXPECT_EQ(script->GetScriptCache()->referenceCount.load(), 1);
    // Destroyed while the slot is still empty, so freeing the cache has to work without a manager
    // as well.
    DestroyObject(script);
    SetManagerInTable(kMonoManagerSlot, manager);
    // With the manager back, its table must not have gained an entry for the class.
    EXPECT_EQ(manager->FindScriptCache(ScriptCacheKeyOfClass(GameClass<GameScripts::PlainStart>())), nullptr);
}

TEST_F(MonoScriptCacheTest, LegacyAssemblyIdentifiers)
{
    struct Case
    {
        const char* identifier;
        const char* assembly;
        const char* nameSpace;
    };
    // The two special identifiers set both assembly and namespace. Others become "Assembly -
    // <identifier>.dll" and leave the namespace alone. The match is exact: the trailing space in
    // the last case makes it an ordinary name.
    const Case cases[] = {
        {"Velto Engine Special", "VeltoEngine.dll", "VeltoEngine"},
        {"Velto Editor Special", "VeltoEditor.dll", "VeltoEditor"},
        {"Game", "Assembly - Game.dll", "Towers"},
        {"Velto Engine Special ", "Assembly - Velto Engine Special .dll", "Towers"},
    };
    for (const Case& c : cases)
    {
        MonoScript* script = ScriptOf(GameClass<GameScripts::PlainStart>());
        // Starts each case from an empty assembly name and the namespace Towers, so a namespace
        // that was left alone can be told from one that was set.
        script->Init(core::string(kMemString), "PlainStart", "Towers", "", false);
        script->ApplyLegacyAssemblyIdentifier(core::string(c.identifier, kMemString));
        EXPECT_STREQ(script->GetAssemblyName().c_str(), c.assembly);
        EXPECT_STREQ(script->GetNamespace().c_str(), c.nameSpace);
    }
}

TEST_F(MonoScriptCacheTest, FullClassNameAndLookupByName)
{
    MonoScript* plain = ScriptOf(GameClass<GameScripts::PlainStart>());
    EXPECT_STREQ(plain->GetScriptFullClassName().c_str(), "PlainStart"); // empty namespace: no dot
    MonoScript* named = ScriptOf(GameClass<GameScripts::Receiver>());
    // Gives the script a dotted namespace, so the lookups below can tell a full name from a part
    // of one.
    named->Init(core::string(kMemString), "Receiver", "Towers.Fire", "Assembly - Game.dll", false);
    EXPECT_STREQ(named->GetScriptFullClassName().c_str(), "Towers.Fire.Receiver");
    const dynamic_array<int32_t>& scripts = MonoManagerInstance()->GetScripts();
    EXPECT_EQ(FindScriptByClassName(scripts, "Towers.Fire.Receiver"), named);
    // The bare class name and the complete name both match, but "Fire.Receiver", a tail of the
    // full name, does not.
    EXPECT_EQ(FindScriptByClassName(scripts, "Receiver"), named);
    EXPECT_EQ(FindScriptByClassName(scripts, "Fire.Receiver"), nullptr);
    EXPECT_EQ(FindScriptByClass(scripts, GameClass<GameScripts::PlainStart>()), plain);
}
} // namespace
