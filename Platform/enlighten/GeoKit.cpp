/*
 * Routes the kit's allocations to one installed allocator, reads and writes bytes held in memory,
 * and moves a texture to and from a stream. GeoAlloc and GeoFree look the allocator up on each
 * call, so a block has to be freed while the allocator that made it is still the installed one. A
 * texture takes both its object and its pixels that way, from Create until Release. Load measures
 * the stored size against BytesLeft before Resize allocates, and Save writes the form Load reads.
 */
#include "Platform/enlighten/GeoKit.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace Geo
{
namespace
{
AnsiAllocator& KitOwnAllocator()
{
    // Built on first use, so an allocation made during another unit's static initialisation still
    // finds it.
    static AnsiAllocator s_Allocator;
    return s_Allocator;
}

std::atomic<IGeoAllocator*> s_Installed{nullptr};
} // namespace

void* AnsiAllocator::Allocate(size_t size, size_t alignment, const char*, int, const char*)
{
    if (alignment < 16)
        alignment = 16;
    // Only a power of two shares no bit with its predecessor: 32 & 31 is 0, while 48 & 47 is 32
    // and is refused.
    if ((alignment & (alignment - 1)) != 0)
        return nullptr;
    // aligned_alloc wants a size that is a multiple of the alignment; a
    // request so large that rounding it up wraps is refused.
    if (size > std::numeric_limits<size_t>::max() - alignment)
        return nullptr;
    // With alignment 16, 20 bytes become 32; a request for 0 bytes still takes one full unit of
    // 16.
    const size_t rounded = (size == 0 ? alignment : (size + alignment - 1) / alignment * alignment);
    return std::aligned_alloc(alignment, rounded);
}

void AnsiAllocator::Free(void* pointer, const char*, int, const char*)
{
    std::free(pointer);
}

void SetAllocator(IGeoAllocator* allocator)
{
    // Pairs with the acquire in GetAllocator: a thread that sees the pointer also sees the
    // allocator's finished construction.
    s_Installed.store(allocator, std::memory_order_release);
}

IGeoAllocator& GetAllocator()
{
    IGeoAllocator* installed = s_Installed.load(std::memory_order_acquire);
    return installed != nullptr ? *installed : KitOwnAllocator();
}

void* GeoAlloc(size_t size, size_t alignment, const char* file, int line, const char* tag)
{
    return GetAllocator().Allocate(size, alignment, file, line, tag);
}

void GeoFree(void* pointer, const char* file, int line, const char* tag)
{
    if (pointer != nullptr)
        GetAllocator().Free(pointer, file, line, tag);
}

int64_t BytesLeft(const IGeoStream& stream)
{
    // SetPosition accepts places past the end, which makes this negative; unclamped, Load's cast
    // to unsigned would turn it into a huge allowance.
    const int64_t left = stream.GetLength() - stream.GetPosition();
    return left > 0 ? left : 0;
}

MemoryStream::MemoryStream(const void* data, size_t size)
    : m_Data(static_cast<const uint8_t*>(data))
    , m_Size(size)
    , m_Reading(true)
{
}

size_t MemoryStream::Read(void* destination, size_t elementSize, size_t count)
{
    if (elementSize == 0 || count == 0)
        return 0;
    // A stream that writes also reads back its own bytes, from the same position, so rewind with
    // SetPosition first.
    const uint8_t* data = m_Reading ? m_Data : m_Written.data();
    const size_t size = m_Reading ? m_Size : m_Written.size();
    const size_t position = static_cast<size_t>(m_Position);
    const size_t left = position < size ? size - position : 0;
    // Dividing avoids overflow in count × elementSize. With 10 bytes left, three 4-byte elements
    // give 2: the position moves 8 and both flags change.
    const size_t whole = count <= left / elementSize ? count : left / elementSize;
    if (whole != 0)
        std::memcpy(destination, data + position, whole * elementSize);
    m_Position += static_cast<int64_t>(whole * elementSize);
    if (whole != count)
    {
        m_Eof = true;
        m_Ok = false;
    }
    return whole;
}

bool MemoryStream::SetPosition(int64_t position)
{
    if (position < 0)
        return false;
    m_Position = position;
    // Only the end flag is reset; a stream that once ran short stays not ok.
    m_Eof = false;
    return true;
}

size_t MemoryStream::Write(const void* source, size_t elementSize, size_t count)
{
    if (m_Reading)
    {
        m_Ok = false;
        return 0;
    }
    if (elementSize == 0 || count == 0)
        return 0;
    if (count > std::numeric_limits<size_t>::max() / elementSize)
    {
        m_Ok = false;
        return 0;
    }
    const size_t n = elementSize * count;
    const size_t position = static_cast<size_t>(m_Position);
    // Grows only past the current end, so overwriting the middle keeps the tail, and a gap left by
    // seeking ahead is filled with zeros.
    if (m_Written.size() < position + n)
        m_Written.resize(position + n);
    std::memcpy(m_Written.data() + position, source, n);
    m_Position += static_cast<int64_t>(n);
    return count;
}

int64_t MemoryStream::GetLength() const
{
    return static_cast<int64_t>(m_Reading ? m_Size : m_Written.size());
}

GeoRGBXTexture* GeoRGBXTexture::Create()
{
    void* memory = GEO_ALIGNED_MALLOC(sizeof(GeoRGBXTexture), 16, "GeoRGBXTexture");
    return memory != nullptr ? new (memory) GeoRGBXTexture() : nullptr;
}

void GeoRGBXTexture::Release()
{
    // Pixels go first, while the member is still alive, and the object's own memory last; the
    // pointer is dead afterwards.
    FreePixels();
    this->~GeoRGBXTexture();
    GEO_FREE(this, "GeoRGBXTexture");
}

void GeoRGBXTexture::FreePixels()
{
    GEO_FREE(m_Pixels, "GeoRGBXTexture pixels");
    m_Pixels = nullptr;
    m_Width = 0;
    m_Height = 0;
}

bool GeoRGBXTexture::Resize(int32_t width, int32_t height)
{
    FreePixels();
    if (width < 0 || height < 0)
        return false;
    const uint64_t texels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    // An empty size succeeds with no pixels and is kept as 0 × 0, even when asked for 5 × 0.
    if (texels == 0)
        return true;
    if (texels > std::numeric_limits<size_t>::max() / 4)
        return false;
    m_Pixels = static_cast<uint32_t*>(GEO_ALIGNED_MALLOC(static_cast<size_t>(texels) * 4, 16, "GeoRGBXTexture pixels"));
    if (m_Pixels == nullptr)
        return false;
    std::memset(m_Pixels, 0, static_cast<size_t>(texels) * 4);
    m_Width = width;
    m_Height = height;
    return true;
}

bool GeoRGBXTexture::Load(IGeoStream& stream, int32_t level)
{
    FreePixels();
    if (level != -1)
        return false;
    uint32_t size[2] = {};
    if (stream.Read(size, 4, 2) != 2 || size[0] > 0x7FFFFFFFu || size[1] > 0x7FFFFFFFu)
        return false;
    // Both sides are at most 2^31 − 1, so the product with 4 stays below 2^64. A 2 × 3 texture
    // needs 24 bytes left.
    const uint64_t bytes = static_cast<uint64_t>(size[0]) * size[1] * 4;
    if (bytes > static_cast<uint64_t>(BytesLeft(stream)))
        return false;
    if (!Resize(static_cast<int32_t>(size[0]), static_cast<int32_t>(size[1])))
        return false;
    if (bytes != 0 && stream.Read(m_Pixels, 4, static_cast<size_t>(bytes / 4)) != bytes / 4)
    {
        FreePixels();
        return false;
    }
    return true;
}

bool GeoRGBXTexture::Save(IGeoStream& stream) const
{
    const uint32_t size[2] = {static_cast<uint32_t>(m_Width), static_cast<uint32_t>(m_Height)};
    if (stream.Write(size, 4, 2) != 2)
        return false;
    const size_t texels = static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height);
    return texels == 0 || stream.Write(m_Pixels, 4, texels) == texels;
}
} // namespace Geo
