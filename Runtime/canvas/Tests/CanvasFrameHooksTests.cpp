/*
 * Checks that the installed hooks bring canvases up to date ahead of each camera's culling and
 * rebuild geometry only after a change, and that a hit test through a camera misses a rectangle
 * seen edge-on. The first test builds its canvas by hand and samples the recording device from a
 * callback registered behind the hooks. That callback works on file-level variables, which must be
 * set before the cameras render.
 */
#include <gtest/gtest.h>

#include "Runtime/camera/CameraCanvasHooks.h"
#include "Runtime/camera/CameraRegistry.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/canvas/CanvasFrameHooks.h"
#include "Runtime/canvas/CanvasRenderer.h"
#include "Runtime/canvas/RectangleUtilities.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/RectTransform.h"

namespace
{
using CanvasFrameHooksTest = CameraFixture;

// Running totals, not builds per camera: 1 followed by 1 means the second camera added none, while
// a rebuild would give 2.
int s_BuildsSeenByCamera[2] = {};
int s_CameraCalls = 0;
RecordingGfxDevice* s_Device = nullptr;

// Records, at each camera's callback, how many geometry builds the device
// has been given so far.
void CountBuilds(Camera*)
{
    // Further calls are counted but not stored, so an unexpected third camera fails the call count
    // instead of writing past the array.
    if (s_CameraCalls < 2)
        s_BuildsSeenByCamera[s_CameraCalls] = static_cast<int>(s_Device->CountOf(64));
    ++s_CameraCalls;
}

TEST_F(CanvasFrameHooksTest, CanvasesUpdateBeforeEachCameraAndRebuildOnlyWhenChanged)
{
    NewCamera("a", 0.0f);
    NewCamera("b", 1.0f);
    GameObject* root = NewTransformObject("canvas");
    m_Objects.push_back(root);
    auto* canvas = NewTestObject<UI::Canvas>();
    canvas->SetStoredRenderMode(UI::kRenderModeOverlay);
    root->AddComponentInternal(canvas);
    canvas->OnLoaded(0);
    GameObject* image = NewTransformObject("image");
    image->GetTransform()->SetParent(root->GetTransform(), 0);
    auto* renderer = NewTestObject<UI::CanvasRenderer>();
    image->AddComponentInternal(renderer);
    renderer->OnLoaded(0);
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    const Vector3f p[4] = {{0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {10, 0, 0}};
    mesh->SetVertices(p, 4);
    const uint16_t tri[6] = {0, 1, 2, 0, 2, 3};
    mesh->SetIndices(tri, 6, 0, kPrimitiveTriangles, kMeshIndices16Bit);
    mesh->RecalculateBounds();
    Object* material = Object::Produce(Material::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    renderer->SetMesh(mesh);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialByID(material->GetInstanceID(), 0);

    // Installed before CountBuilds is registered, so the canvas work for a camera is already done
    // when CountBuilds samples the device.
    InstallCanvasFrameHooks();
    s_Device = &m_Device;
    s_CameraCalls = 0;
    m_Device.ClearCalls();
    CameraBeforeCullingCallbacks().Register(&CountBuilds, nullptr, nullptr);
    GetCameraRegistry()->RenderCameras(0, nullptr);
    CameraBeforeCullingCallbacks().Unregister(&CountBuilds);
    RemoveCanvasFrameHooks();

    EXPECT_EQ(s_CameraCalls, 2);
    // The first camera's preparation built the canvas; the second found it
    // unchanged and built nothing.
    EXPECT_EQ(s_BuildsSeenByCamera[0], 1);
    EXPECT_EQ(s_BuildsSeenByCamera[1], 1);
    // The batch groups are read only once the geometry build has been waited for.
    WaitGeometry(m_Device, canvas->GetBatchSet());
    EXPECT_EQ(canvas->GetBatchSet().groups.size(), 1u);

    // The renderer goes before the mesh and material it refers to. The canvas root stays listed in
    // m_Objects.
    DestroyTransformObject(image);
    DestroyObject(mesh);
    DestroyObject(material);
}

TEST_F(CanvasFrameHooksTest, CameraHitTestNeverHitsARectangleSeenEdgeOn)
{
    Camera& camera = NewCamera("camera", 0.0f);
    GameObject* gameObject = NewTestObject<GameObject>();
    auto* rect = NewTestObject<UI::RectTransform>();
    gameObject->AddComponentInternal(rect);
    gameObject->SetActive(true);
    m_Objects.push_back(gameObject);
    rect->SetSizeDelta(Vector2f(1.0f, 1.0f));
    rect->SetLocalPosition(Vector3f(0.0f, 0.0f, 200.0f));
    const Rectf pixels = camera.GetPixelRect();
    const Vector2f centre(pixels.x + pixels.width / 2, pixels.y + pixels.height / 2);
    EXPECT_TRUE(RectangleContainsScreenPoint(centre, rect, &camera));
    // The rectangle now lies in a plane that contains the ray through the centre pixel, so there
    // is no single crossing point to test. The hit at the same pixel before the turn shows that
    // the rotation alone causes the miss.
    rect->SetLocalRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f)); // 90 degrees about y
    EXPECT_FALSE(RectangleContainsScreenPoint(centre, rect, &camera));
}
} // namespace
