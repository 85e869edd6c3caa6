// Particle systems drawn by the forward loop on Mesa's llvmpipe: the
// type-7 build writes every visible renderer's quads into one chunk of the
// dynamic buffer, the draw reads the renderer's cache, and the frame is read
// back.
#include <array>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/particles/ParticleGeometry.h"
#include "Runtime/particles/ParticleGeometryRenderer.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"
#include "Runtime/transform/Transform.h"

namespace
{
// Puts particle systems into a small scene and checks them either by rendering a frame and reading
// texels, or by calling BuildParticleSystemGeometry and looking at the renderer's cache. AddSystem
// places a system and its renderer on one game object, and SetParticles fills the arrays by hand,
// so positions and sizes are known without a simulation step. Building starts jobs that hold a
// reference on the particle storage, which is why tests that build directly call
// ParticleSystem::SyncRenderFences before they finish or compare reference counts.
const TestClassRegistration s_ParticleGeometryGpuClasses(
    []
    {
        ParticleSystem::RegisterClass();
        ParticleGeometryRenderer::RegisterClass();
    });

class ParticleGeometryGpuTest : public GpuSceneFixture
{
protected:
    // A system at position holding `count` white particles of the given
    // size at its origin, with its renderer drawing through material.
    ParticleGeometryRenderer& AddSystem(const Vector3f& position, size_t count, float size, Material* material)
    {
        GameObject* effect = NewTransformObject("effect");
        m_Objects.push_back(effect);
        effect->GetTransform()->SetPosition(position);
        auto* system = NewTestObject<ParticleSystem>();
        // The renderer reaches its system through the game object they share, so both have to be
        // added to the same one before FindParticleSystem can succeed.
        effect->AddComponentInternal(system);
        auto* renderer = NewTestObject<ParticleGeometryRenderer>();
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        effect->AddComponentInternal(renderer);
        renderer->OnLoaded(0);
        SetParticles(*system, count, size);
        // Marked after SetParticles has filled the arrays and computed the bounds, so whatever
        // follows from the mark sees the finished system.
        renderer->MarkTransformDirty();
        return *renderer;
    }

    // Can be called again on a live system with another count, as the shared-chunk test does. The
    // fields the quads need are written out for all particles, so nothing depends on what Resize
    // leaves in new entries.
    static void SetParticles(ParticleSystem& system, size_t count, float size)
    {
        ParticleArrays& p = system.GetParticles();
        p.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            for (ParticleFloatArray* array :
                 {&p.positionX, &p.positionY, &p.positionZ, &p.velocityX, &p.velocityY, &p.velocityZ,
                  &p.animatedVelocityX, &p.animatedVelocityY, &p.animatedVelocityZ, &p.rotationZ, &p.agePercent})
                (*array)[i] = 0.0f;
            p.sizeX[i] = size;
            p.color[i] = 0xFFFFFFFFu;
            p.randomSeed[i] = uint32_t(i + 1);
            p.inverseLifetime[i] = 1.0f;
        }
        // The transform is refreshed first because the bounds are computed right after it and
        // should use the system's current position.
        system.RefreshTransform();
        ComputeBounds(system);
    }

    // Dereferences the lookup without a check, so it must not be used on a renderer whose system
    // has been removed.
    static ParticleSystem& SystemOf(ParticleGeometryRenderer& renderer) { return *renderer.FindParticleSystem(); }
};

TEST_F(ParticleGeometryGpuTest, AWhiteBillboardInFrontOfTheCameraColoursTheCentre)
{
    OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    AddSystem(Vector3f(), 1, 0.4f, UnlitMaterial(3000));
    const std::vector<uint8_t> frame = RenderFrame();
    // PixelAt gets the same 1.0 as the camera, so world positions and pixels agree. The quad
    // covers -0.2 to 0.2 on both axes.
    const int32_t centre = PixelAt(0.0f, 1.0f);
    EXPECT_EQ(Texel(frame, centre, centre), (std::array<int, 4>{255, 255, 255, 255}));
    // Half the side is 0.2: 0.3 off the centre is background in each direction.
    const std::array<int, 4> background{0, 0, 0, 255};
    EXPECT_EQ(Texel(frame, centre, PixelAt(0.3f, 1.0f)), background);
    EXPECT_EQ(Texel(frame, centre, PixelAt(-0.3f, 1.0f)), background);
    EXPECT_EQ(Texel(frame, PixelAt(0.3f, 1.0f), centre), background);
    EXPECT_EQ(Texel(frame, PixelAt(-0.3f, 1.0f), centre), background);
}

