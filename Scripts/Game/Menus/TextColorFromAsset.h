#pragma once
// Text and renderer tints from shared colour assets, and the small colour and
// size helpers that go with them. The renderer helpers work on the
// renderer's own material instance, so the first use gives the object its
// own copy of the shared material. Main thread only.
#include "Scripts/VeltoEngine/Color.h"
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/ScriptableObject.h"
#include "Scripts/VeltoEngine/TextMesh.h"

namespace tovanix
{
// A shared colour, kept as an asset so that many texts take one tint.
class ColorAsset : public VeltoEngine::ScriptableObject
{
public:
    VeltoEngine::Color color{};

    static void DescribeClass(ambrel::ClassBuilder<ColorAsset>& c);
};

class TextColorFromAsset : public VeltoEngine::MonoBehaviour
{
public:
    // Looked up on the same object when left empty in the scene.
    Ref<VeltoEngine::TextMesh> text;
    Ref<ColorAsset> colorAsset;

    void Start();

    // Each helper takes its object first; a missing one is the caller's error.
    static void SetTextRgb(Ref<VeltoEngine::TextMesh> target, float red, float green, float blue);
    static void SetTextRgbFromAsset(Ref<VeltoEngine::TextMesh> target, Ref<ColorAsset> asset);
    static void SetTextColorFromAsset(Ref<VeltoEngine::TextMesh> target, Ref<ColorAsset> asset);
    static void SetRendererColor(Ref<VeltoEngine::Component> target, VeltoEngine::Color color);
    static void SetRendererColorFromAsset(Ref<VeltoEngine::Component> target, Ref<ColorAsset> asset);
    static VeltoEngine::Color GetRendererColor(Ref<VeltoEngine::Component> target);
    static void SetRendererAlpha(Ref<VeltoEngine::Component> target, float alpha);
    static VeltoEngine::Vector3 GetRendererSize(Ref<VeltoEngine::Component> target);
    static float GetRendererHeight(Ref<VeltoEngine::Component> target);

    static void DescribeClass(ambrel::ClassBuilder<TextColorFromAsset>& c);

private:
    static Ref<VeltoEngine::Material> MaterialOf(Ref<VeltoEngine::Component> target);
};
} // namespace tovanix
