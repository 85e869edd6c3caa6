#pragma once
// TolerantBinaryRead: the transfer back end that reads an object whose stored
// type tree differs from the one the running code builds. It never assumes the
// stored order or layout: each field is looked up by name among the stored
// children of its parent (or under a former name from the rename table), its
// stream position is found by skipping the stored entries before it, and its
// bytes are read with positioned reads. A field that is not stored keeps its
// value; a basic value stored as another type goes through a converter.
//
// Protocol (the field routines follow it): r = BeginField(name, type, &conv,
// flags); r == 0: not stored, no EndField; r > 0: read at GetCurrentPosition();
// r < 0: call conv when non-null; then EndField. Containers: BeginArrayField
// ("Array", "Array", count) ... EndArrayField inside their field.
//
// The stored tree and the data are outside input: skipping never trusts a
// stored count beyond the bytes the object has left, and a damaged layout
// marks the read as failed instead of reading elsewhere. One object read on one
// thread.
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/memory/MemoryLabels.h"
#include "Runtime/serialize/BasicTypeConverterMap.h"
#include "Runtime/serialize/StreamReadCursor.h"
#include "Runtime/serialize/TransferOptions.h"
#include "Runtime/serialize/TypeTree.h"

// One begun field.
struct TolerantReadFrame
{
    TypeTreeIterator m_StoredEntry;
    // The type name the reading code asked for; for the root the class name. It
    // is also the class key of rename lookups for this field's children.
    const char* m_WantedTypeName;
    int64_t m_Position;
    int32_t m_ExpectedVersion;
    int64_t m_NextChildPosition;
    TypeTreeIterator m_NextChild;
};

// One begun array.
struct TolerantArrayFrame
{
    int32_t m_ElementCounter; // index of the next element begun
    int64_t m_CachedElementPosition;
    int32_t m_CachedElementIndex; // 0x7fffffff: none
};

enum TolerantFieldFlags : uint32_t
{
    kTolerantLeafField = 0,
    // Accept the stored field whatever its type name (structures, containers).
    kTolerantCompoundField = 1,
};

class TolerantBinaryRead
{
public:
    // BeginField results besides 0 (not stored) and -1 (other stored type).
    static constexpr int32_t kFieldFound = 1;
    static constexpr int32_t kFieldFoundFixedSize = 2;

    TolerantBinaryRead();
    ~TolerantBinaryRead();
    TolerantBinaryRead(const TolerantBinaryRead&) = delete;
    TolerantBinaryRead& operator=(const TolerantBinaryRead&) = delete;

    // Sets the stored root, where its data starts and how long it is, and the
    // options and label; returns the cursor for the caller to bind.
    StreamReadCursor& Init(const TypeTreeIterator& storedRoot, int64_t rootPosition, int64_t storedLength,
                           TransferOptions options, MemoryLabel memoryLabel);

    TransferOptions GetOptions() const { return m_Options; }
    bool HasOption(uint32_t bits) const { return (m_Options & bits) != 0; }
    bool NeedsSwap() const { return (m_Options & kTransferSwapEndianess) != 0; }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    StreamReadCursor& GetCursor() { return m_Cursor; }
    int64_t GetRootPosition() const { return m_RootPosition; }
    int64_t GetStoredLength() const { return m_StoredLength; }

    // outConverter may be null; flags: TolerantFieldFlags. Returns 0, 1, 2 or -1.
    int32_t BeginField(const char* name, const char* typeName, BasicTypeConverter* outConverter, uint32_t flags);
    void EndField();
    // 0 when the array is not stored (count untouched); else reads the stored
    // "size" into count and returns 1. A stored count that cannot fit into the
    // object's remaining bytes becomes 0 and marks the read as failed.
    int32_t BeginArrayField(const char* name, const char* typeName, int32_t& count);
    void EndArrayField();

