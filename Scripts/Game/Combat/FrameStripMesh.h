#pragma once
// A four-vertex quad whose texture is a column of equal frames stacked from
// the bottom: at start-up the quad is mapped onto the lowest frame (full
// width, 1 / frameCount high) on the object's own mesh instance, which goes
// with the object.
#include <cstdint>

#include "Scripts/VeltoEngine/Mesh.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Vector2.h"

namespace tovanix
{
class FrameStripMesh : public VeltoEngine::MonoBehaviour
{
public:
    int32_t frameCount = 16;
    Ref<VeltoEngine::MeshFilter> meshFilter;
    Ref<Array<VeltoEngine::Vector2>> uvs;
    float frameHeight = 0.0f;
    // The instance the filter made for this object.
    Ref<VeltoEngine::Mesh> mesh;

    void Ctor();
    void Start();
    void OnDestroy();
    // The texture coordinates of the lowest of frameCount frames, in vertex
    // order; a count below 1 counts as one frame.
    static Ref<Array<VeltoEngine::Vector2>> LowestFrameUVs(int32_t frameCount);

    static void DescribeClass(ambrel::ClassBuilder<FrameStripMesh>& c);
};
} // namespace tovanix
