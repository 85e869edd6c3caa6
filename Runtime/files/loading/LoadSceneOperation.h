#pragma once
// LoadSceneOperation: loads one scene with its shared assets. On the loading
// thread it reads the shared-assets file's PreloadData and the closure of its
// list, the shared-assets file, then the level file's objects under a reserved
// ID range (global game managers left out). Assets are activated as they
// arrive; the scene's own objects wait in a PostLoadQueue and are activated in
// one batch by FinishOnMainThread, which runs only once scene activation is
// allowed (or the queue is drained or stopped). Progress rises to 0.9 while
// reading, stays there while activation is held, and is 1 when finished.
//
// Load modes: 0 single (replaces the loaded scenes), 1 additive, 2 the first
// scene at start-up. The scene is the scene manager's record (opaque here),
// reached through SceneLoadHooks; the operation holds one reference to it.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/files/loading/LoadOperation.h"
#include "Runtime/objects/PostLoadQueue.h"

class LoadSceneOperation : public LoadOperation
{
public:
    enum LoadMode : int32_t
    {
        kLoadSingle = 0,
        kLoadAdditive = 1,
        kLoadFirstScene = 2,
    };

    LoadSceneOperation(void* scene, const core::string& levelPath, const core::string& sharedAssetsPath,
                       int32_t loadMode, bool needsImmediateCompletion);

    // What a scene load's creator does: queues the load and, for a single load,
    // an UnloadUnusedAssetsOperation behind it. An immediate (synchronous) load
    // is drained at once and null is answered; otherwise the caller owns the
    // answered reference.
    static LoadSceneOperation* CreateAndQueue(void* scene, const core::string& levelPath,
                                              const core::string& sharedAssetsPath, int32_t loadMode, bool synchronous);

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    void RunOnLoadingThread() override;
    bool IntegrateStep(int32_t budgetMs) override;
    void FinishOnMainThread() override;
    bool NeedsImmediateCompletion() override { return m_NeedsImmediateCompletion; }
    core::string Describe() override { return m_LevelPath; }

    int32_t GetLoadMode() const { return m_LoadMode; }
    const PostLoadQueue& GetSceneObjects() const { return m_SceneObjects; }

protected:
    ~LoadSceneOperation() override;

private:
    void ActivateScene();

    void* m_Scene;
    core::string m_LevelPath;
    core::string m_SharedAssetsPath;
    PostLoadQueue m_SceneObjects;
    int32_t m_LoadMode;
    bool m_AllowSceneActivation = true;
    bool m_ActivationStepPassed = false;
    bool m_NeedsImmediateCompletion;
};
