#include "Runtime/files/loading/LoadingHooks.h"

namespace
{
// Entries start null through the member initialisers in the header, so a lookup ahead of the first
// setter call finds an empty table.
SceneLoadHooks s_SceneLoadHooks;
TextureUploadHooks s_TextureUploadHooks;

class NullEngineObjectService final : public IEngineObjectService
{
public:
    void UnloadAllSceneObjects() override
    {
        LogServiceSkippedOnce("LoadSceneOperation: no engine object service, unload of the previous scenes skipped");
    }
    void SendLevelWasLoaded(int32_t) override
    {
        LogServiceSkippedOnce("LoadSceneOperation: no engine object service, OnLevelWasLoaded skipped");
    }
    bool DeleteObjectsByInstanceID(const InstanceID*, int32_t) override
    {
        LogServiceSkippedOnce(
            "UnusedAssetCollector: no engine object service, objects destroyed without the deletion thread");
        // True would claim a deletion that never happened, and the caller would not destroy the
        // objects itself.
        return false;
    }
    void MarkScriptReferences(UnusedAssetMarker&) override
    {
        LogServiceSkippedOnce("UnusedAssetCollector: no engine object service, script references not marked");
    }
};

class NullLoadingScriptService final : public ILoadingScriptService
{
public:
    void* PrepareThreadAttach() override
    {
        LogServiceSkippedOnce("PreloadQueue: no script runtime, the loading thread is not attached");
        // StartThreadIfNeeded stores this null as the attach handle, and ThreadEntry later passes
        // the stored handle to AttachThread.
        return nullptr;
    }
    // ThreadEntry keeps one service reference for both calls, so a thread attached through this
    // object also detaches through it.
    void AttachThread(void*) override {}
    void DetachThread() override {}
    void MarkBehaviourScriptReferences(Object&, ObjectReferenceMapping&) override
    {
        LogServiceSkippedOnce("UnusedAssetCollector: no script runtime, behaviour script references not marked");
    }
    void ReleaseScriptInstance(Object&) override
    {
        LogServiceSkippedOnce("UnusedAssetCollector: no script runtime, script instances not released");
    }
};

class NullSceneManagerLoadService final : public ISceneManagerLoadService
{
public:
    void RunLoadTimeMethodsAfterFirstScene() override
    {
        LogServiceSkippedOnce("LoadSceneOperation: no scene manager service, after-first-scene load methods skipped");
    }
};

class NullPlatformLoadingService final : public IPlatformLoadingService
{
public:
    void HideKeyboard() override
    {
        LogServiceSkippedOnce("LoadSceneOperation: no platform loading service, keyboard hide skipped");
    }
    void RestartTimeSinceLevelLoad() override
    {
        LogServiceSkippedOnce("LoadSceneOperation: no platform loading service, level clock restart skipped");
    }
};

class NullAudioLevelLoadService final : public IAudioLevelLoadService
{
public:
    void NotifyLevelLoad() override
    {
        LogServiceSkippedOnce("LoadSceneOperation: no audio service, level-load notice skipped");
    }
};

class NullPostLoadService final : public IPostLoadService
{
public:
    void FinishLevelLoad() override
    {
        LogServiceSkippedOnce("LoadSceneOperation: no post-load service, post-load step skipped");
    }
};

class NullProceduralMaterialService final : public IProceduralMaterialService
{
public:
    // Without the system there is no work: "nothing in flight" and an empty
    // queue are true answers, not skipped work, so nothing is logged.
    bool HasWorkInFlight() override { return false; }
    void Update(bool) override {}
    void WaitForQueue() override {}
};

NullEngineObjectService s_NullEngineObjects;
NullLoadingScriptService s_NullLoadingScripts;
NullSceneManagerLoadService s_NullSceneManagerLoad;
NullPlatformLoadingService s_NullPlatformLoading;
NullAudioLevelLoadService s_NullAudioLevelLoad;
NullPostLoadService s_NullPostLoad;
NullProceduralMaterialService s_NullProceduralMaterials;

OwnerServiceSlot<IEngineObjectService> s_EngineObjectSlot("EngineObjects", s_NullEngineObjects);
OwnerServiceSlot<ILoadingScriptService> s_LoadingScriptSlot("LoadingScripts", s_NullLoadingScripts);
OwnerServiceSlot<ISceneManagerLoadService> s_SceneManagerLoadSlot("SceneManagerLoading", s_NullSceneManagerLoad);
OwnerServiceSlot<IPlatformLoadingService> s_PlatformLoadingSlot("PlatformLoading", s_NullPlatformLoading);
OwnerServiceSlot<IAudioLevelLoadService> s_AudioLevelLoadSlot("AudioLevelLoad", s_NullAudioLevelLoad);
OwnerServiceSlot<IPostLoadService> s_PostLoadSlot("PostLoad", s_NullPostLoad);
OwnerServiceSlot<IProceduralMaterialService> s_ProceduralMaterialSlot("ProceduralMaterials", s_NullProceduralMaterials);
} // namespace

// Hands out the slot, not the service, so a caller that runs Get() at the time of use picks up an
// owner registered since its last call.
OwnerServiceSlot<IEngineObjectService>& EngineObjectServiceSlot()
{
    return s_EngineObjectSlot;
}
OwnerServiceSlot<ILoadingScriptService>& LoadingScriptServiceSlot()
{
    return s_LoadingScriptSlot;
}
OwnerServiceSlot<ISceneManagerLoadService>& SceneManagerLoadServiceSlot()
{
    return s_SceneManagerLoadSlot;
}
OwnerServiceSlot<IPlatformLoadingService>& PlatformLoadingServiceSlot()
{
    return s_PlatformLoadingSlot;
}
OwnerServiceSlot<IAudioLevelLoadService>& AudioLevelLoadServiceSlot()
{
    return s_AudioLevelLoadSlot;
}
OwnerServiceSlot<IPostLoadService>& PostLoadServiceSlot()
{
    return s_PostLoadSlot;
}
OwnerServiceSlot<IProceduralMaterialService>& ProceduralMaterialServiceSlot()
{
    return s_ProceduralMaterialSlot;
}

// Replaces the whole table without merging: passing one with only sceneHandle set also clears a
// retainScene installed earlier.
void SetSceneLoadHooks(const SceneLoadHooks& hooks)
{
    s_SceneLoadHooks = hooks;
}
// The reference is to the live table, so a later set or reset shows through it.
const SceneLoadHooks& GetSceneLoadHooks()
{
    return s_SceneLoadHooks;
}
void SetTextureUploadHooks(const TextureUploadHooks& hooks)
{
    s_TextureUploadHooks = hooks;
}
const TextureUploadHooks& GetTextureUploadHooks()
{
    return s_TextureUploadHooks;
}

// Assigning default-built tables nulls the entries; services registered in the slots stay as they
// are.
void ResetLoadingHooks()
{
    s_SceneLoadHooks = SceneLoadHooks();
    s_TextureUploadHooks = TextureUploadHooks();
}

bool ProceduralMaterialsBusy()
{
    return ProceduralMaterialServiceSlot().Get().HasWorkInFlight();
}
