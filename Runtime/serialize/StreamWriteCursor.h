#pragma once
// StreamWriteCursor: the write twin of StreamReadCursor over a CacheWriterBase.
// A typed write is a bounds comparison and a copy inside the locked block; a
// value that reaches the block end goes through WriteSlow, which locks the next
// block (the writer grows its store on demand).
//
// Exactly one block is locked between Init and Finish. Not synchronised.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

class CacheWriterBase;

class StreamWriteCursor
{
public:
    StreamWriteCursor();
    ~StreamWriteCursor();
    StreamWriteCursor(const StreamWriteCursor&) = delete;
    StreamWriteCursor& operator=(const StreamWriteCursor&) = delete;

    // Locks block 0; the writer's cache size must not be 0.
    void Init(CacheWriterBase& writer);
    void WriteBlock(const void* source, uint64_t count);
    // Count at most one block.
    void WriteSlow(const void* source, uint64_t count);
    void SetPosition(uint64_t position);
    uint64_t GetPosition() const;
    // Writes zero bytes until the position is a multiple of 4.
    void AlignTo4();
    // Unlocks the block and completes the writer at the final position; the
    // writer's answer.
    bool Finish();

    template <typename T>
    void Write(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 16, "plain values only");
        // Strictly less: a write that would end exactly at the block end takes the
        // slow path, which moves on to the next block.
        if (m_BlockEnd - m_Current > static_cast<ptrdiff_t>(sizeof(T)))
        {
            std::memcpy(m_Current, &value, sizeof(T));
            m_Current += sizeof(T);
        }
        else
        {
            WriteSlow(&value, sizeof(T));
        }
    }

    CacheWriterBase* GetWriter() const { return m_Writer; }

private:
    uint64_t BlockSize() const;
    void LockBlock(int32_t block);

    uint8_t* m_Current;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    int32_t m_BlockIndex;
    CacheWriterBase* m_Writer;
};
