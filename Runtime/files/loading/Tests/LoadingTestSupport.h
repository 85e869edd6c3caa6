#pragma once
// Fixtures of the loading tests: stand-in asset and scene classes, a recorder of
// what the steps do, operations whose loading-thread step can be held, and a
// fixture that writes serialized files with the writer and reads them through
// the real reader.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <sched.h>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/files/loading/PreloadManagerOperation.h"
#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/persistent/PersistentManager.h"
#include "Runtime/files/persistent/SerializedFileOpener.h"
#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/objects/GameManager.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/objects/NamedObject.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Tools/writer/PersistentManagerReferenceMapper.h"
#include "Tools/writer/SerializedFileWriter.h"

// Everything the stand-ins and hooks report, in order (main and loading thread).
// Recorders of the loading code's owner services, installed with
// ScopedOwnerService: each method runs its function when a test set one.
class RecordingEngineObjects final : public IEngineObjectService
{
public:
    std::function<void()> unloadAll;
    std::function<void(int32_t)> levelWasLoaded;
    std::function<void(const InstanceID*, int32_t)> deleteObjects;
    std::function<void(UnusedAssetMarker&)> markScriptReferences;

    void UnloadAllSceneObjects() override
    {
        if (unloadAll)
            unloadAll();
    }
    void SendLevelWasLoaded(int32_t buildIndex) override
    {
        if (levelWasLoaded)
            levelWasLoaded(buildIndex);
    }
    bool DeleteObjectsByInstanceID(const InstanceID* instanceIDs, int32_t count) override
    {
        if (!deleteObjects)
            return false;
        deleteObjects(instanceIDs, count);
        return true;
    }
    void MarkScriptReferences(UnusedAssetMarker& marker) override
    {
        if (markScriptReferences)
            markScriptReferences(marker);
    }
};

// The scene load's neighbours, each reported as one event of the recorder.
class RecordingLoadNeighbours final : public IPlatformLoadingService,
                                      public IAudioLevelLoadService,
                                      public IPostLoadService,
                                      public ISceneManagerLoadService
{
public:
    void HideKeyboard() override;
    void RestartTimeSinceLevelLoad() override;
    void NotifyLevelLoad() override;
    void FinishLevelLoad() override;
    void RunLoadTimeMethodsAfterFirstScene() override;
};

class LoadingRecorder
{
public:
    static void Add(const std::string& event)
    {
        std::lock_guard<std::mutex> lock(Mutex());
        Events().push_back(event);
    }
    static std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        std::vector<std::string> events;
        events.swap(Events());
        return events;
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex s_Mutex;
        return s_Mutex;
    }
    static std::vector<std::string>& Events()
    {
        static std::vector<std::string> s_Events;
        return s_Events;
    }
};

// A texture stand-in (the texture class ID, so the loaders' class rules apply).
class LstTexture : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(LstTexture, NamedObject)
    VELTO_DECLARE_TRANSFERS()
    LstTexture(MemoryLabel label, ObjectCreationMode);
    void OnLoaded(int32_t mode) override;
};

// A material stand-in referring to a texture.
class LstMaterial : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(LstMaterial, NamedObject)
    VELTO_DECLARE_TRANSFERS()
    LstMaterial(MemoryLabel label, ObjectCreationMode);
    void OnLoaded(int32_t mode) override;
    PPtr<Object> m_Texture;
};

// A scene object of no asset class; it may refer to anything.
class LstSceneNode : public NamedObject
{
    VELTO_DECLARE_OBJECT_CLASS(LstSceneNode, NamedObject)
    VELTO_DECLARE_TRANSFERS()
    LstSceneNode(MemoryLabel label, ObjectCreationMode);
    void OnLoaded(int32_t mode) override;
    PPtr<Object> m_Ref;
};

// A global manager stored in a level file by mistake; counts its reads.
class LstGlobalManager : public GlobalGameManager
{
    VELTO_DECLARE_OBJECT_CLASS(LstGlobalManager, GlobalGameManager)
    VELTO_DECLARE_TRANSFERS()
    LstGlobalManager(MemoryLabel label, ObjectCreationMode);
    void OnLoaded(int32_t mode) override;
    static std::atomic<int> s_Reads;
};

// An operation whose loading-thread step waits until it is opened, whose
// integration can be held, and which reports its completion and clean-up.
class LstGateOperation : public PreloadManagerOperation
{
public:
    explicit LstGateOperation(std::string name, int32_t priority = 0)
        : m_Name(std::move(name))
    {
        SetPriority(priority);
    }
    void RunOnLoadingThread() override
    {
        m_Started.store(true);
        while (!m_Open.load())
            sched_yield();
        LoadingRecorder::Add("run " + m_Name);
    }
    bool IntegrateStep(int32_t) override { return m_Integrable.load(); }
    void FinishOnMainThread() override { LoadingRecorder::Add("finish " + m_Name); }
    bool NeedsImmediateCompletion() override { return m_Immediate; }

