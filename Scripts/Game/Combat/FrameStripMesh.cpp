/*
 * Maps a four-vertex quad onto the bottom frame of a vertical texture strip. Start does the work
 * once: it repairs the count, computes the coordinates and writes them to the filter's mesh. The
 * mesh reference that Start keeps is what OnDestroy later releases.
 */
#include "Scripts/Game/Combat/FrameStripMesh.h"

#include <string>

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"

namespace tovanix
{
void FrameStripMesh::Ctor()
{
    uvs = Array<VeltoEngine::Vector2>::New(4);
}

Ref<Array<VeltoEngine::Vector2>> FrameStripMesh::LowestFrameUVs(int32_t frameCount)
{
    // The guard keeps the division defined for zero and negative counts. With 16 frames the height
    // is 0.0625, so the quad's top edge sits at v = 0.0625.
    const float height = 1.0f / static_cast<float>(frameCount > 0 ? frameCount : 1);
    Ref<Array<VeltoEngine::Vector2>> result = Array<VeltoEngine::Vector2>::New(4);
    (*result)[0] = VeltoEngine::Vector2(0.0f, 0.0f);
    (*result)[1] = VeltoEngine::Vector2(1.0f, 0.0f);
    (*result)[2] = VeltoEngine::Vector2(1.0f, height);
    (*result)[3] = VeltoEngine::Vector2(0.0f, height);
    return result;
}

void FrameStripMesh::Start()
{
    if (frameCount < 1)
    {
        VeltoEngine::Debug::LogAsWarning(
            Ref<System::Object>(Text("FrameStripMesh: frame count " + std::to_string(frameCount) + " on " +
                                     Utf8(get_name()) + ", one frame used")));
        frameCount = 1;
    }
    frameHeight = 1.0f / static_cast<float>(frameCount);
    meshFilter = GetComponent<VeltoEngine::MeshFilter>();
    uvs = LowestFrameUVs(frameCount);
    // The coordinates and frame height are already set here, so a missing filter costs only the
    // mesh update.
    if (!VeltoEngine::Object::Exists(meshFilter))
    {
        VeltoEngine::Debug::LogAsWarning(
            Ref<System::Object>(Text("FrameStripMesh: no mesh filter on " + Utf8(get_name()))));
        return;
    }
    mesh = meshFilter->get_mesh();
    if (VeltoEngine::Object::Exists(mesh))
        mesh->set_uv(uvs);
}

void FrameStripMesh::OnDestroy()
{
    // A Start that found no filter left the reference null, and then there is nothing to destroy.
    if (VeltoEngine::Object::Exists(mesh))
        VeltoEngine::Object::DestroyNoDelay(mesh);
    mesh = nullptr;
}

void FrameStripMesh::DescribeClass(ambrel::ClassBuilder<FrameStripMesh>& c)
{
    constexpr uint32_t kRunTime = ambrel::kFieldPrivate | ambrel::kFieldNotSerialized;
    c.Parent<VeltoEngine::MonoBehaviour>()
        .Constructor<&FrameStripMesh::Ctor>()
        .VELTO_FIELD(FrameStripMesh, frameCount)
        .VELTO_FIELD(FrameStripMesh, meshFilter, kRunTime)
        .VELTO_FIELD(FrameStripMesh, uvs, kRunTime)
        .VELTO_FIELD(FrameStripMesh, frameHeight, kRunTime)
        .VELTO_FIELD(FrameStripMesh, mesh, kRunTime);
}
} // namespace tovanix
