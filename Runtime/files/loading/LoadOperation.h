#pragma once
// LoadOperation: a load whose objects the loading thread reads and the main
// thread activates a few at a time. Two single-producer single-consumer queues
// carry them across: the ready queue (instance IDs to activate) and the upload
// queue (textures whose GPU upload was in flight when they were read, activated
// only once it has finished). The loading thread fills them; IntegrateStep
// empties them within the frame's budget and never blocks on the pending-objects
// lock: when another thread holds it, the step ends for this frame.
#include <cstdint>

#include "Runtime/files/loading/LoadedObjectQueue.h"
#include "Runtime/files/loading/PreloadManagerOperation.h"
#include "Runtime/objects/BaseObject.h"

class LoadOperation : public PreloadManagerOperation
{
public:
    // One upload-queue entry: the texture's upload record, the ticket the record
    // showed when queued, the texture.
    struct UploadEntry
    {
        void* record;
        int64_t ticket;
        InstanceID instanceID;
        int32_t padding;
    };
    static_assert(sizeof(UploadEntry) == 24, "upload entries are 24 bytes");
    static constexpr uint32_t kReadyFirstBlockBytes = 4096;
    static constexpr uint32_t kUploadFirstBlockBytes = 32768;

    bool IntegrateStep(int32_t budgetMs) override;
    void FinishOnMainThread() override;

    // The read callback of the operation's loads (loading thread): textures with
    // an upload in flight go to the upload queue, animation clips, textures and
    // meshes to the ready queue at once; other objects wait for the end of the
    // loading-thread step. The user data is the operation.
    static void ObjectRead(Object* object, void* userData);
    // Queues every pending object whose read is complete for activation.
    void CollectReadObjects();

    LoadedObjectQueue& GetReadyQueue() { return m_Ready; }
    LoadedObjectQueue& GetUploadQueue() { return m_Upload; }

protected:
    LoadOperation();
    ~LoadOperation() override;

private:
    LoadedObjectQueue m_Ready;
    LoadedObjectQueue m_Upload;
};