TEST_F(ParticleGeometryGpuTest, AMirroredSystemKeepsItsFrontFaceWhenBackFacesAreCulled)
{
    OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    Material* culled = UnlitMaterial(3000, true);
    AddSystem(Vector3f(-0.5f, 0.0f, 0.0f), 1, 0.4f, culled);
    ParticleGeometryRenderer& mirrored = AddSystem(Vector3f(0.5f, 0.0f, 0.0f), 1, 0.4f, culled);
    // A negative x scale reverses the winding of the quad on screen. Unless the build makes up for
    // it, culling drops the quad and the texel at 0.5 shows the black background.
    SystemOf(mirrored).GetState().particleScale = Vector3f(-1.0f, 1.0f, 1.0f);
    const std::vector<uint8_t> frame = RenderFrame();
    const int32_t y = PixelAt(0.0f, 1.0f);
    EXPECT_EQ(Texel(frame, PixelAt(-0.5f, 1.0f), y), (std::array<int, 4>{255, 255, 255, 255})) << "the plain system";
    EXPECT_EQ(Texel(frame, PixelAt(0.5f, 1.0f), y), (std::array<int, 4>{255, 255, 255, 255})) << "the mirrored one";
}

TEST_F(ParticleGeometryGpuTest, MeshParticlesDrawTheirMeshAtEachParticleBesideQuads)
{
    OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    Material* material = UnlitMaterial(3000);
    // A quad system first, so the mesh indices and the shared quad list
    // share the chunk's index area.
    AddSystem(Vector3f(-0.5f, 0.0f, 0.0f), 1, 0.2f, material);
    ParticleGeometryRenderer& meshes = AddSystem(Vector3f(0.5f, 0.0f, 0.0f), 1, 0.4f, material);
    meshes.SetRenderMode(kParticleRenderMesh);
    meshes.SetMesh(0, ColouredQuad(ColorRGBA32{0, 255, 0, 255}));
    const std::vector<uint8_t> frame = RenderFrame();
    const int32_t y = PixelAt(0.0f, 1.0f);
    // The unit quad at size 0.4, in the mesh's green times the white particle.
    EXPECT_EQ(Texel(frame, PixelAt(0.5f, 1.0f), y), (std::array<int, 4>{0, 255, 0, 255})) << "the mesh particle";
    EXPECT_EQ(Texel(frame, PixelAt(0.8f, 1.0f), y), (std::array<int, 4>{0, 0, 0, 255})) << "beyond the mesh copy";
    EXPECT_EQ(Texel(frame, PixelAt(-0.5f, 1.0f), y), (std::array<int, 4>{255, 255, 255, 255})) << "the quad";
    // Waits for the build jobs before the fixture tears down the objects they may still read.
    ParticleSystem::SyncRenderFences();
}

TEST_F(ParticleGeometryGpuTest, VisibleRenderersShareOneChunkAndTheSameCameraStateBuildsNothingTwice)
{
    Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    Material* material = UnlitMaterial(3000);
    ParticleGeometryRenderer& first = AddSystem(Vector3f(-0.5f, 0.0f, 0.0f), 1, 0.2f, material);
    ParticleGeometryRenderer& second = AddSystem(Vector3f(0.5f, 0.0f, 0.0f), 3, 0.2f, material);
    Renderer* renderers[2] = {&first, &second};
    // A copy of the camera's matrix, since the test shifts it later to look like a different view.
    Matrix4x4f view = camera.GetWorldToCameraMatrix();
    BuildParticleSystemGeometry(renderers, 2, &camera, &view);
    // References into the renderers, so the checks further down see what later builds change.
    const ParticleGeometryCache& a = first.GetGeometryCache();
    const ParticleGeometryCache& b = second.GetGeometryCache();
    EXPECT_TRUE(GfxDevice::DynamicVBOInstance(*m_Gles.Device()).IsChunkHandleValid(a.chunk));
    EXPECT_EQ(std::memcmp(&a.chunk, &b.chunk, sizeof(a.chunk)), 0);
    EXPECT_EQ(a.vertexByteOffset, 0u);
    // One particle reserves four quads of 36-byte vertices.
    EXPECT_EQ(b.vertexByteOffset, 16u * 36u);
    EXPECT_EQ(a.particleCount, 1u);
    EXPECT_EQ(b.particleCount, 3u);

    // A second pass with the same state keeps the first result, though the
    // system changed; another view builds again.
    SetParticles(SystemOf(first), 2, 0.2f);
    BuildParticleSystemGeometry(renderers, 2, &camera, &view);
    EXPECT_EQ(a.particleCount, 1u);
    // Moves the view by a quarter unit in x. The cached result no longer matches the view, so the
    // build runs again and picks up the two particles.
    view.Get(0, 3) += 0.25f;
    BuildParticleSystemGeometry(renderers, 2, &camera, &view);
    EXPECT_EQ(a.particleCount, 2u);
    ParticleSystem::SyncRenderFences();
}

