#pragma once
// The sprite tests' world: textures of a size, sprites with a quad (or a
// given grid) of geometry over their rectangle, sprite renderers on game
// objects, on the recording device.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/mesh/SharedMeshData.h"
#include "Runtime/objects/GameObject.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/Sprite.h"
#include "Runtime/renderers/SpriteRenderer.h"
#include "Runtime/transform/Tests/TransformTestSupport.h"

class SpriteFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Texture2D* MakeTexture(int32_t width, int32_t height);
    // A sprite of the rectangle's size at ppu with the pivot, the texture
    // rectangle equal to its rectangle, and a quad (4 vertices, 6 indices)
    // or, with gridVertices > 4, a row of that many vertices as triangles.
    Sprite* MakeSprite(float width, float height, float ppu = 100.0f, Texture2D* texture = nullptr,
                       Vector2f pivot = Vector2f(0.5f, 0.5f), uint32_t gridVertices = 4);
    SpriteRenderer& AddRenderer(const char* name, Sprite* sprite);

    RecordingGfxDevice m_Device;
    std::vector<GameObject*> m_Objects;
    std::vector<Object*> m_Assets;
};

// Replaces the mesh block's geometry by the positions (uv0 left zero) and the
// indices, as one triangle-list submesh.
void FillSpriteGeometry(SharedMeshData& mesh, const std::vector<Vector3f>& positions,
                        const std::vector<uint16_t>& indices);
