// The game's shared bases on the script runtime alone (no engine objects):
// - ManagerInstance: SingletonBehaviour's Instance of a live manager against a
//   plain read of a static reference (the floor Instance is held to: one
//   static read and a null test).
// - IDEventRaise (and its argument-less form): IDEvent::Raise to three
//   listeners against three direct
//   calls of the same member function (no inlining on either side).
// - ProgressPush / ProgressPullMerge: a push of every tracked progress key
//   (with the JSON and the packed upload) and a pull merging a full remote
//   copy, against SaveManager reads and writes of the same keys.
// - BattleFrame: one GameClock frame at speed 3 with 200 monsters (doubles
//   whose step advances their path position), 30 Stepped handlers and
//   GameStatus::OnTick on a running level, against the same work as plain C++
//   loops over objects with virtual steps.
// - PathPoint: RNS::GetPointAtNormalized on a path of 10 nodes against a plain
//   Hermite evaluation (basis functions on the two nodes and tangents) over
//   the same chords.
// - CollectInRangeSorted: MonsterManager's sorted range query over 200
//   monsters against a plain loop over structs with a std::sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include <cstdlib>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/plugins/CloudKeyValueStore.h"
#include "Runtime/memory/AllocationManager.h"
#include "Scripts/Game/Combat/MonsterManager.h"
#include "Scripts/Game/Combat/RNS.h"
#include "Scripts/Game/Flow/GameClock.h"
#include "Scripts/Game/Flow/GameKeys.h"
#include "Scripts/Game/Flow/GameStatus.h"
#include "Scripts/Game/Flow/IDEvent.h"
#include "Scripts/Game/Flow/Level.h"
#include "Scripts/Game/Flow/SingletonBehaviour.h"
#include "Scripts/Game/Flow/WaveManager.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/GameSupport.h"
#include "Scripts/Game/Progress/CloudSave.h"
#include "Scripts/Game/Progress/ProgressStore.h"
#include "Scripts/Game/Progress/SaveManager.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace GameBench
{
// Starts the script runtime once per process, then times cases that go through the game's shared
// bases beside cases doing comparable work with direct reads, direct calls or plain C++. Cases
// that create managed objects call EnsureGameBenchRuntime first, directly or through
// GameBenchProgressStore. Manager slots, events and clock settings are statics, and the benchmark
// library may enter a function several times, so cases that change them set them before the loop
// and reset them after it. The progress cases instead share one store and one in-memory preference
// map, which stay filled from case to case.
class BenchManager : public tovanix::SingletonBehaviour<BenchManager>
{
};

class BenchListener : public System::Object
{
public:
    [[gnu::noinline]] void OnValue(int32_t value) { m_Sum += value; }
    [[gnu::noinline]] void OnStep() { m_Sum += 1; }
    // Grows by one per call in these cases. A 32-bit sum would overflow after 2,147,483,647 calls,
    // which a long run could reach.
    int64_t m_Sum = 0;
};

// A monster whose step moves it along its path.
class BenchMonster : public tovanix::Monster
{
public:
    // Reads the delta through GameClock rather than taking a parameter, so that lookup is part of
    // the measured step. PlainMonster does the same addition with the delta passed in.
    void Tick() override { State()->progress += 0.001f * tovanix::GameClock::GetDeltaTime(); }
    void LateTick() override {}
};

namespace
{
// Handed to SetGameImageExtension during start-up. BenchManager and BenchMonster name their game
// base as parent; BenchListener derives straight from System::Object and gives no parent.
void DescribeGameBenchClasses(ambrel::ImageBuilder& image)
{
    image.Add<BenchManager>("GameBench", "BenchManager",
                            [](ambrel::ClassBuilder<BenchManager>& c)
                            { c.Parent<tovanix::SingletonBehaviour<BenchManager>>(); });
    image.Add<BenchListener>("GameBench", "BenchListener");
    image.Add<BenchMonster>("GameBench", "BenchMonster",
                            [](ambrel::ClassBuilder<BenchMonster>& c) { c.Parent<tovanix::Monster>(); });
}

// One 60 Hz frame already multiplied by speed 3, so 0.05 seconds. BM_BattleFrame sets the clock's
// speed to the same 3, and the plain frame divides by 3 to get back to a single step; change the
// three together.
float GameBenchDeltaTime()
{
    return 3.0f / 60.0f;
}
// Ignores the value: the delta above is a constant, so a change of time scale has no effect on the
// measured frame.
void GameBenchSetTimeScale(float) {}

void EnsureGameBenchRuntime()
{
    // The static initializer runs its body on the first call and keeps the result, so later calls
    // cost one test. It is true only if both assemblies opened.
    static bool started = []
    {
        AllocationManagerInstance().EnsureMainThreadAllocators();
        VeltoEngine::RegisterVeltoEngineImage();
        // The extension is set before RegisterGameImage, so the bench classes are already known
        // when the game's image is registered.
        tovanix::SetGameImageExtension(&DescribeGameBenchClasses);
        tovanix::RegisterGameImage();
        ambrel::AddInternalCall("VeltoEngine.Time::get_deltaTime", &GameBenchDeltaTime);
        ambrel::AddInternalCall("VeltoEngine.Time::set_timeScale", &GameBenchSetTimeScale);
        RuntimeApiInit("AMBREL Root Domain");
        return RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), "VeltoEngine.dll") != nullptr &&
               RuntimeApiDomainAssemblyOpen(RuntimeApiDomainGet(), tovanix::kGameImageName) != nullptr;
    }();
    // Without the two images the managed cases have nothing to run on, so the process stops here
    // rather than report times.
    if (!started)
        std::abort();
}

