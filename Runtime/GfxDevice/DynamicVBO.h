#pragma once
// Per-frame vertex and index space for geometry rebuilt every frame. A caller
// opens a chunk (GetChunk), writes through the handle's pointers, closes it
// with the counts written (ReleaseChunk) and draws it, whole or in ranges,
// before the frame ends. A handle is valid only in the frame it was made in.
//
// Chunk IDs come from atomic counters, so several threads may open chunks in
// one frame; the quad-index scratch array is per thread for the same reason.
// GenericDynamicVBO's buffer lists belong to the thread that owns the device.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;
class GfxBuffer;
struct VertexDeclaration;

struct DynamicVBOChunkHandle
{
    void* vertexPointer = nullptr;
    void* indexPointer = nullptr;
    int32_t chunkID = -1;
    uint32_t frameStamp = 0; // bit 31: stamped with the render-thread counter
};

// A caller's sub-range of a chunk; firstVertex is in bytes from the chunk's
// first vertex.
struct DynamicVBODrawRange
{
    uint32_t stride = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
};

struct DynamicVBOChunk
{
    bool hasIndices = false;
    uint32_t stride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t mode = -1;
    GfxBuffer* vertexBuffer = nullptr;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
};

class DynamicVBO
{
public:
    // deviceDrawsQuads: the device draws quads natively (no conversion).
    DynamicVBO(GfxDevice* device, bool deviceDrawsQuads);
    virtual ~DynamicVBO();
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    virtual bool GetChunk(uint32_t stride, uint32_t vertexCount, uint32_t indexCount, int32_t mode,
                          DynamicVBOChunkHandle& handle);
    virtual void ReleaseChunk(DynamicVBOChunkHandle& handle, uint32_t verticesWritten, uint32_t indicesWritten);
    virtual void DrawChunk(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                           VertexDeclaration* declaration, const DynamicVBODrawRange* ranges, int32_t rangeCount);
    // Frame begin: the base step (SetRenderThreadFrame), then each back end's
    // own.
    virtual void BeginFrame(uint32_t frame);
    // Render-thread chunk counter 0, render-thread frame = frame + 1.
    static void SetRenderThreadFrame(uint32_t frame);

    bool IsChunkHandleValid(const DynamicVBOChunkHandle& handle) const;
    DynamicVBOChunkHandle NewChunkHandle();
    bool LastChunkSucceeded() const { return m_LastChunkSucceeded; }
    bool UsesRenderThreadCounter() const { return m_RenderThreadCounter; }

    // Called once per frame when it ends: resets the main-thread chunk counter
    // and answers the finished frame's number.
    static uint32_t AdvanceMainThreadFrame();
    static uint32_t CurrentMainThreadFrame();

protected:
    virtual DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create);
    virtual void* AllocateVertexSpace(size_t bytes, const DynamicVBOChunkHandle& handle) = 0;
    virtual void* AllocateIndexSpace(size_t bytes, const DynamicVBOChunkHandle& handle) = 0;
    virtual void DrawChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels,
                                   uint32_t availableChannels, VertexDeclaration* declaration, DrawRange* ranges,
                                   int32_t rangeCount, uint32_t stride) = 0;
    virtual void ReleaseChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t verticesWritten,
                                      uint32_t indicesWritten) = 0;

    void ConvertQuadsToTriangles(DynamicVBOChunkHandle& handle, DynamicVBOChunk& chunk);
    void ClosePendingDeviceChunk();

    GfxDevice* m_Device;
    bool m_DeviceDrawsQuads;
    bool m_LastChunkSucceeded = false;
    bool m_RenderThreadCounter;
};

// The implementation over ordinary device buffers, in one of two kinds.
// Exact buffers: every chunk gets a buffer of exactly its size, recycled by
// list position across frames. Areas (both area sizes not 0): chunks are cut
// one after another from vertex and index areas of the given sizes, each
// chunk writing only its own range, so a frame of many small chunks writes a
// few buffers instead of making one per chunk. An area is written from its
// start once per frame, which is when the device may give it fresh storage
// (the GPU may still read the last frame's); a chunk larger than an area gets
// an area of its own size. The areas' buffers are of the stream kind (usage
// 2). Every buffer carries the secondary usage flag, which tells the device
// that it is rewritten in small pieces every frame: the OpenGL ES device
// then writes it through a CPU copy and one sub-data upload per write
// instead of mapping it.
class GenericDynamicVBO : public DynamicVBO
{
public:
    GenericDynamicVBO(GfxDevice* device, bool deviceDrawsQuads);
    GenericDynamicVBO(GfxDevice* device, bool deviceDrawsQuads, size_t vertexAreaBytes, size_t indexAreaBytes);
    ~GenericDynamicVBO() override;

