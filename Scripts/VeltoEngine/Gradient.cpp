/*
 * Binds a script gradient to its native one: the constructor calls the engine's Init, the
 * finalizer its Cleanup, and m_Ptr is registered as a private field of the serializable, sealed
 * class.
 */
#include "Scripts/VeltoEngine/Gradient.h"

namespace VeltoEngine
{
void Gradient::Ctor()
{
    static InternalCall<void(System::Object*)> s_Init("VeltoEngine.Gradient::Init()");
    s_Init(this);
}

void Gradient::Finalize()
{
    static InternalCall<void(System::Object*)> s_Cleanup("VeltoEngine.Gradient::Cleanup()");
    s_Cleanup(this);
    // Cleared only after the cleanup call, which is handed this whole object and may still need
    // the pointer.
    m_Ptr = nullptr;
}

void Gradient::DescribeClass(ambrel::ClassBuilder<Gradient>& c)
{
    c.Flags(ambrel::kTypeAttrSerializable | ambrel::kTypeAttrSealed)
        .Field("m_Ptr", &Gradient::m_Ptr, ambrel::kFieldPrivate)
        .Constructor<&Gradient::Ctor>()
        .Finalizer<&Gradient::Finalize>();
}
} // namespace VeltoEngine