// The baseline's static: a reference read and tested the same way.
Ref<BenchManager> s_GameBenchStaticManager;

void BM_ManagerInstance(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    // A live manager: its Awake stored it in the slot (emptied first: the
    // case runs more than once).
    auto& slot = Statics<tovanix::SingletonBehaviour<BenchManager>>().m_Instance;
    slot = nullptr;
    Ref<BenchManager> manager = New<BenchManager>();
    manager->Awake();
    for (auto _ : state)
    {
        Ref<BenchManager> found = BenchManager::get_Instance();
        benchmark::DoNotOptimize(found.GetObject());
    }
    // The slot is static and would go on referring to this manager after the function returns.
    slot = nullptr;
}
BENCHMARK(BM_ManagerInstance);

void BM_StaticRead(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    s_GameBenchStaticManager = New<BenchManager>();
    for (auto _ : state)
    {
        // Passing the address out makes the compiler assume the static may have changed, so it is
        // loaded again on every pass instead of once before the loop.
        benchmark::DoNotOptimize(&s_GameBenchStaticManager);
        Ref<BenchManager> found = s_GameBenchStaticManager;
        // Stands for the null test inside get_Instance. The branch is never taken, since the
        // static was filled before the loop.
        if (found.GetObject() == nullptr)
            std::abort();
        benchmark::DoNotOptimize(found.GetObject());
    }
    s_GameBenchStaticManager = nullptr;
}
BENCHMARK(BM_StaticRead);

tovanix::IDEvent<int32_t> s_GameBenchEvent;

void BM_IDEventRaise(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    using Event = tovanix::IDEvent<int32_t>;
    Ref<BenchListener> listeners[3] = {New<BenchListener>(), New<BenchListener>(), New<BenchListener>()};
    // Starts from an empty event, so a repeated run raises to exactly three listeners and does not
    // add three more to an earlier set.
    s_GameBenchEvent = Event();
    // The sum of event and listener is a new value that has to be assigned back; the argument-less
    // case below uses Add, which changes the event in place.
    for (const Ref<BenchListener>& listener : listeners)
        s_GameBenchEvent = s_GameBenchEvent + IDEVENT_LISTENER(Event, BenchListener, OnValue, listener);
    int32_t value = 1;
    for (auto _ : state)
    {
        // Hides the value from the optimizer, so the argument is passed as an unknown number and
        // not folded into the call as the constant 1.
        benchmark::DoNotOptimize(value);
        s_GameBenchEvent.Raise(value);
    }
    // Uses a listener's sum after the loop, so the additions count as observed work.
    benchmark::DoNotOptimize(listeners[0]->m_Sum);
    s_GameBenchEvent = Event();
}
BENCHMARK(BM_IDEventRaise);

