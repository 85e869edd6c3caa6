// The sprite renderer: sizing and bounds, its node fills and refusals, the
// merged draw of small sprites, the animation binding and the rect
// transform's sizing to the sprite.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/camera/DrawBatcher.h"
#include "Runtime/camera/RenderNodeQueue.h"
#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/culling/CullingScene.h"
#include "Runtime/graphics/TextureServices.h"
#include "Runtime/objects/CurveBinding.h"
#include "Runtime/objects/IAnimationBinding.h"
#include "Runtime/renderers/QualitySettings.h"
#include "Runtime/renderers/RendererUpdateManager.h"
#include "Runtime/renderers/SplashImageRenderer.h"
#include "Runtime/renderers/SplashScreenSettings.h"
#include "Runtime/renderers/Tests/SpriteTestSupport.h"
#include "Runtime/transform/RectTransform.h"

namespace
{
// Position (12 bytes), colour (4) and one texture coordinate (8) add up to the 24-byte vertex that
// the position reader below steps over.
constexpr uint32_t kSpriteShaderChannels = (1u << kChannelPosition) | (1u << kChannelColor) | (1u << kChannelTexCoord0);

// Keeps one node queue per test and reads drawn vertices back from the recording device. Nodes
// made by Prepare stay in the queue until TearDown, so a test can prepare several renderers and
// then draw them together.
class SpriteRendererTest : public SpriteFixture
{
protected:
    void TearDown() override
    {
        // Nodes go before the base TearDown, which destroys the renderers, sprites and textures
        // and unsets the device. The loop also covers nodes whose preparation was refused, since
        // Prepare adds the node first.
        for (uint32_t i = 0; i < m_Queue.GetNodeCount(); ++i)
        {
            RenderNode& node = m_Queue.GetNode(i);
            // Cleanup is optional and finds its node through the queue and index, so it has to run
            // before the node is released.
            if (node.cleanup != nullptr)
                node.cleanup(m_Queue, i);
            ReleaseRenderNode(node);
        }
        SpriteFixture::TearDown();
    }
    // Returns the node index, or a negative value when there is nothing to draw: the tests expect
    // -1 for a refusal and -2 for a worker that defers. Even with worker set, the call runs on the
    // test's own thread; inJob and the chosen entry point are what differ.
    int32_t Prepare(SpriteRenderer& renderer, bool worker = false)
    {
        RenderNodeFillItem item;
        item.renderer = &renderer;
        item.buffer = &m_Queue.MainThreadBuffer();
        item.inJob = worker;
        // Each call takes a new node, so preparing the same renderer twice leaves the earlier node
        // untouched.
        item.nodeIndex = m_Queue.AddNode();
        return worker ? PrepareSpriteRenderNodesOnWorker(m_Queue, item, nullptr)
                      : PrepareSpriteRenderNodes(m_Queue, item, nullptr);
    }
    // The recorded vertex bytes of draw i (24-byte sprite vertices).
    std::vector<float> DrawnPositionsX(size_t draw)
    {
        // The draw must exist, as the index is not checked; tests assert the number of draws or
        // the node count first.
        const RecordedDraw& d = m_Device.m_Draws[draw];
        const auto* buffer = static_cast<const RecordingGfxBuffer*>(d.streams[0].buffer);
        std::vector<float> xs;
        const DrawRange& range = d.ranges[0];
        for (uint32_t v = 0; v < range.vertexCount; ++v)
        {
            float x = 0.0f;
            // Position leads the vertex, so x is its first four bytes. The range's firstVertex is
            // added because a draw may start anywhere in the buffer, and the copy avoids reading a
            // float through a byte pointer.
            std::memcpy(&x, buffer->m_Data.data() + d.streams[0].stride * (range.firstVertex + v), 4);
            xs.push_back(x);
        }
        return xs;
    }

