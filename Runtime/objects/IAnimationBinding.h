#pragma once
// IAnimationBinding: how a subsystem makes its own properties animatable. An
// animation curve names its target by a GenericBinding; the binding of the
// target's class recognises the attribute (GenerateBinding), binds it to one
// component (BindValue fills the CurveTarget once) and then reads and writes
// the bound value every frame. The animation module keeps the registry of
// bindings; the object model and the transform module declare theirs here.
// Bindings are stateless singletons owned by their subsystem and are never
// deleted through this interface.
#include <cstdint>

#include "Runtime/core/Containers/EngineString.h"
#include "Runtime/objects/CurveBinding.h"

class Object;
struct RuntimeClassInfo;

class IAnimationBinding
{
public:
    virtual float GetFloatValue(const CurveTarget& target) const = 0;
    virtual void SetFloatValue(const CurveTarget& target, float value) const = 0;
    virtual void SetPPtrValue(const CurveTarget& target, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const CurveTarget& target) const = 0;
    // Recognises an attribute name of the binding's class and fills out.
    virtual bool GenerateBinding(const core::string& attribute, bool isObjectReference, GenericBinding& out) const = 0;
    // The class of the bound value (the float or bool pseudo class for float
    // curves, the referenced class for object curves); null when the binding
    // cannot serve it.
    virtual const RuntimeClassInfo* BindValue(Object& target, const GenericBinding& binding,
                                              CurveTarget& inOut) const = 0;
    // Editor-side texts; nothing at run time calls them.
    virtual core::string SerializedPropertyPathToCurveAttribute(Object& target, const char* path) const
    {
        (void)target;
        (void)path;
        return core::string();
    }
    virtual core::string CurveAttributeToSerializedPath(const GenericBinding& binding) const
    {
        (void)binding;
        return core::string();
    }

protected:
    ~IAnimationBinding() = default;
};