void BM_ThreeDirectCalls(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    Ref<BenchListener> listeners[3] = {New<BenchListener>(), New<BenchListener>(), New<BenchListener>()};
    int32_t value = 1;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(value);
        for (const Ref<BenchListener>& listener : listeners)
        {
            BenchListener* target = listener.Get();
            // Makes the pointer opaque, so the compiler cannot reason about which object the call
            // reaches.
            benchmark::DoNotOptimize(target);
            target->OnValue(value);
        }
    }
    benchmark::DoNotOptimize(listeners[0]->m_Sum);
}
BENCHMARK(BM_ThreeDirectCalls);

// The argument-less form the game-centre and progress events use.
tovanix::IDEvent<> s_GameBenchNoArgEvent;

void BM_IDEventRaiseNoArguments(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    using Event = tovanix::IDEvent<>;
    Ref<BenchListener> listeners[3] = {New<BenchListener>(), New<BenchListener>(), New<BenchListener>()};
    s_GameBenchNoArgEvent = Event();
    for (const Ref<BenchListener>& listener : listeners)
        s_GameBenchNoArgEvent.Add(IDEVENT_LISTENER(Event, BenchListener, OnStep, listener));
    for (auto _ : state)
        s_GameBenchNoArgEvent.Raise();
    benchmark::DoNotOptimize(listeners[0]->m_Sum);
    s_GameBenchNoArgEvent = Event();
}
BENCHMARK(BM_IDEventRaiseNoArguments);

void BM_ThreeDirectCallsNoArguments(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    Ref<BenchListener> listeners[3] = {New<BenchListener>(), New<BenchListener>(), New<BenchListener>()};
    for (auto _ : state)
    {
        for (const Ref<BenchListener>& listener : listeners)
        {
            BenchListener* target = listener.Get();
            benchmark::DoNotOptimize(target);
            target->OnStep();
        }
    }
    benchmark::DoNotOptimize(listeners[0]->m_Sum);
}
BENCHMARK(BM_ThreeDirectCallsNoArguments);
// ---- progress: a push and a merging pull against the same preference work ----

// The player preferences in memory (the engine's store is not linked here).
std::unordered_map<std::string, std::string> s_GameBenchPrefs;

// A null key becomes the empty string, so null and empty keys share one entry in the map.
std::string GameBenchKey(System::String* key)
{
    return key != nullptr ? key->ToUtf8() : std::string();
}
// Each stored value starts with a letter for its type: 7 is kept as "i7". The readers test that
// letter, and because every writer adds it, the text is never empty and its first character can be
// read without a length check.
int32_t GameBenchSetInt(System::String* key, int32_t value)
{
    s_GameBenchPrefs[GameBenchKey(key)] = "i" + std::to_string(value);
    return 1;
}
int32_t GameBenchSetFloat(System::String* key, float value)
{
    // std::to_string writes six decimals, so 0.1234567 is kept as "f0.123457" and read back
    // rounded.
    s_GameBenchPrefs[GameBenchKey(key)] = "f" + std::to_string(value);
    return 1;
}
int32_t GameBenchSetString(System::String* key, System::String* value)
{
    // A null value is stored as the bare letter "s", so it reads back as an empty string, not as
    // null.
    s_GameBenchPrefs[GameBenchKey(key)] = "s" + (value != nullptr ? value->ToUtf8() : std::string());
    return 1;
}
int32_t GameBenchGetInt(System::String* key, int32_t value)
{
    auto found = s_GameBenchPrefs.find(GameBenchKey(key));
    // A missing key, or one last written as another type, gives the caller's default. For "i7",
    // substr(1) leaves "7" for stoi.
    return found != s_GameBenchPrefs.end() && found->second[0] == 'i' ? std::stoi(found->second.substr(1)) : value;
}
float GameBenchGetFloat(System::String* key, float value)
{
    auto found = s_GameBenchPrefs.find(GameBenchKey(key));
    return found != s_GameBenchPrefs.end() && found->second[0] == 'f' ? std::stof(found->second.substr(1)) : value;
}
System::String* GameBenchGetString(System::String* key, System::String* value)
{
    auto found = s_GameBenchPrefs.find(GameBenchKey(key));
    if (found == s_GameBenchPrefs.end() || found->second[0] != 's')
        return value;
    // The offset of one skips the type letter.
    return System::String::New(found->second.c_str() + 1);
}
// Signed out, every push's upload is refused and logged: the log goes nowhere.
void GameBenchLog(int32_t, System::String*, VeltoEngine::Object*) {}

