#pragma once
// BlendshapePropertyBinding: animation curves whose attribute is "blendShape."
// followed by a channel name drive that blend-shape weight of a
// SkinnedMeshRenderer. The binding's attribute is the CRC-32 of the name; the
// bound target keeps the channel index. Stateless; main thread.
#include <cstdint>

#include "Runtime/objects/IAnimationBinding.h"

class BlendshapePropertyBinding final : public IAnimationBinding
{
public:
    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    void SetPPtrValue(const CurveTarget&, int32_t) const override {}
    int32_t GetPPtrValue(const CurveTarget&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool isObjectReference, GenericBinding& out) const override;
    const RuntimeClassInfo* BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;
    core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const override;
    core::string CurveAttributeToSerializedPath(const GenericBinding& binding) const override;
};

// The animation binding kind of blend-shape weights on the skinned mesh renderer.
inline constexpr int32_t kBlendShapeBindingCustomType = 20;
