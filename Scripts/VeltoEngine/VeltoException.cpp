/*
 * Builds the two script exceptions and registers their constructors with the script runtime. Each
 * constructor first lets System::Exception store the message, and the inner exception where one is
 * given, then sets _HResult to the shared code. The assignment comes last so that nothing the base
 * constructor writes there can replace it. The forms without arguments supply a fixed English
 * message.
 */
#include "Scripts/VeltoEngine/VeltoException.h"

namespace VeltoEngine
{
void VeltoException::Ctor()
{
    System::Exception::Ctor(System::String::New("A Velto engine exception was raised."));
    _HResult = kVeltoExceptionHResult;
}

void VeltoException::Ctor(Ref<System::String> message)
{
    System::Exception::Ctor(message);
    _HResult = kVeltoExceptionHResult;
}

void VeltoException::Ctor(Ref<System::String> message, Ref<System::Exception> innerException)
{
    System::Exception::Ctor(message, innerException);
    _HResult = kVeltoExceptionHResult;
}

void VeltoException::DescribeClass(ambrel::ClassBuilder<VeltoException>& c)
{
    using CtorNone = void (VeltoException::*)();
    using CtorMessage = void (VeltoException::*)(Ref<System::String>);
    using CtorInner = void (VeltoException::*)(Ref<System::String>, Ref<System::Exception>);
    // &VeltoException::Ctor names three overloads, so each cast picks the one meant.
    // RequiredComponentException has no form with an inner exception and registers two.
    c.Parent<System::Exception>()
        .Constructor<static_cast<CtorNone>(&VeltoException::Ctor)>()
        .Constructor<static_cast<CtorMessage>(&VeltoException::Ctor)>()
        .Constructor<static_cast<CtorInner>(&VeltoException::Ctor)>();
}

void RequiredComponentException::Ctor()
{
    System::Exception::Ctor(System::String::New("A required component is missing."));
    _HResult = kVeltoExceptionHResult;
}

void RequiredComponentException::Ctor(Ref<System::String> message)
{
    System::Exception::Ctor(message);
    _HResult = kVeltoExceptionHResult;
}

void RequiredComponentException::DescribeClass(ambrel::ClassBuilder<RequiredComponentException>& c)
{
    using CtorNone = void (RequiredComponentException::*)();
    using CtorMessage = void (RequiredComponentException::*)(Ref<System::String>);
    c.Parent<System::Exception>()
        .Constructor<static_cast<CtorNone>(&RequiredComponentException::Ctor)>()
        .Constructor<static_cast<CtorMessage>(&RequiredComponentException::Ctor)>();
}
} // namespace VeltoEngine
