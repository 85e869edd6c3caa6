#pragma once
// The GPU scene tests' shared set-up: a camera registry frame over a scene
// built in code, drawn by the forward loop on the OpenGL ES device (Mesa's
// llvmpipe) and read back. It brings the unlit vertex-colour shader (made
// with the shader-asset writer), materials of it, a one-colour quad mesh and
// the orthographic camera the tests look through. Assets made here are
// destroyed at tear-down, scene objects with the camera fixture's.
#include <array>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GlesTestContext.h"
#include "Runtime/camera/Tests/CameraTestSupport.h"
#include "Runtime/math/Color.h"

class Material;
class Mesh;
class MeshRenderer;
class Shader;

class GpuSceneFixture : public CameraFixture
{
public:
    static constexpr int32_t kFrameSize = 64;

protected:
    void SetUp() override;
    void TearDown() override;

    // The unlit one-pass ALWAYS shader: clip position from the world and
    // view-projection matrices, the vertex colour as it is; both faces drawn,
    // or with cullBack only the faces wound towards the camera.
    Shader* UnlitShader(bool cullBack = false);
    // A material of the unlit shader at the given queue (one shader of each
    // culling is shared).
    Material* UnlitMaterial(int32_t queue = 2000, bool cullBack = false);
    // A 1 × 1 quad in the XY plane around the origin, every vertex colour.
    Mesh* ColouredQuad(ColorRGBA32 colour);
    // A new game object with the mesh in its filter and a mesh renderer of
    // the one material; destroyed with the fixture's objects.
    MeshRenderer& AddMeshRenderer(Mesh* mesh, Material* material);
    // A camera at (0, 0, −10) looking along +z, orthographic of half-height
    // size, clearing to the background colour; tier path 1.
    Camera& OrthographicCamera(float size, ColorRGBAf background);

    // One registry frame; the frame leaves no GL error behind.
    std::vector<uint8_t> RenderFrame();
    // RGBA of pixel (x, y) of a read-back (row 0 at the bottom).
    static std::array<int, 4> Texel(const std::vector<uint8_t>& pixels, int32_t x, int32_t y);
    // The row or column of the pixel whose centre lies nearest to a world
    // offset (units) from the centre of the orthographic view of half-height size.
    static int32_t PixelAt(float offset, float size);

    GlesTestContext m_Gles;
    std::vector<Object*> m_Assets;

private:
    Shader* m_Unlit[2] = {nullptr, nullptr};
};
