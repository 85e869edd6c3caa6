// Script component benchmarks.
//
// ScriptComponentUpdateDispatch: one update pass over 10,000 script components
// whose script defines Update, against the same count of virtual calls: one
// the compiler can inline (VirtualUpdateCalls) and the fair baseline, opaque
// calls to a class defined in another file (OpaqueVirtualUpdateCalls).
#include <benchmark/benchmark.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Benchmarks/OpaqueVirtualCall.h"
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Runtime/Mono/LazyMethodCache.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/objects/BehaviourManager.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/GameObjectClasses.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/VeltoEngineImage.h"

namespace BenchScripts
{
// Stands for a game script whose Update does almost nothing, so the dispatch case times the path
// to the method rather than the method. The counter is static: the components all add to one total
// and no single component can be told apart by it.
class Ticker : public VeltoEngine::MonoBehaviour
{
public:
    void Update() { ++s_Ticks; }
    // Not reset anywhere here, so it runs on across repeated runs of the benchmark function. Only
    // its being non-zero carries meaning, not its exact value.
    static inline int64_t s_Ticks = 0;
};

// Passed by address to RuntimeRegisterImage in Prepare. The string "Update" is the name
// BM_FindMethodByNameCached looks up, so the two must stay equal. The method is public in C++
// because the lambda outside the class takes its address, while the image describes it as private.
void DescribeGameImage(ambrel::ImageBuilder& image)
{
    image.Add<Ticker>(
        "", "Ticker",
        [](ambrel::ClassBuilder<Ticker>& c)
        { c.Parent<VeltoEngine::MonoBehaviour>().Method<&Ticker::Update>("Update", ambrel::kMethodPrivate); });
}
} // namespace BenchScripts