TEST_F(ParticleGeometryGpuTest, TrailsAloneAreBuiltInModeNoneButNotForMeshModeWithoutAMesh)
{
    Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    Material* material = UnlitMaterial(3000);
    const struct
    {
        // One live trail point gives six vertices in mode none. Mesh mode without a mesh builds
        // nothing, trail included.
        uint16_t renderMode;
        uint32_t trailVertices;
    } cases[] = {{kParticleRenderNone, 6u}, {kParticleRenderMesh, 0u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.renderMode);
        ParticleGeometryRenderer& renderer = AddSystem(Vector3f(), 1, 0.2f, material);
        renderer.SetRenderMode(c.renderMode);
        ParticleSystem& system = SystemOf(renderer);
        ParticleArrays& storage = system.GetParticles();
        // The history has to exist before a point count can be written for particle 0.
        storage.SetTrailHistory(true, 4);
        storage.trailHistory.pointCount[0] = 1;
        TrailModule& trail = system.GetModules().trail;
        trail.enabled = true;
        trail.trailVertexCount = ParticleTrailVertexCount(1);
        // Compared again after the sync: the count must come back to this value in both cases,
        // also when no geometry was built.
        const int32_t references = storage.referenceCount.load();
        Renderer* renderers[1] = {&renderer};
        Matrix4x4f view = camera.GetWorldToCameraMatrix();
        BuildParticleSystemGeometry(renderers, 1, &camera, &view);
        EXPECT_EQ(renderer.GetGeometryCache().trailVertexCount, c.trailVertices);
        EXPECT_EQ(renderer.GetGeometryCache().particleCount, 0u);
        ParticleSystem::SyncRenderFences();
        EXPECT_EQ(storage.referenceCount.load(), references);
    }
}

TEST_F(ParticleGeometryGpuTest, ASystemDestroyedWhileItsJobsRunLeavesItsStorageToThem)
{
    Camera& camera = OrthographicCamera(1.0f, ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f});
    ParticleGeometryRenderer& renderer = AddSystem(Vector3f(), 2000, 0.01f, UnlitMaterial(3000));
    ParticleSystem& system = SystemOf(renderer);
    // Used only while the system exists. Once it is destroyed, the storage lives as long as the
    // jobs' references do, so the test does not touch it again.
    ParticleArrays& storage = system.GetParticles();
    Renderer* renderers[1] = {&renderer};
    Matrix4x4f view = camera.GetWorldToCameraMatrix();
    BuildParticleSystemGeometry(renderers, 1, &camera, &view);
    // The job's reference is taken before the build returns.
    EXPECT_GE(storage.referenceCount.load(), 1);
    GameObject* effect = system.GetGameObject();
    for (size_t i = 0; i < effect->GetComponentCount(); ++i)
        if (effect->GetComponentAtIndex(i) == &system)
        {
            // Taken off the game object before it is destroyed, so the object keeps no pointer to
            // it. The loop stops at once because the removal changes the indices.
            effect->RemoveComponentAtIndex(i);
            break;
        }
    // Destroyed before the sync on purpose: the job may still be reading the arrays at this point.
    DestroyObject(&system);
    ParticleSystem::SyncRenderFences();
    EXPECT_EQ(renderer.FindParticleSystem(), nullptr);
}
} // namespace
