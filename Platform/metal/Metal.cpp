#include "Platform/metal/Metal.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <regex>
#include <thread>

namespace metal
{
namespace
{
std::mutex s_DefaultDeviceMutex;
Device* s_DefaultDevice = nullptr;

uint32_t Max1(uint32_t value)
{
    return value > 0 ? value : 1;
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = static_cast<int32_t>((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent <= 0)
        return static_cast<uint16_t>(sign);
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7C00u);
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13));
}

uint8_t UnormByte(double value)
{
    const double clamped = std::clamp(value, 0.0, 1.0);
    return static_cast<uint8_t>(clamped * 255.0 + 0.5);
}

// The bytes of one pixel of a clear colour; false for formats the kit cannot
// clear (their contents are left alone).
bool PackClearColor(uint32_t format, const ClearColor& c, uint8_t* out)
{
    switch (format)
    {
    case kPixelFormatA8Unorm:
        out[0] = UnormByte(c.alpha);
        return true;
    case kPixelFormatR8Unorm:
    case kPixelFormatR8Unorm_sRGB:
        out[0] = UnormByte(c.red);
        return true;
    case kPixelFormatRG8Unorm:
    case kPixelFormatRG8Unorm_sRGB:
        out[0] = UnormByte(c.red);
        out[1] = UnormByte(c.green);
        return true;
    case kPixelFormatRGBA8Unorm:
    case kPixelFormatRGBA8Unorm_sRGB:
        out[0] = UnormByte(c.red);
        out[1] = UnormByte(c.green);
        out[2] = UnormByte(c.blue);
        out[3] = UnormByte(c.alpha);
        return true;
    case kPixelFormatBGRA8Unorm:
    case kPixelFormatBGRA8Unorm_sRGB:
        out[0] = UnormByte(c.blue);
        out[1] = UnormByte(c.green);
        out[2] = UnormByte(c.red);
        out[3] = UnormByte(c.alpha);
        return true;
    case kPixelFormatRGBA16Float:
    {
        const uint16_t halves[4] = {FloatToHalf(static_cast<float>(c.red)), FloatToHalf(static_cast<float>(c.green)),
                                    FloatToHalf(static_cast<float>(c.blue)), FloatToHalf(static_cast<float>(c.alpha))};
        std::memcpy(out, halves, 8);
        return true;
    }
    case kPixelFormatR32Float:
    {
        const float value = static_cast<float>(c.red);
        std::memcpy(out, &value, 4);
        return true;
    }
    case kPixelFormatRGBA32Float:
    {
        const float values[4] = {static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                                 static_cast<float>(c.alpha)};
        std::memcpy(out, values, 16);
        return true;
    }
    default:
        return false;
    }
}

void FillImage(std::vector<uint8_t>& image, size_t offset, size_t size, const uint8_t* pixel, size_t pixelBytes)
{
    if (pixelBytes == 0 || offset + size > image.size())
        return;
    for (size_t at = offset; at + pixelBytes <= offset + size; at += pixelBytes)
        std::memcpy(image.data() + at, pixel, pixelBytes);
}

// Clears the level, slice and depth plane an attachment names.
void ClearAttachment(const RenderPassAttachment& attachment, const uint8_t* pixel, size_t pixelBytes)
{
    Texture& texture = *attachment.texture;
    if (attachment.level >= texture.MipmapLevelCount() || attachment.slice >= texture.SliceCount())
        return;
    std::vector<uint8_t>& image = texture.Image(attachment.level, attachment.slice);
    const size_t plane = BytesPerImage(texture.PixelFormat(), texture.LevelWidth(attachment.level),
                                       texture.LevelHeight(attachment.level));
    if (texture.TextureType() == kTextureType3D)
        FillImage(image, plane * attachment.depthPlane, plane, pixel, pixelBytes);
    else
        FillImage(image, 0, image.size(), pixel, pixelBytes);
}

void ResolveAttachment(const RenderPassAttachment& attachment)
{
    if (!attachment.texture || !attachment.resolveTexture)
        return;
    Texture& source = *attachment.texture;
    Texture& target = *attachment.resolveTexture;
    if (attachment.level >= source.MipmapLevelCount() || attachment.slice >= source.SliceCount() ||
        attachment.resolveLevel >= target.MipmapLevelCount() || attachment.resolveSlice >= target.SliceCount())
        return;
    std::vector<uint8_t>& from = source.Image(attachment.level, attachment.slice);
    std::vector<uint8_t>& to = target.Image(attachment.resolveLevel, attachment.resolveSlice);
    std::memcpy(to.data(), from.data(), std::min(from.size(), to.size()));
}

std::string Describe(const Object* object)
{
    if (object == nullptr)
        return "null";
    return object->Label().empty() ? std::string("unnamed") : object->Label();
}

std::string DescribeAttachment(const char* name, const RenderPassAttachment& a)
{
    if (!a.texture)
        return std::string(" ") + name + "(none)";
    return std::string(" ") + name + "(" + Describe(a.texture.Get()) + " level=" + std::to_string(a.level) +
           " slice=" + std::to_string(a.slice) + " plane=" + std::to_string(a.depthPlane) +
           " load=" + std::to_string(a.loadAction) + " store=" + std::to_string(a.storeAction) +
           " resolve=" + (a.resolveTexture ? Describe(a.resolveTexture.Get()) : std::string("none")) + ")";
}

