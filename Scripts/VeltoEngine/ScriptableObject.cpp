/*
 * Forwards the creation of script assets to engine natives. Each method keeps its native in a
 * function-local static, bound by the signature string on the first call and reused afterwards.
 */
#include "Scripts/VeltoEngine/ScriptableObject.h"

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
void ScriptableObject::Ctor()
{
    // The base constructor runs first; only then is this wrapper handed to the native.
    Object::Ctor();
    static InternalCall<void(ScriptableObject*)> s_Call(
        "VeltoEngine.ScriptableObject::Internal_CreateScriptableObject(VeltoEngine.ScriptableObject)");
    s_Call(this);
}

Ref<ScriptableObject> ScriptableObject::CreateInstance(Ref<System::String> className)
{
    static InternalCall<ScriptableObject*(System::String*)> s_Call(
        "VeltoEngine.ScriptableObject::CreateInstance(System.String)");
    return s_Call(className.Get());
}

Ref<ScriptableObject> ScriptableObject::CreateInstanceOfType(Ref<System::Type> type)
{
    // The string decides which native is bound, and its name differs from this method's.
    static InternalCall<ScriptableObject*(System::Type*)> s_Call(
        "VeltoEngine.ScriptableObject::CreateInstanceFromType(System.Type)");
    return s_Call(type.Get());
}

void ScriptableObject::DescribeClass(ambrel::ClassBuilder<ScriptableObject>& c)
{
    // The cast picks the overload taking a name, since CreateInstance is also a template.
    c.Parent<Object>()
        .Constructor<&ScriptableObject::Ctor>()
        .Method<static_cast<Ref<ScriptableObject> (*)(Ref<System::String>)>(&ScriptableObject::CreateInstance)>(
            "CreateInstance");
}
} // namespace VeltoEngine