    // Completion and clean-up through the operation's continuation.
    void WatchCompletion(Object& target) { SetCoroutineCallback(&Completed, &target, this, &Cleaned); }
    static void Completed(Object*, void* self)
    {
        LoadingRecorder::Add("complete " + static_cast<LstGateOperation*>(self)->m_Name);
    }
    static void Cleaned(void* self) { LoadingRecorder::Add("cleanup " + static_cast<LstGateOperation*>(self)->m_Name); }

    void WaitUntilStarted()
    {
        while (!m_Started.load())
            sched_yield();
    }

    std::string m_Name;
    std::atomic<bool> m_Open{true};
    std::atomic<bool> m_Started{false};
    std::atomic<bool> m_Integrable{true};
    bool m_Immediate = false;
    static std::atomic<int> s_Destroyed;

protected:
    ~LstGateOperation() override { s_Destroyed.fetch_add(1); }
};

// Waits (without a clock) until the operation's loading-thread step is done.
inline void LstWaitUntilPerformed(PreloadManagerOperation& operation)
{
    while (operation.GetStatus() == PreloadManagerOperation::kStatusQueued)
        sched_yield();
}

// A fresh queue and empty hook tables around each test, files written by the
// writer and read by the real reader.
class LoadingFileTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        EnsureTransformTestEnvironment();
        PersistentManagerTest::SetUp();
        AsyncReadManager::Initialize();
        m_Manager->SetFileOpener(&OpenSerializedFileForManager);
        ResetLoadingHooks();
        LoadingRecorder::Take();
        LstGlobalManager::s_Reads = 0;
    }
    void TearDown() override
    {
        PreloadQueue::Shutdown();
        ResetLoadingHooks();
        for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
            SetManagerInTable(slot, nullptr);
        PersistentManagerTest::TearDown();
    }

    // An object bound to (file, path ID), written by WriteSources.
    template <typename T>
    T* Source(const std::string& name, int64_t pathID)
    {
        const InstanceID id = m_Manager->InstanceIDForPath(m_Temp.Join(name).c_str(), pathID);
        T* object = static_cast<T*>(Object::Produce(T::GetClassInfoStatic(), id, kMemBaseObject, kCreateObjectDefault));
        m_Sources.emplace_back(object, pathID);
        return object;
    }
    InstanceID IDOf(const std::string& name, int64_t pathID)
    {
        return m_Manager->InstanceIDForPath(m_Temp.Join(name).c_str(), pathID);
    }

    // Writes the sources to the file and destroys them: their IDs now load
    // from the file. scripts: the stored script's path ID (in the same file)
    // by the path ID of the object that names it.
    std::string WriteSources(const std::string& name, const std::map<int64_t, int64_t>& scripts = {})
    {
        const std::string path = m_Temp.Join(name);
        PersistentManagerReferenceMapper mapper(*m_Manager, m_Manager->IndexForPath(path.c_str(), true));
        SerializedFileWriter writer{SerializedFileWriterSettings()};
        writer.SetReferenceMapper(&mapper);
        for (const auto& source : m_Sources)
        {
            const auto script = scripts.find(source.second);
            writer.AddObject(source.second, *source.first,
                             script != scripts.end() ? SerializedScriptType{0, script->second}
                                                     : SerializedScriptType{-1, 0});
        }
        dynamic_array<uint8_t> bytes;
        EXPECT_TRUE(writer.Write(bytes));
        WriteTextFile(path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        for (const auto& source : m_Sources)
            DestroyObject(source.first);
        m_Sources.clear();
        return path;
    }

    std::vector<std::pair<Object*, int64_t>> m_Sources;
};

inline void RecordingLoadNeighbours::HideKeyboard()
{
    LoadingRecorder::Add("keyboard");
}
inline void RecordingLoadNeighbours::RestartTimeSinceLevelLoad()
{
    LoadingRecorder::Add("time");
}
inline void RecordingLoadNeighbours::NotifyLevelLoad()
{
    LoadingRecorder::Add("audio");
}
inline void RecordingLoadNeighbours::FinishLevelLoad()
{
    LoadingRecorder::Add("finish level load");
}
inline void RecordingLoadNeighbours::RunLoadTimeMethodsAfterFirstScene()
{
    LoadingRecorder::Add("load-time methods");
}
