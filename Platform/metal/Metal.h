#pragma once
// The Metal stand-in: devices, resources, command queues and encoders that run
// no GPU. Buffers and textures are host memory; load-action clears, multisample
// resolves, blits, copies, GetBytes and ReplaceRegion are real. Draws and
// dispatches are recorded as text lines on the device (EncodedCommands), not
// rasterised.
//
// Command buffers complete in the order they were enqueued on the device's
// simulated GPU thread, which runs the buffer's work and then its completion
// handlers. Tests pause that thread and step it (PauseGpu, CompleteOldest).
//
// At run time there is no device: CreateSystemDefaultDevice answers null until
// a test installs one, so the player keeps OpenGL ES.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/metal/Object.h"

namespace metal
{
// Pixel formats by the framework's numbers.
enum PixelFormat : uint32_t
{
    kPixelFormatInvalid = 0,
    kPixelFormatA8Unorm = 1,
    kPixelFormatR8Unorm = 10,
    kPixelFormatR8Unorm_sRGB = 11,
    kPixelFormatR16Unorm = 20,
    kPixelFormatR16Float = 25,
    kPixelFormatRG8Unorm = 30,
    kPixelFormatRG8Unorm_sRGB = 31,
    kPixelFormatB5G6R5Unorm = 40,
    kPixelFormatA1BGR5Unorm = 41,
    kPixelFormatABGR4Unorm = 42,
    kPixelFormatR32Uint = 53,
    kPixelFormatR32Float = 55,
    kPixelFormatRG16Unorm = 60,
    kPixelFormatRG16Float = 65,
    kPixelFormatRGBA8Unorm = 70,
    kPixelFormatRGBA8Unorm_sRGB = 71,
    kPixelFormatBGRA8Unorm = 80,
    kPixelFormatBGRA8Unorm_sRGB = 81,
    kPixelFormatRGB10A2Unorm = 90,
    kPixelFormatRG11B10Float = 92,
    kPixelFormatRGB9E5Float = 93,
    kPixelFormatRG32Uint = 103,
    kPixelFormatRG32Float = 105,
    kPixelFormatRGBA16Unorm = 110,
    kPixelFormatRGBA16Uint = 113,
    kPixelFormatRGBA16Float = 115,
    kPixelFormatRGBA32Uint = 123,
    kPixelFormatRGBA32Float = 125,
    kPixelFormatPVRTC_RGB_2BPP = 160,
    kPixelFormatPVRTC_RGBA_4BPP_sRGB = 167,
    kPixelFormatEAC_R11Unorm = 170,
    kPixelFormatETC2_RGB8A1_sRGB = 183,
    kPixelFormatASTC_4x4_sRGB = 186,
    kPixelFormatASTC_12x12_LDR = 218,
    kPixelFormatGBGR422 = 240,
    kPixelFormatDepth32Float = 252,
    kPixelFormatStencil8 = 253,
};

// Size of a pixel (uncompressed) or of a block (compressed) in bytes, and the
// block's width and height in pixels; 0 bytes for formats the kit cannot store.
struct PixelFormatLayout
{
    uint32_t bytes = 0;
    uint32_t blockWidth = 1;
    uint32_t blockHeight = 1;
};
PixelFormatLayout LayoutOfPixelFormat(uint32_t format);
// Bytes of one image of the format at the size, in whole blocks.
size_t BytesPerImage(uint32_t format, uint32_t width, uint32_t height);

enum TextureType : uint32_t
{
    kTextureType1D = 0,
    kTextureType2D = 2,
    kTextureType2DArray = 3,
    kTextureType2DMultisample = 4,
    kTextureTypeCube = 5,
    kTextureType3D = 7,
};

enum TextureUsage : uint32_t
{
    kTextureUsageShaderRead = 1,
    kTextureUsageShaderWrite = 2,
    kTextureUsageRenderTarget = 4,
};

enum LoadAction : uint32_t
{
    kLoadActionDontCare = 0,
    kLoadActionLoad = 1,
    kLoadActionClear = 2,
};

enum StoreAction : uint32_t
{
    kStoreActionDontCare = 0,
    kStoreActionStore = 1,
    kStoreActionMultisampleResolve = 2,
    kStoreActionStoreAndMultisampleResolve = 3,
};

// Feature sets the device is asked about.
enum FeatureSet : uint32_t
{
    kFeatureSet_iOS_GPUFamily1_v1 = 0,
    kFeatureSet_iOS_GPUFamily2_v1 = 1,
    kFeatureSet_iOS_GPUFamily1_v2 = 2,
    kFeatureSet_iOS_GPUFamily2_v2 = 3,
    kFeatureSet_iOS_GPUFamily3_v1 = 4,
    kFeatureSet_iOS_GPUFamily3_v2 = 10,
};

struct Origin
{
    uint32_t x = 0, y = 0, z = 0;
};
struct Size
{
    uint32_t width = 1, height = 1, depth = 1;
};
struct Region
{
    Origin origin;
    Size size;
};
struct Viewport
{
    double originX = 0, originY = 0, width = 0, height = 0, znear = 0, zfar = 1;
};
struct ScissorRect
{
    uint32_t x = 0, y = 0, width = 0, height = 0;
};
struct ClearColor
{
    double red = 0, green = 0, blue = 0, alpha = 0;
};

class Device;
class Texture;

// A shared-storage buffer: its contents are host memory the CPU writes.
class Buffer : public Object
{
public:
    void* Contents() { return m_Bytes.get(); }
    size_t Length() const { return m_Length; }
    uint32_t ResourceOptions() const { return m_Options; }

private:
    friend class Device;
    Buffer(size_t length, uint32_t options);
    ~Buffer() override = default;
    std::unique_ptr<uint8_t[]> m_Bytes;
    size_t m_Length;
    uint32_t m_Options;
};

class TextureDescriptor : public Object
{
public:
    TextureDescriptor* Copy() const;
    uint32_t textureType = kTextureType2D;
    uint32_t pixelFormat = kPixelFormatRGBA8Unorm;
    uint32_t width = 1, height = 1, depth = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t arrayLength = 1;
    uint32_t usage = kTextureUsageShaderRead;
};

// A texture: one image per slice (array element, cube face or, for volume
// textures, the whole volume) and level.
class Texture : public Object
{
public:
    uint32_t TextureType() const { return m_Desc.textureType; }
    uint32_t PixelFormat() const { return m_Desc.pixelFormat; }
    uint32_t Width() const { return m_Desc.width; }
    uint32_t Height() const { return m_Desc.height; }
    uint32_t Depth() const { return m_Desc.depth; }
    uint32_t MipmapLevelCount() const { return m_Desc.mipmapLevelCount; }
    uint32_t SampleCount() const { return m_Desc.sampleCount; }
    uint32_t ArrayLength() const { return m_Desc.arrayLength; }
    uint32_t Usage() const { return m_Desc.usage; }
    // Slices: 6 per cube, the array length for arrays, 1 otherwise.
    uint32_t SliceCount() const;
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    uint32_t LevelDepth(uint32_t level) const;
    // A texture viewing this one's storage in another compatible format.
    Texture* NewTextureView(uint32_t pixelFormat);