const std::vector<Class>& FrameworkClasses()
{
    static const std::vector<Class> classes = {
        {"MTLDepthStencilDescriptor", []() -> Object* { return new DepthStencilDescriptor(); }, {}},
        {"MTLStencilDescriptor", []() -> Object* { return new DepthStencilDescriptor(); }, {}},
        {"MTLRenderPipelineDescriptor", []() -> Object* { return new RenderPipelineDescriptor(); }, {}},
        {"MTLComputePipelineDescriptor", []() -> Object* { return new RenderPipelineDescriptor(); }, {}},
        {"MTLRenderPipelineColorAttachmentDescriptor", []() -> Object* { return new RenderPipelineDescriptor(); }, {}},
        {"MTLRenderPassDescriptor", []() -> Object* { return new RenderPassDescriptor(); }, {}},
        {"MTLRenderPassAttachmentDescriptor", []() -> Object* { return new RenderPassDescriptor(); }, {}},
        {"MTLRenderPassColorAttachmentDescriptor", []() -> Object* { return new RenderPassDescriptor(); }, {}},
        {"MTLRenderPassDepthAttachmentDescriptor", []() -> Object* { return new RenderPassDescriptor(); }, {}},
        {"MTLRenderPassStencilAttachmentDescriptor", []() -> Object* { return new RenderPassDescriptor(); }, {}},
        {"MTLSamplerDescriptor", []() -> Object* { return new SamplerDescriptor(); }, {}},
        {"MTLVertexDescriptor", []() -> Object* { return new VertexDescriptor(); }, {}},
        {"MTLVertexAttributeDescriptor", []() -> Object* { return new VertexDescriptor(); }, {}},
        {"MTLVertexBufferLayoutDescriptor", []() -> Object* { return new VertexDescriptor(); }, {}},
        {"MTLTextureDescriptor",
         []() -> Object* { return new TextureDescriptor(); },
         {"textureType", "pixelFormat", "width", "height", "depth", "mipmapLevelCount", "sampleCount", "arrayLength",
          "usage"}},
        {"MTLCompileOptions", []() -> Object* { return new CompileOptions(); }, {"fastMathEnabled"}},
    };
    return classes;
}
} // namespace

const Class* Bundle::ClassNamed(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (const Class& c : FrameworkClasses())
        if (c.Name() == name)
            return &c;
    return nullptr;
}

Bundle* LoadFrameworkBundle(const char* path)
{
    std::lock_guard<std::mutex> lock(s_DefaultDeviceMutex);
    if (s_DefaultDevice == nullptr || path == nullptr)
        return nullptr;
    return new Bundle(path);
}

PixelFormatLayout LayoutOfPixelFormat(uint32_t format)
{
    switch (format)
    {
    case kPixelFormatA8Unorm:
    case kPixelFormatR8Unorm:
    case kPixelFormatR8Unorm_sRGB:
    case kPixelFormatStencil8:
        return {1};
    case kPixelFormatR16Unorm:
    case kPixelFormatR16Float:
    case kPixelFormatRG8Unorm:
    case kPixelFormatRG8Unorm_sRGB:
    case kPixelFormatB5G6R5Unorm:
    case kPixelFormatA1BGR5Unorm:
    case kPixelFormatABGR4Unorm:
        return {2};
    case kPixelFormatR32Uint:
    case kPixelFormatR32Float:
    case kPixelFormatRG16Unorm:
    case kPixelFormatRG16Float:
    case kPixelFormatRGBA8Unorm:
    case kPixelFormatRGBA8Unorm_sRGB:
    case kPixelFormatBGRA8Unorm:
    case kPixelFormatBGRA8Unorm_sRGB:
    case kPixelFormatRGB10A2Unorm:
    case kPixelFormatRG11B10Float:
    case kPixelFormatRGB9E5Float:
    case kPixelFormatGBGR422:
    case kPixelFormatDepth32Float:
        return {4};
    case kPixelFormatRG32Uint:
    case kPixelFormatRG32Float:
    case kPixelFormatRGBA16Unorm:
    case kPixelFormatRGBA16Uint:
    case kPixelFormatRGBA16Float:
        return {8};
    case kPixelFormatRGBA32Uint:
    case kPixelFormatRGBA32Float:
        return {16};
    default:
        break;
    }
    if (format >= 160 && format <= 167) // PVRTC: 2 bpp in 8 x 4 blocks, 4 bpp in 4 x 4, 8 bytes each
        return format == 160 || format == 161 || format == 164 || format == 165 ? PixelFormatLayout{8, 8, 4}
                                                                                : PixelFormatLayout{8, 4, 4};
    if (format >= 170 && format <= 177) // EAC R11 8 bytes, RG11 16
        return format >= 174 ? PixelFormatLayout{16, 4, 4} : PixelFormatLayout{8, 4, 4};
    if (format == 178 || format == 179)
        return {16, 4, 4};
    if (format >= 180 && format <= 183)
        return {8, 4, 4};
    if (format >= 186 && format <= 218) // ASTC N x N: 16 bytes per block
    {
        static const uint32_t kEdges[] = {4, 5, 6, 8, 10, 12};
        static const uint32_t kSrgb[] = {186, 188, 190, 194, 198, 200};
        static const uint32_t kLdr[] = {204, 206, 208, 212, 216, 218};
        for (int i = 0; i < 6; ++i)
            if (format == kSrgb[i] || format == kLdr[i])
                return {16, kEdges[i], kEdges[i]};
    }
    return {};
}

size_t BytesPerImage(uint32_t format, uint32_t width, uint32_t height)
{
    const PixelFormatLayout layout = LayoutOfPixelFormat(format);
    uint32_t blocksX = (Max1(width) + layout.blockWidth - 1) / layout.blockWidth;
    uint32_t blocksY = (Max1(height) + layout.blockHeight - 1) / layout.blockHeight;
    if (format >= 160 && format <= 167) // PVRTC images hold at least 2 x 2 blocks
    {
        blocksX = std::max(blocksX, 2u);
        blocksY = std::max(blocksY, 2u);
    }
    return static_cast<size_t>(blocksX) * blocksY * layout.bytes;
}

Buffer::Buffer(size_t length, uint32_t options)
    : m_Bytes(new uint8_t[std::max<size_t>(length, 1)]())
    , m_Length(length)
    , m_Options(options)
{
}

TextureDescriptor* TextureDescriptor::Copy() const
{
    TextureDescriptor* copy = new TextureDescriptor();
    copy->textureType = textureType;
    copy->pixelFormat = pixelFormat;
    copy->width = width;
    copy->height = height;
    copy->depth = depth;
    copy->mipmapLevelCount = mipmapLevelCount;
    copy->sampleCount = sampleCount;
    copy->arrayLength = arrayLength;
    copy->usage = usage;
    return copy;
}

