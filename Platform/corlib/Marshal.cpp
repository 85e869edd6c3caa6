/*
 * Copies plain value records between boxed script objects and native memory. Both copying calls
 * find the record's class, have it described, let CheckCopyable accept or refuse it, and only then
 * look at the address and move the bytes. DestroyStructure checks its arguments and frees nothing.
 * DescribeMarshalClasses registers the class and its exception with the image.
 */
#include "Platform/corlib/Marshal.h"

#include <cstring>
#include <string>

#include "Platform/ambrel/ManagedException.h"
#include "Platform/ambrel/Marshalling.h"
#include "Platform/ambrel/Metadata.h"
#include "Platform/ambrel/RuntimeApi.h"
#include "Platform/ambrel/Script.h"

namespace System::Runtime::InteropServices
{
namespace
{
// Raises the rule's refusal for the record class, if any; then raises the
// not-supported error unless the record is plain values only, the one kind
// this runtime copies.
void CheckCopyable(ambrel::Class* klass, const char* function)
{
    const std::string refusal = ambrel::MarshalRefusal(klass);
    if (!refusal.empty())
        Raise<MarshalDirectiveException>(refusal.c_str());
    // Both conditions are needed: a reference class fails the first, and a value record that holds
    // references fails the second.
    if (!klass->m_IsValueType || !klass->m_PointerFree)
    {
        const std::string message = std::string(function) + ": '" + klass->m_Name +
                                    "' is not a value record of plain fields, the only kind this runtime copies";
        ambrel::RaiseCorlibException("System", "NotSupportedException", message.c_str());
    }
}

// A null Type and a Type that yields no class end in the same argument-null error, under the
// caller's parameter name. The class is described before it is returned, ahead of the checks that
// read its flags.
ambrel::Class* ClassOfType(const Ref<Type>& structureType, const char* parameterName)
{
    ambrel::Class* klass =
        structureType.GetObject() != nullptr ? RuntimeApiClassFromSystemType(structureType.GetObject()) : nullptr;
    if (klass == nullptr)
        ambrel::RaiseArgumentNull(parameterName);
    ambrel::EnsureDescribed(klass);
    return klass;
}
} // namespace

// The last parameter is ignored: earlier contents at ptr are overwritten and nothing is released
// for them, as a copy of plain values owns nothing.
void Marshal::StructureToPtr(Ref<Object> structure, void* ptr, bool /*fDeleteOld*/)
{
    if (structure.GetObject() == nullptr)
        ambrel::RaiseArgumentNull("structure");
    ambrel::Class* klass = RuntimeApiObjectGetClass(structure.GetObject());
    ambrel::EnsureDescribed(klass);
    // The record is checked before the address, as the copy is planned from
    // the type alone.
    CheckCopyable(klass, "Marshal.StructureToPtr");
    if (ptr == nullptr)
        ambrel::RaiseArgumentNull("ptr");
    // A byte copy is enough because CheckCopyable let through only pointer-free values. The caller
    // must provide at least m_ValueSize writable bytes at ptr.
    std::memcpy(ptr, RuntimeApiObjectUnbox(structure.GetObject()), klass->m_ValueSize);
}

Ref<Object> Marshal::PtrToStructure(void* ptr, Ref<Type> structureType)
{
    ambrel::Class* klass = ClassOfType(structureType, "structureType");
    CheckCopyable(klass, "Marshal.PtrToStructure");
    if (ptr == nullptr)
        ambrel::RaiseArgumentNull("ptr");
    // The native memory must hold a whole record of the class, as its bytes become the value of
    // the new box.
    return Ref<Object>(RuntimeApiValueBox(klass, ptr));
}

void Marshal::DestroyStructure(void* ptr, Ref<Type> structureType)
{
    if (ptr == nullptr)
        ambrel::RaiseArgumentNull("ptr");
    // Called only for its check of the type; the class it returns is not needed. CheckCopyable is
    // not run, so a record that cannot be copied raises no refusal here.
    ClassOfType(structureType, "structureType");
}
} // namespace System::Runtime::InteropServices

namespace corlib
{
void DescribeMarshalClasses(ambrel::ImageBuilder& image)
{
    using namespace System::Runtime::InteropServices;
    using ExceptionDefaultCtor = void (System::Exception::*)();
    using ExceptionMessageCtor = void (System::Exception::*)(Ref<System::String>);
    image.Add<MarshalDirectiveException>(
        "System.Runtime.InteropServices", "MarshalDirectiveException",
        [](ambrel::ClassBuilder<MarshalDirectiveException>& c)
        {
            // Exception::Ctor is overloaded, so the casts pick the form without arguments and the
            // form with a message.
            c.Parent<System::SystemException>()
                .Constructor<static_cast<ExceptionDefaultCtor>(&System::Exception::Ctor)>()
                .Constructor<static_cast<ExceptionMessageCtor>(&System::Exception::Ctor)>();
        });
    image.Add<Marshal>("System.Runtime.InteropServices", "Marshal",
                       [](ambrel::ClassBuilder<Marshal>& c)
                       {
                           constexpr uint32_t kStatic = ambrel::kMethodPublic | ambrel::kMethodStatic;
                           c.Method<&Marshal::StructureToPtr>("StructureToPtr", kStatic)
                               .Method<&Marshal::PtrToStructure>("PtrToStructure", kStatic)
                               .Method<&Marshal::DestroyStructure>("DestroyStructure", kStatic);
                       });
}
} // namespace corlib