    // Copies a region in or out; false (nothing copied) when the level, slice
    // or region lies outside the texture.
    bool ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                       size_t bytesPerImage = 0);
    bool GetBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level, uint32_t slice,
                  size_t bytesPerImage = 0) const;
    // The raw image of a level and slice (tests and the kit's own work).
    std::vector<uint8_t>& Image(uint32_t level, uint32_t slice);

private:
    friend class Device;
    explicit Texture(const TextureDescriptor& desc);
    Texture(Texture& parent, uint32_t pixelFormat);
    ~Texture() override;
    TextureDescriptor m_Desc;
    // Levels x slices images; shared with views.
    std::shared_ptr<std::vector<std::vector<uint8_t>>> m_Images;
};

class SamplerDescriptor : public Object
{
public:
    uint32_t minFilter = 0, magFilter = 0, mipFilter = 0;
    uint32_t maxAnisotropy = 1;
    uint32_t sAddressMode = 0, tAddressMode = 0, rAddressMode = 0;
    std::string label;
};
class SamplerState : public Object
{
public:
    SamplerDescriptor desc;
};

enum FunctionType : uint32_t
{
    kFunctionTypeVertex = 1,
    kFunctionTypeFragment = 2,
    kFunctionTypeKernel = 3,
};
class Function : public Object
{
public:
    const std::string& Name() const { return m_Name; }
    uint32_t FunctionType() const { return m_Type; }

private:
    friend class Library;
    Function(std::string name, uint32_t type)
        : m_Name(std::move(name))
        , m_Type(type)
    {
    }
    std::string m_Name;
    uint32_t m_Type;
};

