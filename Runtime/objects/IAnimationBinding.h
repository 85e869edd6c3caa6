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

class IAnimationBinding;
class Object;
struct RuntimeClassInfo;

// How a curve names its target: the path hash of the target transform's game
// object, the attribute hash (or a transform channel code), the script asset
// of script targets, the class ID of the component, the custom binding type
// (20-30 for registered bindings) and whether the curve holds object
// references.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    int32_t script = 0;
    int32_t typeID = 0;
    uint8_t customType = 0;
    uint8_t isPPtrCurve = 0;
};

// One bound curve's direct target: a value address (or a custom binding's
// payload), the target kind (0 = not bound), the serving custom binding and
// the object that owns the value.
struct CurveTarget
{
    void* address = nullptr;
    int32_t kind = 0;
    const IAnimationBinding* binding = nullptr;
    Object* target = nullptr;
};

class IAnimationBinding
{
public:
    virtual float GetFloatValue(const CurveTarget& target) const = 0;
    virtual void SetFloatValue(const CurveTarget& target, float value) const = 0;
    virtual void SetPPtrValue(const CurveTarget& target, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const CurveTarget& target) const = 0;
    // Recognises an attribute name of the binding's class and fills out.
    virtual bool GenerateBinding(const core::string& attribute, bool isObjectReference,
                                 GenericBinding& out) const = 0;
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