Texture::Texture(const TextureDescriptor& desc)
    : m_Images(std::make_shared<std::vector<std::vector<uint8_t>>>())
{
    m_Desc.textureType = desc.textureType;
    m_Desc.pixelFormat = desc.pixelFormat;
    m_Desc.width = Max1(desc.width);
    m_Desc.height = Max1(desc.height);
    m_Desc.depth = Max1(desc.depth);
    m_Desc.mipmapLevelCount = Max1(desc.mipmapLevelCount);
    m_Desc.sampleCount = Max1(desc.sampleCount);
    m_Desc.arrayLength = Max1(desc.arrayLength);
    m_Desc.usage = desc.usage;
    const uint32_t slices = SliceCount();
    m_Images->resize(static_cast<size_t>(m_Desc.mipmapLevelCount) * slices);
    for (uint32_t level = 0; level < m_Desc.mipmapLevelCount; ++level)
        for (uint32_t slice = 0; slice < slices; ++slice)
            (*m_Images)[level * slices + slice].resize(
                BytesPerImage(m_Desc.pixelFormat, LevelWidth(level), LevelHeight(level)) * LevelDepth(level));
}

Texture::Texture(Texture& parent, uint32_t pixelFormat)
    : m_Images(parent.m_Images)
{
    m_Desc.textureType = parent.m_Desc.textureType;
    m_Desc.pixelFormat = pixelFormat;
    m_Desc.width = parent.m_Desc.width;
    m_Desc.height = parent.m_Desc.height;
    m_Desc.depth = parent.m_Desc.depth;
    m_Desc.mipmapLevelCount = parent.m_Desc.mipmapLevelCount;
    m_Desc.sampleCount = parent.m_Desc.sampleCount;
    m_Desc.arrayLength = parent.m_Desc.arrayLength;
    m_Desc.usage = parent.m_Desc.usage;
}

Texture::~Texture() = default;

uint32_t Texture::SliceCount() const
{
    if (m_Desc.textureType == kTextureTypeCube)
        return 6 * m_Desc.arrayLength;
    if (m_Desc.textureType == kTextureType2DArray)
        return m_Desc.arrayLength;
    return 1;
}

uint32_t Texture::LevelWidth(uint32_t level) const
{
    return Max1(m_Desc.width >> level);
}

uint32_t Texture::LevelHeight(uint32_t level) const
{
    return Max1(m_Desc.height >> level);
}

uint32_t Texture::LevelDepth(uint32_t level) const
{
    return m_Desc.textureType == kTextureType3D ? Max1(m_Desc.depth >> level) : 1;
}

Texture* Texture::NewTextureView(uint32_t pixelFormat)
{
    if (LayoutOfPixelFormat(pixelFormat).bytes != LayoutOfPixelFormat(m_Desc.pixelFormat).bytes)
        return nullptr;
    return new Texture(*this, pixelFormat);
}

std::vector<uint8_t>& Texture::Image(uint32_t level, uint32_t slice)
{
    return (*m_Images)[static_cast<size_t>(level) * SliceCount() + slice];
}

namespace
{
// The byte spans of a region inside a level: false when it does not fit.
struct RegionSpans
{
    size_t rowBytes = 0;   // bytes of one block row of the region
    size_t rows = 0;       // block rows
    size_t levelRow = 0;   // bytes of one block row of the level
    size_t levelPlane = 0; // bytes of one depth plane of the level
    size_t firstByte = 0;  // offset of the region's first byte in the plane
};

bool SpansOf(const Texture& texture, const Region& region, uint32_t level, uint32_t slice, RegionSpans& out)
{
    if (level >= texture.MipmapLevelCount() || slice >= texture.SliceCount())
        return false;
    const PixelFormatLayout layout = LayoutOfPixelFormat(texture.PixelFormat());
    if (layout.bytes == 0)
        return false;
    const uint32_t width = texture.LevelWidth(level), height = texture.LevelHeight(level);
    const uint32_t blocksX = (width + layout.blockWidth - 1) / layout.blockWidth;
    const uint32_t blocksY = (height + layout.blockHeight - 1) / layout.blockHeight;
    if (region.origin.x % layout.blockWidth != 0 || region.origin.y % layout.blockHeight != 0)
        return false;
    const uint64_t bx0 = region.origin.x / layout.blockWidth, by0 = region.origin.y / layout.blockHeight;
    const uint64_t bw = (static_cast<uint64_t>(region.size.width) + layout.blockWidth - 1) / layout.blockWidth;
    const uint64_t bh = (static_cast<uint64_t>(region.size.height) + layout.blockHeight - 1) / layout.blockHeight;
    if (bx0 + bw > blocksX || by0 + bh > blocksY ||
        static_cast<uint64_t>(region.origin.z) + region.size.depth > texture.LevelDepth(level))
        return false;
    out.levelPlane = BytesPerImage(texture.PixelFormat(), width, height);
    out.levelRow = static_cast<size_t>(blocksX) * layout.bytes;
    out.rowBytes = static_cast<size_t>(bw) * layout.bytes;
    out.rows = static_cast<size_t>(bh);
    out.firstByte = static_cast<size_t>(by0) * out.levelRow + static_cast<size_t>(bx0) * layout.bytes;
    return true;
}
} // namespace

bool Texture::ReplaceRegion(const Region& region, uint32_t level, uint32_t slice, const void* bytes, size_t bytesPerRow,
                            size_t bytesPerImage)
{
    RegionSpans spans;
    if (bytes == nullptr || !SpansOf(*this, region, level, slice, spans))
        return false;
    if (bytesPerRow == 0)
        bytesPerRow = spans.rowBytes;
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * spans.rows;
    std::vector<uint8_t>& image = Image(level, slice);
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    for (uint32_t z = 0; z < region.size.depth; ++z)
        for (size_t row = 0; row < spans.rows; ++row)
        {
            const size_t to = (region.origin.z + z) * spans.levelPlane + spans.firstByte + row * spans.levelRow;
            if (to + spans.rowBytes <= image.size())
                std::memcpy(image.data() + to, from + z * bytesPerImage + row * bytesPerRow, spans.rowBytes);
        }
    return true;
}

bool Texture::GetBytes(void* bytes, size_t bytesPerRow, const Region& region, uint32_t level, uint32_t slice,
                       size_t bytesPerImage) const
{
    RegionSpans spans;
    if (bytes == nullptr || !SpansOf(*this, region, level, slice, spans))
        return false;
    if (bytesPerRow == 0)
        bytesPerRow = spans.rowBytes;
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * spans.rows;
    const std::vector<uint8_t>& image = (*m_Images)[static_cast<size_t>(level) * SliceCount() + slice];
    uint8_t* to = static_cast<uint8_t*>(bytes);
    for (uint32_t z = 0; z < region.size.depth; ++z)
        for (size_t row = 0; row < spans.rows; ++row)
        {
            const size_t from = (region.origin.z + z) * spans.levelPlane + spans.firstByte + row * spans.levelRow;
            if (from + spans.rowBytes <= image.size())
                std::memcpy(to + z * bytesPerImage + row * bytesPerRow, image.data() + from, spans.rowBytes);
        }
    return true;
}

