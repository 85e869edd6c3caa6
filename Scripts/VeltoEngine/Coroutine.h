#pragma once
// VeltoEngine.Coroutine: the script's handle on a running coroutine, made by
// the engine only (a coroutine start answers it). Its one field points at the
// engine's coroutine record; the finaliser gives the record back, so the
// engine frees a finished coroutine's record once nothing in script holds it.
#include "Scripts/VeltoEngine/YieldInstruction.h"

namespace VeltoEngine
{
class Coroutine : public YieldInstruction
{
public:
    // Gives the record back to the engine (internal call).
    void ReleaseCoroutine();
    // ReleaseCoroutine, then the base finaliser; an exception from the release
    // is raised again after the base finaliser ran.
    void Finalize();

    void* m_Ptr = nullptr;

    static void DescribeClass(ambrel::ClassBuilder<Coroutine>& c);
};
} // namespace VeltoEngine