    RenderNodeQueue m_Queue{kMemTempJobAlloc};
};

TEST_F(SpriteRendererTest, FirstSpriteSetsTheSizeAndASecondKeepsIt)
{
    Sprite* first = MakeSprite(200, 100);
    Sprite* second = MakeSprite(50, 50);
    SpriteRenderer& renderer = AddRenderer("sprite", nullptr);
    // With no sprite the size is one unit each way, the value the first sprite then replaces.
    EXPECT_EQ(renderer.GetSize(), Vector2f(1, 1));
    renderer.SetSprite(first->GetInstanceID());
    // 200 x 100 pixels come out as 2 x 1 units, that is 100 pixels to the unit.
    EXPECT_EQ(renderer.GetSize(), Vector2f(2, 1));
    EXPECT_TRUE(renderer.WasSpriteAssigned());
    // Extents are half sizes: 2 x 1 gives 1 and 0.5. The flat sprite still gets 0.1 in depth, so
    // its box has a volume.
    EXPECT_EQ(renderer.GetRendererData().localBounds.m_Extent, Vector3f(1, 0.5f, 0.1f));
    // By its own pixels the second sprite would be 0.5 x 0.5. The size stays at 2 x 1 while the
    // sprite itself is exchanged.
    renderer.SetSprite(second->GetInstanceID());
    EXPECT_EQ(renderer.GetSize(), Vector2f(2, 1));
    EXPECT_EQ(renderer.GetCachedSprite(), second);
}

// An animator that goes takes the property block its curves wrote; the
// sprite's own texture properties live in the same block and come back.
TEST_F(SpriteRendererTest, ReleasingTheAnimatedBlockKeepsTheSpritesTextureProperties)
{
    // The name table is global to the process and another test may have made it already, so it is
    // set up just when absent.
    if (!IsPropertyNameTableCreated())
        InitPropertyNameTable();
    Sprite* sprite = MakeSprite(64, 32);
    SpriteRenderer& renderer = AddRenderer("animated sprite", nullptr);
    renderer.SetSprite(sprite->GetInstanceID());
    ASSERT_NE(renderer.GetCustomProperties(), nullptr);
    // Counted before the curve's write, so the number stands for the sprite's properties alone and
    // can be compared after the release.
    const int32_t spritesOwn = renderer.GetCustomProperties()->PropertyCount();
    ASSERT_GT(spritesOwn, 0);
    const FastPropertyName glow("_Glow");
    renderer.GetCustomPropertiesForWrite()->SetFloat(glow, 0, 0.5f);
    ASSERT_TRUE(renderer.GetCustomProperties()->HasProperty(glow));

    // Dropping the whole block would leave a null or an empty one here. The checks ask for a block
    // with the earlier count and without the curve's property.
    renderer.ReleasePropertyBlock();
    ASSERT_NE(renderer.GetCustomProperties(), nullptr);
    EXPECT_EQ(spritesOwn, renderer.GetCustomProperties()->PropertyCount());
    EXPECT_FALSE(renderer.GetCustomProperties()->HasProperty(glow));
}

TEST_F(SpriteRendererTest, SlicedBoundsFollowTheSizeAroundThePivot)
{
    Sprite* sprite = MakeSprite(200, 100, 100, MakeTexture(200, 100));
    SpriteRenderer& renderer = AddRenderer("sliced", sprite);
    renderer.SetDrawMode(kSpriteDrawSliced);
    // Half of 3 x 2 gives the extents 1.5 and 1 expected below, in place of the 1 and 0.5 of the
    // sprite's own 2 x 1 units. The centred pivot keeps the box centre at zero.
    renderer.SetSize(Vector2f(3, 2));
    renderer.RegenerateRenderData(false);
    const AABB& box = renderer.GetRendererData().localBounds;
    EXPECT_EQ(box.m_Center, Vector3f(0, 0, 0));
    EXPECT_EQ(box.m_Extent, Vector3f(1.5f, 1, 0.1f));
    // The own data holds the quad of the sliced size (no borders: one cell).
    SpriteRenderData* data = renderer.GetActiveRenderData();
    // In sliced mode the active data is the renderer's own, so the sprite's mesh, which other
    // renderers may share, is not the one being resized.
    ASSERT_EQ(data, &renderer.GetOwnRenderData());
    EXPECT_EQ(data->GetMeshData()->GetVertexCount(), 4u);

    // Clearing the sprite discards the built mesh for a fresh empty one.
    renderer.SetSprite(0);
    EXPECT_EQ(renderer.GetOwnRenderData().GetMeshData()->GetVertexCount(), 0u);
    EXPECT_FALSE(renderer.WasSpriteAssigned());
    // The own data object outlives the sprite, yet it stops being the active one: without a sprite
    // there is nothing to draw from.
    EXPECT_EQ(renderer.GetActiveRenderData(), nullptr);
}

// A sprite mirrored by its scale keeps the ordinary winding (and so batches
// with unmirrored ones); the move still reaches its matrix and bounds.
TEST_F(SpriteRendererTest, MirroredSpriteKeepsTheOrdinaryWinding)
{
    Sprite* sprite = MakeSprite(200, 100, 100, MakeTexture(200, 100));
    SpriteRenderer& renderer = AddRenderer("mirrored", sprite);
    // Registration waits in the scene until pending changes are applied. The renderer must be in
    // the scene before the transform moves for the update below to carry the move into its data.
    GetCullingScene().ApplyPendingChanges();
    ASSERT_TRUE(renderer.IsRegistered());
    Transform* transform = renderer.GetGameObject()->GetTransform();
    transform->SetLocalScale(Vector3f(-1, 1, 1));
    transform->SetPosition(Vector3f(3, 0, 0));
    // Makes sure that the transform really reports the mirroring bit, since the check that the
    // renderer's copy lacks it would otherwise prove nothing.
    ASSERT_NE(transform->GetTransformType() & 4u, 0u);
    GetRendererUpdateManager().UpdateAll(GetCullingScene());
    const RendererData& data = renderer.GetRendererData();
    EXPECT_EQ(data.transformType & 4, 0);
    // The matrix keeps the negative scale although the type bit is gone, so the sprite still
    // appears mirrored.
    EXPECT_FLOAT_EQ(data.worldMatrix.Get(0, 0), -1.0f);
    // Scaling x by -1 negates the local centre before the move by 3 is added, hence the
    // subtraction.
    EXPECT_FLOAT_EQ(data.worldBounds.m_Center.x, 3.0f - data.localBounds.m_Center.x);
}

// A draw mode that arrives by a field copy (a load without the three lowest
// mode bits) keeps the sprite's size on screen by rescaling the transform.
TEST_F(SpriteRendererTest, DrawModeCopiedInKeepsTheSizeThroughTheScale)
{
    Sprite* sprite = MakeSprite(200, 100, 100, MakeTexture(200, 100));
    SpriteRenderer& renderer = AddRenderer("copied", sprite);
    // Loads once before the mode changes, so that the next load meets a mode other than the one it
    // last saw.
    renderer.OnLoaded(0);
    renderer.SetDrawMode(kSpriteDrawSliced);
    renderer.SetSize(Vector2f(4, 1));
    renderer.OnLoaded(0);
    // The sprite is 2 units wide and the copied size is 4, so x is scaled by 2 / 4 = 0.5. The
    // height is 1 in both, which leaves y at 1.
    EXPECT_EQ(renderer.GetGameObject()->GetTransform()->GetLocalScale(), Vector3f(0.5f, 1, 1));
    // A load from storage (mode bit set) leaves the scale alone.
    renderer.SetDrawMode(kSpriteDrawSimple);
    // The mode does change again here, from sliced to simple, so it is the set mode bit that keeps
    // the scale at 0.5.
    renderer.OnLoaded(1);
    EXPECT_EQ(renderer.GetGameObject()->GetTransform()->GetLocalScale(), Vector3f(0.5f, 1, 1));
}

TEST_F(SpriteRendererTest, TwoMaterialsOrTwoSubmeshesMakeNoNode)
{
    Sprite* sprite = MakeSprite(64, 64, 100, MakeTexture(64, 64));
    SpriteRenderer& renderer = AddRenderer("Hero", sprite);
    renderer.SetMaterialCount(2);
    {
        // The inner block ends this capture before the second one starts, so each list holds the
        // warnings of one refusal.
        ScopedLogCapture log;
        RenderNodeFillItem item;
        item.renderer = &renderer;
        item.buffer = &m_Queue.MainThreadBuffer();
        item.nodeIndex = m_Queue.AddNode();
        // Goes straight to the renderer's own fill, which is where the material count is checked
        // here; the submesh case below goes through the prepare path.
        EXPECT_EQ(renderer.FillRenderNode(m_Queue, item), -1);
        EXPECT_EQ(log.Warnings(),
                  (std::vector<std::string>{"Hero has more than 1 material attached to its SpriteRenderer. Use Debug "
                                            "Inspector to reset the SpriteRenderer's material list."}));
    }
    // Back to one material, so that the submesh count is the sole reason left to refuse.
    renderer.SetMaterialCount(1);
    SharedMeshData& mesh = *sprite->GetRenderData().GetMeshData();
    // A copy of the first submesh makes the count two. The fixture gave this sprite an unshared
    // mesh, so no other sprite sees the change.
    mesh.m_SubMeshes.PushBack(mesh.m_SubMeshes[0]);
    ScopedLogCapture log;
    EXPECT_EQ(Prepare(renderer), -1);
    EXPECT_EQ(log.Warnings(),
              (std::vector<std::string>{"Incomplete mesh data in Sprite. Please reimport or recreate the Sprite."}));
}

TEST_F(SpriteRendererTest, WorkerDefersUntilTheMainThreadPreparedTheSprite)
{
    Sprite* sprite = MakeSprite(64, 64, 100, MakeTexture(64, 64));
    SpriteRenderer& renderer = AddRenderer("deferred", sprite);
    // The sprite's render data is not ready yet and the worker leaves that work alone: -2 asks for
    // the main thread, unlike the final -1. Once the main thread has prepared the sprite, the same
    // worker call yields a node.
    EXPECT_EQ(Prepare(renderer, true), -2);
    const int32_t index = Prepare(renderer, false);
    ASSERT_GE(index, 0);
    EXPECT_TRUE(sprite->IsRenderDataReady());
    EXPECT_GE(Prepare(renderer, true), 0);
    const RenderNode& node = m_Queue.GetNode(uint32_t(index));
    // Prepared nodes may join merged runs and instanced draws; the renderer's
    // own fill offers runs only.
    EXPECT_EQ(node.batchingKey[0], 3);
    EXPECT_EQ(node.customRender, &DrawSpriteRenderNode);
    EXPECT_EQ(node.runDraw, &DrawSpriteRenderNodes);
    RenderNodeFillItem item;
    item.renderer = &renderer;
    item.buffer = &m_Queue.MainThreadBuffer();
    item.nodeIndex = m_Queue.AddNode();
    const int32_t filled = renderer.FillRenderNode(m_Queue, item);
    ASSERT_GE(filled, 0);
    EXPECT_EQ(m_Queue.GetNode(uint32_t(filled)).batchingKey[0], 1);
}

// Small sprites merge into one dynamic draw with colour and flips in the
// vertices; a sprite over 300 vertices is drawn on its own.
TEST_F(SpriteRendererTest, SmallSpritesDrawAsOneBatchAndALargeOneAlone)
{
    // One texture for all three sprites, so that a texture change cannot be what splits the draws.
    Texture2D* texture = MakeTexture(64, 64);
    Sprite* small = MakeSprite(100, 100, 100, texture);
    // One vertex above the limit of 300, the smallest mesh that has to be drawn alone.
    Sprite* large = MakeSprite(100, 100, 100, texture, Vector2f(0.5f, 0.5f), 301);
    SpriteRenderer& a = AddRenderer("a", small);
    SpriteRenderer& b = AddRenderer("b", small);
    SpriteRenderer& c = AddRenderer("c", large);
    b.SetFlip(true, false);
    b.GetGameObject()->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    std::vector<DrawBatchEntry> entries;
    // Entries keep this order, which puts the two small sprites side by side as one run with the
    // large one after them.
    for (SpriteRenderer* r : {&a, &b, &c})
    {
        const int32_t index = Prepare(*r);
        ASSERT_GE(index, 0);
        // The node's matrix comes from the renderer update.
        m_Queue.GetNode(uint32_t(index)).worldMatrix = r->GetGameObject()->GetTransform()->GetLocalToWorldMatrix();
        entries.push_back({uint32_t(index), 0});
    }
    m_Device.GetFrameStats().ResetFrameStats();
    DrawSpriteRenderNodes(m_Queue, entries.data(), uint32_t(entries.size()), kSpriteShaderChannels, true, nullptr);
    // One draw for a and b merged, one for c. The batch counter sees just the merged draw, with
    // its two objects.
    ASSERT_EQ(m_Device.m_Draws.size(), 2u);
    EXPECT_EQ(m_Device.GetFrameStats().GetCounters().batches, 1);
    EXPECT_EQ(m_Device.GetFrameStats().GetCounters().batchedObjects, 2);
    // Two quads of 4 vertices and 6 indices each.
    EXPECT_EQ(m_Device.m_Draws[0].ranges[0].vertexCount, 8u);
    EXPECT_EQ(m_Device.m_Draws[0].ranges[0].indexCount, 12u);
    EXPECT_EQ(m_Device.m_Draws[1].ranges[0].vertexCount, 301u);
    // In world space: a's corners at -0.5 and 0.5, b's flipped about its own
    // origin and moved to x = 10 (its first corner, local -0.5, lands at 10.5).
    const std::vector<float> xs = DrawnPositionsX(0);
    // A quad's corners run left-bottom, left-top, right-top, right-bottom, so entries 0 and 2 are
    // a's left and right sides, and 4 and 6 are the same corners of b. The flip comes before the
    // move: -0.5 becomes 0.5, then 10.5.
    EXPECT_FLOAT_EQ(xs[0], -0.5f);
    EXPECT_FLOAT_EQ(xs[2], 0.5f);
    EXPECT_FLOAT_EQ(xs[4], 10.5f);
    EXPECT_FLOAT_EQ(xs[6], 9.5f);

    // Without batching every node is drawn alone, in its own space.
    m_Device.m_Draws.clear();
    m_Device.GetFrameStats().ResetFrameStats();
    DrawSpriteRenderNodes(m_Queue, entries.data(), uint32_t(entries.size()), kSpriteShaderChannels, false, nullptr);
    EXPECT_EQ(m_Device.m_Draws.size(), 3u);
    EXPECT_EQ(m_Device.GetFrameStats().GetCounters().batches, 0);
    const std::vector<float> alone = DrawnPositionsX(1);
    // Draw 1 is b. Its flip is still written into the vertex, turning -0.5 into 0.5, but the move
    // to x = 10 is not.
    EXPECT_FLOAT_EQ(alone[0], 0.5f);
}

TEST_F(SpriteRendererTest, FlippedVerticesCarryTheColourAndAConstantNormal)
{
    Sprite* sprite = MakeSprite(100, 100, 100, MakeTexture(64, 64));
    SpriteRenderer& renderer = AddRenderer("tinted", sprite);
    renderer.SetColor(ColorRGBAf(1, 0, 0, 0.5f));
    const int32_t index = Prepare(renderer);
    ASSERT_GE(index, 0);
    // A shader that reads normals gets them right after the position: 12 + 12 + 4 + 8 = 36 bytes,
    // with the normal at offset 12 and the colour at 24.
    const uint32_t withNormal = kSpriteShaderChannels | (1u << kChannelNormal);
    DrawSpriteRenderNode(m_Queue, uint32_t(index), withNormal, 0);
    ASSERT_EQ(m_Device.m_Draws.size(), 1u);
    const RecordedDraw& d = m_Device.m_Draws[0];
    ASSERT_EQ(d.streams[0].stride, 36u);
    const auto* buffer = static_cast<const RecordingGfxBuffer*>(d.streams[0].buffer);
    float normal[3];
    std::memcpy(normal, buffer->m_Data.data() + d.ranges[0].firstVertex * 36 + 12, 12);
    EXPECT_EQ(Vector3f(normal[0], normal[1], normal[2]), Vector3f(0, 0, -1));
    uint8_t color[4];
    std::memcpy(color, buffer->m_Data.data() + d.ranges[0].firstVertex * 36 + 24, 4);
    EXPECT_EQ(color[0], 255);
    EXPECT_EQ(color[1], 0);
    // Alpha 0.5 is 127.5 of 255 and rounds up to 128.
    EXPECT_EQ(color[3], 128);
}

TEST_F(SpriteRendererTest, AnimationBindsSpriteOnObjectCurvesOnly)
{
    const IAnimationBinding& binding = GetSpriteRendererAnimationBinding();
    GenericBinding out;
    // The second argument tells whether the curve carries object references. The sprite is such a
    // reference, so a float curve is refused, and the colour is refused even on an object curve.
    EXPECT_FALSE(binding.GenerateBinding("m_Sprite", false, out));
    EXPECT_TRUE(binding.GenerateBinding("m_Sprite", true, out));
    EXPECT_FALSE(binding.GenerateBinding("m_Color", true, out));
    Sprite* sprite = MakeSprite(200, 100);
    SpriteRenderer& renderer = AddRenderer("animated", nullptr);
    CurveTarget target;
    target.target = &renderer;
    // The curve's value is the sprite's instance ID, and writing it has to reach the cached sprite
    // as well as the stored reference.
    binding.SetPPtrValue(target, sprite->GetInstanceID());
    EXPECT_EQ(binding.GetPPtrValue(target), sprite->GetInstanceID());
    EXPECT_EQ(renderer.GetCachedSprite(), sprite);
}

TEST_F(SpriteRendererTest, DestroyedSpriteIsForgottenByItsRenderers)
{
    Sprite* sprite = MakeSprite(200, 100);
    SpriteRenderer* renderers[3] = {&AddRenderer("orphan", sprite), &AddRenderer("second", sprite),
                                    &AddRenderer("third", sprite)};
    for (SpriteRenderer* renderer : renderers)
        ASSERT_EQ(renderer->GetCachedSprite(), sprite);
    // Taken off the fixture's list first, or TearDown would destroy the sprite a second time.
    m_Assets.erase(std::find(m_Assets.begin(), m_Assets.end(), sprite));
    DestroyObject(sprite);
    // Every renderer, not only the first of the sprite's list.
    for (SpriteRenderer* renderer : renderers)
    {
        EXPECT_EQ(renderer->GetCachedSprite(), nullptr);
        // With the sprite gone the renderer is refused outright rather than deferred, and no stale
        // pointer is followed.
        EXPECT_EQ(Prepare(*renderer), -1);
    }
}

// A mass texture reload and a quality level that changes the mip limit each
// rebuild a sprite's data once (one vertex and one index buffer).
TEST_F(SpriteRendererTest, TextureReloadAndMipLimitChangeRebuildSpriteRenderData)
{
    // The services are registered for this test alone and removed at its end, so other tests run
    // without them.
    RegisterSpriteServices();
    Sprite* sprite = MakeSprite(64, 64, 100, MakeTexture(64, 64));
    sprite->PrepareRenderData();
    ASSERT_TRUE(sprite->IsRenderDataReady());
    ReloadAllTextures(true, true, false);
    // The reload merely marks the data as not ready; the buffers are rebuilt by the next prepare
    // call. The quality change further down leaves the sprite ready with its buffers already
    // built.
    EXPECT_FALSE(sprite->IsRenderDataReady());
    // Naming calls stand in for created buffers, and clearing the record first keeps earlier ones
    // out of the count.
    m_Device.ClearCalls();
    sprite->PrepareRenderData();
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetBufferName), 2u);

    auto* quality = NewTestObject<QualitySettings>();
    m_Assets.push_back(quality);
    const int32_t limit = GetTextureMipLimit();
    // Each level gets the raised limit, so the change takes effect whichever level is current.
    for (QualitySetting& level : quality->m_QualitySettings)
        level.textureQuality = limit + 1;
    m_Device.ClearCalls();
    quality->ApplySettings(-1, false);
    EXPECT_TRUE(sprite->IsRenderDataReady());
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetBufferName), 2u);
    // The same level again changes no limit and rebuilds nothing.
    m_Device.ClearCalls();
    quality->ApplySettings(-1, false);
    EXPECT_EQ(m_Device.CountOf(RecordingGfxDevice::kSlot_SetBufferName), 0u);
    // The mip limit is global and would carry over into later tests, so the value saved above is
    // put back.
    SetTextureMipLimit(limit, false);
    UnregisterSpriteServices();
}

