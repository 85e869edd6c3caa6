#pragma once
// VeltoEngine.VeltoException: raised by natives when the engine's state
// refuses a request.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"

namespace VeltoEngine
{
class VeltoException : public System::SystemException
{
public:
    static void DescribeClass(ambrel::ClassBuilder<VeltoException>& c);
};
} // namespace VeltoEngine
