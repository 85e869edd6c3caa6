#pragma once
// GLTranslation: every engine value that reaches GL (texture formats and
// dimensions, comparison functions, blend factors, filters ...) is turned into
// GL enums here. The format rows and the capability-dependent maps are filled
// once when the device knows its caps and API level, so the rest of the back
// end never re-tests driver features while it translates. Slots the device
// cannot use hold kGLInvalidEnum. Read-only after Build; any thread.
#include <cstdint>
#include <map>

struct GraphicsCaps;

constexpr uint32_t kGLInvalidEnum = 0xBEEFBEEFu;

// Flags of a format row.
enum GLFormatFlag : uint32_t
{
    kGLFormatCompressed = 0x01,
    kGLFormatBlockChainStopsAt4 = 0x02, // block format whose mip chain ends at 4 x 4
    kGLFormatImmutable = 0x04,          // allocate with immutable storage
    kGLFormatDepth = 0x08,
    kGLFormatStencil = 0x10,
    kGLFormatFloat = 0x20,
    kGLFormatHalf = 0x40,
    kGLFormatInteger = 0x80,
};

// One row of the format table. layout indexes the swizzle table: 1 R, 2 RG,
// 3 RGB, 4 RGBA, 5 BGR, 6 BGRA, 7 single channel read as alpha, 8 ARGB.
struct GLFormatDesc
{
    uint32_t internalFormat = 0;
    uint32_t externalFormat = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    uint32_t layout = 0;
    uint32_t blockBytes = 0; // per pixel, or per block for compressed rows
};

// Texture dimensions as the engine numbers them.
enum GLTextureDimension : int32_t
{
    kGLTexDim2D = 2,
    kGLTexDim3D = 3,
    kGLTexDimCube = 4,
    kGLTexDim2DArray = 5,
    kGLTexDimCubeArray = 6,
    kGLTexDimBuffer = 7,
};

class GLTranslation
{
public:
    static constexpr int32_t kFormatCount = 84;
    // Rows the device code names directly.
    static constexpr int32_t kFormatRGBA8 = 3;
    static constexpr int32_t kFormatR32F = 24;
    static constexpr int32_t kFormatStencil8 = 37;

    void Build(const GraphicsCaps& caps, int32_t level);

    // Row of an engine texture format (0..63) or render-texture format
    // (0..25); with sRGB, its sRGB twin. 0 for formats GL cannot take, -1 for
    // render-texture format 21 and for values out of range.
    int32_t FormatOf(int32_t textureFormat, bool sRGB) const;
    int32_t FormatOfRenderTexture(int32_t renderTextureFormat, bool sRGB) const;
    // Row of a depth format: 0 none, 1 16-bit, 2 24-bit.
    int32_t DepthFormat(int32_t depthFormat) const;
    // Row 0 (all zeros) for rows out of range.
    const GLFormatDesc& FormatDesc(int32_t row) const;
    static int32_t SRGBTwin(int32_t row);
    bool IsDepthStencil(int32_t row) const;
    bool IsFloat(int32_t row) const;
    bool IsInteger(int32_t row) const;
    bool IsCompressed(int32_t row) const { return (FormatDesc(row).flags & kGLFormatCompressed) != 0; }
    // Row of a GL internal format; 3 for values not listed.
    static int32_t RowOfInternalFormat(uint32_t internalFormat);

    // GL target of a dimension (2..7), kGLInvalidEnum when unsupported.
    uint32_t Target(int32_t dimension) const;
    // Dimension of a GL texture target or sampler type, -1 when unknown.
    int32_t DimensionOfTarget(uint32_t value) const;
    int32_t DimensionOfSamplerType(uint32_t type) const;
    uint32_t DrawFramebufferTarget() const { return m_DrawFramebuffer; }
    uint32_t ReadFramebufferTarget() const { return m_ReadFramebuffer; }
    // Vertex format 0 float, 1 half, 2 colour bytes, 3 signed bytes, 4 uint32.
    uint32_t VertexType(int32_t format) const;
    uint32_t BufferTarget(int32_t index) const;
    uint32_t LabelNamespace(int32_t kind) const;

    // Constant tables, indexed by the engine's value; kGLInvalidEnum outside.
    static uint32_t Comparison(int32_t function);
    static uint32_t StencilOperation(int32_t operation);
    static uint32_t BlendFactor(int32_t factor);
    static uint32_t BlendOperation(int32_t operation);
    static uint32_t Topology(int32_t topology);
    static uint32_t MinFilter(int32_t filter, bool mipmaps);
    static uint32_t MagFilter(int32_t filter);
    static uint32_t Wrap(int32_t wrap);
    static uint32_t FramebufferBits(int32_t index);
    static uint32_t ReadOrDrawBuffer(int32_t index);
    static uint32_t MemoryBarrier(int32_t kind);
    // The four GL swizzle sources of a layout (0..8); layout 0 for others.
    static const uint32_t* SwizzleOf(uint32_t layout);

private:
    void BuildFormats(const GraphicsCaps& caps, int32_t level);

    GLFormatDesc m_Formats[kFormatCount] = {};
    uint32_t m_Targets[8] = {};
    std::map<uint32_t, int32_t> m_SamplerDimensions;
    uint32_t m_DrawFramebuffer = 0;
    uint32_t m_ReadFramebuffer = 0;
    uint32_t m_HalfType = 0;
    uint32_t m_LabelNamespaces[10] = {};
};