// A clock the test sets by hand. At namespace scope the lambda can read it without a capture.
double s_SpriteSplashNow = 0.0;

// A project logo resolves to its sprite's texture and texture rectangle and
// shows for its duration; one that does not resolve keeps its time only.
TEST_F(SpriteRendererTest, SplashProjectLogoShowsItsSpriteTextureForItsDuration)
{
    Texture2D* texture = MakeTexture(64, 64);
    Sprite* logo = MakeSprite(64, 64, 100, texture);
    SplashScreenSettings settings;
    settings.m_ShowVeltoSplashScreen = true;
    SplashScreenLogo entry;
    entry.logo.instanceID = logo->GetInstanceID();
    entry.duration = 3.0f;
    settings.m_SplashScreenLogos.PushBack(entry);
    // An ID that belongs to no object made here. The entry is reused, so the second logo keeps the
    // duration of 3 seconds.
    entry.logo.instanceID = 123456;
    settings.m_SplashScreenLogos.PushBack(entry);
    // Starting away from zero shows that the duration counts from Begin: 12.9 is 2.9 seconds in
    // and still the first logo, while 13.0 is exactly 3 and already moves on.
    s_SpriteSplashNow = 10.0;
    SplashImageRenderer splash;
    splash.Configure(&settings, 777777, 1.0f, [] { return s_SpriteSplashNow; });
    splash.Begin();
    EXPECT_EQ(splash.GetLogoTexture(), texture->GetInstanceID());
    // The sprite's rectangle covers the whole 64 x 64 texture, so the coordinates span 0 to 1.
    EXPECT_EQ(splash.GetLogoUVs(), Rectf(0, 0, 1, 1));
    EXPECT_DOUBLE_EQ(splash.GetStepDuration(), 3.0);
    s_SpriteSplashNow = 12.9;
    splash.Update();
    EXPECT_EQ(splash.GetLogoIndex(), 0);
    EXPECT_EQ(splash.GetLogoTexture(), texture->GetInstanceID());
    s_SpriteSplashNow = 13.0;
    splash.Update();
    EXPECT_EQ(splash.GetLogoIndex(), 1);
    EXPECT_EQ(splash.GetLogoTexture(), 0);
    EXPECT_DOUBLE_EQ(splash.GetStepDuration(), 3.0);
}

