#pragma once
// The record SkinOnGpu (slot 79) reads: the buffers of one GPU skinning pass
// and how to read them. Behind a device client the buffers are the client's
// handles; whoever calls the real device passes a copy with the real objects.
#include <cstdint>

class GfxBuffer;
class GPUSkinPoseBuffer;

struct GpuSkinningInfo
{
    GfxBuffer* target = nullptr; // the skinned mesh's own buffer
    GfxBuffer* source = nullptr; // the vertices in bind pose
    GPUSkinPoseBuffer* pose = nullptr;
    GfxBuffer* destination = nullptr;
    int32_t vertexCount = 0;
    int32_t sourceStride = 0;
    int32_t bonesPerVertex = 0;
    bool skinNormals = false;
};
