#pragma once
// System.Runtime.InteropServices: copying script records to and from native
// memory (Marshal), and the exception raised for a record that cannot be
// copied (MarshalDirectiveException). Whether a record can be copied is the
// runtime's one rule (Platform/ambrel/Marshalling.h); no record has code of
// its own.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/ManagedObject.h"
#include "Platform/corlib/Exceptions.h"

namespace System::Runtime::InteropServices
{
class MarshalDirectiveException : public SystemException
{
};

class Marshal : public Object
{
public:
    // Copies the record to native memory at ptr. A record the rule refuses
    // raises MarshalDirectiveException with the rule's text; a null record or
    // address raises the argument-null error. This runtime copies value records
    // whose fields are all plain values (no references, no text); any other
    // record the rule lets through raises NotSupportedException, naming it.
    static void StructureToPtr(Ref<Object> structure, void* ptr, bool fDeleteOld);
    // A new record of the type, read from native memory at ptr; refusals as above.
    static Ref<Object> PtrToStructure(void* ptr, Ref<Type> structureType);
    // Releases what a copy owns in native memory: a copy of plain values owns
    // nothing, and a refused record never had a copy, so this does nothing.
    static void DestroyStructure(void* ptr, Ref<Type> structureType);
};
} // namespace System::Runtime::InteropServices

namespace corlib
{
void DescribeMarshalClasses(ambrel::ImageBuilder& image);
} // namespace corlib