class CompileOptions : public Object
{
public:
    bool fastMathEnabled = true;
};

// A library "compiled" from source: its functions are the names that follow a
// vertex, fragment or kernel qualifier and a return type.
class Library : public Object
{
public:
    // Null when the library has no function of that name.
    Function* NewFunctionWithName(const char* name) const;
    const std::vector<std::string>& FunctionNames() const { return m_Names; }

private:
    friend class Device;
    Library() = default;
    std::vector<std::string> m_Names;
    std::vector<uint32_t> m_Types;
};

struct VertexAttributeDescriptor
{
    uint32_t format = 0;
    uint32_t offset = 0;
    uint32_t bufferIndex = 0;
};
struct VertexBufferLayoutDescriptor
{
    uint32_t stride = 0;
    uint32_t stepFunction = 1; // per vertex
    uint32_t stepRate = 1;
};
class VertexDescriptor : public Object
{
public:
    VertexAttributeDescriptor attributes[31];
    VertexBufferLayoutDescriptor layouts[31];
};

struct RenderPipelineColorAttachment
{
    uint32_t pixelFormat = 0;
    bool blendingEnabled = false;
    uint32_t sourceRGBBlendFactor = 1, destinationRGBBlendFactor = 0, rgbBlendOperation = 0;
    uint32_t sourceAlphaBlendFactor = 1, destinationAlphaBlendFactor = 0, alphaBlendOperation = 0;
    uint32_t writeMask = 15;
};
class RenderPipelineDescriptor : public Object
{
public:
    Ref<Function> vertexFunction;
    Ref<Function> fragmentFunction;
    Ref<VertexDescriptor> vertexDescriptor;
    RenderPipelineColorAttachment colorAttachments[8];
    uint32_t depthAttachmentPixelFormat = 0;
    uint32_t stencilAttachmentPixelFormat = 0;
    uint32_t sampleCount = 1;
    bool alphaToCoverageEnabled = false;
    std::string label;
};
class RenderPipelineState : public Object
{
public:
    RenderPipelineState() = default;
    std::string label;
    // What it was made with, for the tests' eyes.
    uint32_t sampleCount = 1;
    bool alphaToCoverageEnabled = false;
};

class ComputePipelineState : public Object
{
public:
    uint32_t MaxTotalThreadsPerThreadgroup() const { return m_MaxThreads; }
    const std::string& FunctionName() const { return m_Function; }

private:
    friend class Device;
    uint32_t m_MaxThreads = 1024;
    std::string m_Function;
};

struct StencilDescriptor
{
    uint32_t stencilCompareFunction = 7; // always
    uint32_t stencilFailureOperation = 0, depthFailureOperation = 0, depthStencilPassOperation = 0;
    uint32_t readMask = 0xFF, writeMask = 0xFF;
};
class DepthStencilDescriptor : public Object
{
public:
    uint32_t depthCompareFunction = 7; // always
    bool depthWriteEnabled = false;
    StencilDescriptor frontFaceStencil;
    StencilDescriptor backFaceStencil;
    bool stencilEnabled = false;
    std::string label;
};
class DepthStencilState : public Object
{
public:
    std::string label;
    DepthStencilDescriptor desc;
};