int32_t GameBenchHasKey(System::String* key)
{
    // Looks at the key alone: a value of any type counts as present, unlike the getters, which
    // also test the type letter.
    return s_GameBenchPrefs.count(GameBenchKey(key)) != 0 ? 1 : 0;
}

// Registers the preference functions, starts the runtime and returns the one ProgressStore. A
// later case finds the slot filled and reuses that store, together with whatever the preferences
// hold by then.
Ref<tovanix::ProgressStore> GameBenchProgressStore()
{
    // Runs once. With the whole suite these calls are added after an earlier case has started the
    // runtime; when a progress case runs first, they are added before it starts.
    static bool natives = []
    {
        ambrel::AddInternalCall("VeltoEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)", &GameBenchSetInt);
        ambrel::AddInternalCall("VeltoEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)",
                                &GameBenchSetFloat);
        ambrel::AddInternalCall("VeltoEngine.PlayerPrefs::TrySetSetString(System.String,System.String)",
                                &GameBenchSetString);
        ambrel::AddInternalCall("VeltoEngine.PlayerPrefs::GetInt(System.String,System.Int32)", &GameBenchGetInt);
        ambrel::AddInternalCall("VeltoEngine.PlayerPrefs::GetFloat(System.String,System.Single)", &GameBenchGetFloat);
        ambrel::AddInternalCall("VeltoEngine.PlayerPrefs::GetString(System.String,System.String)", &GameBenchGetString);
        ambrel::AddInternalCall("VeltoEngine.PlayerPrefs::HasKey(System.String)", &GameBenchHasKey);
        ambrel::AddInternalCall(
            "VeltoEngine.DebugLogHandler::Internal_Log(VeltoEngine.LogType,System.String,VeltoEngine.Object)",
            &GameBenchLog);
        return true;
    }();
    (void)natives;
    EnsureGameBenchRuntime();
    auto& slot = Statics<tovanix::SingletonBehaviour<tovanix::ProgressStore>>().m_Instance;
    if (slot.GetObject() == nullptr)
    {
        Ref<tovanix::ProgressStore> store = New<tovanix::ProgressStore>();
        // Awake has to fill the slot: the function returns the slot, not the local reference.
        store->Awake();
    }
    return slot;
}

// Every tracked key holds a value: a state, stars, a best score and a played flag per level.
void GameBenchFillProgress(Ref<tovanix::ProgressStore> store)
{
    // Level states are written as 0 and every other kind as 1.
    for (auto entry : *store->keyKinds)
        tovanix::SaveManager::SetInt(entry.key,
                                     entry.value == static_cast<int32_t>(tovanix::SyncKind::LevelState) ? 0 : 1);
}

void BM_ProgressPush(benchmark::State& state)
{
    Ref<tovanix::ProgressStore> store = GameBenchProgressStore();
    GameBenchFillProgress(store);
    for (auto _ : state)
        store->Push();
    // A plain counter in the report: the number of tracked keys behind each push, needed to set
    // its time against the read and write case.
    state.counters["keys"] = store->keyKinds->Count();
}
BENCHMARK(BM_ProgressPush);

void BM_ProgressPullMerge(benchmark::State& state)
{
    Ref<tovanix::ProgressStore> store = GameBenchProgressStore();
    GameBenchFillProgress(store);
    store->Push(); // the remote copy: this device's own values
    // Copied out once before timing, so each pass delivers the same text whatever the pull does to
    // the store.
    const std::string blob = plugins::CloudKeyValueStore::GetString(tovanix::keys::kCloudBlobKey);
    for (auto _ : state)
    {
        // Delivered again on every pass, so the reported time includes building and handing over
        // the change as well as the pull.
        plugins::CloudKeyValueStore::SimulateRemoteChange({{tovanix::keys::kCloudBlobKey, blob}});
        store->Pull();
    }
}
BENCHMARK(BM_ProgressPullMerge);

// The same number of scrambled reads and writes as the tracked keys.
void BM_SaveManagerReadsAndWrites(benchmark::State& state)
{
    Ref<tovanix::ProgressStore> store = GameBenchProgressStore();
    GameBenchFillProgress(store);
    for (auto _ : state)
    {
        // Writes back the value just read, so the preferences are the same after each pass and no
        // pass has different work.
        for (auto entry : *store->keyKinds)
            tovanix::SaveManager::SetInt(entry.key, tovanix::SaveManager::GetInt(entry.key, 0));
    }
}
BENCHMARK(BM_SaveManagerReadsAndWrites);

