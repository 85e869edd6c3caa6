#pragma once
// UnloadUnusedAssetsOperation: closes the serialized files nothing uses any more
// on the loading thread, then runs the unused-asset pass on the main thread.
// The loading thread waits for that pass before it takes another operation, so
// no load reads while objects are being collected.
#include "Runtime/files/loading/PreloadManagerOperation.h"

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    // Makes the operation, queues it and answers it; the caller owns the
    // answered reference.
    static UnloadUnusedAssetsOperation* Create(bool includeManagedReferences);

    void RunOnLoadingThread() override;
    void FinishOnMainThread() override;
    bool LetsLoadingThreadContinue() override { return false; }
    core::string Describe() override { return core::string("UnloadUnusedAssets"); }

protected:
    explicit UnloadUnusedAssetsOperation(bool includeManagedReferences)
        : m_IncludeManagedReferences(includeManagedReferences)
    {
    }

private:
    bool m_IncludeManagedReferences;
};