struct RenderPassAttachment
{
    Ref<Texture> texture;
    uint32_t level = 0;
    uint32_t slice = 0;
    uint32_t depthPlane = 0;
    Ref<Texture> resolveTexture;
    uint32_t resolveLevel = 0;
    uint32_t resolveSlice = 0;
    uint32_t loadAction = kLoadActionDontCare;
    uint32_t storeAction = kStoreActionDontCare;
};
struct RenderPassColorAttachment : RenderPassAttachment
{
    ClearColor clearColor;
};
struct RenderPassDepthAttachment : RenderPassAttachment
{
    double clearDepth = 1.0;
};
struct RenderPassStencilAttachment : RenderPassAttachment
{
    uint32_t clearStencil = 0;
};
class RenderPassDescriptor : public Object
{
public:
    RenderPassDescriptor* Copy() const
    {
        RenderPassDescriptor* copy = new RenderPassDescriptor();
        for (int i = 0; i < 8; ++i)
            copy->colorAttachments[i] = colorAttachments[i];
        copy->depthAttachment = depthAttachment;
        copy->stencilAttachment = stencilAttachment;
        return copy;
    }
    RenderPassColorAttachment colorAttachments[8];
    RenderPassDepthAttachment depthAttachment;
    RenderPassStencilAttachment stencilAttachment;
};

class CommandBuffer;

// Encoders write the device's recording and queue real work on their command
// buffer. EndEncoding must be called before the next encoder is made.
class CommandEncoder : public Object
{
public:
    void EndEncoding();
    bool IsEnded() const { return m_Ended; }

protected:
    CommandEncoder(CommandBuffer& buffer, const char* kind);
    // Adds a line to the device's recording: the encoder's kind and serial, then the text.
    void Record(const std::string& text);
    CommandBuffer* m_Buffer;
    std::string m_Kind;
    bool m_Ended = false;
};

class RenderCommandEncoder : public CommandEncoder
{
public:
    void SetViewport(const Viewport& viewport);
    void SetScissorRect(const ScissorRect& rect);
    void SetRenderPipelineState(RenderPipelineState* state);
    void SetDepthStencilState(DepthStencilState* state);
    void SetStencilReferenceValue(uint32_t value);
    void SetCullMode(uint32_t mode);
    void SetFrontFacingWinding(uint32_t winding);
    void SetTriangleFillMode(uint32_t mode);
    void SetDepthBias(float bias, float slope, float clamp);
    void SetVertexBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void SetFragmentBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void SetVertexTexture(Texture* texture, uint32_t index);
    void SetFragmentTexture(Texture* texture, uint32_t index);
    void SetVertexSamplerState(SamplerState* sampler, uint32_t index);
    void SetFragmentSamplerState(SamplerState* sampler, uint32_t index);
    void DrawPrimitives(uint32_t type, uint32_t start, uint32_t count, uint32_t instances = 1,
                        uint32_t baseInstance = 0);
    void DrawIndexedPrimitives(uint32_t type, uint32_t indexCount, uint32_t indexType, Buffer* indexBuffer,
                               size_t indexOffset, uint32_t instances = 1, int32_t baseVertex = 0,
                               uint32_t baseInstance = 0);
    void DrawPrimitivesIndirect(uint32_t type, Buffer* arguments, size_t offset);
    void DrawIndexedPrimitivesIndirect(uint32_t type, uint32_t indexType, Buffer* indexBuffer, size_t indexOffset,
                                       Buffer* arguments, size_t argumentsOffset);
    const RenderPassDescriptor& PassDescriptor() const { return *m_Pass; }

private:
    friend class CommandBuffer;
    RenderCommandEncoder(CommandBuffer& buffer, RenderPassDescriptor* pass);
    ~RenderCommandEncoder() override = default;
    Ref<RenderPassDescriptor> m_Pass;
};

class BlitCommandEncoder : public CommandEncoder
{
public:
    void CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel, Origin sourceOrigin, Size size,
                         Texture* destination, uint32_t destinationSlice, uint32_t destinationLevel,
                         Origin destinationOrigin);
    void CopyFromBuffer(Buffer* source, size_t sourceOffset, Buffer* destination, size_t destinationOffset,
                        size_t size);
    void CopyFromBufferToTexture(Buffer* source, size_t sourceOffset, size_t bytesPerRow, size_t bytesPerImage,
                                 Size size, Texture* destination, uint32_t slice, uint32_t level, Origin origin);
    void CopyFromTextureToBuffer(Texture* source, uint32_t slice, uint32_t level, Origin origin, Size size,
                                 Buffer* destination, size_t destinationOffset, size_t bytesPerRow,
                                 size_t bytesPerImage);
    // Box-filters every level from the one above (uncompressed 8-bit formats;
    // other formats copy the top-left pixel block, as a stand-in).
    void GenerateMipmaps(Texture* texture);
    void FillBuffer(Buffer* buffer, size_t offset, size_t length, uint8_t value);