// ---- a battle frame ----
void BM_BattleFrame(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    // The battle's managers, made without engine objects: the instances the
    // frame reaches are set as their awake steps would set them.
    Ref<tovanix::MonsterManager> monsters = New<tovanix::MonsterManager>();
    monsters->Register();
    for (int32_t i = 0; i < 200; ++i)
        monsters->Add(New<BenchMonster>());
    Ref<tovanix::Level> level = New<tovanix::Level>();
    // The same state number that PlainStatus starts with and tests for.
    level->SetState(2);
    Statics<tovanix::Level>().Instance = level;
    Ref<tovanix::WaveManager> waves = New<tovanix::WaveManager>();
    Statics<tovanix::WaveManager>().Instance = waves;
    Ref<tovanix::GameStatus> status = New<tovanix::GameStatus>();
    status->stats = New<tovanix::LevelStats>();
    status->stats->lives = 10;
    status->stats->money = 100.0f;
    // Kept in a local because the same handler object is passed to RemoveStepped after the loop.
    Ref<tovanix::GameClockHandler> tick = tovanix::GameClockHandler::Create<&tovanix::GameStatus::OnTick>(status);
    tovanix::GameClock::AddStepped(tick);
    Ref<BenchListener> listeners[30];
    Ref<tovanix::GameClockHandler> handlers[30];
    for (int32_t i = 0; i < 30; ++i)
    {
        listeners[i] = New<BenchListener>();
        handlers[i] = tovanix::GameClockHandler::Create<&BenchListener::OnStep>(listeners[i]);
        tovanix::GameClock::AddStepped(handlers[i]);
    }
    auto& clockState = Statics<tovanix::GameClock>();
    clockState.speed = clockState.requestedSpeed = 3;
    Ref<tovanix::GameClock> clock = New<tovanix::GameClock>();
    for (auto _ : state)
        clock->Update();
    benchmark::DoNotOptimize(listeners[0]->m_Sum);
    // The clock's list is reached through static calls, so handlers left in it would also be
    // stepped by a second run of this case.
    tovanix::GameClock::RemoveStepped(tick);
    for (const Ref<tovanix::GameClockHandler>& handler : handlers)
        tovanix::GameClock::RemoveStepped(handler);
    clockState.speed = clockState.requestedSpeed = 1;
    Statics<tovanix::Level>().Instance = nullptr;
    Statics<tovanix::WaveManager>().Instance = nullptr;
    monsters->Unregister();
}
BENCHMARK(BM_BattleFrame);

// The same frame as plain C++: virtual steps over owned objects.
struct PlainStepper
{
    virtual ~PlainStepper() = default;
    virtual void Step(float dt) = 0;
};
struct PlainMonster : PlainStepper
{
    float progress = 0.0f;
    void Step(float dt) override { progress += 0.001f * dt; }
};
struct PlainHandler : PlainStepper
{
    int64_t sum = 0;
    void Step(float) override { sum += 1; }
};
struct PlainStatus : PlainStepper
{
    int32_t state = 2;
    int32_t lives = 10;
    float money = 100.0f;
    // Starts equal to money, so the easing branch is skipped during the benchmark. With money 200
    // and 100 shown, one step would show 110.
    float shownMoney = 100.0f;
    // Not owned, and it must be set before the first Step, which reads it whenever lives is not
    // zero.
    const std::vector<PlainStepper*>* monsters = nullptr;
    void Step(float) override
    {
        if (state != 2)
            return;
        if (shownMoney != money)
            shownMoney += (money - shownMoney) * 0.1f;
        // With 10 lives and 200 monsters this returns on every step. If either ran out, state
        // would become 4 and later steps would leave at the first test, making the frame cheaper.
        if (lives != 0 && !monsters->empty())
            return;
        state = 4;
    }
};

