#pragma once
// Fixed payload records of the hand-written commands, shared by the client
// that writes them and the worker that reads them. Records holding 8-byte
// members travel aligned to 8.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"

struct GfxDrawBuffersPayload
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    int32_t rangeCount;
    VertexDeclaration* declaration;
    uint32_t channels;
    int32_t unused;
};

// The arguments come from a compute buffer, named by its device ID.
struct GfxDrawBuffersIndirectPayload
{
    GfxBuffer* indexBuffer;
    int32_t streamCount;
    VertexDeclaration* declaration;
    int32_t topology;
    int32_t argumentsBufferID;
    uint32_t argumentsOffset;
    uint32_t channels;
};

struct GfxUploadTexture2DPayload
{
    int32_t textureID, dimension, size, width, height, format, mipCount;
    uint32_t flags;
};
struct GfxUploadTextureSubData2DPayload
{
    int32_t textureID, size, mipLevel, x, y, width, height, format;
};
struct GfxUploadTextureCubePayload
{
    int32_t textureID, size, faceDataSize, edge, format, mipCount;
    uint32_t flags;
};
struct GfxUploadTexture3DPayload
{
    int32_t textureID, size, width, height, depth, format, mipCount;
    uint32_t flags;
};
struct GfxUploadTextureCubeArrayPayload
{
    int32_t textureID, size, edge, count, format, mipCount;
    uint32_t flags;
};
struct GfxUploadSparseTilePayload
{
    int32_t textureID, tileX, tileY, mipLevel, size, rowBytes;
};

struct GfxSparseTexturePayload
{
    int32_t textureID, width, height, format, mipCount, unused;
    SparseTileSize* reply;
};

struct GfxReadPixelsPayload
{
    int32_t x, y, width, height;
    void* destination;
    uint8_t* reply;
};

struct GfxReadbackImagePayload
{
    void* image;
    int32_t x, y, width, height, destinationX, destinationY;
    uint8_t* reply;
};

struct GfxSetActiveContextPayload
{
    void* context;
    RenderSurfaceBase* color;
    RenderSurfaceBase* depth;
};

struct GfxComputeDataPayload
{
    int32_t id;
    int32_t unused;
    uint64_t offset;
    uint64_t size;
    void* destination;
};

// 10041: the function, the caller's job array (what the jobs are handed), the
// count; copies of the records follow, one per job.
struct GfxScheduleGeometryJobsPayload
{
    GeometryJobFunction function;
    GeometryJob* jobs;
    int32_t count;
    int32_t unused;
};

// 10152: the client's program handle and the caller's memory the device fills.
struct GfxResolveComputeResourcesPayload
{
    void* program;
    void* resources;
};