TEST_F(SpriteRendererTest, RectTransformFitsTheSpriteOrFallsBackToOne)
{
    Sprite* sprite = MakeSprite(200, 100);
    // A rectangle offset by 50 pixels: its bounds centre at x -0.5, so the
    // pivot that keeps it in place is 0.75 across.
    Sprite* offset = MakeSprite(200, 100);
    offset->m_Offset = Vector2f(50, 0);
    {
        // Built by hand because AddRenderer starts from an object that already has a plain
        // transform, and here the rect transform has to take that place.
        GameObject* gameObject = NewTestObject<GameObject>();
        gameObject->SetName("offset");
        auto* rect = NewTestObject<UI::RectTransform>();
        gameObject->AddComponentInternal(rect);
        auto* renderer = NewTestObject<SpriteRenderer>();
        gameObject->AddComponentInternal(renderer);
        gameObject->SetActive(true);
        m_Objects.push_back(gameObject);
        renderer->SetSprite(offset->GetInstanceID());
        // Follows SetSprite, as the reset takes its size and pivot from the sprite assigned at
        // that moment.
        rect->ResetRectFields();
        EXPECT_EQ(rect->GetSizeDelta(), Vector2f(2, 1));
        // Across a width of 2, the centre at -0.5 moves the pivot from the middle by a quarter:
        // 0.5 + 0.5 / 2 = 0.75.
        EXPECT_EQ(rect->GetPivot(), Vector2f(0.75f, 0.5f));
    }
    for (const bool resolves : {true, false})
    {
        GameObject* gameObject = NewTestObject<GameObject>();
        gameObject->SetName("fitted");
        auto* rect = NewTestObject<UI::RectTransform>();
        gameObject->AddComponentInternal(rect);
        auto* renderer = NewTestObject<SpriteRenderer>();
        gameObject->AddComponentInternal(renderer);
        gameObject->SetActive(true);
        m_Objects.push_back(gameObject);
        // The second pass assigns no sprite, which is the fallback case: one unit each way with a
        // centred pivot.
        if (resolves)
            renderer->SetSprite(sprite->GetInstanceID());
        rect->ResetRectFields();
        EXPECT_EQ(rect->GetSizeDelta(), resolves ? Vector2f(2, 1) : Vector2f(1, 1));
        EXPECT_EQ(rect->GetPivot(), Vector2f(0.5f, 0.5f));
    }
}
} // namespace