Function* Library::NewFunctionWithName(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_Names.size(); ++i)
        if (m_Names[i] == name)
            return new Function(m_Names[i], m_Types[i]);
    return nullptr;
}

// ---------------------------------------------------------------- encoders

CommandEncoder::CommandEncoder(CommandBuffer& buffer, const char* kind)
    : m_Buffer(&buffer)
    , m_Kind(std::string(kind) + "#" + std::to_string(buffer.Serial()) + "." + std::to_string(++buffer.m_EncoderCount))
{
    buffer.m_OpenEncoder = this;
}

void CommandEncoder::Record(const std::string& text)
{
    m_Buffer->GetDevice().Record(m_Kind + " " + text);
}

void CommandEncoder::EndEncoding()
{
    if (m_Ended)
        return;
    m_Ended = true;
    Record("endEncoding");
    if (m_Buffer->m_OpenEncoder == this)
        m_Buffer->m_OpenEncoder = nullptr;
}

RenderCommandEncoder::RenderCommandEncoder(CommandBuffer& buffer, RenderPassDescriptor* pass)
    : CommandEncoder(buffer, "render")
    , m_Pass(pass)
{
    std::string text = "beginPass";
    for (int i = 0; i < 8; ++i)
        if (pass->colorAttachments[i].texture)
            text += DescribeAttachment(("color" + std::to_string(i)).c_str(), pass->colorAttachments[i]);
    text += DescribeAttachment("depth", pass->depthAttachment);
    text += DescribeAttachment("stencil", pass->stencilAttachment);
    Record(text);

    // The pass's load actions run when the GPU reaches it; its resolves when it
    // ends. Copy the descriptor: the caller may change it afterwards.
    Ref<RenderPassDescriptor> copy = Ref<RenderPassDescriptor>::Adopt(pass->Copy());
    buffer.AddWork(
        [copy]
        {
            for (const RenderPassColorAttachment& color : copy->colorAttachments)
            {
                uint8_t pixel[16];
                if (color.texture && color.loadAction == kLoadActionClear &&
                    PackClearColor(color.texture->PixelFormat(), color.clearColor, pixel))
                    ClearAttachment(color, pixel, LayoutOfPixelFormat(color.texture->PixelFormat()).bytes);
            }
            const RenderPassDepthAttachment& depth = copy->depthAttachment;
            if (depth.texture && depth.loadAction == kLoadActionClear &&
                depth.texture->PixelFormat() == kPixelFormatDepth32Float)
            {
                const float value = static_cast<float>(depth.clearDepth);
                uint8_t pixel[4];
                std::memcpy(pixel, &value, 4);
                ClearAttachment(depth, pixel, 4);
            }
            const RenderPassStencilAttachment& stencil = copy->stencilAttachment;
            if (stencil.texture && stencil.loadAction == kLoadActionClear &&
                stencil.texture->PixelFormat() == kPixelFormatStencil8)
            {
                const uint8_t value = static_cast<uint8_t>(stencil.clearStencil);
                ClearAttachment(stencil, &value, 1);
            }
        });
}

namespace
{
bool Resolves(uint32_t store)
{
    return store == kStoreActionMultisampleResolve || store == kStoreActionStoreAndMultisampleResolve;
}
} // namespace

void RenderCommandEncoder::SetViewport(const Viewport& v)
{
    Record("setViewport " + std::to_string(static_cast<int>(v.originX)) + " " +
           std::to_string(static_cast<int>(v.originY)) + " " + std::to_string(static_cast<int>(v.width)) + " " +
           std::to_string(static_cast<int>(v.height)));
}

void RenderCommandEncoder::SetScissorRect(const ScissorRect& r)
{
    Record("setScissorRect " + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height));
}

void RenderCommandEncoder::SetRenderPipelineState(RenderPipelineState* state)
{
    Record("setRenderPipelineState " + Describe(state));
}

void RenderCommandEncoder::SetDepthStencilState(DepthStencilState* state)
{
    Record("setDepthStencilState " + Describe(state));
}

void RenderCommandEncoder::SetStencilReferenceValue(uint32_t value)
{
    Record("setStencilReferenceValue " + std::to_string(value));
}

void RenderCommandEncoder::SetCullMode(uint32_t mode)
{
    Record("setCullMode " + std::to_string(mode));
}

void RenderCommandEncoder::SetFrontFacingWinding(uint32_t winding)
{
    Record("setFrontFacingWinding " + std::to_string(winding));
}

void RenderCommandEncoder::SetTriangleFillMode(uint32_t mode)
{
    Record("setTriangleFillMode " + std::to_string(mode));
}

void RenderCommandEncoder::SetDepthBias(float bias, float slope, float clamp)
{
    Record("setDepthBias " + std::to_string(bias) + " " + std::to_string(slope) + " " + std::to_string(clamp));
}

void RenderCommandEncoder::SetVertexBuffer(Buffer* buffer, size_t offset, uint32_t index)
{
    Record("setVertexBuffer " + Describe(buffer) + " offset=" + std::to_string(offset) +
           " index=" + std::to_string(index));
}

void RenderCommandEncoder::SetFragmentBuffer(Buffer* buffer, size_t offset, uint32_t index)
{
    Record("setFragmentBuffer " + Describe(buffer) + " offset=" + std::to_string(offset) +
           " index=" + std::to_string(index));
}

void RenderCommandEncoder::SetVertexTexture(Texture* texture, uint32_t index)
{
    Record("setVertexTexture " + Describe(texture) + " index=" + std::to_string(index));
}

void RenderCommandEncoder::SetFragmentTexture(Texture* texture, uint32_t index)
{
    Record("setFragmentTexture " + Describe(texture) + " index=" + std::to_string(index));
}

void RenderCommandEncoder::SetVertexSamplerState(SamplerState* sampler, uint32_t index)
{
    Record("setVertexSamplerState " + Describe(sampler) + " index=" + std::to_string(index));
}

