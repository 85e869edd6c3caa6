// Which script fields become commands, in which order, with which operation,
// and how the per-class cache of command lists is built and published.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptRuntimeUtilities.h"
#include "Runtime/Mono/serialize/ScriptClassSerializationCache.h"
#include "Runtime/Mono/serialize/Tests/ManagedTestSupport.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"

namespace
{
using Commands = std::vector<std::string>;

class ManagedCommandBuilderTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureManagedTestWorld();
        FieldScripts::FieldLog().clear();
    }
};

TEST_F(ManagedCommandBuilderTest, FieldRulesDecideWhichFieldsGetCommands)
{
    using namespace FieldScripts;
    struct Case
    {
        ScriptingClassPtr klass;
        Commands expected;
    };
    const Case cases[] = {
        // Public, private with SerializeField, a field of its own class in an
        // engine object and a string serialize; private plain, static,
        // readonly, not-serialized, delegate, dictionary and "."-named do not.
        {ambrel::ClassOf<Rules>(), {"value:publicInt", "value:privateSerialized", "value:sameClass", "value:text"}},
        {ambrel::ClassOf<PrivateVariables>(), {"value:hidden"}},
        // A plain serializable class loses its field of its own class.
        {ambrel::ClassOf<SelfHolder>(), {"nested:link(1)", "value:value", "value:peer"}},
        // Base-class fields first; MonoBehaviour and its bases are not walked.
        {ambrel::ClassOf<DerivedScript>(), {"value:baseValue", "value:ownValue"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeCommands(c.klass, kManagedKeyDirectRead), c.expected) << ClassName(c.klass);
}

TEST_F(ManagedCommandBuilderTest, DepthLimitDropsClassFieldsAtDepthEightWithOneWarning)
{
    ScopedLogCapture capture;
    Commands commands = DescribeCommands(ambrel::ClassOf<FieldScripts::DepthScript>(), kManagedKeyDirectRead);

    // root (depth 0) holds Level1; each Level's next and other hold the next
    // Level, so Level8 (fields at depth 8) is reached 128 times: its int and
    // string stay, its two class fields go.
    size_t nestedCount = 0;
    size_t numberCount = 0;
    for (const std::string& command : commands)
    {
        nestedCount += command.rfind("nested:", 0) == 0 ? 1 : 0;
        numberCount += command == "value:number" ? 1 : 0;
    }
    EXPECT_EQ(commands.front(), "nested:root(" + std::to_string(commands.size() - 1) + ")");
    EXPECT_EQ(commands.back(), "value:text");
    EXPECT_EQ(numberCount, 255u);           // Level1 once ... Level8 128 times
    EXPECT_EQ(nestedCount, 1u + 2u * 127u); // root, then next and other of Level1..Level7

    std::string hierarchy = "8: Level8.next\n";
    for (int level = 7; level >= 1; --level)
        hierarchy += std::to_string(level) + ": Level" + std::to_string(level) + ".next\n";
    hierarchy += "0: DepthScript.root\n";
    std::vector<std::string> warnings = capture.Warnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Serialization depth limit 7 exceeded at 'Level8.next'. There may be an object "
                           "composition cycle in one or more of your serialized classes.\n\nSerialization "
                           "hierarchy:\n" +
                               hierarchy);
    EXPECT_EQ(capture.Entries()[0].mode, kLogModeWarning);
}

TEST_F(ManagedCommandBuilderTest, EnumsTransferAsTheirIntegerAndSixtyFourBitOnesAreRefused)
{
    ScopedLogCapture capture;
    Commands commands = DescribeCommands(ambrel::ClassOf<FieldScripts::Enums>(), kManagedKeyDirectRead);
    EXPECT_EQ(commands, (Commands{"value:small", "value:after"}));
    EXPECT_EQ(capture.Errors(),
              (std::vector<std::string>{"Unsupported enum type 'Int64' used for field 'wide' in class 'Enums'"}));
}

TEST_F(ManagedCommandBuilderTest, ReferencesOnlyKeyKeepsReferenceFieldsAndCallbackReceivers)
{
    ScriptingClassPtr klass = ambrel::ClassOf<FieldScripts::References>();
    EXPECT_EQ(
        DescribeCommands(klass, kManagedKeyDirectRead),
        (Commands{"callback:before:References", "value:number", "value:target", "nested:plain(1)", "value:a",
                  "nested:receiver(3)", "callback:before:ReceiverNested", "value:b", "callback:after:ReceiverNested",
                  "array:targets", "array:numbers", "array:plains(1)", "value:a", "callback:after:References"}));
    // Plain data, the nested object without references and the list of them
    // drop out; the callback receiver keeps its nested command.
    EXPECT_EQ(
        DescribeCommands(klass, kManagedKeyRemap),
        (Commands{"callback:before:References", "value:target", "nested:receiver(2)", "callback:before:ReceiverNested",
                  "callback:after:ReceiverNested", "array:targets", "callback:after:References"}));
}

TEST_F(ManagedCommandBuilderTest, RunningAListReachesNestedObjectsArraysAndListsInOrder)
{
    using namespace FieldScripts;
    Ref<References> object = Ref<References>::FromObject(NewScriptObject(ambrel::ClassOf<References>()));
    object->numbers = Array<int32_t>::New(3);
    object->plains = New<System::Collections::Generic::List<PlainNested>>();
    object->plains->Add(New<PlainNested>());
    object->plains->Add(New<PlainNested>());

    Commands visited = RecordTransfer(object.Get(), kManagedKeyDirectRead);
    EXPECT_EQ(visited,
              (Commands{"callback:before:References", "value:number", "value:target", "nested:plain", "value:a",
                        "nested:receiver", "callback:before:ReceiverNested", "value:b", "callback:after:ReceiverNested",
                        "array:targets", "elements:targets:-1", "array:numbers", "elements:numbers:3", "array:plains",
                        "nestedArray:plains:2", "value:a", "value:a", "callback:after:References"}));
    // An empty nested field was given a new instance and kept.
    EXPECT_NE(object->plain.Get(), nullptr);
    EXPECT_NE(object->receiver.Get(), nullptr);
}

TEST_F(ManagedCommandBuilderTest, ClassCacheHoldsTheBuiltInAndJsonKeysInOrderAndIsPublishedOnce)
{
    MonoScriptCache* scriptCache = MonoScriptCache::Build(ambrel::ClassOf<FieldScripts::References>(), 0, 0);
    ASSERT_NE(scriptCache, nullptr);
    std::atomic<int32_t> ready{0};
    const ScriptClassSerializationCache* seen[2] = {nullptr, nullptr};
    std::vector<std::thread> threads;
    for (int32_t i = 0; i < 2; ++i)
        threads.emplace_back(
            [&, i]
            {
                ThreadAttachScope attach(scripting::RootDomain());
                ready.fetch_add(1);
                while (ready.load() < 2)
                    std::this_thread::yield();
                seen[i] = GetScriptClassSerializationCache(*scriptCache);
            });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(seen[0], nullptr);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0], scriptCache->serializationCache.load());

    const ScriptClassSerializationCache& cache = *seen[0];
    // The JSON kinds' builder adds its lists after the built-in ones.
    ASSERT_EQ(cache.count, 7);
    const uint16_t order[] = {1, 3, 6, 0x107, 5, 9, 8};
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(cache.entries[i].key, order[i]);
    // Both bytes of a key are compared.
    EXPECT_EQ(cache.Find(7), nullptr);
    EXPECT_EQ(cache.Find(0x107)->commands.size(), 7u);
    ReleaseScriptCache(scriptCache);
}

TEST_F(ManagedCommandBuilderTest, TenthListOfACacheIsRefusedWithAnError)
{
    ScriptClassSerializationCache cache;
    for (uint16_t key = 1; key <= 9; ++key)
        ASSERT_NE(AddCommandListToCache(cache, key), nullptr);
    ScopedLogCapture capture;
    EXPECT_EQ(AddCommandListToCache(cache, 10), nullptr);
    EXPECT_EQ(cache.count, 9);
    EXPECT_EQ(capture.Errors(),
              (std::vector<std::string>{
                  "Script class serialization cache is full (9 lists); the list for key 0xa is not kept"}));
}
} // namespace
