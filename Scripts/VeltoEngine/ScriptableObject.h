#pragma once
// VeltoEngine.ScriptableObject: the base of script assets. A new one made
// from script code creates and binds its engine object in its constructor.
#include "Scripts/VeltoEngine/Object.h"

namespace VeltoEngine
{
class ScriptableObject : public Object
{
public:
    void Ctor();

    static void DescribeClass(ambrel::ClassBuilder<ScriptableObject>& c);
};
} // namespace VeltoEngine
