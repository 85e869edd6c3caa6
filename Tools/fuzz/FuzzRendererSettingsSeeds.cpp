/*
 * Builds one engine object after another, gives it a small set of non-default values and writes it
 * out as a starting input for fuzzing, all in the "renderer_settings" group. The objects share one
 * path: Object::Produce makes one, the setters or direct field writes fill it, ObjectReadSeed
 * stores it under its own selector number and name, and DestroyObject ends it. Quality settings
 * and lights take a second path as well, in which a type tree and separately written bytes are
 * joined by TolerantForm and stored with WriteSeed. An object therefore has to outlive the last
 * tree or byte array made from it.
 */
#include "Tools/fuzz/FuzzSeedSupport.h"

#include <cstring>
#include <string>

#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/camera/GUITexture.h"
#include "Runtime/camera/LensFlares.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/lighting/Light.h"
#include "Runtime/lighting/LightProbes.h"
#include "Runtime/lighting/RenderSettings.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/SkinnedMeshRenderer.h"
#include "Runtime/renderers/SpriteRenderer.h"
#include "Runtime/serialize/TypeTreeBuilder.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace fuzzseeds
{
// Mesh and skinned mesh renderers, sprites, sprite renderers, GUI textures,
// lights and the quality settings as their writers store them, and quality
// settings of version 4 (the list with the old default fields).
void RendererSettingsSeeds()
{
    // Stays ahead of the first Object::Produce call, so that the classes are registered before
    // objects of them are made.
    FuzzRegisterObjectClasses(&FuzzSeedTextureClasses);
    auto* renderer = static_cast<MeshRenderer*>(
        Object::Produce(MeshRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // Reset comes before the setters here and in the blocks below; called after them, it would put
    // defaults back over the chosen values.
    renderer->Reset();
    renderer->SetMaterialCount(3);
    renderer->SetStaticBatchInfo(1, 2);
    renderer->SetSortingOrder(-5);
    ObjectReadSeed(*renderer, 0, "mesh-renderer", "renderer_settings");
    DestroyObject(renderer);
    auto* skinned = static_cast<SkinnedMeshRenderer*>(
        Object::Produce(SkinnedMeshRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    skinned->Reset();
    skinned->SetQuality(2);
    // These are plain numbers; no bone objects are created for them. The root bone set below, 12,
    // is also the middle entry of this list.
    const int32_t bones[3] = {11, 12, 13};
    skinned->SetBones(bones, 3);
    skinned->SetRootBone(12);
    skinned->SetLocalBoundsExplicit(AABB(Vector3f(1, 2, 3), Vector3f(1, 1, 1)));
    ObjectReadSeed(*skinned, 32, "skinned-mesh-renderer", "renderer_settings");
    DestroyObject(skinned);
    auto* quality = static_cast<QualitySettings*>(
        Object::Produce(QualitySettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    quality->Reset();
    quality->m_CurrentQuality = 2;
    ObjectReadSeed(*quality, 4, "quality", "renderer_settings");

    TypeTree old;
    // The hand-built form uses its own values for the two plain fields, so it stores 4 as the
    // current quality where the seed above stores 2. Only the list of levels comes from the live
    // object.
    int32_t current = 4;
    int32_t mobile = 1;
    {
        // The tree has to describe exactly the bytes written below: the same three fields, in the
        // same order and from the same variables. A field added, dropped or moved in one place
        // needs the same change in the other, or the tree no longer fits the data.
        TypeTreeBuilder builder(old, kTransferNoOptions, nullptr, 0);
        builder.BeginField("Base", "QualitySettings", nullptr, 0);
        builder.SetFieldVersion(4);
        TransferField(builder, "m_CurrentQuality", current);
        TransferField(builder, "m_QualitySettings", quality->m_QualitySettings);
        TransferField(builder, "m_DefaultMobileQuality", mobile);
        builder.EndField();
    }
    const ByteArray bytes = WriteWith(
        [&](DirectBinaryWrite& transfer)
        {
            TransferField(transfer, "m_CurrentQuality", current);
            TransferField(transfer, "m_QualitySettings", quality->m_QualitySettings);
            TransferField(transfer, "m_DefaultMobileQuality", mobile);
        });
    // The selector is the plain quality seed's 4 with the bit worth 2 added, giving 6. The light
    // seeds do the same with 40, giving 42.
    WriteSeed("renderer_settings", "quality-version4-tolerant", TolerantForm(4 | 2, old, bytes));
    // Destroyed only here because both the tree and the bytes above read its m_QualitySettings.
    DestroyObject(quality);

    // A sprite with a quad and nine-slice borders, a sliced sprite renderer
    // and a bordered GUI texture.
    auto* sprite =
        static_cast<Sprite*>(Object::Produce(Sprite::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    sprite->m_Rect = Rectf(0.0f, 0.0f, 64.0f, 32.0f);
    sprite->m_Border = Vector4f(8.0f, 4.0f, 8.0f, 4.0f);
    sprite->m_Pivot = Vector2f(0.5f, 0.5f);
    SharedMeshData& mesh = *sprite->GetRenderData().AcquireUniqueMeshData();
    ResizeSpriteVertexData(mesh, 4);
    ResizeSpriteIndexBuffer(mesh, 6);
    // The quad is 0.64 by 0.32 and centred on the origin, which is the 64 by 32 rectangle at 0.01
    // per unit with its pivot in the middle. The corners run bottom left, top left, top right,
    // bottom right.
    const float corners[4][3] = {
        {-0.32f, -0.16f, 0.0f}, {-0.32f, 0.16f, 0.0f}, {0.32f, 0.16f, 0.0f}, {0.32f, -0.16f, 0.0f}};
    // Taken after the resize, since it points into the vertex storage. Positions are copied one
    // vertex at a time, 12 bytes each, because the stride may be larger than a position when other
    // channels lie between them.
    const StridedPointer positions = mesh.m_VertexData.GetChannelIterator(kChannelPosition, 0);
    for (uint32_t v = 0; v < 4; ++v)
        std::memcpy(positions.pointer + v * positions.stride, corners[v], sizeof(corners[v]));
    // Two triangles, 0-1-3 and 1-2-3, share the diagonal from top left to bottom right and wind
    // the same way.
    const uint16_t quad[6] = {0, 1, 3, 1, 2, 3};
    std::memcpy(mesh.m_IndexBuffer.data(), quad, sizeof(quad));
    SubMesh subMesh;
    // The counts must agree with the buffers sized above: six indices and four vertices.
    subMesh.indexCount = 6;
    subMesh.vertexCount = 4;
    mesh.m_SubMeshes.PushBack(subMesh);
    // Gives back the reference obtained from AcquireUniqueMeshData. The local mesh must not be
    // used after this line.
    mesh.UnrefAndDelete();
    ObjectReadSeed(*sprite, 8, "sprite", "renderer_settings");
    DestroyObject(sprite);
    auto* spriteRenderer = static_cast<SpriteRenderer*>(
        Object::Produce(SpriteRenderer::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    spriteRenderer->Reset();
    spriteRenderer->SetDrawMode(kSpriteDrawSliced);
    spriteRenderer->SetSize(Vector2f(3.0f, 2.0f));
    spriteRenderer->SetFlip(true, false);
    ObjectReadSeed(*spriteRenderer, 16, "sprite-renderer", "renderer_settings");
    DestroyObject(spriteRenderer);
    auto* guiTexture = static_cast<GUITexture*>(
        Object::Produce(GUITexture::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    guiTexture->Reset();
    guiTexture->SetPixelInset(Rectf(-32.0f, -32.0f, 64.0f, 64.0f));
    guiTexture->SetBorders(4, 4, 8, 8);
    ObjectReadSeed(*guiTexture, 24, "gui-texture", "renderer_settings");
    DestroyObject(guiTexture);
    // A spot light as its writer stores it, and the same data under each older
    // version the tolerant reader upgrades.
    auto* light =
        static_cast<Light*>(Object::Produce(Light::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    light->Reset();
    light->EditData().type = kLightSpot;
    light->EditData().spotAngle = 40.0f;
    light->EditData().intensity = 0.5f;
    light->EditData().bakingOutput.lightmappingMask = 4;
    ObjectReadSeed(*light, 40, "light", "renderer_settings");
    TypeTree lightTree;
    BuildObjectTypeTree(*light, lightTree, kTransferNoOptions);
    const ByteArray lightBytes = WriteWith([&](DirectBinaryWrite& transfer) { light->Transfer(transfer); });
    for (int16_t version : {2, 5, 6, 7})
    {
        // Only the root entry's version changes between rounds; the fields in the tree and the
        // bytes stay those of the current writer. The tree is edited in place, so each seed has to
        // be written before the next round.
        lightTree.GetEntry(0).m_Version = version;
        WriteSeed("renderer_settings", "light-version" + std::to_string(version) + "-tolerant",
                  TolerantForm(40 | 2, lightTree, lightBytes));
    }
    DestroyObject(light);

    // Light-map settings with a two-system mapping, light maps and a terrain grid.
    auto* lightmaps = static_cast<LightmapSettings*>(
        Object::Produce(LightmapSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    lightmaps->Reset();
    // A reference into the settings object, so the entries pushed below land in it directly, with
    // no setter call.
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    for (int32_t s = 0; s < 2; ++s)
    {
        EnlightenSystemInformation system;
        // Each system covers a run of one renderer: system 0 starts at entry 0 of m_Renderers,
        // whose renderer is 100, and system 1 at entry 1, whose renderer is 101. The systemId and
        // firstSystemId values point back to the same system, so the three lists must grow
        // together.
        system.rendererIndex = uint32_t(s);
        system.rendererSize = 1;
        system.atlasIndex = s;
        system.inputSystemHash.hash1 = uint64_t(s + 1);
        mapping.m_Systems.PushBack(system);
        EnlightenRendererInformation rendererInfo;
        rendererInfo.renderer = 100 + s;
        rendererInfo.systemId = s;
        mapping.m_Renderers.PushBack(rendererInfo);
        EnlightenSystemAtlasInformation atlas;
        atlas.firstSystemId = s;
        mapping.m_SystemAtlases.PushBack(atlas);
    }
    mapping.m_TerrainChunks.PushBack(EnlightenTerrainChunksInformation{0, 2, 1});
    mapping.m_Probesets.PushBack(Hash128{3, 4});
    dynamic_array<LightmapData> lightmapSets;
    lightmapSets.Resize(2);
    lightmaps->SetLightmaps(lightmapSets);
    ObjectReadSeed(*lightmaps, 48, "lightmap-settings", "renderer_settings");
    DestroyObject(lightmaps);

    // Light probes: one inner cell over four probes and its outer cell below.
    auto* probes = static_cast<LightProbes*>(
        Object::Produce(LightProbes::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<Vector3f> probePositions;
    dynamic_array<Vector3f> hullRays;
    dynamic_array<SphericalHarmonicsL2> coefficients;
    for (int i = 0; i < 4; ++i)
    {
        // Gives the origin for probe 0 and the unit points on x, y and z for probes 1, 2 and 3.
        probePositions.PushBack(Vector3f(float(i == 1), float(i == 2), float(i == 3)));
        // Probes 0 to 2 form the face at z = 0, and their rays point down, away from probe 3.
        // Probe 3 is not on that face, so its ray is zero.
        hullRays.PushBack(Vector3f(0.0f, 0.0f, i == 3 ? 0.0f : -1.0f));
        SphericalHarmonicsL2 sh = {};
        sh.m_Coefficients[0] = float(i + 1);
        coefficients.PushBack(sh);
    }
    dynamic_array<ProbeTetrahedron> cells;
    // Read as three columns of three, the nine numbers turn an offset from probe 3 into the
    // weights of probes 0, 1 and 2. At probe 1 the offset is (1, 0, -1), which gives 0, 1 and 0.
    // Moving a probe means working these out again.
    cells.PushBack(ProbeTetrahedron{{0, 1, 2, 3}, {1, 1, 1, 1}, {-1, 1, 0, -1, 0, 1, -1, 0, 0}});
    // The outer cell lies on probes 0, 1 and 2, with -2 where an inner cell has its fourth probe.
    // Its neighbour entries lead back to cell 0, as those of cell 0 lead here.
    cells.PushBack(ProbeTetrahedron{{0, 1, 2, -2}, {0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0}});
    probes->SetProbeData(probePositions, coefficients, cells, hullRays);
    dynamic_array<ProbeSetIndex> probeSets;
    // The range starts at 0 and spans 4, matching the number of probes pushed above.
    probeSets.PushBack(ProbeSetIndex{Hash128{7, 8}, 0, 4});
    probes->SetProbeSets(probeSets);
    ObjectReadSeed(*probes, 56, "light-probes", "renderer_settings");
    DestroyObject(probes);

    // Render settings with linear fog, the trilight ambient and a stored probe.
    auto* renderSettings = static_cast<RenderSettings*>(
        Object::Produce(RenderSettings::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    renderSettings->Reset();
    renderSettings->m_Fog = true;
    renderSettings->m_FogMode = kFogModeLinear;
    renderSettings->m_LinearFogStart = 5.0f;
    renderSettings->m_LinearFogEnd = 50.0f;
    renderSettings->m_AmbientMode = kAmbientModeTrilight;
    renderSettings->m_AmbientProbe.m_Coefficients[0] = 0.5f;
    renderSettings->m_ReflectionBounces = 2;
    // This comes to 44, which differs from the light's 40 only in the bit worth 4, just as the
    // quality settings' 4 differs from the mesh renderer's 0.
    ObjectReadSeed(*renderSettings, 4 | (5 << 3), "render-settings", "renderer_settings");
    DestroyObject(renderSettings);
    // A flare of three elements on a 2 x 2 grid, and a lens flare using it.
    auto* flare =
        static_cast<Flare*>(Object::Produce(Flare::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    flare->Reset();
    flare->m_TextureLayout = 3;
    // Sized before the elements are indexed. Element 0 keeps its defaults, and image 3, used by
    // the last element, is the highest on a four-image grid counted from 0.
    flare->m_Elements.resize(3);
    flare->m_Elements[1].m_ImageIndex = 2;
    flare->m_Elements[1].m_Position = 0.5f;
    flare->m_Elements[2].m_ImageIndex = 3;
    flare->m_Elements[2].m_Rotate = true;
    ObjectReadSeed(*flare, 64 | (1 << 3), "flare", "renderer_settings");
    DestroyObject(flare);
    auto* lensFlare = static_cast<LensFlare*>(
        Object::Produce(LensFlare::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    lensFlare->Reset();
    lensFlare->m_Brightness = 2.0f;
    lensFlare->m_Directional = true;
    // Gives 80, next to the flare's 72.
    ObjectReadSeed(*lensFlare, 64 | (2 << 3), "lens-flare", "renderer_settings");
    DestroyObject(lensFlare);
}
} // namespace fuzzseeds
