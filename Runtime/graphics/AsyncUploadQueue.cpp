/*
 * Streams texture data from disk to the graphics device through a ring buffer, without blocking
 * the thread that submits. A submitted request waits in m_Incoming, gets ring memory and a read
 * slot in IssueRead, passes through PollReads to m_Ready, and is uploaded and recycled by Process.
 * Slots are issued and polled in the same circular order. Requests are pooled, so a user keeps the
 * tag from submission along with the pointer; FinishRequest raises the tag to mark that use as
 * over. The ring is replaced or freed when no issued request is outstanding.
 */
#include "Runtime/graphics/AsyncUploadQueue.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/files/cache/AsyncReadManager.h"
#include "Runtime/files/loading/LoadingHooks.h"
#include "Runtime/graphics/SharedTextureData.h"
#include "Runtime/graphics/SoftwareTextureDecompressor.h"
#include "Runtime/graphics/Texture2D.h"

// A slot is free when its command is idle and its request is null; IssueReads tests both. The
// command lives here because the reader works on it while the read is pending.
struct AsyncResourceUploadQueue::ReadSlot
{
    AsyncReadCommand command;
    AsyncUploadRequest* request = nullptr;
};

namespace
{
class DefaultAsyncUploadQuality final : public IAsyncUploadQualityService
{
public:
    // Leaves both arguments as they are, so the defaults set by GetAsyncUploadQualityLimits hold.
    void GetAsyncUploadLimits(int32_t&, int32_t&) override {}
};
DefaultAsyncUploadQuality s_DefaultAsyncUploadQuality;
OwnerServiceSlot<IAsyncUploadQualityService> s_AsyncUploadQualitySlot("AsyncUploadQuality",
                                                                      s_DefaultAsyncUploadQuality);

// Copies the highest set bit of value - 1 into all lower bits, then adds one. 17 gives 16, then
// 31, then 32; an exact power such as 16 stays 16. Zero wraps round to 0, so callers must pass at
// least 1.
uint32_t AsyncUploadNextPowerOfTwo(uint32_t value)
{
    uint32_t v = value - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

// Ring space for all images of one prepared copy, with one spare pixel for uncompressed formats.
// IssueRead adds the same spare pixel after the loaded data. One 64-byte image at 4 bytes a pixel
// takes 68.
uint64_t AsyncUploadImageBytes(const AsyncUploadImage& image)
{
    const TextureFormat format = static_cast<TextureFormat>(image.format);
    return image.byteSize * static_cast<uint64_t>(image.imageCount) +
           (IsCompressedTextureFormat(format) ? 0 : static_cast<uint64_t>(GetBytesPerPixel(format)));
}

// A path from stored data may not climb out of the folder it names.
bool AsyncUploadPathIsConfined(const core::string& path)
{
    // Checks the path part by part, with both slash kinds as separators. A part that is exactly
    // two dots fails the path, while a name such as "a..b" passes. An empty path fails too.
    const char* part = path.c_str();
    while (*part != '\0')
    {
        const char* end = part;
        while (*end != '\0' && *end != '/' && *end != '\\')
            ++end;
        if (end - part == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part = *end == '\0' ? end : end + 1;
    }
    return !path.empty();
}

void AsyncUploadImageToDevice(GfxDevice* device, int32_t texID, const uint8_t* data, uint64_t dataSize, int32_t width,
                              int32_t height, int32_t format, int32_t levels, int32_t uploadFlags,
                              int32_t lightmapFormat, int32_t colorSpace)
{
    if (device == nullptr || data == nullptr)
        return;
    const TextureFormat textureFormat = static_cast<TextureFormat>(format);
    int64_t offset = 0;
    int32_t skipped = 0;
    // Leaves at least one level to upload: a mip limit of 3 on a texture with 2 levels becomes 1,
    // and a texture with one level skips none.
    const int32_t limit = GetTextureMipLimit() < levels - 1 ? GetTextureMipLimit() : levels - 1;
    static const uint8_t kFallbackPixel[4] = {255, 128, 128, 255};
    if (!SkipMipLevels(limit, textureFormat, levels, offset, width, height, skipped))
    {
        // When the levels can't be skipped, a single 1 x 1 pixel is uploaded in place of the
        // image. Size, format, level count and offset must change together, since the upload below
        // uses all of them.
        data = kFallbackPixel;
        dataSize = 4;
        width = height = 1;
        format = static_cast<int32_t>(TextureFormat::ARGB32);
        levels = 1;
        skipped = 0;
        offset = 0;
    }
    const uint32_t flags = static_cast<uint32_t>(uploadFlags) |
                           (static_cast<uint32_t>(lightmapFormat & 0xF) << kTextureUploadLightmapShift) |
                           (static_cast<uint32_t>(colorSpace) << kTextureUploadColorSpaceShift);
    // SkipMipLevels has already changed width and height to those of the first kept level, so the
    // data pointer, byte count and level count are reduced to match.
    device->UploadTexture2D(texID, kTexDim2D, data + offset,
                            static_cast<size_t>(dataSize - static_cast<uint64_t>(offset)), width, height, format,
                            levels - skipped, flags);
}

// Clearing the lowest set bit leaves zero for a power of two: 64 & 63 is 0, but 96 & 95 is 64.
// Zero also passes.
bool AsyncUploadIsPowerOfTwo(int32_t v)
{
    return (v & (v - 1)) == 0;
}

// One level of one image of a device-sized copy: block rows copied with
// their padding (decompress set and a compressed target), else a conversion
// through the blitter (scaled when decompress is clear).
void PrepareRequestLevel(const AsyncUploadRequest& request, const AsyncUploadImage& image, int32_t i, int32_t level,
                         bool decompress)
{
    const TextureFormat format = static_cast<TextureFormat>(request.format);
    // Sides halve with each level but stop at 1, so a 4 x 1 image at level 1 is 2 x 1.
    const int32_t w = image.width >> level > 0 ? image.width >> level : 1;
    const int32_t h = image.height >> level > 0 ? image.height >> level : 1;
    const TextureFormat target = static_cast<TextureFormat>(image.format);
    uint8_t* destination = image.data + static_cast<uint64_t>(i) * image.byteSize +
                           ComputeMipChainSize(image.width, image.height, target, level);
    // The source chain need not line up with the target's, so the level is chosen by size and then
    // held to the last level the request has.
    int32_t sourceLevel = FindMatchingMipLevel(request.width, request.height, w, h);
    const int32_t sourceLevels = request.LevelCount() > 0 ? request.LevelCount() : 1;
    if (sourceLevel > sourceLevels - 1)
        sourceLevel = sourceLevels - 1;
    const uint8_t* source = request.loadedData + static_cast<uint64_t>(i) * request.byteSize +
                            ComputeMipChainSize(request.width, request.height, format, sourceLevel);
    const int32_t sw = request.width >> sourceLevel > 0 ? request.width >> sourceLevel : 1;
    const int32_t sh = request.height >> sourceLevel > 0 ? request.height >> sourceLevel : 1;
    if (decompress && IsCompressedTextureFormat(target))
    {
        // Sizes are compared in whole blocks, because the copy works on block rows. With 4-pixel
        // blocks a side of 5 takes 2 blocks, so it still fits a target side of 8. No conversion to
        // a compressed target happens here.
        const int32_t block = GetFormatBlockSize(target);
        if ((sw + block - 1) / block <= (w + block - 1) / block &&
            (sh + block - 1) / block <= (h + block - 1) / block && target == format)
            CopyCompressedImagePadded(target, source, ComputeTextureSize(sw, sh, format), sw, sh, destination,
                                      ComputeTextureSize(w, h, target), w, h, true);
        return;
    }
    const ImageView view(w, h, w * GetBytesPerPixel(target), target, destination);
    ImageBuffer decoded;
    ImageView from;
    if (IsCompressedTextureFormat(format))
    {
        // The decoder's output is rounded up to multiples of four, so a 10 x 6 level decodes into
        // 12 x 8. The sub-image below cuts it back to 10 x 6, which keeps the extra pixels out of
        // the blit.
        const int32_t pw = (sw + 3) / 4 * 4;
        const int32_t ph = (sh + 3) / 4 * 4;
        decoded.Reformat(pw, ph, TextureFormat::RGBA32, true);
        if (!SoftwareTextureDecompressor(format, TextureFormat::RGBA32, sw, sh, source,
                                         static_cast<size_t>(ComputeTextureSize(sw, sh, format)), pw, ph,
                                         decoded.GetData()))
            return;
        from = ImageView::GetSubImage(decoded, 0, 0, sw, sh);
    }
    else
    {
        // ImageView takes a writable pointer, hence the cast; this view serves as the source of
        // the blit.
        from = ImageView(sw, sh, sw * GetBytesPerPixel(format), format, const_cast<uint8_t*>(source));
    }
    BlitImage(view, from, decompress ? BlitMode::Copy : BlitMode::Bilinear);
    // An unscaled copy may cover just part of the target. The size passed is the part holding real
    // pixels, held to the target's own size.
    if (decompress)
        ExtendImageEdges(view, sw < w ? sw : w, sh < h ? sh : h);
}

// The preparation step: device-sized copies of every image and level.
void PrepareRequestImages(AsyncUploadRequest& request)
{
    auto prepare = [&](const AsyncUploadImage& image, bool decompress)
    {
        // Views over ring memory: the copies write straight into it.
        for (int32_t i = 0; i < request.imageCount; ++i)
        {
            for (int32_t level = 0; level < image.levels; ++level)
                PrepareRequestLevel(request, image, i, level, decompress);
        }
    };
    // With lightmap format 6 the converted copy is not made, and UploadRequest uses the padded
    // image as the main texture instead. The two tests must stay in step, or the upload would read
    // ring memory that was never filled.
    if (request.LightmapFormat() != 6)
        prepare(request.convertedImage, false);
    prepare(request.paddedImage, true);
}

// Job entry point. The request and its ring memory must stay alive until jobFence is done, which
// is why PollReads holds the slot until then and the destructor waits on the fence.
void PrepareRequestImagesJob(void* data)
{
    PrepareRequestImages(*static_cast<AsyncUploadRequest*>(data));
}
} // namespace

// Packs the settings from the low bit up: levels 8 bits, aniso 6, dimension 4, lightmap format 4,
// filter 3, wrap 2, colour space 2. The masks stop a large value from spilling into its neighbour.
// Levels 1, aniso 1 and dimension 2 give 0x8101. UploadRequest shifts filter, aniso and wrap back
// out by hand, so a changed layout must be changed there too.
uint32_t MakeAsyncUploadSamplerWord(int32_t levels, int32_t aniso, int32_t dimension, int32_t lightmapFormat,
                                    int32_t filter, int32_t wrap, int32_t colorSpace)
{
    return (static_cast<uint32_t>(levels) & 0xFF) | ((static_cast<uint32_t>(aniso) & 0x3F) << 8) |
           ((static_cast<uint32_t>(dimension) & 0xF) << 14) | ((static_cast<uint32_t>(lightmapFormat) & 0xF) << 18) |
           ((static_cast<uint32_t>(filter) & 0x7) << 22) | ((static_cast<uint32_t>(wrap) & 0x3) << 25) |
           ((static_cast<uint32_t>(colorSpace) & 0x3) << 27);
}

// ---- Ring buffer ---------------------------------------------------------------------

UploadRingBuffer::UploadRingBuffer(uint32_t capacity)
    : m_Data(static_cast<uint8_t*>(std::aligned_alloc(16, capacity < 16 ? 16 : (capacity + 15) / 16 * 16)))
    , m_Capacity(capacity)
{
}

// The memory comes from aligned_alloc, so it is returned with free and not delete.
UploadRingBuffer::~UploadRingBuffer()
{
    std::free(m_Data);
}

// Returns n contiguous bytes, or null when they don't fit; a block is never split across the end.
// Live data runs from m_Read to m_Write. After a wrap it runs from m_Read to m_End and then from 0
// to m_Write, with m_Wrapped non-zero to tell the two layouts apart.
uint8_t* UploadRingBuffer::Allocate(uint32_t n)
{
    const uint32_t read = m_Read.load();
    const uint32_t write = m_Write.load();
    uint32_t free = 0;
    uint32_t placement = write;
    if (m_Wrapped.load() != 0)
    {
        // One byte is kept back so that a later block can't bring the write offset level with the
        // read offset while wrapped.
        free = read > write ? read - write - 1 : 0;
    }
    else if (read > write)
    {
        free = 0;
    }
    else
    {
        const uint32_t atEnd = m_Capacity - write;
        const uint32_t atStart = read < write ? read : m_Capacity;
        // The space at the end is preferred; the start is used when the end is too small and the
        // start is big enough. With capacity 100, read 60 and write 90, a request for 30 finds 10
        // at the end and 60 at the start, so it goes to offset 0. If neither fits, free stays
        // below n and the call fails.
        if (atEnd >= n || atStart < n)
        {
            free = atEnd;
        }
        else
        {
            free = atStart;
            placement = 0;
        }
    }
    if (free < n)
        return nullptr;
    if (placement == 0 && write != 0)
    {
        // Records where the older data stops, so that Release knows when to move the read offset
        // back to 0. The bytes from here to the capacity stay unused for this lap.
        m_End.store(write);
        m_Write.store(0);
        m_Wrapped.fetch_add(1);
    }
    m_Write.fetch_add(n);
    return m_Data + placement;
}

// Takes a byte count and no address, so it frees from the oldest end of the data. n is the size
// given to Allocate, which the queue keeps in the request's reserved field.
void UploadRingBuffer::Release(uint32_t n)
{
    if (m_Wrapped.load() != 0)
    {
        const uint32_t end = m_End.load();
        const uint32_t read = m_Read.load();
        const uint32_t toEnd = end > read ? end - read : 0;
        const uint32_t write = m_Write.load();
        // The older data is used up, so reading moves to the start and the ring is no longer
        // wrapped. Continuing with m_End 90 and a wrapped block of 30: the first Release(30) moves
        // read from 60 to 90, and the second sets it to 0 and then to 30.
        if (write != 0 && toEnd == 0)
        {
            m_Read.store(0);
            m_Wrapped.fetch_sub(1);
            m_Read.fetch_add(n < write ? n : write);
        }
        else
        {
            m_Read.fetch_add(n < toEnd ? n : toEnd);
        }
        return;
    }
    const uint32_t read = m_Read.load();
    const uint32_t write = m_Write.load();
    // The amount is held to what is in use, so the read offset can't pass the write offset.
    const uint32_t held = write > read ? write - read : 0;
    m_Read.fetch_add(n < held ? n : held);
}

// ---- Queue ---------------------------------------------------------------------------

AsyncResourceUploadQueue::AsyncResourceUploadQueue()
    : m_Slots(new ReadSlot[kReadSlots])
{
}

// Order matters here. Pending reads and running jobs still write to ring memory, so both are
// waited for before the requests and the ring are deleted.
AsyncResourceUploadQueue::~AsyncResourceUploadQueue()
{
    if (AsyncReadManager* reader = GetAsyncReadManager())
    {
        for (int32_t i = 0; i < kReadSlots; ++i)
            reader->WaitForCompletion(m_Slots[i].command);
    }
    // A request read but still being prepared belongs to its slot alone.
    for (int32_t i = 0; i < kReadSlots; ++i)
    {
        if (AsyncUploadRequest* request = m_Slots[i].request)
        {
            if (request->jobStarted)
                WaitJobSyncPoint(request->jobFence);
            delete request;
        }
    }
    delete[] m_Slots;
    delete m_Ring;
    for (AsyncUploadRequest* request : m_RequestPool)
        delete request;
    for (AsyncUploadRequest* request : m_Incoming)
        delete request;
    for (AsyncUploadRequest* request : m_Ready)
        delete request;
    delete m_Parked;
}

// Takes a recycled request if there is one, else makes a new one. A recycled request still holds
// values from its last use, so the caller must set the fields it relies on.
AsyncUploadRequest* AsyncResourceUploadQueue::AcquireRequest()
{
    AsyncUploadRequest* request = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_PoolLock);
        if (!m_RequestPool.empty())
        {
            request = m_RequestPool.back();
            m_RequestPool.pop_back();
        }
    }
    if (request == nullptr)
        request = new AsyncUploadRequest();
    // Keeps 0 from being the tag of a live request, also after the counter has wrapped round.
    if (request->tag.load() == 0)
        request->tag.store(1);
    return request;
}

