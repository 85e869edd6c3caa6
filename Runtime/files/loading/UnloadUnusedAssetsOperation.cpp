/*
 * Creates and queues an operation whose loading-thread step closes files and whose main-thread
 * step runs the whole collection pass and only then reports full progress.
 */
#include "Runtime/files/loading/UnloadUnusedAssetsOperation.h"

#include "Runtime/files/loading/PreloadQueue.h"
#include "Runtime/files/loading/UnusedAssetCollector.h"
#include "Runtime/files/persistent/PersistentManager.h"

UnloadUnusedAssetsOperation* UnloadUnusedAssetsOperation::Create(bool includeManagedReferences)
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation(includeManagedReferences);
    PreloadQueue::Instance().Add(*operation);
    return operation;
}

void UnloadUnusedAssetsOperation::RunOnLoadingThread()
{
    // Without a persistent manager this step does nothing, and the main-thread step still runs.
    if (PersistentManager* manager = PersistentManagerInstance())
        manager->CloseUnusedFiles();
}

void UnloadUnusedAssetsOperation::FinishOnMainThread()
{
    UnloadUnusedAssets(m_IncludeManagedReferences);
    SetProgress(1.0f);
}
