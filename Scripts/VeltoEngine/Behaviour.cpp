/*
 * Passes the enabled state of a component to and from the engine, which holds it; nothing is
 * cached here, so each read is a fresh internal call.
 */
#include "Scripts/VeltoEngine/Behaviour.h"

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
bool Behaviour::get_enabled()
{
    static InternalCall<int32_t(Behaviour*)> s_Call("VeltoEngine.Behaviour::get_enabled()");
    // Booleans cross this boundary as 32-bit integers: non-zero reads as true, and set_enabled
    // sends exactly 1 or 0.
    return s_Call(this) != 0;
}

void Behaviour::set_enabled(bool enabled)
{
    static InternalCall<void(Behaviour*, int32_t)> s_Call("VeltoEngine.Behaviour::set_enabled(System.Boolean)");
    s_Call(this, enabled ? 1 : 0);
}

bool Behaviour::get_isActiveAndEnabled()
{
    static InternalCall<int32_t(Behaviour*)> s_Call("VeltoEngine.Behaviour::get_isActiveAndEnabled()");
    return s_Call(this) != 0;
}

void Behaviour::DescribeClass(ambrel::ClassBuilder<Behaviour>& c)
{
    c.Parent<Component>()
        .Method<&Behaviour::get_enabled>("get_enabled")
        .Method<&Behaviour::set_enabled>("set_enabled")
        .Method<&Behaviour::get_isActiveAndEnabled>("get_isActiveAndEnabled");
}
} // namespace VeltoEngine