uint32_t AsyncResourceUploadQueue::SubmitRequest(AsyncUploadRequest* request)
{
    // Read before the request is queued: from then on a thread running Process may finish it and
    // raise the tag, and the caller would get the wrong one.
    const uint32_t tag = request->tag.load();
    {
        std::lock_guard<std::mutex> guard(m_IncomingLock);
        m_Incoming.push_back(request);
    }
    m_Submitted.fetch_add(1);
    return tag;
}

// Reports the request stored on a texture, which may be finished already; callers compare the tag
// to find out. False means the object is not a texture or has no stored request.
bool AsyncResourceUploadQueue::GetPendingRequest(Object* object, AsyncUploadRequest*& request, uint32_t& tag)
{
    Texture* texture = ObjectCast<Texture>(object);
    if (texture == nullptr || texture->m_AsyncRequest == nullptr)
        return false;
    request = texture->m_AsyncRequest;
    tag = texture->m_AsyncRequestTag;
    return true;
}

// Ends one use of a request, whether it was uploaded or its read failed. It gives back the ring
// bytes, clears the per-use state and returns the request to the pool.
void AsyncResourceUploadQueue::FinishRequest(AsyncUploadRequest* request)
{
    if (m_Ring != nullptr && request->reserved != 0)
        m_Ring->Release(request->reserved);
    request->reserved = 0;
    request->texture = nullptr;
    request->jobStarted = false;
    ResetJobSyncPoint(request->jobFence);
    ++m_Processed;
    // This tells waiters that the request is done. It must come before the push below, since a
    // request in the pool can be taken and submitted again at once, and that use needs the new
    // tag.
    request->tag.fetch_add(1);
    std::lock_guard<std::mutex> guard(m_PoolLock);
    m_RequestPool.push_back(request);
}

