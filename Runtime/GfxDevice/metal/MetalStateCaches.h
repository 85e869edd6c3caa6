#pragma once
// The Metal device's state caches: render pipeline states keyed by everything
// they bake in, compute pipeline states by their function, depth-stencil
// states by the device's depth and stencil state objects. Entries live until
// the device (or, for render pipelines, one of their programs) goes away; a
// failed creation is printed once and cached as null, so later draws with the
// same key are skipped silently. Device thread only.
#include <cstdint>
#include <cstring>
#include <map>

#include "Platform/metal/Metal.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

class GpuProgramMetal;

// The declaration of a channel layout (one per distinct layout).
struct VertexDeclarationMetal
{
    VertexChannelLayout layout;
};

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
public:
    ~VertexDeclarationCacheMetal() override { Clear(); }
    static const VertexDeclarationMetal* FromDeclaration(const VertexDeclaration* declaration)
    {
        return reinterpret_cast<const VertexDeclarationMetal*>(declaration);
    }

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelLayout& layout) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;
};

// Compared byte by byte: construct zeroed (every byte not set stays 0).
struct RenderPipelineKey
{
    const GpuProgramMetal* vertexProgram;
    const GpuProgramMetal* fragmentProgram;
    const VertexDeclarationMetal* declaration;
    const BlendStateDesc* blend;
    int32_t channelMask;
    uint8_t streamStrides[4];
    uint64_t colorFormats[8];
    uint64_t depthFormat;
    uint64_t stencilFormat;
    int32_t sampleCount;
    uint8_t depthWrite;
    uint8_t hasStencil;
    uint8_t needsDefaultColor;
    uint8_t padding;
    int32_t firstStreamIndex;
    int32_t colorCount;

    RenderPipelineKey() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
    bool operator<(const RenderPipelineKey& other) const { return std::memcmp(this, &other, sizeof(*this)) < 0; }
};

struct DepthStencilKey
{
    const DepthStateDesc* depth;
    const StencilStateDesc* stencil;
    uint8_t flipProjection;
    uint8_t hasDepth;
    uint8_t hasStencil;
    uint8_t padding[5];

    DepthStencilKey() { std::memset(static_cast<void*>(this), 0, sizeof(*this)); }
    bool operator<(const DepthStencilKey& other) const { return std::memcmp(this, &other, sizeof(*this)) < 0; }
};

// Translation tables (engine values to Metal).
uint32_t MetalBlendFactor(uint8_t factor);
uint32_t MetalBlendOperation(uint8_t operation);
uint32_t MetalStencilCompare(uint8_t compare);
// Reversed: the device's depth range runs from 1 (near) to 0 (far).
uint32_t MetalDepthCompare(uint8_t compare);
uint32_t MetalStencilOperation(uint8_t operation);
// The vertex attribute format of a channel format and dimension; 0 for none.
uint32_t MetalVertexFormat(uint8_t format, uint8_t dimension);

// Metal compare function numbers.
enum MetalCompareFunction : uint32_t
{
    kMetalCompareNever = 0,
    kMetalCompareLess = 1,
    kMetalCompareEqual = 2,
    kMetalCompareLessEqual = 3,
    kMetalCompareGreater = 4,
    kMetalCompareNotEqual = 5,
    kMetalCompareGreaterEqual = 6,
    kMetalCompareAlways = 7,
};

class MetalStateCaches
{
public:
    MetalStateCaches() = default;
    ~MetalStateCaches() { Clear(); }
    MetalStateCaches(const MetalStateCaches&) = delete;
    MetalStateCaches& operator=(const MetalStateCaches&) = delete;

    // attributeForChannel maps channel i to the vertex program's attribute (-1 none).
    metal::RenderPipelineState* GetRenderPipelineState(const RenderPipelineKey& key,
                                                       const int32_t* attributeForChannel);
    metal::ComputePipelineState* GetComputePipelineState(metal::Function* function);
    metal::DepthStencilState* GetDepthStencilState(const DepthStencilKey& key, bool swapsStencilFaces);
    // Drops every render pipeline made with the program.
    void ForgetProgram(const GpuProgramMetal* program);
    void Clear();

    size_t RenderPipelineCount() const { return m_RenderPipelines.size(); }
    size_t DepthStencilCount() const { return m_DepthStencil.size(); }
    // The lookup alone, for benchmarks: the cached state or null.
    metal::RenderPipelineState* FindRenderPipelineState(const RenderPipelineKey& key) const
    {
        auto found = m_RenderPipelines.find(key);
        return found != m_RenderPipelines.end() ? found->second.Get() : nullptr;
    }

private:
    std::map<RenderPipelineKey, metal::Ref<metal::RenderPipelineState>> m_RenderPipelines;
    std::map<metal::Function*, metal::Ref<metal::ComputePipelineState>> m_ComputePipelines;
    std::map<DepthStencilKey, metal::Ref<metal::DepthStencilState>> m_DepthStencil;
};
