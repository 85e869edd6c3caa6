/*
 * Blends an overlay texture into a camera's image through a material kept in a static field.
 * Start, OnRenderImage and the getter all go through that field, and the getter fills it on
 * demand, so no fixed order of first use is needed. OnDisable destroys the material, which the
 * getter notices on its next call.
 */
#include "Scripts/Game/Effects/OverlayImageEffect.h"

#include "Scripts/VeltoEngine/Application.h"
#include "Scripts/VeltoEngine/Graphics.h"

namespace tovanix
{
namespace
{
// Not shown and not saved, like the engine's own effect materials.
constexpr int32_t kEffectHideFlags = 61;

Ref<System::String> OverlayText(const char* text)
{
    return Ref<System::String>(System::String::New(text));
}
} // namespace

Ref<VeltoEngine::Material> OverlayImageEffect::get_EffectMaterial()
{
    // Held by reference, so the assignment below fills the static field and not a local copy.
    Ref<VeltoEngine::Material>& material = Statics<OverlayImageEffect>().effectMaterial;
    if (!VeltoEngine::Object::Exists(material))
    {
        // Materials here need a shader: without one there is no material,
        // Start switches the effect off, and a frame drawn anyway raises the
        // null-reference error.
        Ref<VeltoEngine::Shader> shader = VeltoEngine::Shader::Find(OverlayText("Velto/Overlay Image"));
        if (!VeltoEngine::Object::Exists(shader))
            return nullptr;
        material = New<VeltoEngine::Material>(shader);
        material->set_hideFlags(kEffectHideFlags);
        shader->set_hideFlags(kEffectHideFlags);
    }
    return material;
}

void OverlayImageEffect::Start()
{
    Ref<VeltoEngine::Material> material = get_EffectMaterial();
    // The order matters: the material's existence is tested before its shader is asked for,
    // because the getter can return null.
    if (!VeltoEngine::SystemInfo::get_supportsImageEffects() || !VeltoEngine::Object::Exists(material) ||
        !material->get_shader()->get_isSupported())
        set_enabled(false);
}

void OverlayImageEffect::OnRenderImage(Ref<VeltoEngine::RenderTexture> source,
                                       Ref<VeltoEngine::RenderTexture> destination)
{
    Ref<VeltoEngine::Material> material = get_EffectMaterial();
    // Set again on every frame because the material is shared: another instance may have left its
    // own texture in it.
    material->SetTexture(OverlayText("_OverlayTex"), overlayTexture);
    VeltoEngine::Graphics::Blit(source, destination, material);
}

void OverlayImageEffect::OnDisable()
{
    Ref<VeltoEngine::Material>& material = Statics<OverlayImageEffect>().effectMaterial;
    if (VeltoEngine::Object::Exists(material))
        VeltoEngine::Object::DestroyImmediateKeepAssets(material);
}

void OverlayImageEffect::DescribeClass(ambrel::ClassBuilder<OverlayImageEffect>& c)
{
    c.Parent<VeltoEngine::MonoBehaviour>()
        .VELTO_FIELD(OverlayImageEffect, overlayTexture)
        .StaticField("EffectMaterial", &s_Statics.effectMaterial);
}
} // namespace tovanix