// One turn of the queue. The time slice is tested between uploads, so a single large upload can
// overrun it, and a slice of 0 uploads nothing but still polls and issues reads.
void AsyncResourceUploadQueue::Process(GfxDevice* device, int32_t timeSliceMs, int32_t bufferSizeMB,
                                       int32_t waitTextureID)
{
    const auto start = std::chrono::steady_clock::now();
    const auto budget = std::chrono::milliseconds(timeSliceMs > 0 ? timeSliceMs : 0);
    PollReads();
    while (!m_Ready.empty() && std::chrono::steady_clock::now() - start < budget)
    {
        AsyncUploadRequest* request = m_Ready.front();
        m_Ready.pop_front();
        if (request->jobStarted)
            WaitJobSyncPoint(request->jobFence);
        UploadRequest(device, *request);
        // Copied first, because after FinishRequest another thread may already be refilling the
        // request.
        const int32_t texID = request->texID;
        FinishRequest(request);
        if (waitTextureID != 0 && texID == waitTextureID)
            break;
    }
    // Comes before IssueReads, which does nothing without a ring. The uploads above may also have
    // drained the ring, which is the moment it can be resized.
    UpdateRingBuffer(bufferSizeMB);
    IssueReads();
}

void AsyncResourceUploadQueue::UploadRequest(GfxDevice* device, AsyncUploadRequest& request)
{
    GLTextureSettings settings;
    settings.m_FilterMode = static_cast<int32_t>((request.flags >> 22) & 0x7);
    settings.m_Aniso = static_cast<int32_t>((request.flags >> 8) & 0x3F);
    settings.m_MipBias = request.mipBias;
    settings.m_WrapMode = static_cast<int32_t>((request.flags >> 25) & 0x3);
    ClampFilterForTextureFormat(settings, request.format);
    const bool hasMips = (request.flags & kAsyncUploadHasMips) != 0;
    const int32_t colorSpace = request.ColorSpace();
    const int32_t levels = request.LevelCount() > 0 ? request.LevelCount() : 1;
    const int32_t dimension = request.Dimension();
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (device == nullptr)
        return;
    switch (dimension)
    {
    case kTexDim2D:
    {
        device->DeleteTexture(request.texID);
        // No prepared copies, so the bytes read from disk go to the device as they are. The padded
        // texture, if asked for, gets the same data under its own ID.
        if ((request.flags & kAsyncUploadNeedsPreparedCopies) == 0)
        {
            AsyncUploadImageToDevice(device, request.texID, request.loadedData, request.byteSize, request.width,
                                     request.height, request.format, levels, request.uploadFlags,
                                     request.LightmapFormat(), colorSpace);
            const bool npot = !AsyncUploadIsPowerOfTwo(request.width) || !AsyncUploadIsPowerOfTwo(request.height);
            ApplySamplerSettings(settings, request.texID, kTexDim2D, hasMips, colorSpace, 2, npot);
            if ((request.flags & kAsyncUploadPaddedCopy) != 0)
            {
                device->DeleteTexture(request.paddedTexID);
                AsyncUploadImageToDevice(device, request.paddedTexID, request.loadedData, request.byteSize,
                                         request.width, request.height, request.format, levels, request.uploadFlags,
                                         request.LightmapFormat(), colorSpace);
                ApplySamplerSettings(settings, request.paddedTexID, kTexDim2D, hasMips, colorSpace, 2, npot);
            }
            break;
        }
        // Format 6 has no converted image, so the padded one becomes the main texture. The test
        // further down then avoids uploading it a second time.
        const AsyncUploadImage& primary = request.LightmapFormat() == 6 ? request.paddedImage : request.convertedImage;
        AsyncUploadImageToDevice(device, request.texID, primary.data, primary.byteSize, primary.width, primary.height,
                                 primary.format, primary.levels, request.uploadFlags, request.LightmapFormat(),
                                 colorSpace);
        // A prepared copy has its own level count and size, so mip use and the power-of-two test
        // come from the copy and not from the request.
        ApplySamplerSettings(settings, request.texID, kTexDim2D, primary.levels > 1, colorSpace, 2,
                             !AsyncUploadIsPowerOfTwo(primary.width) || !AsyncUploadIsPowerOfTwo(primary.height));
        if ((request.flags & kAsyncUploadPaddedCopy) != 0 && request.LightmapFormat() != 6)
        {
            const AsyncUploadImage& padded = request.paddedImage;
            device->DeleteTexture(request.paddedTexID);
            AsyncUploadImageToDevice(device, request.paddedTexID, padded.data, padded.byteSize, padded.width,
                                     padded.height, padded.format, padded.levels, request.uploadFlags,
                                     request.LightmapFormat(), colorSpace);
            ApplySamplerSettings(settings, request.paddedTexID, kTexDim2D, padded.levels > 1, colorSpace, 2,
                                 !AsyncUploadIsPowerOfTwo(padded.width) || !AsyncUploadIsPowerOfTwo(padded.height));
        }
        break;
    }
    case kTexDimCube:
        device->DeleteTexture(request.texID);
        device->UploadTextureCube(request.texID, request.loadedData, request.byteSize,
                                  static_cast<int32_t>(request.faceSize), request.width, request.format, levels,
                                  static_cast<uint32_t>(request.uploadFlags));
        break;
    case kTexDim3D:
        if (caps.texture3DSupported)
            device->UploadTexture3D(request.texID, request.loadedData, request.byteSize, request.width, request.height,
                                    request.depth, request.format, levels, static_cast<uint32_t>(request.uploadFlags));
        break;
    case kTexDim2DArray:
        if (caps.texture2DArraySupported)
            device->UploadTexture2DArray(request.texID, request.loadedData, request.sliceSize, request.width,
                                         request.height, request.depth, request.format, levels,
                                         static_cast<uint32_t>(request.uploadFlags));
        break;
    case kTexDimCubeArray:
        device->UploadTextureCubeArray(request.texID, request.loadedData, request.sliceSize, request.width,
                                       request.cubemapCount, request.format, levels,
                                       static_cast<uint32_t>(request.uploadFlags));
        break;
    default:
        EngineLog("AsyncResourceUpload failed.", 0, __FILE__, __LINE__, kLogModeErrorNoObject);
        return;
    }
    // 2D textures set their samplers in their own case above. The range test relies on the numeric
    // order of the dimension constants.
    if (dimension >= kTexDim3D && dimension <= kTexDimCubeArray)
        ApplySamplerSettings(settings, request.texID, dimension, hasMips, colorSpace, 2, false);
    if (!request.name.empty())
        device->SetTextureName(request.texID, request.name.c_str());
}

