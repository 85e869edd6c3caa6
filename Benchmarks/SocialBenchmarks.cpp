// Social and notification benchmarks.
//
// RemotePayloadToHashtable: RemoteNotification.userInfo (the native, through a
// script-side InternalCall cell) on a received payload of 50 entries, half
// texts and half 32-bit numbers, against BuildHashtableDirectly, which makes
// the same 50 keys, texts and boxed numbers and adds them to a new Hashtable.
// Both check the table they made.
//
// GameCenterDrainEmpty: the game centre's per-frame result delivery
// (GameCenterResultQueue::DeliverOne) with nothing waiting, against an empty
// phase: one indirect call the compiler cannot see through.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Benchmarks/BaselineRatios.h"
#include "Benchmarks/EngineScriptWorld.h"
#include "Benchmarks/OpaqueVirtualCall.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CommonClasses.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingBackend.h"
#include "Runtime/core/Threads/ThreadIdentity.h"
#include "Runtime/memory/AllocationManager.h"
#include "Runtime/platform/NotificationQueues.h"
#include "Runtime/social/GameCenter.h"
#include "Scripts/VeltoEngine/Notifications.h"
#include "artifacts/generated/common/runtime/NotificationNatives.h"

namespace
{
// Times each real path next to a hand-written baseline that runs in the same process. Prepare
// builds one payload and attaches it to a shared notification, which has to happen before the
// conversion case reads it; the direct case makes its own keys and texts by the same naming rule.
// Both tables go through one check after the timed loop, so checking adds nothing to the
// measurement. The drain and the empty phase also confirm their outcome once their loops end.
constexpr int32_t kSocialBenchEntries = 50;

Ref<VeltoEngine::iOS::RemoteNotification> s_SocialBenchNotification;

std::string SocialBenchKey(int32_t i)
{
    return "key" + std::to_string(i);
}

void Prepare()
{
    StartEngineScriptWorldForBenchmarks();

    RemoteNotificationRecord record;
    PropertyListValue info;
    info.kind = PropertyListValue::kDict;
    for (int32_t i = 0; i < kSocialBenchEntries; ++i)
    {
        // Even entries are texts and odd ones numbers: 0 gives "value 0", 1 gives the integer 1.
        // The last entry, 49, is therefore a number, which the table check relies on.
        PropertyListValue value;
        if (i % 2 == 0)
        {
            value.kind = PropertyListValue::kString;
            value.text = "value " + std::to_string(i);
        }
        else
        {
            value.kind = PropertyListValue::kInteger;
            value.integer = i;
            value.encoding = 'i';
        }
        info.entries.push_back({SocialBenchKey(i), value});
    }
    record.userInfo = info;
    s_SocialBenchNotification = New<VeltoEngine::iOS::RemoteNotification>();
    AttachRemoteNotificationRecord(s_SocialBenchNotification.Get(), record);
}

bool SocialBenchTableIsRight(System::Collections::Hashtable* table)
{
    // The count must match exactly, so a lost key fails here before any lookup.
    if (table == nullptr || table->get_Count() != kSocialBenchEntries)
        return false;
    // The key is a new string object, so the entry is found by its text and not by identity. A
    // missing entry ends the test below before the unboxing.
    Ref<System::Object> last = table->get_Item(Ref<System::Object>(System::String::New("key49")));
    return last.GetObject() != nullptr && *static_cast<const int32_t*>(UnboxAddress(last.GetObject())) == 49;
}

void BM_RemotePayloadToHashtable(benchmark::State& state)
{
    // Static, so the cell is made once even though the library may enter this function several
    // times with different iteration counts.
    static InternalCall<System::Object*(System::Object*)> s_UserInfo(
        "VeltoEngine.iOS.RemoteNotification::get_userInfo()");
    System::Object* table = nullptr;
    for (auto _ : state)
    {
        table = s_UserInfo(s_SocialBenchNotification.Get());
        benchmark::DoNotOptimize(table);
    }
    if (!SocialBenchTableIsRight(static_cast<System::Collections::Hashtable*>(table)))
        state.SkipWithError("the converted table does not hold the payload");
}
BENCHMARK(BM_RemotePayloadToHashtable);

void BM_BuildHashtableDirectly(benchmark::State& state)
{
    // The class lookup and the native strings are done ahead of the loop, leaving script objects
    // and table inserts as the timed work.
    ScriptingClassPtr int32Class = FindCorlibClass("System", "Int32");
    std::vector<std::string> keys;
    std::vector<std::string> texts;
    for (int32_t i = 0; i < kSocialBenchEntries; ++i)
    {
        keys.push_back(SocialBenchKey(i));
        texts.push_back("value " + std::to_string(i));
    }
    // Declared outside the loop so that the last table built is still held when it is checked.
    Ref<System::Collections::Hashtable> table;
    for (auto _ : state)
    {
        table = New<System::Collections::Hashtable>();
        for (int32_t i = 0; i < kSocialBenchEntries; ++i)
        {
            Ref<System::Object> key(NewScriptStringLen(keys[i].data(), static_cast<uint32_t>(keys[i].size())));
            Ref<System::Object> value(i % 2 == 0 ? static_cast<System::Object*>(NewScriptStringLen(
                                                       texts[i].data(), static_cast<uint32_t>(texts[i].size())))
                                                 : scripting::BoxValue(int32Class, &i));
            table->set_Item(key, value);
        }
        benchmark::DoNotOptimize(table.GetObject());
    }
    if (!SocialBenchTableIsRight(table.Get()))
        state.SkipWithError("the built table does not hold the payload");
}
BENCHMARK(BM_BuildHashtableDirectly);

void BM_GameCenterDrainEmpty(benchmark::State& state)
{
    for (auto _ : state)
        GameCenterResultQueue::DeliverOne();
    if (GameCenterResultQueue::Size() != 0)
        state.SkipWithError("the queue was not empty");
}
BENCHMARK(BM_GameCenterDrainEmpty);

void BM_EmptyPhase(benchmark::State& state)
{
    OpaqueTicker* phase = NewOpaqueTicker();
    for (auto _ : state)
        phase->Tick();
    // The object's own count must equal the iterations, which shows that the calls really ran.
    if (phase->Ticks() != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("the phase did not run every time");
    delete phase;
}
BENCHMARK(BM_EmptyPhase);
} // namespace

int main(int argc, char** argv)
{
    // Thread identity and the main thread's allocators are set up before the runner receives
    // Prepare.
    RecordMainThreadId();
    AllocationManagerInstance().EnsureMainThreadAllocators();
    // Each pair names the measured case first and its baseline second. The strings must match the
    // registered function names, so renaming a benchmark means changing its string here.
    return RunBenchmarksWithRatios(
        argc, argv,
        {{"BM_RemotePayloadToHashtable", "BM_BuildHashtableDirectly"}, {"BM_GameCenterDrainEmpty", "BM_EmptyPhase"}},
        &Prepare);
}