namespace
{
// Used both for the number of objects made and for SetItemsProcessed, which keeps the
// items-per-second figures comparable: 100 iterations report 100 * 10,000 = 1,000,000 calls in
// each case.
constexpr int kComponentCount = 10000;

// The virtual destructor is required, as the PlainTicker objects are deleted through
// std::unique_ptr<PlainBase>.
struct PlainBase
{
    virtual ~PlainBase() = default;
    virtual void Update() = 0;
};

struct PlainTicker : PlainBase
{
    void Update() override { ++m_Ticks; }
    int64_t m_Ticks = 0;
};

// Builds the world the script cases run in, in dependency order: native classes, message tables,
// script runtime with its assemblies, and last the components. main hands it to
// RunEngineBenchmarks; without it the dispatch case would have no components to update.
void Prepare()
{
    InitializeObjectModel(nullptr);
    EditorExtension::RegisterClass();
    RegisterGameObjectClasses();
    MonoManager::RegisterClass();
    TextAsset::RegisterClass();
    MonoScript::RegisterClass();
    ::MonoBehaviour::RegisterClass();
    RegisterMessageParameterTypes();
    ClassRegistry& registry = *GetClassRegistry();
    registry.InitializeTypeIndices();
    GetMessageRegistry().Initialize(&registry, Object::GetClassInfoStatic());
    registry.CallInitCallbacks();
    registry.CallPostInitCallbacks();
    GetMessageRegistry().BuildBitTable();

    VeltoEngine::RegisterVeltoEngineImage();
    // This name must match the second entry of the list given to SetAssemblyNames below, which is
    // how the image with Ticker gets into the manager's assembly list.
    RuntimeRegisterImage("Assembly - Bench.dll", &BenchScripts::DescribeGameImage);
    InitializeScriptRuntime(0, nullptr, "");
    MonoManager* manager = static_cast<MonoManager*>(
        Object::Produce(MonoManager::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<core::string> names(kMemTempAlloc);
    names.PushBack(core::string("VeltoEngine.dll", kMemString));
    names.PushBack(core::string("Assembly - Bench.dll", kMemString));
    manager->SetAssemblyNames(names);
    {
        // The interface image does not carry every class the bridge caches yet;
        // those misses are expected here.
        ConsolePrintCallback quiet = [](int, const char*, va_list) { return false; };
        SetConsolePrintCallback(quiet);
        manager->InitializeAfterLoad();
        // Limits the quiet callback to InitializeAfterLoad, so that messages from the rest of the
        // set-up and from the benchmarks do not go through it.
        SetConsolePrintCallback(nullptr);
    }
    CreateLazyMethodCache();

    ScriptingClassPtr ticker = ambrel::ClassOf<BenchScripts::Ticker>();
    for (int i = 0; i < kComponentCount; ++i)
    {
        GameObject* gameObject = static_cast<GameObject*>(
            Object::Produce(GameObject::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        gameObject->Reset();
        gameObject->SetActive(true);
        auto* behaviour = static_cast<::MonoBehaviour*>(
            Object::Produce(::MonoBehaviour::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        behaviour->Reset();
        // The behaviour is attached without notification first, then enabled and given its script
        // class. FinishAddingComponent comes last, when the component is complete; a new setting
        // belongs before that call.
        gameObject->AttachComponentNoNotify(behaviour);
        behaviour->SetEnabled(true);
        behaviour->SetScriptClass(ticker);
        gameObject->FinishAddingComponent(behaviour);
    }
    // Running this pass here keeps the one-time work out of the timed loop.
    GetBehaviourManager()->Update(); // integrate the pending lists, run Start
}

void BM_ScriptComponentUpdateDispatch(benchmark::State& state)
{
    for (auto _ : state)
        GetBehaviourManager()->Update();
    // A pass that reached no script would otherwise be reported as a very fast dispatch.
    if (BenchScripts::Ticker::s_Ticks == 0)
        state.SkipWithError("no script Update ran");
    state.SetItemsProcessed(state.iterations() * kComponentCount);
}
BENCHMARK(BM_ScriptComponentUpdateDispatch);

void BM_VirtualUpdateCalls(benchmark::State& state)
{
    std::vector<std::unique_ptr<PlainBase>> objects;
    for (int i = 0; i < kComponentCount; ++i)
        objects.push_back(std::make_unique<PlainTicker>());
    for (auto _ : state)
    {
        for (const std::unique_ptr<PlainBase>& object : objects)
            object->Update();
        // Makes the compiler treat the counters as read after each pass, so it cannot merge the
        // increments of several passes into one.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kComponentCount);
}
BENCHMARK(BM_VirtualUpdateCalls);

void BM_OpaqueVirtualUpdateCalls(benchmark::State& state)
{
    std::vector<std::unique_ptr<OpaqueTicker>> objects;
    // NewOpaqueTicker returns a raw pointer; emplace_back builds the owning unique_ptr from it,
    // which push_back could not do because that constructor is explicit.
    for (int i = 0; i < kComponentCount; ++i)
        objects.emplace_back(NewOpaqueTicker());
    for (auto _ : state)
    {
        for (const std::unique_ptr<OpaqueTicker>& object : objects)
            object->Tick();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kComponentCount);
}
BENCHMARK(BM_OpaqueVirtualUpdateCalls);

// 256 (class, name hash) keys looked up in turn.
constexpr int kLookupKeys = 256;

// Makes 16 different key values, 256 apart, that repeat every 16 indices: i = 17 gives 0x10000 + 1
// * 256 = 0x10100, the same as i = 1. No class lies behind these addresses, so they serve as keys
// and must not be dereferenced.
ScriptingClassPtr LookupClass(int i)
{
    return reinterpret_cast<ScriptingClassPtr>(static_cast<uintptr_t>(0x10000 + (i % 16) * 256));
}

void BM_LazyMethodCacheFind(benchmark::State& state)
{
    LazyMethodCache cache;
    // The multiplication is unsigned and wraps modulo 2^32, so i = 2 gives 1013904226. The factor
    // is odd, so different indices give different hashes and the 256 keys stay distinct although
    // they share 16 classes. The method values run from 16 to 4096 and are never null.
    for (int i = 0; i < kLookupKeys; ++i)
        cache.Insert(
            LookupClass(i), static_cast<uint32_t>(i * 2654435761u),
            LazyMethodCache::Entry{reinterpret_cast<ScriptingMethodPtr>(static_cast<uintptr_t>(16 * (i + 1))), 0});
    int i = 0;
    for (auto _ : state)
    {
        LazyMethodCache::Entry entry;
        benchmark::DoNotOptimize(cache.Find(LookupClass(i), static_cast<uint32_t>(i * 2654435761u), entry));
        benchmark::DoNotOptimize(entry);
        // The mask wraps the index only because kLookupKeys is a power of two: 255 + 1 = 256, and
        // 256 & 255 = 0.
        i = (i + 1) & (kLookupKeys - 1);
    }
}
BENCHMARK(BM_LazyMethodCacheFind);

// The standard library has no hash for std::pair, so the map needs this one. Multiplying spreads
// the 32-bit name hash over the wider size_t before it is combined with the class.
struct PairKeyHash
{
    size_t operator()(const std::pair<ScriptingClassPtr, uint32_t>& key) const
    {
        return std::hash<const void*>()(key.first) ^ (static_cast<size_t>(key.second) * 0x9E3779B97F4A7C15ull);
    }
};

// Uses the same keys, method values and lookup order as BM_LazyMethodCacheFind, so the two times
// compare only the containers. Change the key formula in both or in neither.
void BM_UnorderedMapFind(benchmark::State& state)
{
    std::unordered_map<std::pair<ScriptingClassPtr, uint32_t>, ScriptingMethodPtr, PairKeyHash> map;
    for (int i = 0; i < kLookupKeys; ++i)
        map[{LookupClass(i), static_cast<uint32_t>(i * 2654435761u)}] =
            reinterpret_cast<ScriptingMethodPtr>(static_cast<uintptr_t>(16 * (i + 1)));
    int i = 0;
    for (auto _ : state)
    {
        auto found = map.find({LookupClass(i), static_cast<uint32_t>(i * 2654435761u)});
        benchmark::DoNotOptimize(found);
        i = (i + 1) & (kLookupKeys - 1);
    }
}
BENCHMARK(BM_UnorderedMapFind);

void BM_FindMethodByNameCached(benchmark::State& state)
{
    ScriptingClassPtr ticker = ambrel::ClassOf<BenchScripts::Ticker>();
    for (auto _ : state)
        benchmark::DoNotOptimize(FindMethodByNameCached(ticker, "Update"));
}
BENCHMARK(BM_FindMethodByNameCached);
} // namespace

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv, &Prepare);
}
