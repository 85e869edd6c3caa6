/*
 * Connects the physics kit to the engine's memory, log and job systems, and holds the flag that
 * says whether physics is running. The kit calls the error stream, the allocator and the
 * dispatcher through its own callback interfaces, and each of the three is a function-local static
 * built on first use. The flag is atomic because errors can be reported from different threads;
 * while it is clear, reportError logs without asking the physics manager.
 */
#include "Runtime/physics/PhysXAdapters.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "Runtime/core/EngineLog.h"
#include "Runtime/core/Jobs/JobRanges.h"
#include "Runtime/core/Jobs/JobSystem.h"
#include "Runtime/memory/MemoryManager.h"
#include "Runtime/physics/PhysicsManager.h"

namespace
{
std::atomic<bool> s_PhysicsInitialized{false};

// Job entry point for submitTask. release() comes last because it tells the kit the task is
// finished, after which the task may be reused or destroyed.
void PhysxJobDispatcherRunTask(void* data)
{
    auto* task = static_cast<physx::PxBaseTask*>(data);
    task->run();
    task->release();
}
} // namespace

// Null data with length 0 gives an owning stream without memory; its first write allocates.
MemoryStream::MemoryStream(const void* data, uint32_t length, MemoryLabel label)
    : m_OwnsBuffer(data == nullptr)
    , m_Label(label)
    , m_Length(length)
    , m_Buffer(nullptr)
{
    if (data == nullptr)
    {
        m_Buffer =
            length != 0
                ? static_cast<uint8_t*>(AllocateLabeled(length, 16, label, kAllocateOptionNone, __FILE__, __LINE__))
                : nullptr;
        // An allocation failure leaves an empty stream rather than a length
        // that promises bytes.
        if (m_Buffer == nullptr)
            m_Length = 0;
        else
            std::memset(m_Buffer, 0, length);
    }
    else
    {
        // The const is cast away to share one pointer member; write() returns early for a stream
        // that does not own its bytes.
        m_Buffer = static_cast<uint8_t*>(const_cast<void*>(data));
    }
}

MemoryStream::~MemoryStream()
{
    if (m_OwnsBuffer && m_Buffer != nullptr)
        FreeLabeled(m_Buffer, m_Label);
}

physx::PxU32 MemoryStream::write(const void* source, physx::PxU32 count)
{
    if (!m_OwnsBuffer)
        return 0;
    // A write that would exactly fill the buffer also grows it: 16 bytes into an empty 16-byte
    // stream give a length of 16 + 4096 = 4112.
    if (static_cast<uint64_t>(m_WrittenSize) + count >= m_Length)
    {
        const uint64_t increment = count <= 4096 ? 4096 : 2ull * count;
        // The sum is 64-bit, so a length past 32 bits is refused instead of wrapping.
        const uint64_t grown = m_Length + increment;
        if (grown > 0xFFFFFFFFull)
            return 0;
        auto* buffer = static_cast<uint8_t*>(
            AllocateLabeled(static_cast<size_t>(grown), 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        if (buffer == nullptr)
            return 0;
        if (m_WrittenSize != 0)
            std::memcpy(buffer, m_Buffer, m_WrittenSize);
        // The old buffer is freed after the copy, so a refused or failed growth returns 0 with the
        // earlier content intact.
        if (m_Buffer != nullptr)
            FreeLabeled(m_Buffer, m_Label);
        m_Buffer = buffer;
        m_Length = static_cast<uint32_t>(grown);
    }
    if (count != 0)
        std::memcpy(m_Buffer + m_WrittenSize, source, count);
    m_WrittenSize += count;
    return count;
}

physx::PxU32 MemoryStream::read(void* destination, physx::PxU32 count)
{
    const uint32_t left = m_Length - m_ReadPosition;
    const uint32_t n = count < left ? count : left;
    if (n != 0)
        std::memcpy(destination, m_Buffer + m_ReadPosition, n);
    m_ReadPosition += n;
    return n;
}

void ErrorStream::reportError(int code, const char* message, const char* file, int line)
{
    if (code == physx::PxErrorCode::eDEBUG_WARNING || code == physx::PxErrorCode::ePERF_WARNING)
        return;
    if (IsPhysicsInitialized())
    {
        const PhysicsManager* manager = GetPhysicsManager();
        if (manager != nullptr && !manager->m_ReportKitErrors)
            return;
    }
    char text[kMessageBufferSize];
    std::snprintf(text, sizeof(text), "[Physics.PhysX] %s", message != nullptr ? message : "");
    text[kMessageBufferSize - 1] = 0;
    if (code == physx::PxErrorCode::eDEBUG_INFO)
        EngineLog(text, 0, "", 0, kLogModeLog, 0, 0, 0);
    EngineLog(text, 0, file != nullptr ? file : "", line, kLogModeError, 0, 0, 0);
}

void* NovodexAllocator::allocate(size_t size, const char*, const char*, int)
{
    // PhysX requires 16-byte aligned memory. The label must match the one deallocate passes.
    return AllocateLabeled(size, 16, kMemPhysics, kAllocateOptionNone, __FILE__, __LINE__);
}

void NovodexAllocator::deallocate(void* ptr)
{
    FreeLabeled(ptr, kMemPhysics);
}

void PhysxJobDispatcher::submitTask(physx::PxBaseTask& task)
{
    // The fence is not waited on, so the task must stay alive after this call returns: the job
    // holds just its address.
    JobSyncPoint fence;
    SubmitJob(fence, &PhysxJobDispatcherRunTask, &task, 1);
}

physx::PxU32 PhysxJobDispatcher::getWorkerCount() const
{
    return static_cast<physx::PxU32>(GetJobWorkerCount() + 1);
}

ErrorStream& GetPhysicsErrorStream()
{
    static ErrorStream s_Stream;
    return s_Stream;
}

NovodexAllocator& GetPhysicsAllocator()
{
    static NovodexAllocator s_Allocator;
    return s_Allocator;
}

PhysxJobDispatcher& GetPhysicsJobDispatcher()
{
    static PhysxJobDispatcher s_Dispatcher;
    return s_Dispatcher;
}

bool IsPhysicsInitialized()
{
    return s_PhysicsInitialized.load();
}

void SetPhysicsInitialized(bool initialized)
{
    s_PhysicsInitialized = initialized;
}
