#pragma once
// VeltoEngine.VeltoException: raised by natives when the engine's state
// refuses a request. VeltoEngine.RequiredComponentException: raised by game
// code when a component or object it cannot go on without is missing. Both
// carry the null-pointer error code 0x80004003.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/Exceptions.h"

namespace VeltoEngine
{
inline constexpr int32_t kVeltoExceptionHResult = static_cast<int32_t>(0x80004003u);

class VeltoException : public System::Exception
{
public:
    void Ctor();
    void Ctor(Ref<System::String> message);
    void Ctor(Ref<System::String> message, Ref<System::Exception> innerException);

    static void DescribeClass(ambrel::ClassBuilder<VeltoException>& c);
};

class RequiredComponentException : public System::Exception
{
public:
    void Ctor();
    void Ctor(Ref<System::String> message);

    static void DescribeClass(ambrel::ClassBuilder<RequiredComponentException>& c);
};
} // namespace VeltoEngine
