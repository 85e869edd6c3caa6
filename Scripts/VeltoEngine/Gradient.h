#pragma once
// VeltoEngine.Gradient: a script object wrapping one native colour gradient,
// the value that serialized script fields of this type hold (the stored form
// is the native gradient's). The constructor makes the native gradient, the
// finalizer frees it; the wrapper holds nothing else.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class Gradient : public System::Object
{
public:
    void* m_Ptr = nullptr;

    void Ctor();
    void Finalize();

    static void DescribeClass(ambrel::ClassBuilder<Gradient>& c);
};
} // namespace VeltoEngine