// Handles finished reads in issue order, starting at m_PollIndex, and stops at the first slot that
// is idle, still reading or still being prepared. A fast later read therefore waits for a slow
// earlier one.
void AsyncResourceUploadQueue::PollReads()
{
    for (int32_t i = 0; i < kReadSlots; ++i)
    {
        ReadSlot& slot = m_Slots[m_PollIndex];
        const int32_t status = slot.command.status.load();
        if (status == kAsyncReadPending || status == kAsyncReadIdle)
            return;
        AsyncUploadRequest* request = slot.request;
        if (status == kAsyncReadDone)
        {
            // The copies are made on a job worker; reads stay in order, so a
            // later slot waits behind this one until its job is done.
            if ((request->flags & kAsyncUploadNeedsPreparedCopies) != 0)
            {
                // The same slot is polled again on later calls until its job is done; this flag
                // keeps the job from being submitted twice.
                if (!request->jobStarted)
                {
                    request->jobStarted = true;
                    SubmitJob(request->jobFence, &PrepareRequestImagesJob, request, 0);
                }
                if (!IsJobSyncPointDone(request->jobFence))
                    return;
            }
            // Frees the slot for a new read, but the ring memory stays reserved until
            // FinishRequest.
            slot.request = nullptr;
            slot.command.status.store(kAsyncReadIdle);
            m_Ready.push_back(request);
        }
        else
        {
            // A failed read skips the upload but still goes through FinishRequest, so the
            // processed count keeps up and anyone waiting on the tag is let go.
            slot.request = nullptr;
            slot.command.status.store(kAsyncReadIdle);
            if (request->jobStarted)
                WaitJobSyncPoint(request->jobFence);
            ConsolePrintf("async texture load: failed to load %s from %s\n", request->name.c_str(),
                          request->filePath.c_str());
            FinishRequest(request);
        }
        m_PollIndex = (m_PollIndex + 1) % kReadSlots;
    }
}

