#pragma once
// The text tests' fixture: the UI test world with the text module loaded, a
// recording device and texture caps (a dynamic font's atlas is a texture),
// an overlay canvas, text graphics on objects with canvas renderers, and
// fonts: DejaVu Sans Mono made dynamic (every glyph advances the same, so
// widths are exact) and a static font of a set size.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/canvas/Canvas.h"
#include "Runtime/textrendering/Font.h"
#include "Runtime/transform/RectTransform.h"
#include "Scripts/UI/Controls/Text.h"
#include "Scripts/UI/Tests/UITestWorld.h"

namespace UITests
{
class UITextTest : public UIWorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An overlay canvas of the size at the origin.
    GameObject* NewCanvasRoot(float width = 400.0f, float height = 200.0f);
    // An object of the size under parent, with a canvas renderer.
    GameObject* NewGraphicObject(GameObject* parent, float width, float height, const char* name = "text");
    // A text of the size under parent, in the font.
    Ref<VeltoEngine::UI::Text> NewText(GameObject* parent, Ref<VeltoEngine::Font> font, float width = 200.0f,
                                       float height = 50.0f);
    // DejaVu Sans Mono, dynamic, made at size 16 (a new font each call).
    Ref<VeltoEngine::Font> NewDynamicFont();
    // A static font of the size with one glyph, 'A'.
    Ref<VeltoEngine::Font> NewStaticFont(int32_t size);
    static UI::Canvas* CanvasOf(GameObject* root);
    static UI::RectTransform* RectTransformOf(GameObject* gameObject);
    static TextRendering::Font* NativeFont(Ref<VeltoEngine::Font> font);
    static void RunRebuilds();

    RecordingGfxDevice m_Device;
    std::vector<Object*> m_Assets;
};
} // namespace UITests
