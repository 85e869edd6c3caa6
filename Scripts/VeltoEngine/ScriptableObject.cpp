#include "Scripts/VeltoEngine/ScriptableObject.h"

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
void ScriptableObject::Ctor()
{
    Object::Ctor();
    static InternalCall<void(ScriptableObject*)> s_Call(
        "VeltoEngine.ScriptableObject::Internal_CreateScriptableObject(VeltoEngine.ScriptableObject)");
    s_Call(this);
}

void ScriptableObject::DescribeClass(ambrel::ClassBuilder<ScriptableObject>& c)
{
    c.Parent<Object>().Constructor<&ScriptableObject::Ctor>();
}
} // namespace VeltoEngine
