#include "Scripts/VeltoEngine/RectOffset.h"

namespace VeltoEngine
{
void RectOffset::Ctor()
{
    System::Object::Ctor();
    static InternalCall<void(RectOffset*)> s_Init("VeltoEngine.RectOffset::Init()");
    s_Init(this);
}

void RectOffset::Ctor(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    Ctor();
    set_left(left);
    set_right(right);
    set_top(top);
    set_bottom(bottom);
}

void RectOffset::Ctor(Ref<System::Object> owner, void* record)
{
    System::Object::Ctor();
    m_SourceStyle = owner;
    m_Ptr = record;
}

void RectOffset::set_left(int32_t value)
{
    static InternalCall<void(RectOffset*, int32_t)> s_Call("VeltoEngine.RectOffset::set_left(System.Int32)");
    s_Call(this, value);
}

void RectOffset::set_right(int32_t value)
{
    static InternalCall<void(RectOffset*, int32_t)> s_Call("VeltoEngine.RectOffset::set_right(System.Int32)");
    s_Call(this, value);
}

void RectOffset::set_top(int32_t value)
{
    static InternalCall<void(RectOffset*, int32_t)> s_Call("VeltoEngine.RectOffset::set_top(System.Int32)");
    s_Call(this, value);
}

void RectOffset::set_bottom(int32_t value)
{
    static InternalCall<void(RectOffset*, int32_t)> s_Call("VeltoEngine.RectOffset::set_bottom(System.Int32)");
    s_Call(this, value);
}

void RectOffset::DescribeClass(ambrel::ClassBuilder<RectOffset>& c)
{
    c.Field("m_Ptr", &RectOffset::m_Ptr, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_SourceStyle", &RectOffset::m_SourceStyle, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Constructor<static_cast<void (RectOffset::*)()>(&RectOffset::Ctor)>()
        .Constructor<static_cast<void (RectOffset::*)(int32_t, int32_t, int32_t, int32_t)>(&RectOffset::Ctor)>()
        .Constructor<static_cast<void (RectOffset::*)(Ref<System::Object>, void*)>(&RectOffset::Ctor)>()
        .Method<&RectOffset::set_left>("set_left")
        .Method<&RectOffset::set_right>("set_right")
        .Method<&RectOffset::set_top>("set_top")
        .Method<&RectOffset::set_bottom>("set_bottom");
}
} // namespace VeltoEngine