void RenderCommandEncoder::SetFragmentSamplerState(SamplerState* sampler, uint32_t index)
{
    Record("setFragmentSamplerState " + Describe(sampler) + " index=" + std::to_string(index));
}

void RenderCommandEncoder::DrawPrimitives(uint32_t type, uint32_t start, uint32_t count, uint32_t instances,
                                          uint32_t baseInstance)
{
    Record("drawPrimitives type=" + std::to_string(type) + " start=" + std::to_string(start) +
           " count=" + std::to_string(count) + " instances=" + std::to_string(instances) +
           " baseInstance=" + std::to_string(baseInstance));
}

void RenderCommandEncoder::DrawIndexedPrimitives(uint32_t type, uint32_t indexCount, uint32_t indexType,
                                                 Buffer* indexBuffer, size_t indexOffset, uint32_t instances,
                                                 int32_t baseVertex, uint32_t baseInstance)
{
    Record("drawIndexedPrimitives type=" + std::to_string(type) + " count=" + std::to_string(indexCount) +
           " indexType=" + std::to_string(indexType) + " indices=" + Describe(indexBuffer) +
           " offset=" + std::to_string(indexOffset) + " instances=" + std::to_string(instances) +
           " baseVertex=" + std::to_string(baseVertex) + " baseInstance=" + std::to_string(baseInstance));
}

void RenderCommandEncoder::DrawPrimitivesIndirect(uint32_t type, Buffer* arguments, size_t offset)
{
    Record("drawPrimitivesIndirect type=" + std::to_string(type) + " arguments=" + Describe(arguments) +
           " offset=" + std::to_string(offset));
}

void RenderCommandEncoder::DrawIndexedPrimitivesIndirect(uint32_t type, uint32_t indexType, Buffer* indexBuffer,
                                                         size_t indexOffset, Buffer* arguments, size_t argumentsOffset)
{
    Record("drawIndexedPrimitivesIndirect type=" + std::to_string(type) + " indexType=" + std::to_string(indexType) +
           " indices=" + Describe(indexBuffer) + " offset=" + std::to_string(indexOffset) +
           " arguments=" + Describe(arguments) + " argumentsOffset=" + std::to_string(argumentsOffset));
}

BlitCommandEncoder::BlitCommandEncoder(CommandBuffer& buffer)
    : CommandEncoder(buffer, "blit")
{
}

void BlitCommandEncoder::CopyFromTexture(Texture* source, uint32_t sourceSlice, uint32_t sourceLevel,
                                         Origin sourceOrigin, Size size, Texture* destination,
                                         uint32_t destinationSlice, uint32_t destinationLevel, Origin destinationOrigin)
{
    Record("copyFromTexture " + Describe(source) + " slice=" + std::to_string(sourceSlice) +
           " level=" + std::to_string(sourceLevel) + " origin=" + std::to_string(sourceOrigin.x) + "," +
           std::to_string(sourceOrigin.y) + " size=" + std::to_string(size.width) + "x" + std::to_string(size.height) +
           " to " + Describe(destination) + " slice=" + std::to_string(destinationSlice) +
           " level=" + std::to_string(destinationLevel) + " origin=" + std::to_string(destinationOrigin.x) + "," +
           std::to_string(destinationOrigin.y));
    if (source == nullptr || destination == nullptr)
        return;
    Ref<Texture> from(source), to(destination);
    m_Buffer->AddWork(
        [=]
        {
            const size_t bytes = BytesPerImage(from->PixelFormat(), size.width, size.height) * size.depth;
            std::vector<uint8_t> staging(bytes);
            if (from->GetBytes(staging.data(), 0, Region{sourceOrigin, size}, sourceLevel, sourceSlice))
                to->ReplaceRegion(Region{destinationOrigin, size}, destinationLevel, destinationSlice, staging.data(),
                                  0);
        });
}

void BlitCommandEncoder::CopyFromBuffer(Buffer* source, size_t sourceOffset, Buffer* destination,
                                        size_t destinationOffset, size_t size)
{
    Record("copyFromBuffer " + Describe(source) + " offset=" + std::to_string(sourceOffset) + " to " +
           Describe(destination) + " offset=" + std::to_string(destinationOffset) + " size=" + std::to_string(size));
    if (source == nullptr || destination == nullptr)
        return;
    Ref<Buffer> from(source), to(destination);
    m_Buffer->AddWork(
        [=]
        {
            if (sourceOffset + size <= from->Length() && destinationOffset + size <= to->Length())
                std::memmove(static_cast<uint8_t*>(to->Contents()) + destinationOffset,
                             static_cast<uint8_t*>(from->Contents()) + sourceOffset, size);
        });
}

void BlitCommandEncoder::CopyFromBufferToTexture(Buffer* source, size_t sourceOffset, size_t bytesPerRow,
                                                 size_t bytesPerImage, Size size, Texture* destination, uint32_t slice,
                                                 uint32_t level, Origin origin)
{
    Record("copyFromBufferToTexture " + Describe(source) + " to " + Describe(destination) +
           " slice=" + std::to_string(slice) + " level=" + std::to_string(level));
    if (source == nullptr || destination == nullptr)
        return;
    Ref<Buffer> from(source);
    Ref<Texture> to(destination);
    m_Buffer->AddWork(
        [=]
        {
            const size_t needed = bytesPerImage != 0 ? bytesPerImage * size.depth : bytesPerRow * size.height;
            if (sourceOffset + needed <= from->Length())
                to->ReplaceRegion(Region{origin, size}, level, slice,
                                  static_cast<uint8_t*>(from->Contents()) + sourceOffset, bytesPerRow, bytesPerImage);
        });
}

void BlitCommandEncoder::CopyFromTextureToBuffer(Texture* source, uint32_t slice, uint32_t level, Origin origin,
                                                 Size size, Buffer* destination, size_t destinationOffset,
                                                 size_t bytesPerRow, size_t bytesPerImage)
{
    Record("copyFromTextureToBuffer " + Describe(source) + " slice=" + std::to_string(slice) +
           " level=" + std::to_string(level) + " to " + Describe(destination));
    if (source == nullptr || destination == nullptr)
        return;
    Ref<Texture> from(source);
    Ref<Buffer> to(destination);
    m_Buffer->AddWork(
        [=]
        {
            const size_t needed = bytesPerImage != 0 ? bytesPerImage * size.depth : bytesPerRow * size.height;
            if (destinationOffset + needed <= to->Length())
                from->GetBytes(static_cast<uint8_t*>(to->Contents()) + destinationOffset, bytesPerRow,
                               Region{origin, size}, level, slice, bytesPerImage);
        });
}

