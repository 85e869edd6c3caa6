#pragma once
// VeltoEngine.ScriptableObject: the base of script assets, engine objects
// whose data is a script class and that belong to no game object. The engine
// creates them (CreateInstance) and binds the wrapper before the script
// constructor runs; a `new` from script code still gets its engine object, but
// the engine warns.
#include "Scripts/VeltoEngine/Object.h"

namespace VeltoEngine
{
class ScriptableObject : public Object
{
public:
    void Ctor();

    // Null (and an error logged) for a name with no script class, a class not
    // usable yet, or one not derived from ScriptableObject.
    static Ref<ScriptableObject> CreateInstance(Ref<System::String> className);
    // Null when the type has no usable script-asset class.
    static Ref<ScriptableObject> CreateInstanceOfType(Ref<System::Type> type);
    template <typename T>
    static Ref<T> CreateInstance()
    {
        return Cast<T>(CreateInstanceOfType(TypeOf<T>()));
    }

    static void DescribeClass(ambrel::ClassBuilder<ScriptableObject>& c);
};
} // namespace VeltoEngine