    void BeginFrame(uint32_t frame) override;

    size_t VertexBufferCount() const { return m_VertexBuffers.size(); }
    GfxBuffer* VertexBufferAt(size_t position) const { return m_VertexBuffers[position]; }
    size_t IndexBufferCount() const { return m_IndexBuffers.size(); }
    bool UsesAreas() const { return m_VertexAreaBytes != 0; }

protected:
    DynamicVBOChunk* GetChunkRecord(const DynamicVBOChunkHandle& handle, bool create) override;
    void* AllocateVertexSpace(size_t bytes, const DynamicVBOChunkHandle& handle) override;
    void* AllocateIndexSpace(size_t bytes, const DynamicVBOChunkHandle& handle) override;
    void DrawChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t requestedChannels, uint32_t availableChannels,
                           VertexDeclaration* declaration, DrawRange* ranges, int32_t rangeCount,
                           uint32_t stride) override;
    void ReleaseChunkInternal(const DynamicVBOChunkHandle& handle, uint32_t verticesWritten,
                              uint32_t indicesWritten) override;

private:
    GfxBuffer* EnsureBuffer(size_t position, size_t size, uint32_t kind, std::vector<GfxBuffer*>& list);
    // Areas: the next `bytes` of the list's current area (its start
    // raised to a multiple of alignment), moving to the next area when they
    // do not fit; the write pointer, or null.
    struct AreaCursor
    {
        int32_t position = -1;
        size_t offset = 0;
        // The last space cut: where it starts and how long it was asked for.
        const GfxBuffer* lastBuffer = nullptr;
        size_t lastOffset = 0;
        size_t lastBytes = 0;
        // Chunks cut from the current area and not released yet: a device
        // buffer has one write open at a time, so another chunk then takes a
        // fresh area.
        int32_t open = 0;
    };
    void* AllocateFromArea(size_t bytes, size_t alignment, uint32_t kind, std::vector<GfxBuffer*>& list,
                           AreaCursor& cursor, size_t areaBytes, GfxBuffer*& buffer, uint32_t& byteOffset);
    // A chunk's write ended: gives back the unwritten tail of its space when
    // it is the last one cut from the area (text and particles reserve for
    // the worst case).
    static void CloseArea(AreaCursor& cursor, const GfxBuffer* buffer, uint32_t byteOffset, size_t written);

    std::vector<GfxBuffer*> m_VertexBuffers;
    std::vector<GfxBuffer*> m_IndexBuffers;
    int32_t m_VertexCursor = -1;
    int32_t m_IndexCursor = -1;
    uint32_t m_VertexByteOffset = 0;
    uint32_t m_IndexByteOffset = 0;
    size_t m_VertexAreaBytes = 0;
    size_t m_IndexAreaBytes = 0;
    AreaCursor m_VertexArea;
    AreaCursor m_IndexArea;
    // The records of one frame's handles, by chunk ID, in blocks that never
    // move: a record already made is found without a lock (every chunk looks
    // its record up several times), and the lock serialises only making and
    // clearing them. A frame holds at most kMaxBlocks x kBlockRecords chunks
    // of one kind; an ID beyond gets no record, so its GetChunk fails.
    class RecordTable
    {
    public:
        static constexpr size_t kBlockRecords = 256;
        static constexpr size_t kMaxBlocks = 1024;

        DynamicVBOChunk* Find(size_t id) const
        {
            if (id >= m_Count.load(std::memory_order_acquire))
                return nullptr;
            return &m_Blocks[id / kBlockRecords].load(std::memory_order_acquire)[id % kBlockRecords];
        }
        DynamicVBOChunk* FindOrCreate(size_t id, std::mutex& lock);
        // Caller holds the lock; the blocks stay for the next frame.
        void Clear() { m_Count.store(0, std::memory_order_release); }
        ~RecordTable();

    private:
        std::atomic<size_t> m_Count{0}; // records in use: IDs below it are made
        std::atomic<DynamicVBOChunk*> m_Blocks[kMaxBlocks] = {};
    };
    // Records of main-thread handles by frame parity, and of render-thread
    // handles.
    std::unique_ptr<RecordTable[]> m_Records{new RecordTable[3]};
    std::mutex m_RecordMutex;
};
