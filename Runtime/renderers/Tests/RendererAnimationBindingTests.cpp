#include <gtest/gtest.h>

#include "Runtime/renderers/RendererAnimationBindings.h"
#include "Runtime/renderers/Tests/RenderersTestSupport.h"

namespace
{
class RendererBindingTest : public RenderersFixture
{
};

TEST_F(RendererBindingTest, MaterialPropertyPaths)
{
    struct Case
    {
        const char* path;
        bool accepted;
        uint32_t attribute;
    };
    const Case cases[] = {
        {"material._Color.g", true, 0x5DAF8B71u},
        {"material._Color.r", true, 0x4DAF8B71u},
        {"material._Color.x", true, 0x0DAF8B71u}, // same property and component, no colour bit
        {"material._Color.w", true, 0x3DAF8B71u},
        {"material._Color", true, 0x8DAF8B71u},
        {"material._Color.rg", false, 0},
        {"material._Color.q", false, 0},
        {"materials._Color", false, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t attribute = 0;
        EXPECT_EQ(c.accepted, ParseRendererMaterialPropertyPath(core::string(c.path), false, attribute)) << c.path;
        if (c.accepted)
        {
            EXPECT_EQ(c.attribute, attribute) << c.path;
        }
    }
    uint32_t attribute = 0;
    EXPECT_FALSE(ParseRendererMaterialPropertyPath(core::string("material._Color"), true, attribute))
        << "object-reference curves are refused";
}

TEST_F(RendererBindingTest, MaterialSlotsAndReceiveShadows)
{
    struct Case
    {
        const char* path;
        bool accepted;
        uint32_t slot;
    };
    const Case cases[] = {
        {"m_Materials.Array.data[2]", true, 2},
        {"m_Materials.Array.data[-1]", false, 0},
        {"m_Materials.Array.data[-7]", false, 0},
        {"m_Materials.Array.data[3", false, 0},
        {"m_Materials.Array.size[1]", false, 0},
    };
    for (const Case& c : cases)
    {
        uint32_t slot = 0;
        EXPECT_EQ(c.accepted, ParseRendererMaterialSlotPath(core::string(c.path), true, slot)) << c.path;
        if (c.accepted)
        {
            EXPECT_EQ(c.slot, slot);
        }
    }

    TestMeshRenderer& renderer = AddRendererObject("A");
    renderer.SetMaterialCount(2);
    SetRendererMaterialSlot(renderer, 2, 55);
    EXPECT_EQ(0, GetRendererMaterialSlot(renderer, 2));
    EXPECT_EQ(2, renderer.GetMaterialCount());
    SetRendererMaterialSlot(renderer, 1, 55);
    EXPECT_EQ(55, GetRendererMaterialSlot(renderer, 1));

    EXPECT_EQ(1.0f, GetRendererReceiveShadowsValue(renderer));
    SetRendererReceiveShadowsValue(renderer, 0.0005f);
    EXPECT_EQ(0.0f, GetRendererReceiveShadowsValue(renderer));
    SetRendererReceiveShadowsValue(renderer, -0.5f);
    EXPECT_TRUE(renderer.GetReceiveShadows());
}
} // namespace
