#pragma once
// The asynchronous texture upload queue. Textures whose pixels live in a side
// file submit a request; the queue reads the bytes with the asynchronous file
// reader into one ring buffer (at most 32 reads in flight), prepares
// device-sized copies on a job worker when the texture needs them (polling
// moves on only once that job is done), uploads in submission
// order within a time slice, and bumps the request's tag when it is finished
// (uploaded or failed). The ring exists only while requests are pending.
//
// Threads: submitting and IsRequestDone on any thread; Process (polling,
// issuing, uploading, ring changes) on one thread at a time, the render
// thread when rendering is threaded, else the main thread.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/core/Jobs/JobTypes.h"
#include "Runtime/core/Utilities/OwnerService.h"
#include "Runtime/graphics/TextureFormat.h"

class GfxDevice;
class Object;
class Texture;
struct AsyncReadCommand;

// Bits of AsyncUploadRequest::flags above the sampler word.
constexpr uint32_t kAsyncUploadNeedsPreparedCopies = 1u << 29;
constexpr uint32_t kAsyncUploadPaddedCopy = 1u << 30;
constexpr uint32_t kAsyncUploadHasMips = 1u << 31;

// Packs the sampler word: bits 0-7 level count, 8-13 anisotropy, 14-17
// dimension, 18-21 lightmap format, 22-24 filter, 25-26 wrap, 27-28 colour space.
uint32_t MakeAsyncUploadSamplerWord(int32_t levels, int32_t aniso, int32_t dimension, int32_t lightmapFormat,
                                    int32_t filter, int32_t wrap, int32_t colorSpace);

struct AsyncUploadImage
{
    uint8_t* data = nullptr;
    uint64_t byteSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageCount = 0;
    int32_t format = 0;
    int32_t levels = 0;
};

struct AsyncUploadRequest
{
    int32_t texID = 0;
    int32_t paddedTexID = 0;
    uint64_t byteSize = 0;
    uint64_t faceSize = 0;
    uint64_t sliceSize = 0;
    int32_t imageCount = 1;
    int32_t cubemapCount = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 1;
    int32_t uploadFlags = 0;
    float mipBias = 0.0f;
    int32_t format = 0;
    uint32_t flags = 0;
    uint8_t* loadedData = nullptr;
    AsyncUploadImage paddedImage;
    AsyncUploadImage convertedImage;
    Texture* texture = nullptr;
    uint64_t fileOffset = 0;
    std::atomic<uint32_t> tag{1};
    uint32_t reserved = 0;
    int32_t mipsToSkip = 0;
    // The job that makes the prepared copies once the bytes are read; the
    // upload waits for it.
    JobSyncPoint jobFence;
    bool jobStarted = false;
    core::string filePath;
    core::string name;

    int32_t LevelCount() const { return static_cast<int32_t>(flags & 0xFF); }
    int32_t Dimension() const { return static_cast<int32_t>((flags >> 14) & 0xF); }
    int32_t LightmapFormat() const { return static_cast<int32_t>((flags >> 18) & 0xF); }
    int32_t ColorSpace() const { return static_cast<int32_t>((flags >> 27) & 0x3); }
};

// A ring of one writer and one reader that releases in allocation order.
class UploadRingBuffer
{
public:
    explicit UploadRingBuffer(uint32_t capacity);
    ~UploadRingBuffer();
    UploadRingBuffer(const UploadRingBuffer&) = delete;
    UploadRingBuffer& operator=(const UploadRingBuffer&) = delete;

    // Null when n contiguous bytes are not free.
    uint8_t* Allocate(uint32_t n);
    void Release(uint32_t n);

    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetReadOffset() const { return m_Read.load(); }
    uint32_t GetWriteOffset() const { return m_Write.load(); }
    uint32_t GetWrapped() const { return m_Wrapped.load(); }
    uint8_t* GetData() const { return m_Data; }

private:
    uint8_t* m_Data = nullptr;
    uint32_t m_Capacity = 0;
    std::atomic<uint32_t> m_Read{0};
    std::atomic<uint32_t> m_Write{0};
    std::atomic<uint32_t> m_Wrapped{0};
    std::atomic<uint32_t> m_End{0};
};

