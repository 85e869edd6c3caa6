#pragma once
// The GI kit's foundation: the allocator interface through which every kit
// object is allocated, the byte-stream interface its readers and writers run
// on, and the RGBX texture the precomputed data carries. It includes no engine
// header; the engine derives its own stream over engine files and installs the
// allocator it wants (AnsiAllocator by default).
//
// Threading: the installed allocator is set once at start-up, before any kit
// object exists, and must be safe to call from any thread. A stream belongs
// to one thread at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Geo
{
// Every kit allocation passes a tag naming what it is for, so a recording
// allocator can tell the blocks apart.
class IGeoAllocator
{
public:
    virtual void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* tag) = 0;
    virtual void Free(void* pointer, const char* file, int line, const char* tag) = 0;

protected:
    ~IGeoAllocator() = default;
};

// The C library's aligned allocation; alignments below 16 are raised to 16.
class AnsiAllocator final : public IGeoAllocator
{
public:
    void* Allocate(size_t size, size_t alignment, const char* file, int line, const char* tag) override;
    void Free(void* pointer, const char* file, int line, const char* tag) override;
};

// The allocator kit objects use; an AnsiAllocator of the kit's own until one
// is installed. Installing null restores that one.
void SetAllocator(IGeoAllocator* allocator);
IGeoAllocator& GetAllocator();
void* GeoAlloc(size_t size, size_t alignment, const char* file, int line, const char* tag);
void GeoFree(void* pointer, const char* file, int line, const char* tag);

#define GEO_ALIGNED_MALLOC(size, alignment, tag) ::Geo::GeoAlloc((size), (alignment), __FILE__, __LINE__, (tag))
#define GEO_FREE(pointer, tag) ::Geo::GeoFree((pointer), __FILE__, __LINE__, (tag))

// A positioned byte stream. Read and Write move whole elements and answer how
// many were moved; a stream that ran short or failed clears its ok flag.
class IGeoStream
{
public:
    virtual ~IGeoStream() = default;
    virtual size_t Read(void* destination, size_t elementSize, size_t count) = 0;
    // Makes written data durable where the stream buffers it; nothing to do
    // for streams that do not.
    virtual bool Flush() { return true; }
    virtual int64_t GetPosition() const = 0;
    virtual bool SetPosition(int64_t position) = 0;
    // Set by streams that know they reached their end on a read (the
    // engine's file stream never sets it).
    virtual bool IsEof() const = 0;
    virtual bool IsOk() const = 0;
    virtual size_t Write(const void* source, size_t elementSize, size_t count) = 0;
    // The stream's whole length in bytes; readers bound every count they read
    // by what is left (length − position) before they allocate.
    virtual int64_t GetLength() const = 0;
};

// Bytes the stream still holds after its position (0 when past its end).
int64_t BytesLeft(const IGeoStream& stream);

// A stream over bytes in memory: reads from a fixed block, or writes into a
// growing vector (the fixture writers and the fuzz target use it).
class MemoryStream : public IGeoStream
{
public:
    MemoryStream() = default;
    MemoryStream(const void* data, size_t size);
    size_t Read(void* destination, size_t elementSize, size_t count) override;
    int64_t GetPosition() const override { return m_Position; }
    bool SetPosition(int64_t position) override;
    bool IsEof() const override { return m_Eof; }
    bool IsOk() const override { return m_Ok; }
    size_t Write(const void* source, size_t elementSize, size_t count) override;
    int64_t GetLength() const override;

    const std::vector<uint8_t>& GetWritten() const { return m_Written; }

private:
    const uint8_t* m_Data = nullptr;
    size_t m_Size = 0;
    bool m_Reading = false;
    std::vector<uint8_t> m_Written;
    int64_t m_Position = 0;
    bool m_Ok = true;
    bool m_Eof = false;
};

// An RGBX texture of 32-bit texels (x unused), as the precomputed data stores
// the systems' RGB textures. Stored form: uint32 width, uint32 height, then
// width × height × 4 bytes.
class GeoRGBXTexture
{
public:
    static GeoRGBXTexture* Create();
    // Frees the pixels and the object through the kit allocator.
    void Release();

    // Replaces the contents with the stored form read from the stream; false
    // (texture left empty) when it is damaged or ran short. The argument picks
    // a mip level of the stored form: -1 is the whole texture, the only one
    // this kit stores.
    bool Load(IGeoStream& stream, int32_t level);
    bool Save(IGeoStream& stream) const;
    // Allocates width × height zeroed texels; false for negative sizes or
    // sizes whose product does not fit.
    bool Resize(int32_t width, int32_t height);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    uint32_t* GetPixels() { return m_Pixels; }
    const uint32_t* GetPixels() const { return m_Pixels; }

private:
    GeoRGBXTexture() = default;
    ~GeoRGBXTexture() = default;
    void FreePixels();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    uint32_t* m_Pixels = nullptr;
};
} // namespace Geo
