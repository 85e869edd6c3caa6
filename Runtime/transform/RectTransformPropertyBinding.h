#pragma once
// The animation binding of the rectangle transform: animation curves drive
// its local position z through the one float attribute "m_LocalPosition.z",
// identified by the CRC-32 of that name. Bound objects of any other class
// read 0 and take no writes. Stateless; main thread only.
#include "Runtime/objects/IAnimationBinding.h"

class RectTransformPropertyBinding final : public IAnimationBinding
{
public:
    // The one attribute and its identifier.
    static constexpr const char* kAttributeName = "m_LocalPosition.z";
    // The animation module's custom binding type it is registered under.
    static constexpr int32_t kCustomType = 28;
    static uint32_t AttributeHash();

    float GetFloatValue(const CurveTarget& target) const override;
    // A changed z is written without notification, then the transform
    // recomputes and announces its rectangle (load mode 16).
    void SetFloatValue(const CurveTarget& target, float value) const override;
    void SetPPtrValue(const CurveTarget& target, int32_t instanceID) const override;
    int32_t GetPPtrValue(const CurveTarget& target) const override;
    bool GenerateBinding(const core::string& attribute, bool isObjectReference, GenericBinding& out) const override;
    // The float pseudo class for the attribute's binding, else null.
    const RuntimeClassInfo* BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;
    core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const override;
    core::string CurveAttributeToSerializedPath(const GenericBinding& binding) const override;

    const RuntimeClassInfo* GetValueType(const GenericBinding& binding) const;
    // The attribute name when name differs from it, an empty text when it is
    // the attribute name.
    core::string AttributeNameFor(const char* name) const;
    core::string GetAttributeName() const;
};

// The binding the animation module registers for the rectangle transform
// (custom type 28).
const RectTransformPropertyBinding& GetRectTransformPropertyBinding();
constexpr uint8_t kRectTransformBindingCustomType = 28;
