/*
 * Gives the engine's coroutine record back when the script handle is finalised: Finalize calls
 * ReleaseCoroutine, which passes the handle itself to the engine.
 */
#include "Scripts/VeltoEngine/Coroutine.h"

#include <exception>

namespace VeltoEngine
{
void Coroutine::ReleaseCoroutine()
{
    static InternalCall<void(Coroutine*)> s_Call("VeltoEngine.Coroutine::ReleaseCoroutine()");
    s_Call(this);
}

void Coroutine::Finalize()
{
    std::exception_ptr failure;
    try
    {
        ReleaseCoroutine();
    }
    catch (...)
    {
        // Held rather than left to propagate, so that a failing release cannot skip the base
        // finaliser's place in the order.
        failure = std::current_exception();
    }
    // The base finaliser (System.Object's) does nothing; it runs here in order.
    if (failure)
        std::rethrow_exception(failure);
}

void Coroutine::DescribeClass(ambrel::ClassBuilder<Coroutine>& c)
{
    c.Parent<YieldInstruction>()
        .Field("m_Ptr", &Coroutine::m_Ptr, ambrel::kFieldPrivate)
        .Method<&Coroutine::ReleaseCoroutine>("ReleaseCoroutine", ambrel::kMethodPrivate)
        .Finalizer<&Coroutine::Finalize>();
}
} // namespace VeltoEngine
