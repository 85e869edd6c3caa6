#pragma once
// Animation bindings of renderers: material slots by object-reference curves
// ("m_Materials.Array.data[N]"), material shader properties by float curves
// ("material.<name>" or "material.<name>.<r|g|b|a|x|y|z|w>") and the
// "m_ReceiveShadows" switch. The animation module registers them under
// binding types 21, 22 and 26 once it exists; tests call them directly.
//
// Material attribute word: bits 0-27 the low 28 bits of the name's CRC-32,
// 28-29 the vector component, 30 a colour component (r, g, b, a), 31 a plain
// float property (no suffix).
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"

class Renderer;

// Slot N of "m_Materials.Array.data[N]"; false for any other path and for a
// negative N.
bool ParseRendererMaterialSlotPath(const core::string& path, bool isObjectReference, uint32_t& outSlot);
// The attribute word of a "material." path; false when refused.
bool ParseRendererMaterialPropertyPath(const core::string& path, bool isObjectReference, uint32_t& outAttribute);

// Slot curves: a slot at or past the material count changes nothing and reads 0.
void SetRendererMaterialSlot(Renderer& renderer, uint32_t slot, int32_t instanceID);
int32_t GetRendererMaterialSlot(const Renderer& renderer, uint32_t slot);

// The "m_ReceiveShadows" float property: 1 or 0; set when |value| > 0.001.
float GetRendererReceiveShadowsValue(const Renderer& renderer);
void SetRendererReceiveShadowsValue(Renderer& renderer, float value);

#include "Runtime/objects/IAnimationBinding.h"

// The binding objects the animation module registers (custom types 21 and
// 22). The bound payload of a material-property curve holds the property's
// full name ID and the attribute's component and kind bits. Main thread.
class RendererAnimationBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    void SetPPtrValue(const CurveTarget& target, int32_t instanceID) const override;
    int32_t GetPPtrValue(const CurveTarget& target) const override;
    bool GenerateBinding(const core::string& attribute, bool isObjectReference, GenericBinding& out) const override;
    // The Material class; the slot becomes the payload.
    const RuntimeClassInfo* BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;
};

class RendererMaterialAnimationBinding final : public IAnimationBinding
{
public:
    // The renderer's own sheet first, then its materials in order; 0 when none
    // has the property.
    float GetFloatValue(const CurveTarget& target) const override;
    // Into the renderer's own sheet (a colour component is stored as a gamma
    // value).
    void SetFloatValue(const CurveTarget& target, float value) const override;
    void SetPPtrValue(const CurveTarget& target, int32_t instanceID) const override;
    int32_t GetPPtrValue(const CurveTarget& target) const override;
    bool GenerateBinding(const core::string& attribute, bool isObjectReference, GenericBinding& out) const override;
    // The float pseudo class; null when the name is not interned.
    const RuntimeClassInfo* BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;
};

class GenericPropertyBinding;

const RendererAnimationBinding& GetRendererAnimationBinding();
const RendererMaterialAnimationBinding& GetRendererMaterialAnimationBinding();
// The table binding that serves "m_ReceiveShadows" as a float (custom type 26).
const GenericPropertyBinding& GetRendererPropertyBinding();
constexpr uint8_t kRendererBindingCustomType = 21;
constexpr uint8_t kRendererMaterialBindingCustomType = 22;
constexpr uint8_t kRendererPropertyBindingCustomType = 26;
// The "m_Parameters.widthMultiplier" float of line renderers (custom type 29)
// and of trail renderers (custom type 30); the setters unshare the parameters.
const GenericPropertyBinding& GetLineWidthMultiplierBinding();
const GenericPropertyBinding& GetTrailWidthMultiplierBinding();
constexpr uint8_t kLineRendererBindingCustomType = 29;
constexpr uint8_t kTrailRendererBindingCustomType = 30;
