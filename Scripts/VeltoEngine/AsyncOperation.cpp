#include "Scripts/VeltoEngine/AsyncOperation.h"

#include "Platform/ambrel/ClassBuilder.h"

namespace VeltoEngine
{
bool AsyncOperation::get_isDone()
{
    static InternalCall<int32_t(AsyncOperation*)> s_Call("VeltoEngine.AsyncOperation::get_isDone()");
    return s_Call(this) != 0;
}

void AsyncOperation::DescribeClass(ambrel::ClassBuilder<AsyncOperation>& c)
{
    c.Field("m_NativeOperation", &AsyncOperation::m_NativeOperation, ambrel::kFieldPrivate).Method<&AsyncOperation::get_isDone>("get_isDone");
}
} // namespace VeltoEngine