void AsyncResourceUploadQueue::IssueReads()
{
    if (m_Ring == nullptr)
        return;
    // A request that found no slot or no ring space last time goes first, which keeps requests in
    // the order they were submitted.
    AsyncUploadRequest* request = m_Parked;
    m_Parked = nullptr;
    auto nextIncoming = [this]() -> AsyncUploadRequest*
    {
        std::lock_guard<std::mutex> guard(m_IncomingLock);
        if (m_Incoming.empty())
            return nullptr;
        AsyncUploadRequest* next = m_Incoming.front();
        m_Incoming.pop_front();
        return next;
    };
    if (request == nullptr)
        request = nextIncoming();
    while (request != nullptr)
    {
        ReadSlot* slot = &m_Slots[m_IssueIndex];
        // The next slot in turn is the one that may be used, even if others are free, since
        // PollReads walks the slots in this order. A null slot makes IssueRead park the request.
        if (slot->command.status.load() != kAsyncReadIdle || slot->request != nullptr)
            slot = nullptr;
        if (!IssueRead(request, slot))
            return;
        m_IssueIndex = (m_IssueIndex + 1) % kReadSlots;
        request = nextIncoming();
    }
}

// Returns false when the request had to be parked, and the caller then stops issuing. True means
// the slot was used, even for a request that can't be read.
bool AsyncResourceUploadQueue::IssueRead(AsyncUploadRequest* request, ReadSlot* slot)
{
    if (slot == nullptr)
    {
        m_Parked = request;
        return false;
    }
    const TextureFormat format = static_cast<TextureFormat>(request->format);
    const uint64_t loadedBytes = request->byteSize * static_cast<uint64_t>(request->imageCount);
    uint64_t bytes =
        loadedBytes + (IsCompressedTextureFormat(format) ? 0 : static_cast<uint64_t>(GetBytesPerPixel(format)));
    uint64_t convertedAt = 0;
    uint64_t paddedAt = 0;
    if ((request->flags & kAsyncUploadNeedsPreparedCopies) != 0)
    {
        // One block holds the loaded data, then the converted copy, then the padded copy. With 64
        // loaded bytes at 4 bytes a pixel and two 16-byte copies of the same kind, convertedAt is
        // 68, paddedAt is 88 and the total is 108.
        convertedAt = bytes;
        bytes += AsyncUploadImageBytes(request->convertedImage);
        paddedAt = bytes;
        bytes += AsyncUploadImageBytes(request->paddedImage);
    }
    // Rounded up to a multiple of 4, so 109 becomes 112.
    const uint64_t total = (bytes + 3) / 4 * 4;
    // The ring is int32-sized: a request past that can never be read.
    const bool readable = total <= 0x40000000u && AsyncUploadPathIsConfined(request->filePath);
    // Asks for a larger ring, but the growth happens in UpdateRingBuffer once the issued requests
    // are done. A parked request is not counted in m_Issued, so it doesn't hold that up.
    if (readable && total >= static_cast<uint64_t>(m_RingSize))
        m_RequiredSize = static_cast<int32_t>(total);
    uint8_t* data = nullptr;
    if (readable)
    {
        data = m_Ring->Allocate(static_cast<uint32_t>(total));
        if (data == nullptr)
        {
            m_Parked = request;
            return false;
        }
        // Kept so that FinishRequest gives back exactly this amount. An unreadable request
        // reserves nothing.
        request->reserved = static_cast<uint32_t>(total);
        request->loadedData = data;
        if ((request->flags & kAsyncUploadNeedsPreparedCopies) != 0)
        {
            request->convertedImage.data = data + convertedAt;
            request->paddedImage.data = data + paddedAt;
        }
    }
    slot->request = request;
    slot->command.path = request->filePath;
    slot->command.buffer = data;
    // The disk read fills the first part of the block; the space for the copies is written later
    // by the job.
    slot->command.size = loadedBytes;
    slot->command.offset = request->fileOffset;
    ++m_Issued;
    AsyncReadManager* reader = GetAsyncReadManager();
    // The failure is placed in the slot and not handled here, so PollReads reports it in turn and
    // counts it as processed.
    if (!readable || reader == nullptr)
        slot->command.status.store(kAsyncReadFailed);
    else
        reader->Request(slot->command);
    return true;
}

