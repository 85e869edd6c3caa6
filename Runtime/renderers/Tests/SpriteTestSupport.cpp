/*
 * Builds the sprites, textures and renderers that the sprite tests share and takes them down
 * again. SetUp makes the recording device current, so that draws and buffer calls land where a
 * test can read them. The Make functions and AddRenderer enter what they create into two lists,
 * objects and assets, which TearDown destroys in that order. A test that destroys an asset itself
 * must first take it off the list.
 */
#include "Runtime/renderers/Tests/SpriteTestSupport.h"

#include <cstring>

#include "Runtime/culling/CullingScene.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace
{
// A static object, so the classes are handed over for registration during start-up, before a test
// creates one of them.
const TestClassRegistration s_SpriteTestClasses(
    []
    {
        Texture2D::RegisterClass();
        RegisterSpriteClasses();
    });
} // namespace

void FillSpriteGeometry(SharedMeshData& mesh, const std::vector<Vector3f>& positions,
                        const std::vector<uint16_t>& indices)
{
    ResizeSpriteVertexData(mesh, static_cast<uint32_t>(positions.size()));
    ResizeSpriteIndexBuffer(mesh, static_cast<uint32_t>(indices.size()));
    // Fetched after the resize, which sets up the storage it points into.
    const StridedPointer p = mesh.m_VertexData.GetChannelIterator(kChannelPosition, 0);
    for (size_t i = 0; i < positions.size(); ++i)
        std::memcpy(p.pointer + i * p.stride, &positions[i], sizeof(Vector3f));
    if (!indices.empty())
        std::memcpy(mesh.m_IndexBuffer.data(), indices.data(), indices.size() * 2u);
    // Exactly one submesh covering everything, as the prepare path refuses a sprite with two.
    mesh.m_SubMeshes.Clear();
    SubMesh subMesh;
    subMesh.indexCount = static_cast<int32_t>(indices.size());
    subMesh.vertexCount = static_cast<uint32_t>(positions.size());
    mesh.m_SubMeshes.PushBack(subMesh);
}

void SpriteFixture::SetUp()
{
    EnsureTransformTestEnvironment();
    SetCurrentGfxDevice(&m_Device);
}

void SpriteFixture::TearDown()
{
    // Game objects go first, so no renderer is left using a sprite when the assets follow. Those
    // go in reverse, which destroys a sprite before the texture made ahead of it.
    for (GameObject* gameObject : m_Objects)
        DestroyTransformObject(gameObject);
    m_Objects.clear();
    for (auto it = m_Assets.rbegin(); it != m_Assets.rend(); ++it)
        DestroyObject(*it);
    m_Assets.clear();
    // Destroyed renderers may still have changes waiting in the global scene; applying them keeps
    // them out of the next test.
    GetCullingScene().ApplyPendingChanges();
    SetCurrentGfxDevice(nullptr);
}

Texture2D* SpriteFixture::MakeTexture(int32_t width, int32_t height)
{
    auto* texture = NewTestObject<Texture2D>();
    EXPECT_TRUE(texture->InitTexture(width, height, 4, 0, 1, 1));
    m_Assets.push_back(texture);
    return texture;
}

Sprite* SpriteFixture::MakeSprite(float width, float height, float ppu, Texture2D* texture, Vector2f pivot,
                                  uint32_t gridVertices)
{
    auto* sprite = NewTestObject<Sprite>();
    sprite->SetName("sprite");
    m_Assets.push_back(sprite);
    sprite->m_Rect = Rectf(0.0f, 0.0f, width, height);
    sprite->m_PixelsToUnits = ppu;
    sprite->m_Pivot = pivot;
    SpriteRenderData& rd = sprite->GetRenderData();
    rd.texture = texture;
    rd.textureRect = Rectf(0.0f, 0.0f, width, height);
    // Scale and offset from units to texture pixels: at 200 pixels, 100 per unit and a centred
    // pivot, x = -1 gives -100 + 100 = 0.
    rd.uvTransform = Vector4f(ppu, width * pivot.x, ppu, height * pivot.y);
    const float left = -pivot.x * width / ppu;
    const float bottom = -pivot.y * height / ppu;
    const float right = left + width / ppu;
    const float top = bottom + height / ppu;
    std::vector<Vector3f> positions;
    std::vector<uint16_t> indices;
    if (gridVertices <= 4)
    {
        positions = {Vector3f(left, bottom, 0), Vector3f(left, top, 0), Vector3f(right, top, 0),
                     Vector3f(right, bottom, 0)};
        indices = {0, 1, 3, 1, 2, 3};
    }
    else
    {
        // Vertices alternate bottom and top along columns. With 301 there are 150 steps, so the
        // last vertex lands on the right edge, and the strip has 299 triangles.
        for (uint32_t v = 0; v < gridVertices; ++v)
            positions.emplace_back(left + (right - left) * float(v / 2) / float((gridVertices - 1) / 2),
                                   (v % 2) != 0 ? top : bottom, 0.0f);
        for (uint32_t v = 0; v + 2 < gridVertices; ++v)
        {
            indices.push_back(uint16_t(v));
            indices.push_back(uint16_t(v + 1));
            indices.push_back(uint16_t(v + 2));
        }
    }
    // Unshared before the write, so no other holder of the mesh is altered; the dirty flags follow
    // so that the new geometry gets picked up.
    rd.UnshareMeshData();
    FillSpriteGeometry(*rd.GetMeshData(), positions, indices);
    rd.SetDirtyFlags();
    return sprite;
}

SpriteRenderer& SpriteFixture::AddRenderer(const char* name, Sprite* sprite)
{
    GameObject* gameObject = NewTransformObject(name);
    m_Objects.push_back(gameObject);
    auto* renderer = NewTestObject<SpriteRenderer>();
    gameObject->AddComponentInternal(renderer);
    // A null sprite becomes ID 0, which means no sprite.
    renderer->SetSprite(sprite != nullptr ? sprite->GetInstanceID() : 0);
    return *renderer;
}