void BlitCommandEncoder::GenerateMipmaps(Texture* texture)
{
    Record("generateMipmaps " + Describe(texture));
    if (texture == nullptr)
        return;
    Ref<Texture> target(texture);
    m_Buffer->AddWork(
        [target]
        {
            const PixelFormatLayout layout = LayoutOfPixelFormat(target->PixelFormat());
            const bool bytesPerChannel =
                layout.blockWidth == 1 && layout.bytes <= 4 && target->PixelFormat() != kPixelFormatB5G6R5Unorm &&
                target->PixelFormat() != kPixelFormatABGR4Unorm && target->PixelFormat() != kPixelFormatA1BGR5Unorm &&
                target->PixelFormat() != kPixelFormatR16Unorm && target->PixelFormat() != kPixelFormatR16Float &&
                target->PixelFormat() != kPixelFormatDepth32Float;
            if (!bytesPerChannel || target->TextureType() == kTextureType3D)
                return;
            for (uint32_t slice = 0; slice < target->SliceCount(); ++slice)
                for (uint32_t level = 1; level < target->MipmapLevelCount(); ++level)
                {
                    const std::vector<uint8_t>& above = target->Image(level - 1, slice);
                    std::vector<uint8_t>& image = target->Image(level, slice);
                    const uint32_t aw = target->LevelWidth(level - 1), ah = target->LevelHeight(level - 1);
                    const uint32_t w = target->LevelWidth(level), h = target->LevelHeight(level);
                    for (uint32_t y = 0; y < h; ++y)
                        for (uint32_t x = 0; x < w; ++x)
                            for (uint32_t c = 0; c < layout.bytes; ++c)
                            {
                                uint32_t sum = 0;
                                for (uint32_t dy = 0; dy < 2; ++dy)
                                    for (uint32_t dx = 0; dx < 2; ++dx)
                                    {
                                        const uint32_t sx = std::min(2 * x + dx, aw - 1),
                                                       sy = std::min(2 * y + dy, ah - 1);
                                        sum += above[(sy * aw + sx) * layout.bytes + c];
                                    }
                                image[(y * w + x) * layout.bytes + c] = static_cast<uint8_t>((sum + 2) / 4);
                            }
                }
        });
}

void BlitCommandEncoder::FillBuffer(Buffer* buffer, size_t offset, size_t length, uint8_t value)
{
    Record("fillBuffer " + Describe(buffer) + " offset=" + std::to_string(offset) +
           " length=" + std::to_string(length) + " value=" + std::to_string(value));
    if (buffer == nullptr)
        return;
    Ref<Buffer> target(buffer);
    m_Buffer->AddWork(
        [=]
        {
            if (offset + length <= target->Length())
                std::memset(static_cast<uint8_t*>(target->Contents()) + offset, value, length);
        });
}

ComputeCommandEncoder::ComputeCommandEncoder(CommandBuffer& buffer)
    : CommandEncoder(buffer, "compute")
{
}

void ComputeCommandEncoder::SetComputePipelineState(ComputePipelineState* state)
{
    Record("setComputePipelineState " + (state != nullptr ? state->FunctionName() : std::string("null")));
}

void ComputeCommandEncoder::SetBuffer(Buffer* buffer, size_t offset, uint32_t index)
{
    Record("setBuffer " + Describe(buffer) + " offset=" + std::to_string(offset) + " index=" + std::to_string(index));
}

void ComputeCommandEncoder::SetTexture(Texture* texture, uint32_t index)
{
    Record("setTexture " + Describe(texture) + " index=" + std::to_string(index));
}

void ComputeCommandEncoder::SetSamplerState(SamplerState* sampler, uint32_t index)
{
    Record("setSamplerState " + Describe(sampler) + " index=" + std::to_string(index));
}

void ComputeCommandEncoder::DispatchThreadgroups(Size g, Size t)
{
    Record("dispatchThreadgroups " + std::to_string(g.width) + "x" + std::to_string(g.height) + "x" +
           std::to_string(g.depth) + " threads=" + std::to_string(t.width) + "x" + std::to_string(t.height) + "x" +
           std::to_string(t.depth));
}

void ComputeCommandEncoder::DispatchThreadgroupsIndirect(Buffer* arguments, size_t offset, Size t)
{
    Record("dispatchThreadgroupsIndirect " + Describe(arguments) + " offset=" + std::to_string(offset) +
           " threads=" + std::to_string(t.width) + "x" + std::to_string(t.height) + "x" + std::to_string(t.depth));
}

Drawable* Layer::NextDrawable()
{
    if (!m_Device || drawableWidth == 0 || drawableHeight == 0)
        return nullptr;
    TextureDescriptor desc;
    desc.pixelFormat = pixelFormat;
    desc.width = drawableWidth;
    desc.height = drawableHeight;
    desc.usage = kTextureUsageRenderTarget;
    Drawable* drawable = new Drawable();
    drawable->m_Texture = Ref<Texture>::Adopt(m_Device->NewTexture(desc));
    drawable->m_Texture->SetLabel("drawable" + std::to_string(m_Drawables));
    ++m_Drawables;
    return drawable;
}

// ---------------------------------------------------------------- GPU

struct Device::Gpu
{
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    std::deque<CommandBuffer*> queue; // enqueued, retained, in order
    bool paused = false;
    bool stopping = false;
    uint64_t steps = 0;
    uint64_t completed = 0;
    std::thread thread;

    bool FrontReady() const { return !queue.empty() && queue.front()->m_Status == kCommandBufferCommitted; }

    void Run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;)
        {
            wake.wait(lock, [&] { return stopping || (FrontReady() && (!paused || steps > 0)); });
            if (stopping)
                return;
            CommandBuffer* buffer = queue.front();
            queue.pop_front();
            if (steps > 0)
                --steps;
            lock.unlock();
            for (std::function<void()>& work : buffer->m_Work)
                work();
            buffer->m_Work.clear();
            lock.lock();
            buffer->m_Status = kCommandBufferCompleted;
            std::vector<CommandBuffer::Handler> handlers = std::move(buffer->m_Handlers);
            lock.unlock();
            for (CommandBuffer::Handler& handler : handlers)
                handler(buffer);
            buffer->Release();
            lock.lock();
            ++completed;
            done.notify_all();
        }
    }
};

