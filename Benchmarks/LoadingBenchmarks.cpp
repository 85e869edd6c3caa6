// Scene loads through the loading thread and unused-asset collection.
//
//   Loading/SceneThroughQueue  - a writer-made level file of 100,000 small scene
//                                objects loaded by a LoadSceneOperation, pumped
//                                once per simulated 60 Hz frame; counters: the
//                                frames used, the longest pump in ms and its
//                                ratio to the budget (4 ms; at most 1 is the
//                                goal; the scene's own objects are activated
//                                in one batch at the end)
//   Loading/LoadWholeFile      - the same file read and activated at once on
//                                the main thread
//   Loading/UnloadUnusedAssets - the pass over 100,000 loaded objects, all
//                                reachable from one root (nothing is unloaded)
//   Loading/InstanceIDMapWalk  - a plain walk of the same 100,000 map entries
//
// The clean-up between iterations is not timed. The cases do not depend on
// their order (--benchmark_enable_random_interleaving): each makes what it
// loads or walks and destroys it at its end, so no case runs over objects an
// earlier one left.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Benchmarks/BenchmarkMain.h"
#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Threads/SystemInfo.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/loading/LoadSceneOperation.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/vfs/FileSystemRoot.h"
#include "Runtime/objects/InstanceIDHashMap.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/objects/serialize/ObjectTransfer.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

namespace
{
class LbNode : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(LbNode, NamedObject)
    VELTO_DECLARE_TRANSFERS()

    LbNode(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
    int32_t m_Value = 0;
    PPtr<Object> m_Next;
};

template <typename TransferFunction>
void LbNode::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Value", m_Value);
    TransferField(transfer, "m_Next", m_Next);
}

VELTO_IMPLEMENT_TRANSFERS(LbNode)

// A link of the loaded chain the unused-asset cases walk; never in a file.
class LbChainNode : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(LbChainNode, NamedObject)
    VELTO_DECLARE_TRANSFERS()

    LbChainNode(MemoryLabel label, ObjectCreationMode)
        : NamedObject(label)
    {
    }
    PPtr<Object> m_Next;
};

template <typename TransferFunction>
void LbChainNode::TransferFields(TransferFunction& transfer)
{
    Super::TransferFields(transfer);
    TransferField(transfer, "m_Next", m_Next);
}

