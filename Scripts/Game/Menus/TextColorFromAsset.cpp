/*
 * Tints text and renderers from shared colour assets. Start finds the text and applies the asset's
 * red, green and blue once, so a later change to the asset shows only when a helper is called
 * again. The static helpers do not use the component's fields: the text ones write to the text
 * mesh, and the renderer colour ones all go through MaterialOf.
 */
#include "Scripts/Game/Menus/TextColorFromAsset.h"

#include "Scripts/Game/GameSupport.h"
#include "Scripts/VeltoEngine/Debug.h"
#include "Scripts/VeltoEngine/Renderer.h"

namespace tovanix
{
using VeltoEngine::Color;

void ColorAsset::DescribeClass(ambrel::ClassBuilder<ColorAsset>& c)
{
    c.Parent<VeltoEngine::ScriptableObject>().VELTO_FIELD(ColorAsset, color);
}

void TextColorFromAsset::Start()
{
    // A text assigned beforehand wins; the lookup on the same object only fills a gap.
    if (!VeltoEngine::Object::Exists(text))
        text = GetComponent<VeltoEngine::TextMesh>();
    if (VeltoEngine::Object::Exists(text) && VeltoEngine::Object::Exists(colorAsset))
    {
        SetTextRgbFromAsset(text, colorAsset);
        return;
    }
    VeltoEngine::Debug::LogAsWarningWithContext(
        Ref<System::Object>(Text("A text colour has no text or no colour asset on " + Utf8(get_name()))),
        Ref<VeltoEngine::Object>(this));
}

// Replaces the tint but keeps the text's own alpha: (1, 0, 0) on a text with alpha 0.5 gives (1,
// 0, 0, 0.5).
void TextColorFromAsset::SetTextRgb(Ref<VeltoEngine::TextMesh> target, float red, float green, float blue)
{
    const Color current = target->get_color();
    target->set_color(Color(red, green, blue, current.a));
}

void TextColorFromAsset::SetTextRgbFromAsset(Ref<VeltoEngine::TextMesh> target, Ref<ColorAsset> asset)
{
    const Color tint = asset->color;
    SetTextRgb(target, tint.r, tint.g, tint.b);
}

// Unlike SetTextRgbFromAsset, this takes the asset's alpha too, so a faded text jumps to the
// asset's opacity.
void TextColorFromAsset::SetTextColorFromAsset(Ref<VeltoEngine::TextMesh> target, Ref<ColorAsset> asset)
{
    target->set_color(asset->color);
}

// The target's object must carry a Renderer, because the lookup result is used without a check.
Ref<VeltoEngine::Material> TextColorFromAsset::MaterialOf(Ref<VeltoEngine::Component> target)
{
    return target->GetComponent<VeltoEngine::Renderer>()->get_material();
}

void TextColorFromAsset::SetRendererColor(Ref<VeltoEngine::Component> target, Color color)
{
    MaterialOf(target)->set_color(color);
}

void TextColorFromAsset::SetRendererColorFromAsset(Ref<VeltoEngine::Component> target, Ref<ColorAsset> asset)
{
    SetRendererColor(target, asset->color);
}

Color TextColorFromAsset::GetRendererColor(Ref<VeltoEngine::Component> target)
{
    return MaterialOf(target)->get_color();
}

// Reads the whole colour, changes its alpha and writes it back, so the material's tint survives a
// fade.
void TextColorFromAsset::SetRendererAlpha(Ref<VeltoEngine::Component> target, float alpha)
{
    Ref<VeltoEngine::Material> material = MaterialOf(target);
    Color color = material->get_color();
    color.a = alpha;
    material->set_color(color);
}

VeltoEngine::Vector3 TextColorFromAsset::GetRendererSize(Ref<VeltoEngine::Component> target)
{
    return target->GetComponent<VeltoEngine::Renderer>()->get_bounds().GetSize();
}

float TextColorFromAsset::GetRendererHeight(Ref<VeltoEngine::Component> target)
{
    return GetRendererSize(target).y;
}

void TextColorFromAsset::DescribeClass(ambrel::ClassBuilder<TextColorFromAsset>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(TextColorFromAsset, text)
        .VELTO_FIELD(TextColorFromAsset, colorAsset)
        .VELTO_METHOD(TextColorFromAsset, SetTextRgb)
        .VELTO_METHOD(TextColorFromAsset, SetTextRgbFromAsset)
        .VELTO_METHOD(TextColorFromAsset, SetTextColorFromAsset)
        .VELTO_METHOD(TextColorFromAsset, SetRendererColor)
        .VELTO_METHOD(TextColorFromAsset, SetRendererColorFromAsset)
        .VELTO_METHOD(TextColorFromAsset, GetRendererColor)
        .VELTO_METHOD(TextColorFromAsset, SetRendererAlpha)
        .VELTO_METHOD(TextColorFromAsset, GetRendererSize)
        .VELTO_METHOD(TextColorFromAsset, GetRendererHeight);
}
} // namespace tovanix
