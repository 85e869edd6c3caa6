#pragma once
// A full-screen camera effect: placed on a camera, it lays overlayTexture over
// the camera's image every frame (the texture's alpha says how much). All
// instances share one material of the "Velto/Overlay Image" content shader,
// made on first use and hidden (hide flags 61); a disabled instance destroys
// it and the next use makes a new one. On a device without image effects, or
// without the shader, the component switches itself off in Start. Main
// thread only.
#include "Scripts/VeltoEngine/Material.h"
#include "Scripts/VeltoEngine/MonoBehaviour.h"
#include "Scripts/VeltoEngine/Texture.h"

namespace tovanix
{
class OverlayImageEffect : public VeltoEngine::MonoBehaviour
{
public:
    Ref<VeltoEngine::Texture> overlayTexture;

    struct StaticFields
    {
        Ref<VeltoEngine::Material> effectMaterial;
    };
    static inline StaticFields s_Statics;

    // The shared material; made again when it is missing or destroyed. Null
    // while no shader has the effect's name.
    static Ref<VeltoEngine::Material> get_EffectMaterial();

    void Start();
    void OnRenderImage(Ref<VeltoEngine::RenderTexture> source, Ref<VeltoEngine::RenderTexture> destination);
    void OnDisable();

    static void DescribeClass(ambrel::ClassBuilder<OverlayImageEffect>& c);
};
} // namespace tovanix