Device* Device::Create(const Profile& profile)
{
    return new Device(profile);
}

Device::Device(const Profile& profile)
    : m_Profile(profile)
    , m_Gpu(std::make_unique<Gpu>())
{
    m_Gpu->thread = std::thread([this] { m_Gpu->Run(); });
}

Device::~Device()
{
    {
        std::lock_guard<std::mutex> lock(m_Gpu->mutex);
        m_Gpu->stopping = true;
    }
    m_Gpu->wake.notify_all();
    m_Gpu->thread.join();
    for (CommandBuffer* buffer : m_Gpu->queue)
        buffer->Release();
}

bool Device::SupportsFeatureSet(uint32_t set) const
{
    return set < 64 && (m_Profile.featureSets >> set & 1) != 0;
}

bool Device::SupportsTextureSampleCount(uint32_t count) const
{
    return count < 32 && (m_Profile.sampleCounts >> count & 1) != 0;
}

CommandQueue* Device::NewCommandQueue()
{
    return new CommandQueue(*this);
}

Buffer* Device::NewBuffer(size_t length, uint32_t options)
{
    ++m_BuffersCreated;
    return new Buffer(length, options);
}

Buffer* Device::NewBuffer(const void* bytes, size_t length, uint32_t options)
{
    Buffer* buffer = NewBuffer(length, options);
    if (bytes != nullptr && length != 0)
        std::memcpy(buffer->Contents(), bytes, length);
    return buffer;
}

Texture* Device::NewTexture(const TextureDescriptor& desc)
{
    if (desc.width == 0 || desc.height == 0 || LayoutOfPixelFormat(desc.pixelFormat).bytes == 0 || desc.width > 16384 ||
        desc.height > 16384 || desc.depth > 2048 || desc.arrayLength > 2048)
        return nullptr;
    return new Texture(desc);
}

SamplerState* Device::NewSamplerState(const SamplerDescriptor& desc)
{
    SamplerState* state = new SamplerState();
    state->desc.minFilter = desc.minFilter;
    state->desc.magFilter = desc.magFilter;
    state->desc.mipFilter = desc.mipFilter;
    state->desc.maxAnisotropy = desc.maxAnisotropy;
    state->desc.sAddressMode = desc.sAddressMode;
    state->desc.tAddressMode = desc.tAddressMode;
    state->desc.rAddressMode = desc.rAddressMode;
    state->SetLabel(desc.label);
    return state;
}

Library* Device::NewLibraryWithSource(const char* source, const CompileOptions*, Error* error)
{
    if (!m_LibraryFailure.empty() || source == nullptr)
    {
        if (error != nullptr)
        {
            error->description = source == nullptr ? std::string("no source") : m_LibraryFailure;
            error->failureReason = source == nullptr ? std::string() : m_LibraryFailureReason;
        }
        m_LibraryFailure.clear();
        m_LibraryFailureReason.clear();
        return nullptr;
    }
    if (!m_LibraryWarning.empty() && error != nullptr)
        error->description = m_LibraryWarning;
    m_LibraryWarning.clear();
    Library* library = new Library();
    static const std::regex kEntry(R"(\b(vertex|fragment|kernel)\s+[A-Za-z_][\w:<>]*\s+([A-Za-z_]\w*)\s*\()");
    const std::string text(source);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kEntry); it != std::sregex_iterator(); ++it)
    {
        const std::string qualifier = (*it)[1];
        library->m_Names.push_back((*it)[2]);
        library->m_Types.push_back(qualifier == "vertex"     ? kFunctionTypeVertex
                                   : qualifier == "fragment" ? kFunctionTypeFragment
                                                             : kFunctionTypeKernel);
    }
    return library;
}

RenderPipelineState* Device::NewRenderPipelineState(const RenderPipelineDescriptor& desc, Error* error)
{
    if (!m_PipelineFailure.empty() || !desc.vertexFunction)
    {
        if (error != nullptr)
            error->description = !desc.vertexFunction ? std::string("no vertex function") : m_PipelineFailure;
        m_PipelineFailure.clear();
        return nullptr;
    }
    RenderPipelineState* state = new RenderPipelineState();
    state->SetLabel(desc.label);
    state->sampleCount = desc.sampleCount;
    state->alphaToCoverageEnabled = desc.alphaToCoverageEnabled;
    return state;
}

ComputePipelineState* Device::NewComputePipelineState(Function* function, Error* error)
{
    if (!m_ComputeFailure.empty() || function == nullptr || function->FunctionType() != kFunctionTypeKernel)
    {
        if (error != nullptr)
            error->description = function == nullptr         ? std::string("no function")
                                 : !m_ComputeFailure.empty() ? m_ComputeFailure
                                                             : std::string("not a kernel function");
        m_ComputeFailure.clear();
        return nullptr;
    }
    ComputePipelineState* state = new ComputePipelineState();
    state->m_MaxThreads = m_Profile.maxThreadsPerThreadgroup;
    state->m_Function = function->Name();
    return state;
}

DepthStencilState* Device::NewDepthStencilState(const DepthStencilDescriptor& desc)
{
    DepthStencilState* state = new DepthStencilState();
    state->desc.depthCompareFunction = desc.depthCompareFunction;
    state->desc.depthWriteEnabled = desc.depthWriteEnabled;
    state->desc.frontFaceStencil = desc.frontFaceStencil;
    state->desc.backFaceStencil = desc.backFaceStencil;
    state->desc.stencilEnabled = desc.stencilEnabled;
    state->SetLabel(desc.label);
    return state;
}

void Device::FailNextLibrary(const std::string& message, const std::string& reason)
{
    m_LibraryFailure = message;
    m_LibraryFailureReason = reason;
}

void Device::WarnNextLibrary(const std::string& message)
{
    m_LibraryWarning = message;
}

void Device::FailNextRenderPipeline(const std::string& message)
{
    m_PipelineFailure = message;
}

void Device::FailNextComputePipeline(const std::string& message)
{
    m_ComputeFailure = message;
}