VELTO_IMPLEMENT_TRANSFERS(LbChainNode)
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS(LbNode, "LbNode", "", 9671, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(LbChainNode, "LbChainNode", "", 9672, kClassFlagsNone)

namespace
{
constexpr int kLbSceneObjects = 100000;
constexpr int kLbLoadedObjects = 100000;

bool LbSilentConsole(int, const char*, va_list)
{
    return false;
}

const std::string& LbSetUp()
{
    static std::string s_Level = []
    {
        CommonStringIndex::Create();
        InitializeObjectModel(nullptr);
        if (FindClassByName("EditorExtension", 0) == nullptr)
            EditorExtension::RegisterClass();
        if (FindClassByName("NamedObject", 0) == nullptr)
            NamedObject::RegisterClass();
        LbNode::RegisterClass();
        LbChainNode::RegisterClass();
        GetClassRegistry()->InitializeTypeIndices();
        CreateFileSystemRoot();
        AsyncReadManager::Initialize();
        PersistentManager& manager = *CreatePersistentManager();
        SetConsolePrintCallback(&LbSilentConsole);

        char folder[] = "/tmp/velto-loadbench-XXXXXX";
        const char* made = ::mkdtemp(folder);
        const std::string path = std::string(made != nullptr ? made : "/tmp") + "/level";
        std::vector<Object*> sources;
        PersistentManagerReferenceMapper mapper(manager, manager.IndexForPath(path.c_str(), true));
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        writer.SetReferenceMapper(&mapper);
        for (int i = 0; i < kLbSceneObjects; ++i)
        {
            const InstanceID id = manager.InstanceIDForPath(path.c_str(), i + 1);
            LbNode* node = static_cast<LbNode*>(
                Object::Produce(LbNode::GetClassInfoStatic(), id, kMemBaseObject, kCreateObjectDefault));
            node->SetName("node");
            node->m_Value = i;
            writer.AddObject(i + 1, *node);
            sources.push_back(node);
        }
        dynamic_array<uint8_t> bytes(kMemFile);
        writer.Write(bytes);
        FILE* file = std::fopen(path.c_str(), "wb");
        if (file != nullptr)
        {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
        for (Object* source : sources)
            DeleteObject(source);
        return path;
    }();
    return s_Level;
}

size_t LbLiveCount(const RuntimeClassInfo* classInfo)
{
    dynamic_array<int32_t> ids;
    FindInstanceIDsOfType(classInfo, ids, false);
    return ids.size();
}

// Destroys the level's objects that a case loaded (never the chain).
void LbDestroyLevelObjects()
{
    dynamic_array<int32_t> ids;
    FindInstanceIDsOfType(LbNode::GetClassInfoStatic(), ids, false);
    for (InstanceID id : ids)
        DestroyObject(FindInstanceIDInMemory(id));
}

double LbMs(uint64_t ticks)
{
    return static_cast<double>(TicksToNanoseconds(ticks)) / 1000000.0;
}

void LbSceneThroughQueue(benchmark::State& state)
{
    const std::string& level = LbSetUp();
    double frames = 0;
    double longest = 0;
    for (auto _ : state)
    {
        LoadSceneOperation* operation = new LoadSceneOperation(nullptr, core::string(level.c_str()), core::string(),
                                                               LoadSceneOperation::kLoadAdditive, false);
        PreloadQueue::Instance().Add(*operation);
        int used = 0;
        while (!operation->IsDone())
        {
            const uint64_t start = GetTicks();
            PumpLoadQueue();
            const double pump = LbMs(GetTicks() - start);
            longest = pump > longest ? pump : longest;
            ++used;
            if (!operation->IsDone())
                std::this_thread::sleep_for(std::chrono::microseconds(16667) -
                                            std::chrono::microseconds(static_cast<int64_t>(pump * 1000.0)));
        }
        frames += used;
        state.PauseTiming();
        const bool complete = LbLiveCount(LbNode::GetClassInfoStatic()) == size_t(kLbSceneObjects);
        operation->Release();
        LbDestroyLevelObjects();
        if (!complete)
        {
            state.SkipWithError("the scene's objects were not all loaded");
            break;
        }
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
    state.counters["longest_pump_ms"] = longest;
    const double budget = PreloadQueue::BudgetForPriorityLevel(PreloadQueue::kThreadPriorityLevel);
    state.counters["budget_ms"] = budget;
    state.counters["longest_pump_per_budget"] = longest / budget;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLbSceneObjects);
}

void LbLoadWholeFile(benchmark::State& state)
{
    const std::string& level = LbSetUp();
    for (auto _ : state)
    {
        const bool failed = PersistentManagerInstance()->LoadWholeFile(core::string(level.c_str()));
        state.PauseTiming();
        const bool complete = LbLiveCount(LbNode::GetClassInfoStatic()) == size_t(kLbSceneObjects);
        LbDestroyLevelObjects();
        PersistentManagerInstance()->CloseFile(core::string(level.c_str()), true);
        if (failed || !complete)
        {
            state.SkipWithError(failed ? "the file did not open" : "the file's objects were not all loaded");
            break;
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLbSceneObjects);
}

// 100,000 loaded objects in one chain from a root that must not be unloaded,
// made for one case and destroyed at its end: objects a case leaves behind
// would slow every later case's instance-ID map (the pumped load took 7.6 ms
// instead of 4.3 ms after the chain cases).
class LbChain
{
public:
    LbChain()
    {
        LbSetUp();
        m_Objects.reserve(kLbLoadedObjects);
        for (int i = 0; i < kLbLoadedObjects; ++i)
        {
            LbChainNode* node = static_cast<LbChainNode*>(
                Object::Produce(LbChainNode::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            node->SetIsPersistent(true);
            if (!m_Objects.empty())
                static_cast<LbChainNode*>(m_Objects.back())->m_Next = PPtr<Object>(node->GetInstanceID());
            m_Objects.push_back(node);
        }
        m_Objects.front()->SetHideFlags(32);
    }
    ~LbChain()
    {
        for (Object* object : m_Objects)
            DestroyObject(object);
    }
    LbChain(const LbChain&) = delete;
    LbChain& operator=(const LbChain&) = delete;

private:
    std::vector<Object*> m_Objects;
};

void LbUnloadUnusedAssets(benchmark::State& state)
{
    const LbChain chain;
    for (auto _ : state)
        UnloadUnusedAssets(false);
    if (LbLiveCount(LbChainNode::GetClassInfoStatic()) != size_t(kLbLoadedObjects))
        state.SkipWithError("objects were unloaded");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLbLoadedObjects);
}

void LbInstanceIDMapWalk(benchmark::State& state)
{
    const LbChain chain;
    uint64_t sum = 0;
    size_t walked = 0;
    for (auto _ : state)
    {
        walked = 0;
        for (const auto& entry : *GetInstanceIDMap())
        {
            sum += entry.second->GetTypeIndex();
            ++walked;
        }
        benchmark::DoNotOptimize(sum);
    }
    if (walked < size_t(kLbLoadedObjects))
        state.SkipWithError("the map holds fewer entries than the chain");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kLbLoadedObjects);
}
} // namespace

BENCHMARK(LbSceneThroughQueue)->Name("Loading/SceneThroughQueue")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(LbLoadWholeFile)->Name("Loading/LoadWholeFile")->Unit(benchmark::kMillisecond);
BENCHMARK(LbUnloadUnusedAssets)->Name("Loading/UnloadUnusedAssets")->Unit(benchmark::kMillisecond);
BENCHMARK(LbInstanceIDMapWalk)->Name("Loading/InstanceIDMapWalk")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return RunEngineBenchmarks(argc, argv);
}
