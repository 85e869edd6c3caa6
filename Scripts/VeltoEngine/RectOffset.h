#pragma once
// VeltoEngine.RectOffset: the script wrapper of the engine's rectangle-offset
// record {left, right, top, bottom}. The record pointer sits in the first
// field; the source style keeps a shared record alive (null when this wrapper
// made the record and owns it, and then frees it when finalised). Every
// property is an internal call on the record; main thread.
#include <cstdint>

#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"
#include "Scripts/VeltoEngine/Rect.h"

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
    void Finalize();

    int32_t get_left();
    int32_t get_right();
    int32_t get_top();
    int32_t get_bottom();
    void set_left(int32_t value);
    void set_right(int32_t value);
    void set_top(int32_t value);
    void set_bottom(int32_t value);
    // left + right, top + bottom.
    int32_t get_horizontal();
    int32_t get_vertical();
    // The rect shrunk by the offsets on every side.
    Rect Remove(Rect rect);

    Ref<System::String> ToString() override;

    static void DescribeClass(ambrel::ClassBuilder<RectOffset>& c);

    void* m_Ptr = nullptr;
    Ref<System::Object> m_SourceStyle;
};
} // namespace VeltoEngine
