#pragma once
// The wait records a coroutine yields. The engine recognises them by class
// when it schedules the coroutine's next step; they carry no behaviour of
// their own.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class YieldInstruction : public System::Object
{
public:
    static void DescribeClass(ambrel::ClassBuilder<YieldInstruction>& c);
};

// Resumes after that many seconds of scaled game time.
class WaitForSeconds : public YieldInstruction
{
public:
    void Ctor(float seconds) { m_Seconds = seconds; }

    float m_Seconds = 0.0f;

    static void DescribeClass(ambrel::ClassBuilder<WaitForSeconds>& c);
};

// Resumes at the end of the current frame, after rendering.
class WaitForEndOfFrame : public YieldInstruction
{
public:
    static void DescribeClass(ambrel::ClassBuilder<WaitForEndOfFrame>& c);
};

// Resumes after the next fixed-update step.
class WaitForFixedUpdate : public YieldInstruction
{
public:
    static void DescribeClass(ambrel::ClassBuilder<WaitForFixedUpdate>& c);
};
} // namespace VeltoEngine
