#pragma once
// The small engine objects handed to the physics kit: a byte stream over
// memory for cooked meshes, the error callback into the engine log, the
// allocator over the physics memory label and the CPU dispatcher that runs
// the kit's tasks as engine jobs. The error stream, allocator and dispatcher
// exist once per process; streams belong to one thread, the others may be
// called from any thread.
#include <cstdint>

#include "Platform/physx/PxPhysicsKit.h"
#include "Runtime/memory/MemoryLabels.h"

class MemoryStream : public physx::PxOutputStream, public physx::PxInputStream
{
public:
    // With null data the stream allocates length bytes and owns them;
    // otherwise it reads the caller's bytes without owning them.
    MemoryStream(const void* data, uint32_t length, MemoryLabel label);
    ~MemoryStream() override;
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;

    // Appends; an owned stream grows (by 4096 bytes for small writes, else by
    // twice the write). A stream over the caller's bytes refuses writes (0).
    physx::PxU32 write(const void* source, physx::PxU32 count) override;
    // Copies up to count bytes from the read position, bounded by the length.
    physx::PxU32 read(void* destination, physx::PxU32 count) override;

    bool OwnsBuffer() const { return m_OwnsBuffer; }
    uint32_t GetLength() const { return m_Length; }
    uint32_t GetWrittenSize() const { return m_WrittenSize; }
    uint32_t GetReadPosition() const { return m_ReadPosition; }
    void SetReadPosition(uint32_t position) { m_ReadPosition = position < m_Length ? position : m_Length; }
    const uint8_t* GetBuffer() const { return m_Buffer; }

private:
    bool m_OwnsBuffer;
    MemoryLabel m_Label;
    uint32_t m_ReadPosition = 0;
    uint32_t m_WrittenSize = 0;
    uint32_t m_Length;
    uint8_t* m_Buffer;
};

class ErrorStream : public physx::PxErrorCallback
{
public:
    static constexpr int kMessageBufferSize = 10240;
    // Drops debug and performance warnings, and everything while the physics
    // manager's report-kit-errors flag is off; logs the rest as errors
    // "[Physics.PhysX] ..." (debug info also as a plain log first).
    void reportError(int code, const char* message, const char* file, int line) override;
};

class NovodexAllocator : public physx::PxAllocatorCallback
{
public:
    void* allocate(size_t size, const char* typeName, const char* filename, int line) override;
    void deallocate(void* ptr) override;
};

class PhysxJobDispatcher : public physx::PxCpuDispatcher
{
public:
    // Runs the task (then releases it) as one engine job; nobody waits for the
    // job itself.
    void submitTask(physx::PxBaseTask& task) override;
    // Job workers + 1: the main thread helps while it waits.
    physx::PxU32 getWorkerCount() const override;
};

// The process-wide instances.
ErrorStream& GetPhysicsErrorStream();
NovodexAllocator& GetPhysicsAllocator();
PhysxJobDispatcher& GetPhysicsJobDispatcher();
// Set at the end of physics start-up, cleared at the start of shut-down.
bool IsPhysicsInitialized();
void SetPhysicsInitialized(bool initialized);