// Runs its changes when issued and processed counts match. No request holds ring memory then, so
// the ring can be deleted.
void AsyncResourceUploadQueue::UpdateRingBuffer(int32_t bufferSizeMB)
{
    if (m_Issued != m_Processed)
        return;
    int32_t expected = m_Issued;
    // If the submitted count matches too, nothing is waiting, so the ring is freed and the
    // counters restart at 0. With 3 issued, 3 processed and 4 submitted the exchange fails and the
    // ring is kept for the fourth. The atomic exchange means a submission arriving at this moment
    // isn't lost from the count.
    if (m_Submitted.compare_exchange_strong(expected, 0))
    {
        delete m_Ring;
        m_Ring = nullptr;
        m_RingSize = m_RequiredSize = 0;
        m_Issued = m_Processed = 0;
        return;
    }
    // Megabytes to bytes in 64 bits, so 4 becomes 4194304 and a huge setting can't overflow before
    // it is capped below. A zero or negative setting leaves the size to the largest request.
    const int64_t configured = static_cast<int64_t>(bufferSizeMB > 0 ? bufferSizeMB : 0) << 20;
    if (configured > m_RequiredSize)
        m_RequiredSize = static_cast<int32_t>(configured > 0x40000000 ? 0x40000000 : configured);
    if (m_RequiredSize > m_RingSize || m_Ring == nullptr)
    {
        delete m_Ring;
        m_RingSize = m_RequiredSize > 16 ? m_RequiredSize : 16;
        // The capacity is rounded up while m_RingSize keeps the size asked for: a need of 5 MB
        // gives a ring of 8 MB.
        m_Ring = new UploadRingBuffer(AsyncUploadNextPowerOfTwo(static_cast<uint32_t>(m_RingSize)));
    }
}