    void SetExpectedVersion(int32_t version);
    bool IsCurrentVersion() const;
    bool IsVersion(int32_t version) const;
    bool IsVersionAtMost(int32_t version) const;
    // Replaces the current frame's wanted type name (the key of rename lookups).
    void SetCurrentTypeName(const char* name);
    // Set by EndField and EndArrayField, cleared by BeginField.
    bool DidReadLastField() const { return m_LastFieldRead; }

    // The innermost begun field and array; null when there is none.
    TolerantReadFrame* GetCurrentFrame() { return m_Frames.empty() ? nullptr : &m_Frames.back(); }
    TolerantArrayFrame* GetCurrentArrayFrame() { return m_ArrayFrames.empty() ? nullptr : &m_ArrayFrames.back(); }
    // Stream position of the current field's stored data.
    int64_t GetCurrentPosition() const { return m_Frames.empty() ? m_RootPosition : m_Frames.back().m_Position; }

    // Positioned reads, byte-swapped when the data has the other byte order.
    uint8_t ReadUInt8At(int64_t position) { return m_Cursor.ReadUInt8At(position); }
    uint16_t ReadUInt16At(int64_t position);
    uint32_t ReadUInt32At(int64_t position);
    uint64_t ReadUInt64At(int64_t position);

    // Advances position past one stored entry. Counts are bounded by the
    // object's stored end; a count that cannot fit marks the read as failed and
    // moves position to that end.
    void SkipStoredEntry(const TypeTreeIterator& entry, int64_t& position);
    // True once a stored count or layout was found damaged, or the cursor
    // failed.
    bool HasFailed() const;
    // Marks the read as failed (reported once through the cursor's message).
    void MarkFailed();
    // The stream position one past the object's stored bytes.
    int64_t GetStoredEnd() const { return m_RootPosition + m_StoredLength; }

private:
    // Where a field lies, remembered across the objects of one stored tree (the
    // objects of a file share theirs): per (stored parent, wanted type of the
    // parent, field name) the stored child and its distance from the parent's
    // data. Only lookups whose answer cannot depend on the order of earlier
    // lookups are remembered: the child is the only one of that name, no former
    // name applies, and every sibling before it has a fixed, unpadded size.
    struct TolerantPlanSlot
    {
        const char* m_Name;
        const char* m_ParentTypeName;
        uint32_t m_Parent;
        uint32_t m_Child;
        int64_t m_Offset;
    };

    // Keeps the remembered lookups when the stored tree's entries and names are
    // those they were made from; forgets them otherwise.
    void RefreshPlan();
    bool FindPlannedChild(const TolerantReadFrame& frame, const char* name, TypeTreeIterator& found,
                          int64_t& position);
    void RememberChild(const TolerantReadFrame& frame, const char* name, const TypeTreeIterator& found);

    bool FindStoredChild(TolerantReadFrame& frame, const char* name, TypeTreeIterator& found, int64_t& position);
    int64_t ElementPosition(const TypeTreeIterator& element, int64_t position);
    // A new frame on the stack, filled by the caller; null when the stack could
    // not grow (the allocation failure is already reported).
    TolerantReadFrame* PushFrame();

    TransferOptions m_Options = kTransferNoOptions;
    MemoryLabel m_MemoryLabel = static_cast<MemoryLabel>(0);
    StreamReadCursor m_Cursor;
    int64_t m_RootPosition = 0;
    int64_t m_StoredLength = 0;
    TypeTreeIterator m_StoredRoot;
    dynamic_array<TolerantReadFrame> m_Frames;
    dynamic_array<TolerantArrayFrame> m_ArrayFrames;
    uint32_t m_PlanRoot = 0;
    dynamic_array<TypeTreeEntry> m_PlanEntries;
    dynamic_array<char> m_PlanStrings;
    dynamic_array<TolerantPlanSlot> m_PlanSlots; // open addressing; capacity a power of two or 0
    uint32_t m_PlanSlotsUsed = 0;
    bool m_LastFieldRead = false;
    bool m_Failed = false;
};
