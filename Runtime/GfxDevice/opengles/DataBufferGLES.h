#pragma once
// DataBufferGLES: one GL buffer of the back end (vertex, index, constant or
// compute data) with the pool frames of its last allocation, update and GPU
// use. DataBufferPool recycles them: a released buffer becomes reusable only
// once the GPU has finished the last frame that read it, and a request takes
// the smallest free buffer that is big enough but not half again as big.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class GLApi;
class DataBufferPool;

// Roles of GL buffers; they pick the usage hint and the binding used to
// update them.
enum GLBufferUsage : int32_t
{
    kGLBufferStaticVertex = 0,
    kGLBufferDynamicVertex = 1,
    kGLBufferStreamVertex = 2,
    kGLBufferGpuVertex = 3,
    kGLBufferStaticIndex = 4,
    kGLBufferDynamicIndex = 5,
    kGLBufferStreamIndex = 6,
    kGLBufferStaticData = 7,
    kGLBufferConstant = 8,
    kGLBufferCompute = 9,
    kGLBufferScratch = 10,
    kGLBufferUsageCount = 11,
};

// GL usage hint of a usage (GL_DYNAMIC_DRAW for values outside 0..10).
uint32_t GLBufferUsageHint(int32_t usage);
// Update target index of a usage: 0 element array, 1 array, 2 copy write;
// 0xDEADDEAD for values outside 0..10.
uint32_t GLBufferUsageTargetIndex(int32_t usage, bool copyBuffer, bool ownTarget);

class DataBufferGLES
{
public:
    DataBufferGLES(DataBufferPool& pool, size_t size, int32_t usage, bool zero);
    ~DataBufferGLES();
    DataBufferGLES(const DataBufferGLES&) = delete;
    DataBufferGLES& operator=(const DataBufferGLES&) = delete;

    void Allocate(size_t size, const void* data);
    void EnsureCapacity(size_t size);
    void Upload(size_t offset, size_t size, const void* data);
    void* Map(size_t offset, size_t length, uint32_t access);
    void FlushMapped(size_t offset, size_t length);
    void Unmap();
    // FlushMapped then Unmap, with one binding of the buffer for both.
    void FlushMappedAndUnmap(size_t offset, size_t length);
    void CopyFrom(const DataBufferGLES& source, size_t sourceOffset, size_t offset, size_t size);
    void MarkUpdated();
    void MarkUsed();
    bool IsInFlight() const;
    // Back to the pool; the caller forgets the buffer.
    void Release();

    uint32_t Name() const { return m_Name; }
    size_t Capacity() const { return m_Capacity; }
    int32_t Usage() const { return m_Usage; }
    bool Allocated() const { return m_Allocated; }
    uint32_t UsedFrame() const { return m_UsedFrame; }
    // The generic target index its updates bind (GLBufferUsageTargetIndex for
    // this device's caps).
    uint32_t TargetIndex() const;

private:
    DataBufferPool& m_Pool;
    uint32_t m_Name = 0;
    size_t m_Capacity = 0;
    int32_t m_Usage = 0;
    uint32_t m_GLUsage = 0;
    bool m_Allocated = false;
    bool m_ReadOnlyMapping = false;
    uint32_t m_AllocatedFrame = 0;
    uint32_t m_UpdatedFrame = 0;
    uint32_t m_UsedFrame = 0;
};

class DataBufferPool
{
public:
    // The process's pool, made on first use.
    static DataBufferPool& Get();
    // Deletes every pending and free buffer and the pool itself.
    static void Shutdown();
    // Deletes every pending and free buffer and the fences, keeping the pool:
    // buffers still held by their owners point at it.
    void ReleaseUnused();

    // The GL layer the pool's buffers call; fence syncs are used when it has
    // them at ES 3 or desktop levels.
    void SetApi(GLApi* api);
    GLApi* Api() const { return m_Api; }

    DataBufferGLES* Acquire(size_t size, int32_t usage, bool zero);
    void Release(DataBufferGLES* buffer);
    // Once per frame, at present.
    void AdvanceFrame();

    uint32_t CurrentFrame() const { return m_CurrentFrame; }
    uint32_t CompletedFrame() const { return m_CompletedFrame; }
    size_t FreeCount(int32_t usage) const;
    size_t PendingCount() const { return m_Pending.size(); }

private:
    DataBufferPool() = default;
    ~DataBufferPool();
    void Trim();

    GLApi* m_Api = nullptr;
    bool m_UseFences = false;
    uint32_t m_CurrentFrame = 4;
    uint32_t m_CompletedFrame = 0;
    struct Fence
    {
        void* sync;
        uint32_t frame;
    };
    std::vector<Fence> m_Fences;
    std::vector<DataBufferGLES*> m_Pending;
    std::multimap<size_t, DataBufferGLES*> m_Free[kGLBufferUsageCount];
};