// Drives the queue on the calling thread until the given use of the request is over. Between turns
// it blocks on what holds up the next slot, a read or a preparation job, to avoid spinning.
void AsyncResourceUploadQueue::WaitForRequest(GfxDevice* device, int32_t texID, AsyncUploadRequest* request,
                                              uint32_t tag, int32_t bufferSizeMB)
{
    while (!IsRequestDone(request, tag))
    {
        Process(device, 2, bufferSizeMB, texID);
        if (IsRequestDone(request, tag))
            return;
        ReadSlot& slot = m_Slots[m_PollIndex];
        AsyncReadManager* reader = GetAsyncReadManager();
        if (slot.command.IsPending() && reader != nullptr)
            reader->WaitForCompletion(slot.command);
        else if (slot.request != nullptr && slot.request->jobStarted)
            WaitJobSyncPointKeep(slot.request->jobFence);
        else if (m_Ready.empty() && slot.request == nullptr && m_Parked == nullptr)
        {
            std::lock_guard<std::mutex> guard(m_IncomingLock);
            // Nothing in flight and nothing to issue: the request is not ours.
            if (m_Incoming.empty())
                return;
        }
    }
}

// Created on first use and never deleted, so it stays valid for code that runs during program
// exit.
AsyncResourceUploadQueue& GetAsyncResourceUploadQueue()
{
    static AsyncResourceUploadQueue* s_Queue = new AsyncResourceUploadQueue();
    return *s_Queue;
}

// ---- Hooks ---------------------------------------------------------------------------

namespace
{
int32_t AsyncUploadBufferSizeMB()
{
    int32_t timeSlice = 0;
    int32_t bufferSize = 0;
    GetAsyncUploadQualityLimits(timeSlice, bufferSize);
    return bufferSize;
}

} // namespace

