#pragma once
// Plain records shared by the graphics device and its callers: vertex channels
// and layouts, sub-meshes, draw ranges, buffer descriptions, render surfaces,
// render-target setups and the four render-state descriptions. The mesh and
// texture modules build on these names; the device never links them.
#include <cstddef>
#include <cstdint>
#include <cstring>

// Vertex component formats stored in mesh data.
enum class VertexFormat : uint8_t
{
    kFloat = 0,
    kFloat16 = 1,
    kUNorm8 = 2, // four normalised bytes (colour)
    kSNorm8 = 3, // signed byte, -127..127 stands for -1..1
    kUInt32 = 4,
};

enum VertexChannel : int32_t
{
    kChannelPosition = 0,
    kChannelNormal = 1,
    kChannelColor = 2,
    kChannelTexCoord0 = 3,
    kChannelTexCoord1 = 4,
    kChannelTexCoord2 = 5,
    kChannelTexCoord3 = 6,
    kChannelTangent = 7,
    kChannelCount = 8,
};

// One channel of a vertex layout; dimension 0 marks a channel the geometry lacks.
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;
};
static_assert(sizeof(ChannelInfo) == 4);

// The eight channels in channel order: the key of the vertex declaration caches.
struct VertexChannelLayout
{
    ChannelInfo channels[kChannelCount];
    bool operator<(const VertexChannelLayout& other) const { return std::memcmp(this, &other, sizeof(*this)) < 0; }
    bool operator==(const VertexChannelLayout& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
};
static_assert(sizeof(VertexChannelLayout) == 32);

enum GfxPrimitiveType : int32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Primitives drawn from n vertices (or indices) of a topology; quads count as
// one primitive each.
int32_t PrimitiveCountForTopology(int32_t topology, int32_t n);

// Sub-mesh of a mesh: byte offsets into its 16-bit index buffer.
struct SubMesh
{
    uint32_t triangleFirstByte = 0; // triangle-list form of strips and quads
    uint32_t triangleIndexCount = 0;
    float bounds[6] = {};
    int32_t firstByte = 0;
    int32_t indexCount = 0;
    uint32_t topology = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
};

// The unit of DrawBuffers.
struct DrawRange
{
    uint32_t topology = 0;
    uint32_t firstIndexByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t instanceCount = 1;
    uint32_t baseInstance = 0;
};

enum GfxBufferKind : uint32_t
{
    kGfxBufferVertex = 1,
    kGfxBufferIndex = 2,
};

struct GfxBufferDesc
{
    uint64_t size = 0;
    uint32_t kind = 0;
    uint32_t usage = 0;
    uint64_t extra = 0; // the mesh's secondary usage flag (0 or 1)
};
static_assert(sizeof(GfxBufferDesc) == 24);

struct GfxRect
{
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// Converts a rectangle between top-left and bottom-left origin inside a target
// of that height, clamped to the target.
GfxRect FlipRectInTarget(const GfxRect& rect, int32_t targetHeight);

enum RenderSurfaceFlags : uint32_t
{
    kSurfaceNoTextureBacking = 0x40,
};

struct RenderSurfaceBase
{
    int32_t textureID = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t samples = 1;
    uint32_t flags = 0;
    int32_t dimension = 0;
    uint8_t loadAction = 0;
    uint8_t storeAction = 0;
    bool colorSurface = false;
    bool backBuffer = false;
};

inline constexpr int32_t kMaxColorRenderTargets = 8;

struct RenderTargetSetup
{
    RenderSurfaceBase* color[kMaxColorRenderTargets] = {};
    RenderSurfaceBase* depth = nullptr;
    int32_t colorCount = 0;
    int32_t mipLevel = 0;
    int32_t cubemapFace = -1;
    int32_t depthSlice = 0;
    int32_t flags = 0;
    uint8_t colorLoadAction[kMaxColorRenderTargets] = {};
    uint8_t colorStoreAction[kMaxColorRenderTargets] = {};
    uint8_t depthLoadAction = 0;
    uint8_t depthStoreAction = 0;
};

struct BlendTargetDesc
{
    uint8_t writeMask = 15;
    uint8_t srcColor = 1;
    uint8_t dstColor = 0;
    uint8_t srcAlpha = 1;
    uint8_t dstAlpha = 0;
    uint8_t colorOp = 0;
    uint8_t alphaOp = 0;
};

struct BlendStateDesc
{
    BlendTargetDesc targets[kMaxColorRenderTargets];
    int32_t flags = 0;
};

struct DepthStateDesc
{
    bool write = true;
    uint8_t compare = 0;
};

struct StencilStateDesc
{
    bool enabled = false;
    uint8_t readMask = 255;
    uint8_t writeMask = 255;
    uint8_t padding = 0; // keyed with the rest, read by nobody
    uint8_t frontCompare = 0, frontPass = 0, frontFail = 0, frontDepthFail = 0;
    uint8_t backCompare = 0, backPass = 0, backFail = 0, backDepthFail = 0;
};

struct RasterStateDesc
{
    int32_t cullMode = 0;
    int32_t depthBias = 0;
    float slopeDepthBias = 0.0f;
};

struct TextureBinding
{
    int32_t textureID = 0;
    int32_t unit = 0;
    int32_t sampler = 0;
};

class GfxBuffer;
struct VertexStream
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};