class AsyncResourceUploadQueue
{
public:
    static constexpr int32_t kReadSlots = 32;

    AsyncResourceUploadQueue();
    ~AsyncResourceUploadQueue();
    AsyncResourceUploadQueue(const AsyncResourceUploadQueue&) = delete;
    AsyncResourceUploadQueue& operator=(const AsyncResourceUploadQueue&) = delete;

    AsyncUploadRequest* AcquireRequest();
    // Returns the tag current at submission.
    uint32_t SubmitRequest(AsyncUploadRequest* request);
    static bool IsRequestDone(const AsyncUploadRequest* request, uint32_t tag)
    {
        return request == nullptr || request->tag.load() != tag;
    }
    // The pending request of a texture; false for other objects or none.
    static bool GetPendingRequest(Object* object, AsyncUploadRequest*& request, uint32_t& tag);

    void Process(GfxDevice* device, int32_t timeSliceMs, int32_t bufferSizeMB, int32_t waitTextureID);
    // Processes in 2 ms slices until the request is done.
    void WaitForRequest(GfxDevice* device, int32_t texID, AsyncUploadRequest* request, uint32_t tag,
                        int32_t bufferSizeMB);

    const UploadRingBuffer* GetRing() const { return m_Ring; }
    int32_t GetRingSize() const { return m_RingSize; }
    int32_t GetIssued() const { return m_Issued; }
    int32_t GetProcessed() const { return m_Processed; }

private:
    struct ReadSlot;

    void PollReads();
    void IssueReads();
    bool IssueRead(AsyncUploadRequest* request, ReadSlot* slot);
    void UpdateRingBuffer(int32_t bufferSizeMB);
    void UploadRequest(GfxDevice* device, AsyncUploadRequest& request);
    void FinishRequest(AsyncUploadRequest* request);

    int32_t m_Issued = 0;
    int32_t m_Processed = 0;
    std::atomic<int32_t> m_Submitted{0};
    int32_t m_RingSize = 0;
    int32_t m_RequiredSize = 0;
    int32_t m_PollIndex = 0;
    int32_t m_IssueIndex = 0;
    std::mutex m_IncomingLock;
    std::deque<AsyncUploadRequest*> m_Incoming;
    std::deque<AsyncUploadRequest*> m_Ready;
    AsyncUploadRequest* m_Parked = nullptr;
    ReadSlot* m_Slots = nullptr;
    UploadRingBuffer* m_Ring = nullptr;
    std::mutex m_PoolLock;
    std::vector<AsyncUploadRequest*> m_RequestPool;
};

AsyncResourceUploadQueue& GetAsyncResourceUploadQueue();

// Texture::StartStreamedUpload: false when the request could not be queued.
bool StartStreamedTextureUpload(Texture& texture, int32_t depthOrLayers, int32_t mipsToSkip);
// Texture::FinishStreamedUpload: waits for the texture's pending request;
// true once it is done.
bool FinishStreamedTextureUpload(Texture& texture);
// Installs the loading thread's hold on textures whose upload is in flight.
// The textures module's start-up calls it once.
void InstallAsyncUploadQueueHooks();
// The upload-limit quality values (asyncUploadTimeSlice ms,
// asyncUploadBufferSize MB): an owner service. Owner: Runtime/renderers (the
// quality settings' class start-up). The null object keeps the defaults
// (nothing is skipped, so it logs nothing).
class IAsyncUploadQualityService
{
public:
    // timeSliceMs, bufferSizeMB: the defaults on entry; left as they are when
    // no quality level holds limits.
    virtual void GetAsyncUploadLimits(int32_t& timeSliceMs, int32_t& bufferSizeMB) = 0;

protected:
    ~IAsyncUploadQualityService() = default;
};
OwnerServiceSlot<IAsyncUploadQualityService>& AsyncUploadQualityServiceSlot();
// The current limits: the service's answer, else 2 ms and 4 MB.
void GetAsyncUploadQualityLimits(int32_t& timeSliceMs, int32_t& bufferSizeMB);
// Runs the queue with the current quality level's limits (start of frame and
// each loading pump step).
void ProcessAsyncUploadsForQuality();
