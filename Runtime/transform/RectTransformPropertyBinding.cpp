/*
 * Translates between a curve's attribute name, its hash and the z of a rectangle's local position.
 * GenerateBinding turns the name into the hash, and BindValue later accepts a binding by comparing
 * that same hash, without looking at the object. Reads and writes resolve the curve target anew on
 * each call and do not check the attribute again.
 */
#include "Runtime/transform/RectTransformPropertyBinding.h"

#include <cstring>

#include "Runtime/core/Hashing/Crc32.h"
#include "Runtime/objects/MessageRegistry.h"
#include "Runtime/transform/RectTransform.h"
#include "Runtime/transform/TransformTree.h"

namespace
{
// The bound rectangle transform with a live entry, or null.
UI::RectTransform* RectTransformBindingTarget(const CurveTarget& target)
{
    UI::RectTransform* rect = ObjectCast<UI::RectTransform>(target.target);
    if (rect == nullptr)
        return nullptr;
    // Must run before the tree is read. A transform whose tree is still null afterwards counts as
    // unbound, so the callers never reach its position.
    rect->EnsureTransformTree();
    return rect->GetTransformTree() != nullptr ? rect : nullptr;
}
} // namespace

uint32_t RectTransformPropertyBinding::AttributeHash()
{
    static const uint32_t s_Hash = Crc32End(Crc32Update(Crc32Begin(), kAttributeName, std::strlen(kAttributeName)));
    return s_Hash;
}

float RectTransformPropertyBinding::GetFloatValue(const CurveTarget& target) const
{
    UI::RectTransform* rect = RectTransformBindingTarget(target);
    return rect != nullptr ? rect->GetLocalPosition().z : 0.0f;
}

void RectTransformPropertyBinding::SetFloatValue(const CurveTarget& target, float value) const
{
    UI::RectTransform* rect = RectTransformBindingTarget(target);
    if (rect == nullptr)
        return;
    Vector3f position = rect->GetLocalPosition();
    // An equal value ends here, so a curve holding still costs no rectangle update. Writing -0
    // over 0 also stops here, while a NaN equals nothing and is written on every call.
    if (position.z == value)
        return;
    position.z = value;
    rect->SetLocalPositionNoNotify(position);
    rect->OnLoaded(16);
}

void RectTransformPropertyBinding::SetPPtrValue(const CurveTarget&, int32_t) const {}

int32_t RectTransformPropertyBinding::GetPPtrValue(const CurveTarget&) const
{
    return 0;
}

bool RectTransformPropertyBinding::GenerateBinding(const core::string& attribute, bool isObjectReference,
                                                   GenericBinding& out) const
{
    // The match is exact: "m_LocalPosition.x" or an object reference returns false and leaves out
    // untouched. On success only the attribute field is set.
    if (isObjectReference || std::strcmp(attribute.c_str(), kAttributeName) != 0)
        return false;
    out.attribute = AttributeHash();
    return true;
}

const RuntimeClassInfo* RectTransformPropertyBinding::BindValue(Object&, const GenericBinding& binding,
                                                                CurveTarget&) const
{
    return GetValueType(binding);
}

const RuntimeClassInfo* RectTransformPropertyBinding::GetValueType(const GenericBinding& binding) const
{
    // A binding with any other hash yields null, which BindValue passes on.
    return binding.attribute == AttributeHash() ? GetMessageParameterClass(kMessageParameterFloat) : nullptr;
}

core::string RectTransformPropertyBinding::SerializedPropertyPathToCurveAttribute(Object&, const char* path) const
{
    return AttributeNameFor(path);
}

core::string RectTransformPropertyBinding::CurveAttributeToSerializedPath(const GenericBinding&) const
{
    return GetAttributeName();
}

core::string RectTransformPropertyBinding::AttributeNameFor(const char* name) const
{
    if (name != nullptr && std::strcmp(name, kAttributeName) == 0)
        return core::string();
    return core::string(kAttributeName);
}

core::string RectTransformPropertyBinding::GetAttributeName() const
{
    return core::string(kAttributeName);
}

const RectTransformPropertyBinding& GetRectTransformPropertyBinding()
{
    // Built on the first call; later calls return the same object.
    static const RectTransformPropertyBinding s_Binding;
    return s_Binding;
}
