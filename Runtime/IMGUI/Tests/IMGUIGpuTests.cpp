// A box and a label drawn by a GUI listener's repaint on Mesa's llvmpipe
// through the OpenGL ES device, the clip shaders, the clip texture and a
// DejaVu font: over a cleared frame only the pixels inside their rects change.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "Runtime/GfxDevice/GfxImageServices.h"
#include "Runtime/GfxDevice/opengles/Tests/GpuSceneTestSupport.h"
#include "Runtime/IMGUI/GUIStyleDraw.h"
#include "Runtime/IMGUI/Tests/IMGUITestSupport.h"
#include "Runtime/graphics/BuiltinTextureSet.h"
#include "Runtime/graphics/Texture2D.h"
#include "Runtime/graphics/TextureModule.h"
#include "Runtime/objects/ManagerTable.h"
#include "Runtime/serialize/Tests/TransferTestSupport.h"
#include "Runtime/shaders/ScriptMapper.h"
#include "Runtime/shaders/Shader.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/textrendering/TextMeshGenerator.h"
#include "Runtime/textrendering/TextRenderingModule.h"
#include "Tools/shaderwriter/BuiltinShaderAssets.h"

namespace
{
// The fixture produces its objects through Object::Produce with each class's type info, so the
// texture classes are registered ahead of the tests, the base class Texture before Texture2D.
const TestClassRegistration s_IMGUIGpuClasses(
    []
    {
        Texture::RegisterClass();
        Texture2D::RegisterClass();
    });
const TestClassRegistration s_IMGUIGpuText(&RegisterTextRenderingClasses);

// The frame's clear colour in 8-bit channels: 0.2, 0.4 and 0.6 times 255 give 51, 102 and 153. It
// has to match the colour the test passes to Clear, because untouched pixels are recognised by it.
constexpr std::array<int, 4> kIMGUIGpuClear{51, 102, 153, 255};

// Builds on the GPU scene fixture what a GUI repaint needs: the two clip shaders under their names
// in the script mapper, the text module, the GUI module and one dynamic font with its atlas.
// TearDown takes these apart before the base fixture ends the device side.
class IMGUIGpuTest : public GpuSceneFixture
{
protected:
    void SetUp() override
    {
        GpuSceneFixture::SetUp();
        InstallTextureImageServices();
        m_Mapper = static_cast<ScriptMapper*>(
            Object::Produce(ScriptMapper::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        SetManagerInTable(kScriptMapperSlot, m_Mapper);
        for (BuiltinShaderAsset& asset : MakeBuiltinShaderAssets())
        {
            // Only the two clip shaders are built; the other built-in assets are skipped.
            if (asset.description.name != "Hidden/Internal-GUITextureClip" &&
                asset.description.name != "Hidden/Internal-GUITextureClipText")
                continue;
            // The shader goes through its serialized form: written to bytes, read back by
            // Transfer, then OnLoaded, and only then published by name. A failed ASSERT here ends
            // SetUp, and the test body is not run.
            dynamic_array<uint8_t> data;
            ASSERT_TRUE(WriteShaderAsset(asset.description, data));
            auto* shader = static_cast<Shader*>(
                Object::Produce(Shader::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            m_Assets.push_back(shader);
            ASSERT_TRUE(
                ReadWith<DirectBinaryRead>(data, [&](DirectBinaryRead& transfer) { shader->Transfer(transfer); }));
            shader->OnLoaded(0);
            m_Mapper->AddShader(shader, asset.description.name);
        }
        LoadTextRenderingModule();
        // The queue is a singleton that outlives a test, so events left by an earlier one are
        // dropped before the module starts.
        GUIEventQueue::Instance().Clear();
        IMGUIModuleStart();

        auto* font = static_cast<TextRendering::Font*>(
            Object::Produce(TextRendering::Font::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        font->Reset();
        font->m_FontSize = 16;
        TextRendering::FontCore& core = font->GetCore();
        core.m_ConvertCase = TextRendering::kDynamicFontConvertCase;
        // The font bytes come from the installed file, so the test depends on DejaVu Sans being
        // present at this path.
        std::ifstream stream("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        core.m_FontData.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        core.m_FontNames.emplace_back("DejaVu Sans");
        auto* atlas = static_cast<Texture2D*>(
            Object::Produce(Texture2D::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
        atlas->Reset();
        // The atlas is attached before OnLoaded, so the font already has its texture when it
        // finishes loading.
        font->m_Texture = atlas;
        font->OnLoaded(1);
        // Despite its name the list holds the atlas too. TearDown destroys in this order, the font
        // before the texture it refers to.
        m_Fonts.push_back(font);
        m_Fonts.push_back(atlas);
        m_Font = font;
    }
    void TearDown() override
    {
        // The GUI module ends first, while the font, atlas and shaders it draws with still exist;
        // the text meshes are flushed before the text module is unloaded.
        IMGUIModuleEnd();
        TextRendering::TextMeshGenerator::Flush();
        UnloadTextRenderingModule();
        for (Object* object : m_Fonts)
            DestroyObject(object);
        BuiltinTextureSet::Destroy();
        // The slot is emptied before the mapper is destroyed, so the manager table never holds a
        // pointer to a dead object.
        SetManagerInTable(kScriptMapperSlot, nullptr);
        DestroyObject(m_Mapper);
        GpuSceneFixture::TearDown();
        SetGfxImageServices(GfxImageServices());
        TextureIDRegistry::Clear();
    }

    // Half-open test on whole pixels: the left and top edges belong to the rect, the right and
    // bottom ones do not. A rect of (8, 8, 16, 12) covers columns 8 to 23 and rows 8 to 19.
    static bool IMGUIGpuInside(const Rectf& r, int32_t x, int32_t y)
    {
        return x >= static_cast<int32_t>(r.x) && x < static_cast<int32_t>(r.GetXMax()) &&
               y >= static_cast<int32_t>(r.y) && y < static_cast<int32_t>(r.GetYMax());
    }

    ScriptMapper* m_Mapper = nullptr;
    TextRendering::Font* m_Font = nullptr;
    std::vector<Object*> m_Fonts;
};

TEST_F(IMGUIGpuTest, ABoxAndALabelColourPixelsOnlyInsideTheirRects)
{
    // The rects do not overlap: the box ends at row 19 and the label starts at row 32, so each
    // pixel has one expected owner and the rows between must keep the clear colour.
    const Rectf boxRect(8, 8, 16, 12);
    const Rectf labelRect(8, 32, 48, 24);
    GUIStyle box;
    // A white background leaves the tint as it is, so the red m_Color set below should arrive as
    // pure red.
    box.m_States[0].m_Background.instanceID = GetBuiltinWhiteTexture()->GetInstanceID();
    GUIStyle label;
    label.m_Font.instanceID = m_Font->GetInstanceID();
    label.m_States[0].m_TextColor = ColorRGBAf(1.0f, 1.0f, 0.0f, 1.0f);
    GUIContentRecord text;
    text.text = u"Hi";

    FakeGUIListener listener(1, true, nullptr,
                             [&](GUIState& state)
                             {
                                 // The listener uses layout, so its body also runs in the layout
                                 // pass; drawing belongs to the repaint alone.
                                 if (state.GetEvent().m_Type != kGUIRepaint)
                                     return;
                                 state.m_Color = ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f);
                                 DrawStyle(state, box, boxRect, GUIContentRecord(), false, false, false, false);
                                 // Back to white, or the red tint of the box would still be set
                                 // when the yellow label is drawn.
                                 state.m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
                                 DrawStyle(state, label, labelRect, text, false, false, false, false);
                             });
    listener.Register();
    m_Gles.Device()->Clear(1, ColorRGBAf{0.2f, 0.4f, 0.6f, 1.0f}, 1.0f, 0);
    RepaintGUIForDisplay(0);
    EXPECT_EQ(m_Gles.Device()->Api().glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<uint8_t> frame = m_Gles.ReadPixels();
    ASSERT_EQ(frame.size(), size_t(kFrameSize * kFrameSize * 4));

    int32_t textPixels = 0;
    for (int32_t y = 0; y < kFrameSize; ++y)
    {
        for (int32_t x = 0; x < kFrameSize; ++x)
        {
            // The read-back's row 0 is the bottom; GUI rows count down from the top.
            const std::array<int, 4> texel = Texel(frame, x, kFrameSize - 1 - y);
            if (IMGUIGpuInside(boxRect, x, y))
            {
                ASSERT_NEAR(texel[0], 255, 2) << x << ", " << y;
                ASSERT_NEAR(texel[1], 0, 2) << x << ", " << y;
                ASSERT_NEAR(texel[2], 0, 2) << x << ", " << y;
            }
            else if (IMGUIGpuInside(labelRect, x, y))
            {
                // Glyphs cover only part of their rect, so an unchanged pixel is fine here and
                // only the changed ones are counted.
                if (texel != kIMGUIGpuClear)
                {
                    ++textPixels;
                    // Yellow glyphs blended over the clear colour: no more blue.
                    EXPECT_LE(texel[2], kIMGUIGpuClear[2] + 2) << x << ", " << y;
                }
            }
            else
            {
                // Outside both rects only the colour channels are compared; alpha is left out.
                for (int channel = 0; channel < 3; ++channel)
                    ASSERT_NEAR(texel[channel], kIMGUIGpuClear[channel], 1) << x << ", " << y << " " << channel;
            }
        }
    }
    // Without this count a label that drew nothing would pass the loop above.
    EXPECT_GT(textPixels, 20);
}
} // namespace
