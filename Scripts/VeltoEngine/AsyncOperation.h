#pragma once
// VeltoEngine.AsyncOperation: a load or other background operation of the
// engine, seen from script code. Its one field points at the engine's
// operation record; it is no engine object.
#include "Platform/ambrel/ClassBuilder.h"
#include "Platform/ambrel/Script.h"
#include "Platform/corlib/CorlibTypes.h"

namespace VeltoEngine
{
class AsyncOperation : public System::Object
{
public:
    bool get_isDone();

    void* m_NativeOperation = nullptr;

    static void DescribeClass(ambrel::ClassBuilder<AsyncOperation>& c);
};
} // namespace VeltoEngine