void Device::PauseGpu()
{
    std::lock_guard<std::mutex> lock(m_Gpu->mutex);
    m_Gpu->paused = true;
}

void Device::ResumeGpu()
{
    {
        std::lock_guard<std::mutex> lock(m_Gpu->mutex);
        m_Gpu->paused = false;
    }
    m_Gpu->wake.notify_all();
}

bool Device::CompleteOldest()
{
    std::unique_lock<std::mutex> lock(m_Gpu->mutex);
    if (!m_Gpu->FrontReady())
        return false;
    const uint64_t target = m_Gpu->completed + 1;
    ++m_Gpu->steps;
    m_Gpu->wake.notify_all();
    m_Gpu->done.wait(lock, [&] { return m_Gpu->completed >= target; });
    return true;
}

void Device::WaitForIdle()
{
    std::unique_lock<std::mutex> lock(m_Gpu->mutex);
    m_Gpu->done.wait(lock, [&] { return !m_Gpu->FrontReady(); });
}

size_t Device::PendingCount() const
{
    std::lock_guard<std::mutex> lock(m_Gpu->mutex);
    size_t count = 0;
    for (const CommandBuffer* buffer : m_Gpu->queue)
        count += buffer->m_Status == kCommandBufferCommitted ? 1 : 0;
    return count;
}

std::vector<std::string> Device::EncodedCommands() const
{
    std::lock_guard<std::mutex> lock(m_RecordMutex);
    return m_Recording;
}

void Device::ClearEncodedCommands()
{
    std::lock_guard<std::mutex> lock(m_RecordMutex);
    m_Recording.clear();
}

void Device::Record(const std::string& line)
{
    std::lock_guard<std::mutex> lock(m_RecordMutex);
    m_Recording.push_back(line);
}

// ---------------------------------------------------------------- buffers and queues

CommandQueue::CommandQueue(Device& device)
    : m_Device(&device)
{
}

CommandQueue::~CommandQueue() = default;

CommandBuffer* CommandQueue::NewCommandBuffer()
{
    return new CommandBuffer(*m_Device, m_Device->m_NextCommandBuffer++);
}

CommandBuffer::CommandBuffer(Device& device, uint64_t serial)
    : m_Device(&device)
    , m_Serial(serial)
{
}

CommandBuffer::~CommandBuffer() = default;

void CommandBuffer::AddWork(std::function<void()> work)
{
    m_Work.push_back(std::move(work));
}

bool CommandBuffer::EncoderOpen() const
{
    return m_OpenEncoder != nullptr;
}

void CommandBuffer::Enqueue()
{
    Device::Gpu& gpu = *m_Device->m_Gpu;
    std::lock_guard<std::mutex> lock(gpu.mutex);
    if (m_Status != kCommandBufferNotEnqueued)
        return;
    m_Status = kCommandBufferEnqueued;
    Retain();
    gpu.queue.push_back(this);
}

void CommandBuffer::Commit()
{
    Enqueue();
    Device::Gpu& gpu = *m_Device->m_Gpu;
    {
        std::lock_guard<std::mutex> lock(gpu.mutex);
        if (m_Status != kCommandBufferEnqueued)
            return;
        m_Status = kCommandBufferCommitted;
    }
    gpu.wake.notify_all();
}

void CommandBuffer::WaitUntilCompleted()
{
    Device::Gpu& gpu = *m_Device->m_Gpu;
    std::unique_lock<std::mutex> lock(gpu.mutex);
    if (m_Status == kCommandBufferNotEnqueued || m_Status == kCommandBufferEnqueued)
        return; // never committed: nothing will complete it
    gpu.done.wait(lock, [&] { return m_Status == kCommandBufferCompleted; });
}

void CommandBuffer::AddCompletedHandler(Handler handler)
{
    Device::Gpu& gpu = *m_Device->m_Gpu;
    std::lock_guard<std::mutex> lock(gpu.mutex);
    m_Handlers.push_back(std::move(handler));
}

void CommandBuffer::PresentDrawable(Drawable* drawable)
{
    if (drawable == nullptr)
        return;
    m_Device->Record("commandBuffer#" + std::to_string(m_Serial) + " presentDrawable " +
                     Describe(drawable->GetTexture()));
    Ref<Drawable> held(drawable);
    AddWork([held] { held->m_Presented = true; });
}

uint32_t CommandBuffer::Status() const
{
    std::lock_guard<std::mutex> lock(m_Device->m_Gpu->mutex);
    return m_Status;
}

RenderCommandEncoder* CommandBuffer::NewRenderCommandEncoder(RenderPassDescriptor* pass)
{
    if (pass == nullptr || EncoderOpen())
        return nullptr;
    RenderCommandEncoder* encoder = new RenderCommandEncoder(*this, pass);
    // The resolves happen when the pass ends, which the encoder's end marks;
    // queue them now, after the pass's own work.
    Ref<RenderPassDescriptor> copy = Ref<RenderPassDescriptor>::Adopt(pass->Copy());
    AddWork(
        [copy]
        {
            for (const RenderPassColorAttachment& color : copy->colorAttachments)
                if (Resolves(color.storeAction))
                    ResolveAttachment(color);
            if (Resolves(copy->depthAttachment.storeAction))
                ResolveAttachment(copy->depthAttachment);
            if (Resolves(copy->stencilAttachment.storeAction))
                ResolveAttachment(copy->stencilAttachment);
        });
    return encoder;
}

BlitCommandEncoder* CommandBuffer::NewBlitCommandEncoder()
{
    return EncoderOpen() ? nullptr : new BlitCommandEncoder(*this);
}

ComputeCommandEncoder* CommandBuffer::NewComputeCommandEncoder()
{
    return EncoderOpen() ? nullptr : new ComputeCommandEncoder(*this);
}

Device* CreateSystemDefaultDevice()
{
    std::lock_guard<std::mutex> lock(s_DefaultDeviceMutex);
    if (s_DefaultDevice == nullptr)
        return nullptr;
    s_DefaultDevice->Retain();
    return s_DefaultDevice;
}

void InstallSystemDefaultDevice(Device* device)
{
    std::lock_guard<std::mutex> lock(s_DefaultDeviceMutex);
    if (device != nullptr)
        device->Retain();
    if (s_DefaultDevice != nullptr)
        s_DefaultDevice->Release();
    s_DefaultDevice = device;
}
} // namespace metal