private:
    friend class CommandBuffer;
    explicit BlitCommandEncoder(CommandBuffer& buffer);
    ~BlitCommandEncoder() override = default;
};

class ComputeCommandEncoder : public CommandEncoder
{
public:
    void SetComputePipelineState(ComputePipelineState* state);
    void SetBuffer(Buffer* buffer, size_t offset, uint32_t index);
    void SetTexture(Texture* texture, uint32_t index);
    void SetSamplerState(SamplerState* sampler, uint32_t index);
    void DispatchThreadgroups(Size groups, Size threadsPerGroup);
    void DispatchThreadgroupsIndirect(Buffer* arguments, size_t offset, Size threadsPerGroup);

private:
    friend class CommandBuffer;
    explicit ComputeCommandEncoder(CommandBuffer& buffer);
    ~ComputeCommandEncoder() override = default;
};

class Drawable : public Object
{
public:
    Texture* GetTexture() const { return m_Texture.Get(); }
    bool IsPresented() const { return m_Presented; }

private:
    friend class Layer;
    friend class CommandBuffer;
    Ref<Texture> m_Texture;
    bool m_Presented = false;
};

enum CommandBufferStatus : uint32_t
{
    kCommandBufferNotEnqueued = 0,
    kCommandBufferEnqueued = 1,
    kCommandBufferCommitted = 2,
    kCommandBufferCompleted = 4,
};

class CommandQueue;

// A command buffer: encoders add work; Commit hands it to the simulated GPU,
// which runs buffers in enqueue order (a buffer committed before an earlier
// enqueued one waits for it) and then calls its completion handlers on the GPU
// thread.
class CommandBuffer : public Object
{
public:
    using Handler = std::function<void(CommandBuffer*)>;

    void Enqueue();
    void Commit();
    // Blocks until the GPU completed the buffer; expects it committed.
    void WaitUntilCompleted();
    void AddCompletedHandler(Handler handler);
    void PresentDrawable(Drawable* drawable);
    uint32_t Status() const;

    // Owned by the caller; null while another encoder of this buffer is open.
    RenderCommandEncoder* NewRenderCommandEncoder(RenderPassDescriptor* pass);
    BlitCommandEncoder* NewBlitCommandEncoder();
    ComputeCommandEncoder* NewComputeCommandEncoder();

    Device& GetDevice() const { return *m_Device; }
    uint64_t Serial() const { return m_Serial; }

private:
    friend class CommandQueue;
    friend class CommandEncoder;
    friend class RenderCommandEncoder;
    friend class BlitCommandEncoder;
    friend class ComputeCommandEncoder;
    friend class Device;
    CommandBuffer(Device& device, uint64_t serial);
    ~CommandBuffer() override;
    void AddWork(std::function<void()> work);
    bool EncoderOpen() const;

    Device* m_Device;
    uint64_t m_Serial;
    std::vector<std::function<void()>> m_Work;
    std::vector<Handler> m_Handlers;
    CommandEncoder* m_OpenEncoder = nullptr;
    uint32_t m_Status = kCommandBufferNotEnqueued;
    uint32_t m_EncoderCount = 0;
};

class CommandQueue : public Object
{
public:
    // A new command buffer, owned by the caller.
    CommandBuffer* NewCommandBuffer();
    Device& GetDevice() const { return *m_Device; }

private:
    friend class Device;
    explicit CommandQueue(Device& device);
    ~CommandQueue() override;
    Ref<Device> m_Device;
};

// The layer the display draws through: hands out drawables of its size and
// format, each backed by a fresh texture.
class Layer : public Object
{
public:
    Layer() = default;
    void SetDevice(Device* device) { m_Device = Ref<Device>(device); }
    Device* GetDevice() const { return m_Device.Get(); }
    uint32_t pixelFormat = kPixelFormatBGRA8Unorm;
    uint32_t drawableWidth = 0, drawableHeight = 0;
    bool framebufferOnly = true;
    // A new drawable (owned by the caller), or null without a device or size.
    Drawable* NextDrawable();
    // Drawables handed out so far.
    uint32_t DrawableCount() const { return m_Drawables; }

private:
    ~Layer() override = default;
    Ref<Device> m_Device;
    uint32_t m_Drawables = 0;
};

