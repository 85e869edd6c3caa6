/*
 * Wraps a native record of four border sizes; the object holds the pointer in m_Ptr and asks the
 * engine for the values. The first two constructors have the engine set up the record through
 * Init, and Finalize has it released through Cleanup. The third borrows a record that belongs to
 * another object, kept in m_SourceStyle, and Finalize then leaves it alone. Getters, setters and
 * Remove pass the object itself to their native, so a constructor must have run before them.
 */
#include "Scripts/VeltoEngine/RectOffset.h"

#include <cstdio>
#include <exception>

#include "Runtime/math/Rect.h"

namespace VeltoEngine
{
namespace
{
// The call is taken by reference because it is the getter's own function-local static, built once
// and used again on each read.
int32_t RectOffsetGet(RectOffset* self, InternalCall<int32_t(RectOffset*)>& call)
{
    return call(self);
}
} // namespace

void RectOffset::Ctor()
{
    System::Object::Ctor();
    static InternalCall<void(RectOffset*)> s_Init("VeltoEngine.RectOffset::Init()");
    s_Init(this);
}

void RectOffset::Ctor(int32_t left, int32_t right, int32_t top, int32_t bottom)
{
    // Init has to run first, because the setters write into the record it sets up.
    Ctor();
    set_left(left);
    set_right(right);
    set_top(top);
    set_bottom(bottom);
}

// Skips Init, as the record already exists. The reference in m_SourceStyle is also what tells
// Finalize that the record is borrowed; with a null owner, Finalize would run Cleanup on it.
void RectOffset::Ctor(Ref<System::Object> owner, void* record)
{
    System::Object::Ctor();
    m_SourceStyle = owner;
    m_Ptr = record;
}

void RectOffset::Finalize()
{
    // A record that belongs to a style is the style's to free.
    if (m_SourceStyle.GetObject() != nullptr)
        return;
    static InternalCall<void(RectOffset*)> s_Cleanup("VeltoEngine.RectOffset::Cleanup()");
    // A failure in Cleanup is held until m_Ptr has been cleared and is then thrown on, so the
    // object drops the pointer whether or not the call succeeds.
    std::exception_ptr failure;
    try
    {
        s_Cleanup(this);
    }
    catch (...)
    {
        failure = std::current_exception();
    }
    m_Ptr = nullptr;
    if (failure)
        std::rethrow_exception(failure);
}

int32_t RectOffset::get_left()
{
    static InternalCall<int32_t(RectOffset*)> s_Call("VeltoEngine.RectOffset::get_left()");
    return RectOffsetGet(this, s_Call);
}

int32_t RectOffset::get_right()
{
    static InternalCall<int32_t(RectOffset*)> s_Call("VeltoEngine.RectOffset::get_right()");
    return RectOffsetGet(this, s_Call);
}

int32_t RectOffset::get_top()
{
    static InternalCall<int32_t(RectOffset*)> s_Call("VeltoEngine.RectOffset::get_top()");
    return RectOffsetGet(this, s_Call);
}

int32_t RectOffset::get_bottom()
{
    static InternalCall<int32_t(RectOffset*)> s_Call("VeltoEngine.RectOffset::get_bottom()");
    return RectOffsetGet(this, s_Call);
}

// Asks the engine for the value and does not add up left and right here; get_vertical does the
// same.
int32_t RectOffset::get_horizontal()
{
    static InternalCall<int32_t(RectOffset*)> s_Call("VeltoEngine.RectOffset::get_horizontal()");
    return RectOffsetGet(this, s_Call);
}

int32_t RectOffset::get_vertical()
{
    static InternalCall<int32_t(RectOffset*)> s_Call("VeltoEngine.RectOffset::get_vertical()");
    return RectOffsetGet(this, s_Call);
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

Rect RectOffset::Remove(Rect rect)
{
    static InternalCall<void(RectOffset*, Rectf*, Rectf*)> s_Call(
        "VeltoEngine.RectOffset::INTERNAL_CALL_Remove(VeltoEngine.RectOffset,VeltoEngine.Rect&,VeltoEngine.Rect&)");
    // The native reads source and writes result, two separate engine rectangles, so its output
    // does not overwrite its input.
    Rectf source(rect.m_XMin, rect.m_YMin, rect.m_Width, rect.m_Height);
    Rectf result;
    s_Call(this, &source, &result);
    return Rect(result.x, result.y, result.width, result.height);
}

Ref<System::String> RectOffset::ToString()
{
    // The fixed text takes 24 characters and each of the four numbers at most 11, which makes 68
    // and the terminator, so 96 bytes hold any values.
    char text[96];
    std::snprintf(text, sizeof(text), "RectOffset (l:%d r:%d t:%d b:%d)", get_left(), get_right(), get_top(),
                  get_bottom());
    return Ref<System::String>(System::String::New(text));
}

void RectOffset::DescribeClass(ambrel::ClassBuilder<RectOffset>& c)
{
    constexpr uint32_t kVirtual = ambrel::kMethodPublic | ambrel::kMethodVirtual;
    // Both fields are marked as not serialized; m_Ptr is an address, which has no meaning in
    // another run. The casts on Ctor pick one overload each, since the bare name would be
    // ambiguous as a template argument.
    c.Field("m_Ptr", &RectOffset::m_Ptr, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Field("m_SourceStyle", &RectOffset::m_SourceStyle, ambrel::kFieldPrivate | ambrel::kFieldNotSerialized)
        .Constructor<static_cast<void (RectOffset::*)()>(&RectOffset::Ctor)>()
        .Constructor<static_cast<void (RectOffset::*)(int32_t, int32_t, int32_t, int32_t)>(&RectOffset::Ctor)>()
        .Constructor<static_cast<void (RectOffset::*)(Ref<System::Object>, void*)>(&RectOffset::Ctor)>()
        .Finalizer<&RectOffset::Finalize>()
        .Method<&RectOffset::get_left>("get_left")
        .Method<&RectOffset::get_right>("get_right")
        .Method<&RectOffset::get_top>("get_top")
        .Method<&RectOffset::get_bottom>("get_bottom")
        .Method<&RectOffset::set_left>("set_left")
        .Method<&RectOffset::set_right>("set_right")
        .Method<&RectOffset::set_top>("set_top")
        .Method<&RectOffset::set_bottom>("set_bottom")
        .Method<&RectOffset::get_horizontal>("get_horizontal")
        .Method<&RectOffset::get_vertical>("get_vertical")
        .Method<&RectOffset::Remove>("Remove")
        .Method<&RectOffset::ToString>("ToString", kVirtual);
}
} // namespace VeltoEngine