void BM_BattleFramePlain(benchmark::State& state)
{
    std::vector<std::unique_ptr<PlainMonster>> owned;
    std::vector<PlainStepper*> monsters;
    for (int32_t i = 0; i < 200; ++i)
    {
        owned.push_back(std::make_unique<PlainMonster>());
        // The raw pointers stay valid while the owning vector grows, because only the unique_ptrs
        // move and not the monsters.
        monsters.push_back(owned.back().get());
    }
    PlainStatus status;
    status.monsters = &monsters;
    std::vector<std::unique_ptr<PlainHandler>> handlerObjects;
    std::vector<PlainStepper*> stepped{&status};
    for (int32_t i = 0; i < 30; ++i)
    {
        handlerObjects.push_back(std::make_unique<PlainHandler>());
        stepped.push_back(handlerObjects.back().get());
    }
    // Lets the pointer arrays escape, so the compiler cannot tell which types they hold and must
    // make real virtual calls.
    benchmark::DoNotOptimize(stepped.data());
    benchmark::DoNotOptimize(monsters.data());
    for (auto _ : state)
    {
        // 0.05 / 3 is about 0.0167 seconds per step. Three steps over 200 monsters and 31 stepped
        // objects make 693 virtual calls per frame.
        const float dt = GameBenchDeltaTime() / 3.0f;
        for (int32_t step = 0; step < 3; ++step)
        {
            for (PlainStepper* monster : monsters)
                monster->Step(dt);
            for (PlainStepper* handler : stepped)
                handler->Step(dt);
        }
        // Forces the updated fields to be written to memory each frame, so frames cannot be
        // merged.
        benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(handlerObjects[0]->sum);
}
BENCHMARK(BM_BattleFramePlain);
} // namespace
} // namespace GameBench

// The cases below are still run: BENCHMARK registers through static objects, which are initialized
// before main starts.
BENCHMARK_MAIN();