// Fills a pooled request from the texture and queues it. The texture keeps both pointer and tag,
// because the pointer alone can't tell this use from a later one.
bool StartStreamedTextureUpload(Texture& texture, int32_t depthOrLayers, int32_t mipsToSkip)
{
    AsyncResourceUploadQueue& queue = GetAsyncResourceUploadQueue();
    AsyncUploadRequest* request = queue.AcquireRequest();
    const GLTextureSettings& settings = texture.GetSettings();
    request->texID = texture.GetStoredTextureID();
    request->paddedTexID = 0;
    request->name = texture.GetName();
    request->width = texture.GetDataWidth();
    request->height = texture.GetDataHeight();
    request->depth = depthOrLayers;
    request->mipBias = settings.m_MipBias;
    request->flags = MakeAsyncUploadSamplerWord(texture.GetMipmapCount(), settings.m_Aniso, texture.GetDimension(),
                                                texture.GetLightmapFormat(), settings.m_FilterMode, settings.m_WrapMode,
                                                texture.GetActiveTextureColorSpace());
    request->mipsToSkip = mipsToSkip;
    request->uploadFlags = depthOrLayers;
    request->texture = &texture;
    request->imageCount = 1;
    // Clears copies left from an earlier use. FillAsyncUploadRequest runs after these defaults, so
    // the values it sets are the ones submitted.
    request->convertedImage = AsyncUploadImage();
    request->paddedImage = AsyncUploadImage();
    texture.FillAsyncUploadRequest(*request, mipsToSkip);
    texture.m_AsyncRequestTag = queue.SubmitRequest(request);
    texture.m_AsyncRequest = request;
    return true;
}

// Waits if the upload is still going, through the device when there is one. Without a device the
// queue is driven here with null, so requests complete without being uploaded.
bool FinishStreamedTextureUpload(Texture& texture)
{
    AsyncResourceUploadQueue& queue = GetAsyncResourceUploadQueue();
    if (!AsyncResourceUploadQueue::IsRequestDone(texture.m_AsyncRequest, texture.m_AsyncRequestTag))
    {
        if (GfxDevice* device = CurrentGfxDevice())
            device->SyncAsyncResourceUpload(texture.GetStoredTextureID(), texture.m_AsyncRequest,
                                            static_cast<int32_t>(texture.m_AsyncRequestTag), AsyncUploadBufferSizeMB());
        else
            queue.WaitForRequest(nullptr, texture.GetStoredTextureID(), texture.m_AsyncRequest,
                                 texture.m_AsyncRequestTag, AsyncUploadBufferSizeMB());
    }
    // The request may now serve another texture, so the link is dropped; GetPendingRequest then
    // reports nothing for this texture.
    texture.m_AsyncRequest = nullptr;
    return true;
}

namespace
{
// Gives out the request as an opaque record with its tag as a ticket. The upload is over once
// AsyncUploadCurrentTicket returns something else for that record.
bool AsyncUploadInFlight(Object& object, void** record, int32_t* ticket)
{
    AsyncUploadRequest* request = nullptr;
    uint32_t tag = 0;
    if (!AsyncResourceUploadQueue::GetPendingRequest(&object, request, tag) ||
        AsyncResourceUploadQueue::IsRequestDone(request, tag))
        return false;
    *record = request;
    *ticket = static_cast<int32_t>(tag);
    return true;
}

// Reading a finished record works because finished requests go back to the pool and are not
// deleted while the queue lives.
int32_t AsyncUploadCurrentTicket(void* record)
{
    return static_cast<int32_t>(static_cast<AsyncUploadRequest*>(record)->tag.load());
}
} // namespace

void InstallAsyncUploadQueueHooks()
{
    TextureUploadHooks loadingHooks;
    loadingHooks.uploadInFlight = &AsyncUploadInFlight;
    loadingHooks.currentTicket = &AsyncUploadCurrentTicket;
    loadingHooks.refreshUploadLimits = &ProcessAsyncUploadsForQuality;
    SetTextureUploadHooks(loadingHooks);
}

OwnerServiceSlot<IAsyncUploadQualityService>& AsyncUploadQualityServiceSlot()
{
    return s_AsyncUploadQualitySlot;
}

void GetAsyncUploadQualityLimits(int32_t& timeSliceMs, int32_t& bufferSizeMB)
{
    // Defaults are set before the service is asked, so a service that changes neither value yields
    // 2 ms and 4 MB.
    timeSliceMs = 2;
    bufferSizeMB = 4;
    s_AsyncUploadQualitySlot.Get().GetAsyncUploadLimits(timeSliceMs, bufferSizeMB);
}

// Reads the limits anew on each call, so a changed quality setting takes effect at the next one.
// Without a device it does nothing.
void ProcessAsyncUploadsForQuality()
{
    int32_t timeSlice = 0;
    int32_t bufferSize = 0;
    GetAsyncUploadQualityLimits(timeSlice, bufferSize);
    if (GfxDevice* device = CurrentGfxDevice())
        device->AsyncResourceUpload(timeSlice, bufferSize, 0);
}
