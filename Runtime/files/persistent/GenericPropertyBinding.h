#pragma once
// GenericPropertyBinding: a table-driven animation binding for simple numeric
// properties of a native component class. The class registers each animatable
// property once at start-up by its serialized path ("m_Intensity",
// "m_Color.r") with a getter and a setter; curves whose attribute hashes to a
// registered path are then read and written through those functions. Paths
// match exactly (case matters); object-reference curves are never served.
// A table holds at most 16 properties; registering more is refused.
#include <cstdint>

#include "Runtime/objects/CurveBinding.h"
#include "Runtime/objects/IAnimationBinding.h"

class GenericPropertyBinding final : public IAnimationBinding
{
public:
    using Getter = float (*)(Object* target, const CurveTarget& curve);
    using Setter = void (*)(Object* target, const CurveTarget& curve, float value);
    static constexpr uint32_t kMaxProperties = 16;

    // The hash of a property path: CRC-32 of its bytes.
    static uint32_t HashPath(const char* path);

    // Appends a property; false (logged, nothing registered) when the table is full.
    // valueType is the float or bool pseudo class record.
    bool Register(const char* path, const RuntimeClassInfo* valueType, Getter getter, Setter setter);
    uint32_t GetCount() const { return m_Count; }

    float GetFloatValue(const CurveTarget& target) const override;
    void SetFloatValue(const CurveTarget& target, float value) const override;
    void SetPPtrValue(const CurveTarget& target, int32_t instanceID) const override;
    int32_t GetPPtrValue(const CurveTarget& target) const override;
    bool GenerateBinding(const core::string& attribute, bool isObjectReference, GenericBinding& out) const override;
    // Stores the entry index in the target's payload and answers the entry's
    // value type; null when the attribute is not registered or the curve is an
    // object-reference curve.
    const RuntimeClassInfo* BindValue(Object& target, const GenericBinding& binding, CurveTarget& inOut) const override;

private:
    // The entry index a bound curve carries, or -1 (logged) when it names none.
    int32_t EntryOf(const CurveTarget& target, const char* caller) const;

    uint32_t m_Hashes[kMaxProperties] = {};
    Getter m_Getters[kMaxProperties] = {};
    Setter m_Setters[kMaxProperties] = {};
    const RuntimeClassInfo* m_ValueTypes[kMaxProperties] = {};
    uint32_t m_Count = 0;
};
