#pragma once
// VeltoEngine.RectOffset: the script wrapper of the engine's rectangle-offset
// record {left, right, top, bottom}. The record pointer sits in the first
// field; the owner keeps a shared record alive (null when this wrapper made
// the record and owns it). Construction reaches the engine through internal
// calls and belongs to the main thread; until their natives are registered
// the constructors raise MissingMethodException.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class RectOffset : public System::Object
{
public:
    // A new record owned by this wrapper ("VeltoEngine.RectOffset::Init()").
    void Ctor();
    // A new record, then left, right, top and bottom set in that order.
    void Ctor(int32_t left, int32_t right, int32_t top, int32_t bottom);
    // An existing record kept alive by its owner; no native call.
    void Ctor(Ref<System::Object> owner, void* record);

    void set_left(int32_t value);
    void set_right(int32_t value);
    void set_top(int32_t value);
    void set_bottom(int32_t value);

    static void DescribeClass(ambrel::ClassBuilder<RectOffset>& c);

    void* m_Ptr = nullptr;
    Ref<System::Object> m_SourceStyle;
};
} // namespace VeltoEngine