struct Error
{
    std::string description;
    std::string failureReason;
};

// The system device. Every "New…" call returns an object owned by the caller
// (null on failure, with error filled when given).
class Device : public Object
{
public:
    struct Profile
    {
        std::string name = "Kit GPU";
        std::string systemVersion = "10.0";
        uint64_t physicalMemory = 2048ull << 20;
        // Feature sets supported (bit per FeatureSet value).
        uint64_t featureSets = (1ull << kFeatureSet_iOS_GPUFamily2_v1) | (1ull << kFeatureSet_iOS_GPUFamily3_v1) |
                               (1ull << kFeatureSet_iOS_GPUFamily3_v2);
        // Texture sample counts supported (bit n for count n).
        uint32_t sampleCounts = (1u << 1) | (1u << 2) | (1u << 4);
        uint32_t maxThreadsPerThreadgroup = 1024;
    };
    static Device* Create(const Profile& profile);

    const std::string& Name() const { return m_Profile.name; }
    const std::string& SystemVersion() const { return m_Profile.systemVersion; }
    uint64_t PhysicalMemory() const { return m_Profile.physicalMemory; }
    bool SupportsFeatureSet(uint32_t set) const;
    bool SupportsTextureSampleCount(uint32_t count) const;

    CommandQueue* NewCommandQueue();
    Buffer* NewBuffer(size_t length, uint32_t options);
    Buffer* NewBuffer(const void* bytes, size_t length, uint32_t options);
    Texture* NewTexture(const TextureDescriptor& desc);
    SamplerState* NewSamplerState(const SamplerDescriptor& desc);
    Library* NewLibraryWithSource(const char* source, const CompileOptions* options, Error* error);
    RenderPipelineState* NewRenderPipelineState(const RenderPipelineDescriptor& desc, Error* error);
    ComputePipelineState* NewComputePipelineState(Function* function, Error* error);
    DepthStencilState* NewDepthStencilState(const DepthStencilDescriptor& desc);

    // Test controls. Failures given here are answered by the next call of that kind.
    void FailNextLibrary(const std::string& message, const std::string& reason = std::string());
    // The next library compiles but comes back with this warning in its error.
    void WarnNextLibrary(const std::string& message);
    void FailNextRenderPipeline(const std::string& message);
    void FailNextComputePipeline(const std::string& message);
    // While paused the GPU completes nothing except through CompleteOldest.
    void PauseGpu();
    void ResumeGpu();
    // Completes the oldest committed buffer (paused or not) on the GPU thread;
    // false when none is committed. Returns after its handlers ran.
    bool CompleteOldest();
    // Blocks until every committed buffer completed (expects the GPU running).
    void WaitForIdle();
    // Committed buffers the GPU has not completed.
    size_t PendingCount() const;

    // The recording of everything encoded, one line per call.
    std::vector<std::string> EncodedCommands() const;
    void ClearEncodedCommands();
    void Record(const std::string& line);
    uint64_t BuffersCreated() const { return m_BuffersCreated; }

private:
    friend class CommandBuffer;
    friend class CommandQueue;
    explicit Device(const Profile& profile);
    ~Device() override;
    struct Gpu;

    Profile m_Profile;
    std::unique_ptr<Gpu> m_Gpu;
    mutable std::mutex m_RecordMutex;
    std::vector<std::string> m_Recording;
    std::string m_LibraryFailure, m_LibraryFailureReason, m_LibraryWarning, m_PipelineFailure, m_ComputeFailure;
    uint64_t m_NextCommandBuffer = 1;
    uint64_t m_BuffersCreated = 0;
};

// The system default device, owned by the caller; null unless one is installed.
Device* CreateSystemDefaultDevice();
// Installs (or with null removes) the device CreateSystemDefaultDevice answers.
void InstallSystemDefaultDevice(Device* device);
} // namespace metal