namespace GameBench
{
namespace
{
using VeltoEngine::Vector3;

// A zigzag on the ground plane: x rises by 3 per node from 0 to 27, while z repeats 0, 2, 4, 1, 3.
std::vector<Vector3> BenchPathPoints()
{
    std::vector<Vector3> points;
    for (int32_t i = 0; i < 10; ++i)
        points.emplace_back(static_cast<float>(i) * 3.0f, 0.0f, static_cast<float>((i * 7) % 5));
    return points;
}

void BM_PathPoint(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    Ref<tovanix::RNS> path = New<tovanix::RNS>();
    const std::vector<Vector3> points = BenchPathPoints();
    path->RebuildFromPoints(points.data(), static_cast<int32_t>(points.size()));
    float x = 0.0f;
    for (auto _ : state)
    {
        // Moves the query along the path, so that different segments are hit; a full sweep takes
        // about 73 calls. One subtraction is enough to wrap, since the step is far below 1.
        x += 0.0137f;
        if (x >= 1.0f)
            x -= 1.0f;
        benchmark::DoNotOptimize(path->GetPointAtNormalized(x));
    }
}
BENCHMARK(BM_PathPoint);

// The plain form: chords and tangents precomputed, the segment found by the
// same walk, the point from the four Hermite basis functions.
void BM_PathPointPlain(benchmark::State& state)
{
    const std::vector<Vector3> points = BenchPathPoints();
    const size_t count = points.size();
    // One entry per node, though ten nodes have nine chords; the last entry stays 0 and is not
    // used.
    std::vector<float> chords(count, 0.0f);
    float total = 0.0f;
    for (size_t i = 0; i + 1 < count; ++i)
    {
        const float dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y,
                    dz = points[i + 1].z - points[i].z;
        chords[i] = std::sqrt(dx * dx + dy * dy + dz * dz);
        total += chords[i];
    }
    // The end nodes keep zero tangents. Inner ones take half the difference of their neighbours:
    // node 1 lies between (0, 0, 0) and (6, 0, 4) and gets (3, 0, 2).
    std::vector<Vector3> tangents(count, Vector3(0.0f, 0.0f, 0.0f));
    for (size_t i = 1; i + 1 < count; ++i)
        tangents[i] = Vector3((points[i + 1].x - points[i - 1].x) * 0.5f, (points[i + 1].y - points[i - 1].y) * 0.5f,
                              (points[i + 1].z - points[i - 1].z) * 0.5f);
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 0.0137f;
        if (x >= 1.0f)
            x -= 1.0f;
        const float target = total * x;
        float sum = 0.0f;
        size_t i = 0;
        // Stops at the last segment, so i + 1 stays a valid node even if rounding leaves the
        // target past the summed chords. The total is about 34.36, so x = 0.15 gives a target near
        // 5.15: the first chord of 3.61 is passed, and t is about 0.43 on the second.
        while (i + 1 < count - 1 && sum + chords[i] < target)
            sum += chords[i++];
        const float t = (target - sum) / chords[i], t2 = t * t, t3 = t2 * t;
        // At t = 0 only h00 is 1 and the result is node a; at t = 1 only h01 is 1 and it is node
        // b. The tangent weights are multiplied by the chord length below.
        const float h00 = 2 * t3 - 3 * t2 + 1, h10 = t3 - 2 * t2 + t, h01 = -2 * t3 + 3 * t2, h11 = t3 - t2;
        const Vector3& a = points[i];
        const Vector3& b = points[i + 1];
        const float c = chords[i];
        benchmark::DoNotOptimize(
            Vector3(h00 * a.x + h10 * c * tangents[i].x + h01 * b.x + h11 * c * tangents[i + 1].x,
                    h00 * a.y + h10 * c * tangents[i].y + h01 * b.y + h11 * c * tangents[i + 1].y,
                    h00 * a.z + h10 * c * tangents[i].z + h01 * b.z + h11 * c * tangents[i + 1].z));
    }
}
BENCHMARK(BM_PathPointPlain);

// 200 monsters on a 40 x 40 field, a query circle of radius 8 at its centre.
void BM_CollectInRangeSorted(benchmark::State& state)
{
    EnsureGameBenchRuntime();
    Ref<tovanix::MonsterManager> monsters = New<tovanix::MonsterManager>();
    // Makes the lists without calling Register, so this case has nothing to unregister at the end.
    monsters->EnsureLists();
    for (int32_t i = 0; i < 200; ++i)
    {
        Ref<tovanix::Monster> monster = New<tovanix::Monster>();
        // Both coordinates repeat every 40 monsters, giving 40 distinct positions with five
        // monsters on each.
        monster->SetPosition(Vector3(static_cast<float>((i * 37) % 40), 0.0f, static_cast<float>((i * 11) % 40)));
        // 53 and 200 share no factor, so all 200 progress values differ and the sort has no ties
        // to break.
        monster->State()->progress = static_cast<float>((i * 53) % 200) / 200.0f;
        monsters->Add(monster);
    }
    Ref<tovanix::MonsterManager::DistanceList> found = New<tovanix::MonsterManager::DistanceList>();
    for (auto _ : state)
    {
        monsters->CollectInRangeSorted(found, Vector3(20.0f, 0.0f, 20.0f), 8.0f);
        benchmark::DoNotOptimize(found->Count());
    }
}
BENCHMARK(BM_CollectInRangeSorted);

void BM_CollectInRangeSortedPlain(benchmark::State& state)
{
    struct PlainRangeMonster
    {
        float x, z, radius, progress;
    };
    std::vector<PlainRangeMonster> all;
    for (int32_t i = 0; i < 200; ++i)
        all.push_back({static_cast<float>((i * 37) % 40), static_cast<float>((i * 11) % 40), 1.0f,
                       static_cast<float>((i * 53) % 200) / 200.0f});
    std::vector<std::pair<float, const PlainRangeMonster*>> found;
    // Room for every monster up front; clear keeps the capacity, so the timed loop does not
    // allocate for this vector.
    found.reserve(all.size());
    for (auto _ : state)
    {
        found.clear();
        for (const PlainRangeMonster& m : all)
        {
            // The monster's radius widens the circle: 1 + 8 = 9, compared as 81 to avoid a square
            // root. Monster 6 at (22, 26) has 4 + 36 = 40 and is taken; monster 17 at (29, 27) has
            // 81 + 49 = 130 and is not.
            const float dx = m.x - 20.0f, dz = m.z - 20.0f, reach = m.radius + 8.0f;
            const float squared = dx * dx + dz * dz;
            if (squared < reach * reach)
                found.emplace_back(squared, &m);
        }
        // Furthest along the path first. The squared distance is stored with each hit but plays no
        // part in the order.
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.second->progress > b.second->progress; });
        benchmark::DoNotOptimize(found.size());
    }
}
BENCHMARK(BM_CollectInRangeSortedPlain);
} // namespace
} // namespace GameBench
