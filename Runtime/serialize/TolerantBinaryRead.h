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

#include "Runtime/core/Containers/CommonStrings.h"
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
    // While the object is read from the plan's compiled table (see
    // TolerantReadPlan) only m_Position and m_ExpectedVersion are kept; the
    // rest is filled from the table entry that began this field
    // (kCompiledRootEntry for the root) when the read leaves the table.
    uint32_t m_CompiledEntry;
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

// One question a fixed-run record's routine (VELTO_TRANSFER_AS_FIXED_RUN)
// asks the tolerant reader, in the order it asks them, with where the direct
// read's run of the record finds the value: what the plan compares with the
// stored layout before it reads such records as one run.
struct TolerantRunQuestion
{
    const char* m_Name;
    const char* m_TypeName;
    uint32_t m_Depth; // 1: a field of the record itself
    uint32_t m_Flags; // TolerantFieldFlags
    uint32_t m_Size;  // a basic value's stored bytes; 0 for a structure
    // The routine pads to 4 right after this field (the tree marks it so).
    bool m_AlignAfter;
    // A basic value's distance from the record's start.
    int64_t m_Offset;
};
// A fixed-run record's questions under the options, placed for a record that
// starts residue bytes past a multiple of 4; their count, or SIZE_MAX when
// there are more than capacity (or they nest too deep).
using TolerantRunLayout = size_t (*)(TransferOptions options, uint32_t residue, TolerantRunQuestion* out,
                                     size_t capacity);
// The deepest a fixed-run record's questions nest (a record in a record ...).
constexpr uint32_t kTolerantRunMaxDepth = 16;

// True when text lies in the program's read-only data (string literals, the
// common names): such text never changes, so a pointer to it names the same
// text for the life of the program.
bool IsProgramConstantText(const char* text);

// What the tolerant reader learns about one stored tree while it reads objects
// of it, kept across those objects:
// - where fields lie: per (stored parent, wanted type of the parent, field
//   name) the stored child and its distance from the parent's data. Only
//   lookups whose answer cannot depend on the order of earlier lookups are
//   kept: the child is the only one of that name, no former name applies, and
//   every sibling before it has a fixed, unpadded size;
// - the questions the last object asked, in order, with their answers. Objects
//   of one stored type ask the same questions in the same order, so the next
//   object checks that its k-th question is the recorded one and takes the
//   answer without a lookup. A step answers only questions the kept lookups
//   could, under a parent that is not an array, with the field found and of the
//   asked type; any other question is recorded with no answer, so that the
//   steps after it still line up. A question that differs from the recorded
//   one replaces it and drops the rest.
//
// A question matches a step when its name and type name are the recorded
// pointers (or, for other pointers, the same text) under the same parent. A
// name pointer into the program's read-only data (a string literal, the
// common names) or into the stored tree's own names cannot change its text,
// so such names are compared by pointer alone; any other name (built in a
// buffer its caller reuses, or owned by something that may be freed) has its
// text compared every time. Which kind a pointer is, is settled once, when its
// step is recorded.
//
// Once the questions of one object were answered from the steps without a
// change, the steps are compiled into a table that the next objects follow
// without the frame protocol: each entry holds the question (name and type
// name pointers, both the program's constant text, the flags and the number
// of fields begun around it) and its answer (not stored, or the stored entry
// and its distance from the root's data). An object follows the table while
// each question is the next entry's, with nothing but pointer and depth
// compares and one write per field; at the first question it cannot answer
// (another question, a changed type name, a conversion, an array of
// structures or of another element type, a field whose place depends on a
// size the table did not read) the begun fields get their full frames back
// and the read goes on through the steps. An array of basic values (a
// string's characters among them) whose stored element is the asked type and
// size is read from the table too: its count, checked as the full path checks
// it, gives where the fields stored after it lie, so each entry's place is a
// distance from the start of its run (the root's data, or the end of an
// array read before it), found once from the stored layout. A structure
// stored as its memory image whose stored members are the asked ones, in the
// asked order, contiguous and of the asked basic types, is copied as one
// block. A fixed-run record (VELTO_TRANSFER_AS_FIXED_RUN) whose stored
// layout is its own, byte for byte (the same fields in the same order, of the
// same names, types and sizes, padded at the same places, nothing stored
// beside them, every value where the record's direct run reads it), is read
// as that run: one bound check and its values, without its questions.
//
// The owner of a stored tree keeps its plan (a serialized file keeps one per
// stored type) and hands it to TolerantBinaryRead::Init with that tree every
// time; the tree must stay unchanged, at its address, for the plan's life. A
// plan handed over with another tree forgets what it knew. A plan serves one
// reader at a time.
class TolerantReadPlan
{
public:
    TolerantReadPlan();
    ~TolerantReadPlan();
    TolerantReadPlan(const TolerantReadPlan&) = delete;
    TolerantReadPlan& operator=(const TolerantReadPlan&) = delete;

    // The questions recorded from the last object read with the plan.
    size_t GetStepCount() const { return m_Trace.size(); }
    // The entries of the compiled table (0 while there is none).
    size_t GetCompiledFieldCount() const { return m_CompiledValid ? m_Compiled.size() - 1 : 0; }
    // The fixed-run records the compiled table reads as one run (the root
    // among them); 0 while there is no table.
    size_t GetCompiledRunCount() const;

    // The run after an array starts at the array's end aligned to 4 when the
    // array itself is aligned (not when its count was refused: the full path
    // then stops at the object's end) and when an enclosing field that ends
    // with it is.
    static constexpr uint32_t kRunAlignArray = 1;
    static constexpr uint32_t kRunAlignEnclosing = 2;
    // Runs a table may use: arrays after this many end it.
    static constexpr uint32_t kMaxCompiledRuns = 32;

private:
    friend class TolerantBinaryRead;

    struct Slot
    {
        const char* m_Name;
        const char* m_ParentTypeName;
        uint32_t m_Parent;
        uint32_t m_Child;
        int64_t m_Offset;
    };

    struct Step
    {
        const char* m_Name;
        const char* m_TypeName;
        const char* m_ParentTypeName;
        uint32_t m_Parent;
        uint32_t m_Flags;
        uint32_t m_Child;      // kNoTracedChild: recorded without an answer
        uint32_t m_FirstChild; // of m_Child; kNoTracedChild when it has none
        // The stored child the question found, answered or not (kNoTracedChild
        // when not stored): the compiled table places it from the layout.
        uint32_t m_Found;
        int64_t m_Offset; // from the parent's data
        // The stored child's names; the type is compared only for a basic
        // field (a compound field takes any stored type).
        const char* m_StoredName;
        const char* m_StoredTypeName;
        int32_t m_Result;
        // Whether m_Name, m_TypeName may change their text (see above).
        bool m_NameNeedsText;
        bool m_TypeNeedsText;
        // The question was looked up and the field is not stored.
        bool m_Absent;
        // The fields begun when the question was asked (1: under the root).
        uint32_t m_Depth;
        // For a structure stored as its memory image: which program type read
        // it (TolerantBinaryRead::ImageTypeTag); null for any other field.
        const void* m_ImageType;
        // For a fixed-run record: its layout (TolerantRunLayoutOf), which
        // names the program type that read it; null for any other field.
        const TolerantRunLayout* m_RunType;
    };

    // One entry of the compiled table.
    struct CompiledField
    {
        const char* m_Name;
        const char* m_TypeName;
        int64_t m_Offset; // from the start of its run (see m_Run)
        uint32_t m_Run;   // the run: 0 from the root's data, k after the k-th array
        // A fixed-run record read as one run (m_RunType): the bytes from its
        // start that its values take, at most.
        uint32_t m_RunBound;
        // The question's depth, flags and whether the field is stored, in one
        // word compared at once (see CompiledKey); all ones at the end.
        uint64_t m_Key;
        uint32_t m_Flags;
        uint32_t m_Depth;      // UINT32_MAX: the end of the table
        uint32_t m_Child;      // the stored entry; kNoTracedChild when not stored
        uint32_t m_FirstChild; // of m_Child; kNoTracedChild when it has none
        int32_t m_Result;      // BeginField's answer; 0: not stored
        // A structure copied as one block: its stored size, and the bytes
        // from this entry to the entry after its members (also set for a
        // record read as one run); 0 when the structure is read member by
        // member. Only the program type whose members were read can be copied
        // (another type of the same stored name may order its members
        // otherwise).
        uint32_t m_ImageSize;
        uint32_t m_ImageEndDistance;
        // A record read as one run: where its last value ends, from its start
        // (the cursor's position after the run, as after its last value).
        uint32_t m_RunEnd;
        const void* m_ImageType;
        // An array of basic elements read from the table ("Array" asked under
        // its field): the run its end starts (0 for any other entry), the entry
        // after its "size" and "data" questions, the element's asked type and
        // stored size, and how the run's start is aligned (kRunAlign...).
        uint32_t m_NewRun;
        uint32_t m_ArrayEnd;
        const char* m_ElementTypeName;
        uint32_t m_ElementSize;
        uint32_t m_RunAlign;
        // A field not stored whose lookup skips stored siblings that read a
        // count or have a damaged size: the answer skips them too (see
        // SkipCompiledSiblings), so that the object fails where the steps'
        // lookup fails it.
        uint8_t m_SkipSiblings;
        // A fixed-run record read as one run: bit r set when it may start r
        // bytes past a multiple of 4 (where the record pads, its places
        // depend on that), the options it was compared under, and its
        // layout (naming the program type); null m_RunType: read through its
        // questions.
        uint8_t m_RunResidues;
        uint32_t m_RunOptions;
        const TolerantRunLayout* m_RunType;
        // To 128 bytes: the inline answers find the next entry with a shift.
        uint8_t m_Padding[8];
    };
    static_assert(sizeof(CompiledField) == 128, "a power of two");
    static constexpr uint32_t kNoTracedChild = UINT32_MAX;
    static constexpr uint32_t kMaxSlots = 4096;
    static constexpr size_t kMaxSteps = 4096;

    // Every entry but the end is stored or absent (its key holds one of the
    // two bits), so that a question key with neither matches no entry.
    static constexpr uint64_t kCompiledStored = uint64_t(1) << 40;
    static constexpr uint64_t kCompiledAbsent = uint64_t(1) << 42;
    // The entry lies in a run before the latest one the table began (a field
    // asked after a field stored behind it): its place is taken from the run
    // starts, never on the inline paths, which add the latest run's start.
    static constexpr uint64_t kCompiledEarlierRun = uint64_t(1) << 41;
    static constexpr uint64_t CompiledKey(size_t depth, uint32_t flags)
    {
        return static_cast<uint64_t>(static_cast<uint32_t>(depth)) | (static_cast<uint64_t>(flags & 0xff) << 32);
    }

    // Forgets everything and binds the plan to the tree of root.
    void Reset(const TypeTreeIterator& root);
    // Builds the compiled table from the steps (see above); options: the
    // reader's, under which the records read as one run are compared.
    void Compile(TransferOptions options);
    // Whether the compiled entries from first on are the questions of the
    // fixed-run record of layout, begun at depth (its stored entry child, in
    // run `run`, offset from the run's start), in a stored layout that is the
    // record's own: then sets record's run members (m_RunType stays the
    // caller's to set) and end, the entry after its questions.
    bool CompileRun(const TolerantRunLayout* layout, TransferOptions options, size_t first, size_t depth,
                    uint32_t child, uint32_t run, int64_t offset, CompiledField& record, size_t& end) const;
    // Marks the steps as changed: the compiled table no longer holds.
    void NoteEdit()
    {
        ++m_Edits;
        m_CompiledValid = false;
        m_ReadyFor = 0;
    }

    const TypeTree* m_Tree = nullptr;
    uint32_t m_Root = UINT32_MAX;
    // The reader's own plan (for callers that give none) recognises its tree by
    // content instead: a copy of the entries and names it was made from.
    dynamic_array<TypeTreeEntry> m_Entries;
    dynamic_array<char> m_Strings;
    dynamic_array<Slot> m_Slots; // open addressing; capacity a power of two or 0
    // Each stored entry's next sibling (kNoStoredSibling: none), for the whole
    // tree, made the first time a field is learned (see NextStoredSibling):
    // learning a field looks at every sibling, and a sibling found by scanning
    // the entries costs a walk over everything below the one before it.
    dynamic_array<uint32_t> m_NextSibling;
    uint32_t m_SlotsUsed = 0;
    dynamic_array<Step> m_Trace;
    // The root's question of the last object; whether it can be answered by
    // pointers alone (constant text, the stored root's own name).
    const char* m_RootName = nullptr;
    const char* m_RootTypeName = nullptr;
    bool m_RootCompilable = false;
    // The fixed-run record that last read the root through the steps (see
    // TolerantRunLayoutOf); null for another type.
    const TolerantRunLayout* m_RootRunType = nullptr;
    // The root read as one run, while the compiled table holds: its run
    // members (CompiledField::m_Run...) alone are used; m_RunType null: the
    // root is read through its questions.
    CompiledField m_RootRun{};
    // Changes to the steps or the root's question, and their count when a
    // reader last began an object: equal counts at the next begin mean the
    // object before replayed the steps unchanged.
    uint32_t m_Edits = 0;
    uint32_t m_EditsAtLastInit = 0;
    uint32_t m_CompiledAtEdits = UINT32_MAX;
    // The compiled table, ended by an entry no question matches, while valid.
    dynamic_array<CompiledField> m_Compiled;
    bool m_CompiledValid = false;
    // Some entry's place counts on the root's data starting at a multiple of 4
    // (a field aligned after it); objects whose root starts elsewhere take the
    // steps.
    bool m_CompiledNeedsAlignedRoot = false;
    uint32_t m_CompiledDepth = 0; // the most fields begun at once in it
    // The reader (TolerantBinaryRead::m_Serial) that last found the compiled
    // table usable: valid, unchanged since, and no deeper than its frames
    // (which never shrink). Its next objects take the table after checking
    // only the tree and the root's alignment. 0: none. Cleared by every edit,
    // compile and reset.
    uint64_t m_ReadyFor = 0;
    // (Last, so that the members the compiled reads use keep their places.)
    // What remembering a field needs of its stored siblings, per stored entry:
    // whether its name is the only one of that text under its parent, and its
    // distance from the parent's data. Made for all children of a parent the
    // first time a field under it is learned (see SiblingFactsOf), where each
    // learned field used to compare its name with every sibling's.
    struct SiblingFacts
    {
        // -1 when a sibling before the entry has no fixed, unpadded size.
        int64_t m_Offset;
        bool m_UniqueName;
        // The facts of the entry's own children are made.
        bool m_ChildrenKnown;
    };
    dynamic_array<SiblingFacts> m_SiblingFacts; // the tree's size once made
    dynamic_array<uint64_t> m_NameKeys;         // SiblingFactsOf's scratch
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
    // options and label; returns the cursor for the caller to bind. plan: the
    // stored tree's plan kept by the tree's owner (see TolerantReadPlan); null
    // uses the reader's own, which recognises a tree by comparing its entries
    // and names with the ones it was made from.
    StreamReadCursor& Init(const TypeTreeIterator& storedRoot, int64_t rootPosition, int64_t storedLength,
                           TransferOptions options, MemoryLabel memoryLabel, TolerantReadPlan* plan = nullptr)
    {
        m_StoredRoot = storedRoot;
        m_RootPosition = rootPosition;
        m_StoredLength = storedLength;
        m_Options = options;
        m_MemoryLabel = memoryLabel;
        m_FrameCount = 0;
        m_ArrayFrames.Clear();
        m_LastFieldRead = false;
        m_Failed = false;
        // Values in the other byte order are read through the frames.
        m_FastStored = (options & kTransferSwapEndianess) != 0 ? 0 : TolerantReadPlan::kCompiledStored;
        // (m_TraceNext is set when the read leaves the table. A span the
        // cursor holds is closed when the caller binds it to the object, and
        // the root's answer opens the first run's before any value is read
        // in a span.)
        // The common case: the owner's plan for its tree, compiled, and the
        // object before it read by this reader without a change to the plan.
        if (plan != nullptr && plan->m_ReadyFor == m_Serial && plan->m_Tree == storedRoot.GetTree() &&
            plan->m_Root == storedRoot.GetIndex() && ((rootPosition & 3) == 0 || !plan->m_CompiledNeedsAlignedRoot))
        {
            m_Plan = plan;
            m_Compiled = plan->m_Compiled.data();
            m_CompiledNext = m_Compiled;
            m_RunStarts[0] = rootPosition;
            m_RunStart = rootPosition;
            return m_Cursor;
        }
        InitPlan(plan);
        return m_Cursor;
    }

    // Whether objects may be read from the plan's compiled table (on by
    // default; off reads every object through the steps, which gives the same
    // values). Takes effect at the next Init.
    void UseCompiledReads(bool use)
    {
        m_UseCompiled = use;
        // No plan is ready for the reader any more.
        m_Serial = NextSerial();
    }
    // True while the current object is read from the compiled table: from Init
    // until a question the table cannot answer.
    bool ReadsCompiled() const { return m_Compiled != nullptr; }

    TransferOptions GetOptions() const { return m_Options; }
    bool HasOption(uint32_t bits) const { return (m_Options & bits) != 0; }
    bool NeedsSwap() const { return (m_Options & kTransferSwapEndianess) != 0; }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    StreamReadCursor& GetCursor() { return m_Cursor; }
    int64_t GetRootPosition() const { return m_RootPosition; }
    int64_t GetStoredLength() const { return m_StoredLength; }

    // outConverter may be null; flags: TolerantFieldFlags. Returns 0, 1, 2 or -1.
    int32_t BeginField(const char* name, const char* typeName, BasicTypeConverter* outConverter, uint32_t flags)
    {
        if (m_Compiled != nullptr)
        {
            const int32_t compiled = BeginCompiledField(name, typeName, flags);
            if (compiled >= 0)
            {
                if (outConverter != nullptr)
                    *outConverter = nullptr;
                m_LastFieldRead = false;
                return compiled;
            }
        }
        const int32_t traced = BeginTracedField(name, typeName, flags);
        if (traced > 0)
        {
            if (outConverter != nullptr)
                *outConverter = nullptr;
            m_LastFieldRead = false;
            return traced;
        }
        return BeginFieldSlow(name, typeName, outConverter, flags);
    }
    // A field that is not a basic value (a structure, a container, a string)
    // answered from the compiled table, as BeginField answers it there: 0 not
    // stored, > 0 stored with its frame begun (EndField follows); -1 when the
    // table does not answer it (nothing begun; BeginField goes on through the
    // steps).
    __attribute__((always_inline)) int32_t BeginCompiledCompoundField(const char* name, const char* typeName,
                                                                      uint32_t flags)
    {
        if (m_Compiled == nullptr)
            return -1;
        const int32_t compiled = BeginCompiledField(name, typeName, flags);
        if (compiled >= 0)
            m_LastFieldRead = false;
        return compiled;
    }
    void EndField()
    {
        if (m_FrameCount != 0)
            --m_FrameCount;
        m_LastFieldRead = true;
    }
    // A basic field (one read at its position, nothing asked of its frame)
    // answered from the plan: true with the stored position, the field begun and
    // ended at once (no EndField). False when the plan cannot answer: the caller
    // goes through BeginField.
    bool ReadTracedBasicField(const char* name, const char* typeName, int64_t& position)
    {
        if (m_Compiled != nullptr)
        {
            int64_t offset;
            if (ReadCompiledBasicField(name, typeName, offset))
            {
                position = m_RunStart + offset;
                return true;
            }
            // Not stored: BeginField answers it from the same entry.
            if (MatchCompiledField(name, typeName, kTolerantLeafField) != nullptr)
                return false;
            LeaveCompiledTable();
        }
        return ReadStepBasicField(name, typeName, position);
    }
    // The part of ReadTracedBasicField that the compiled table answers for
    // data in the native byte order: true with the field's distance from the
    // start of the latest run (ReadInRun reads it), false (nothing changed)
    // for any other question, a field not stored, or a swapped read.
    __attribute__((always_inline)) bool ReadCompiledBasicField(const char* name, const char* typeName, int64_t& offset)
    {
        // (Outside the table the next entry is s_NoCompiledField.)
        const CompiledField& field = *m_CompiledNext;
        if (field.m_Name != name || field.m_TypeName != typeName ||
            field.m_Key != (TolerantReadPlan::CompiledKey(m_FrameCount, kTolerantLeafField) | m_FastStored))
            return false;
        offset = field.m_Offset;
        m_CompiledNext = &field + 1;
        m_LastFieldRead = true;
        return true;
    }
    // The stored value offset bytes into the latest run of the compiled
    // table, read as ReadAt reads it at that position: inside the span the
    // run's start opened in the cursor with one compare, else (the span was
    // closed, or the value lies past the locked block's end) by the checked
    // positioned read. A table's offsets are sums of stored sizes, never
    // negative.
    template <typename T>
    void ReadInRun(int64_t offset, T& value)
    {
        if (!m_Cursor.TryReadInSpan(static_cast<uint64_t>(offset), value))
            m_Cursor.ReadAt(static_cast<uint64_t>(m_RunStart + offset), value);
    }
    // ReadTracedBasicField answered from the plan's steps.
    bool ReadStepBasicField(const char* name, const char* typeName, int64_t& position)
    {
        const size_t depth = m_FrameCount;
        const TolerantReadPlan::Step* step = MatchTracedStep(name, typeName, kTolerantLeafField);
        if (step == nullptr)
            return false;
        TolerantReadFrame& frame = m_Frames[depth - 1];
        position = frame.m_Position + step->m_Offset;
        frame.m_NextChild = TypeTreeIterator(frame.m_StoredEntry.GetTree(), step->m_Child);
        frame.m_NextChildPosition = position;
        ++m_TraceNext;
        m_LastFieldRead = true;
        return true;
    }
    // One address per program type, naming the type in the plan. It holds the
    // type's size: the plan copies a stored block only into the type of its
    // size, so the copy needs no size compare of its own.
    template <typename T>
    static const void* ImageTypeTag()
    {
        static const uint32_t s_Size = static_cast<uint32_t>(sizeof(T));
        return &s_Size;
    }
    // Tells the plan that the structure field just begun (name, typeName) is
    // read as the program type of tag, whose memory image is its stored form.
    void NoteImageType(const char* name, const char* typeName, const void* tag);

    // 0 when the array is not stored (count untouched); else reads the stored
    // "size" into count and returns 1. A stored count that cannot fit into the
    // object's remaining bytes becomes 0 and marks the read as failed.
    int32_t BeginArrayField(const char* name, const char* typeName, int32_t& count);
    void EndArrayField();
    // The array of the field just begun ("Array" under it) answered from the
    // compiled table, when its stored elements are basic values of the asked
    // type and size: true with the stored count checked as BeginArrayField
    // checks it (a refused count becomes 0, marks the read as failed and leaves
    // the table) and the position of the first element; the elements lie
    // elementSize apart, and the array is ended (no EndArrayField). False, with
    // nothing changed, when the table cannot answer it.
    bool ReadCompiledArray(const char* elementTypeName, uint32_t elementSize, int32_t& count, int64_t& first);

    // A structure stored as its memory image (T's bytes), copied as one block
    // when the compiled table says its stored members are T's in T's order and
    // the bytes lie in the locked block: true with the field read and ended.
    // False when it must be read member by member: nothing is changed then.
    template <typename T>
    __attribute__((always_inline)) bool ReadCompiledImage(const char* name, const char* typeName, T& value)
    {
        // The tag names the program type whose members were read, so the
        // entry's type name is T's: the tag stands for the type name's
        // compare. (A swapped read's key matches no entry.)
        (void)typeName;
        const CompiledField& field = *m_CompiledNext;
        if (field.m_Name != name ||
            field.m_Key != (TolerantReadPlan::CompiledKey(m_FrameCount, kTolerantCompoundField) | m_FastStored) ||
            field.m_ImageType != ImageTypeTag<T>())
            return false;
        if (!m_Cursor.TryReadInSpan(static_cast<uint64_t>(field.m_Offset), value) &&
            !m_Cursor.TryReadAt(static_cast<uint64_t>(m_RunStart + field.m_Offset), value))
            return false;
        m_CompiledNext =
            reinterpret_cast<const CompiledField*>(reinterpret_cast<const char*>(&field) + field.m_ImageEndDistance);
        m_LastFieldRead = true;
        return true;
    }

    // A fixed-run record (layout names its program type) read as one run
    // from the compiled table: the address of its first stored byte in the
    // locked block, with the field read and ended and the cursor past its
    // last value, when the table found its stored layout to be the record's
    // own, it starts where its paddings fall as they did there, and its
    // values lie in the locked block. The caller reads the record from
    // there as the direct read's run does (its paddings as the stream
    // positions fall). Null, with nothing changed, when it must be read
    // through its questions (the table does not hold it, another type, other
    // options, data in the other byte order, bytes past the locked block).
    __attribute__((always_inline)) uint8_t* OpenCompiledRun(const char* name, const char* typeName,
                                                            const TolerantRunLayout* layout)
    {
        const CompiledField* field;
        const CompiledField* next;
        if (m_FrameCount == 0)
        {
            // The root, as BeginCompiledField answers it: the first run's
            // span opened at its data.
            if (m_Compiled == nullptr)
                return nullptr;
            const TolerantReadPlan& plan = *m_Plan;
            field = &plan.m_RootRun;
            if (name != plan.m_RootName || typeName != plan.m_RootTypeName || field->m_RunType != layout ||
                m_FastStored == 0)
                return nullptr;
            m_Cursor.OpenSpan(static_cast<uint64_t>(m_RunStart));
            next = reinterpret_cast<const CompiledField*>(reinterpret_cast<const char*>(m_Compiled) +
                                                          field->m_ImageEndDistance);
        }
        else
        {
            // (Outside the table the next entry is s_NoCompiledField.)
            field = m_CompiledNext;
            if (field->m_Name != name || field->m_TypeName != typeName ||
                field->m_Key != (TolerantReadPlan::CompiledKey(m_FrameCount, kTolerantCompoundField) | m_FastStored) ||
                field->m_RunType != layout)
                return nullptr;
            next = reinterpret_cast<const CompiledField*>(reinterpret_cast<const char*>(field) +
                                                          field->m_ImageEndDistance);
        }
        if (field->m_RunOptions != m_Options ||
            ((field->m_RunResidues >> ((m_RunStart + field->m_Offset) & 3)) & 1) == 0)
            return nullptr;
        uint8_t* at = m_Cursor.SpanAt(static_cast<uint64_t>(field->m_Offset), field->m_RunBound);
        if (__builtin_expect(at == nullptr, 0))
        {
            // The span was closed (a read locked another block) or ends
            // before the record does: where the positioned reads find it.
            at = m_Cursor.BlockAt(static_cast<uint64_t>(m_RunStart + field->m_Offset), field->m_RunBound);
            if (at == nullptr)
                return nullptr;
        }
        m_Cursor.CloseRun(at + field->m_RunEnd);
        m_CompiledNext = next;
        m_LastFieldRead = true;
        return at;
    }
    // The starts (bit r: r bytes past a multiple of 4) at which a stored
    // element of an array of fixed-run records of layout reads, through its
    // questions, every value where the record's run reads it: the element's
    // stored children are the record's fields, of the same names, types,
    // sizes and paddings, nothing stored beside them, in data of this byte
    // order. Only the starts of residues are looked at; 0 when there is
    // none. bound: the bytes from the element's start its values take (at
    // most, over the starts), ends[r]: where its last value ends.
    uint8_t StoredRunStarts(const TypeTreeIterator& element, const TolerantRunLayout* layout, uint8_t residues,
                            uint32_t& bound, uint32_t (&ends)[4]);
    // Tells the plan that the field just begun through the steps (name,
    // typeName) is the fixed-run record of layout.
    void NoteRunType(const char* name, const char* typeName, const TolerantRunLayout* layout);

    void SetExpectedVersion(int32_t version);
    bool IsCurrentVersion() const;
    bool IsVersion(int32_t version) const;
    bool IsVersionAtMost(int32_t version) const;
    // Replaces the current frame's wanted type name (the key of rename lookups).
    void SetCurrentTypeName(const char* name);
    // Set by EndField and EndArrayField, cleared by BeginField.
    bool DidReadLastField() const { return m_LastFieldRead; }

    // The innermost begun field and array; null when there is none.
    TolerantReadFrame* GetCurrentFrame()
    {
        if (m_Compiled != nullptr)
            LeaveCompiledTable();
        return m_FrameCount == 0 ? nullptr : &m_Frames[m_FrameCount - 1];
    }
    TolerantArrayFrame* GetCurrentArrayFrame() { return m_ArrayFrames.empty() ? nullptr : &m_ArrayFrames.back(); }
    // Stream position of the current field's stored data.
    int64_t GetCurrentPosition() const
    {
        return m_FrameCount == 0 ? m_RootPosition : m_Frames[m_FrameCount - 1].m_Position;
    }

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
    bool HasFailed() const { return m_Failed || m_Cursor.HasFailed(); }
    // Marks the read as failed (reported once through the cursor's message).
    void MarkFailed();
    // The stream position one past the object's stored bytes.
    int64_t GetStoredEnd() const { return m_RootPosition + m_StoredLength; }

private:
    using TracedStep = TolerantReadPlan::Step;
    using CompiledField = TolerantReadPlan::CompiledField;
    static constexpr uint32_t kNoTracedChild = TolerantReadPlan::kNoTracedChild;
    static constexpr uint32_t kNoCompiledEntry = UINT32_MAX;
    static constexpr uint32_t kCompiledRootEntry = UINT32_MAX - 1;
    // An entry no question matches: null name and type name, a key no
    // question key has.
    static const CompiledField s_NoCompiledField;

    // The compiled entry of the next question when it is (name, typeName,
    // flags) at the current depth; null otherwise. The table's last entry
    // matches no question, so the index needs no bound.
    __attribute__((always_inline)) const CompiledField* MatchCompiledField(const char* name, const char* typeName,
                                                                           uint32_t flags) const
    {
        const CompiledField& field = *m_CompiledNext;
        if (field.m_Name != name || field.m_TypeName != typeName ||
            (field.m_Key & ~(TolerantReadPlan::kCompiledStored | TolerantReadPlan::kCompiledAbsent |
                             TolerantReadPlan::kCompiledEarlierRun)) !=
                TolerantReadPlan::CompiledKey(m_FrameCount, flags))
            return nullptr;
        return &field;
    }

    // The next question answered from the compiled table: its result (0 when
    // not stored), with the field's frame begun when stored; -1 when the table
    // cannot answer it (the read has then left the table). Inline: the root's
    // question and a stored field of the latest run, each a few compares; every
    // other answer (not stored, an earlier run, a question the table does not
    // hold) is BeginCompiledFieldOther's.
    __attribute__((always_inline)) int32_t BeginCompiledField(const char* name, const char* typeName, uint32_t flags)
    {
        const size_t depth = m_FrameCount;
        if (depth == 0)
        {
            const TolerantReadPlan& plan = *m_Plan;
            if (name != plan.m_RootName || typeName != plan.m_RootTypeName || m_StoredRoot.IsNull())
                return BeginCompiledFieldOther(name, typeName, flags);
            TolerantReadFrame& root = m_Frames[0];
            root.m_Position = m_RootPosition;
            root.m_ExpectedVersion = 1;
            root.m_CompiledEntry = kCompiledRootEntry;
            m_CompiledRootStart = m_CompiledNext;
            m_FrameCount = 1;
            // The run's start checked once against the locked block: its
            // fixed fields then read with one compare each (ReadInRun).
            m_Cursor.OpenSpan(static_cast<uint64_t>(m_RunStart));
            return kFieldFound;
        }
        const CompiledField& field = *m_CompiledNext;
        if (field.m_Name != name || field.m_TypeName != typeName ||
            field.m_Key != (TolerantReadPlan::CompiledKey(depth, flags) | TolerantReadPlan::kCompiledStored))
            return BeginCompiledFieldOther(name, typeName, flags);
        const size_t index = static_cast<size_t>(&field - m_Compiled);
        m_CompiledNext = &field + 1;
        TolerantReadFrame& next = m_Frames[depth];
        next.m_Position = m_RunStart + field.m_Offset;
        next.m_ExpectedVersion = 1;
        next.m_CompiledEntry = static_cast<uint32_t>(index);
        m_FrameCount = depth + 1;
        return field.m_Result;
    }
    int32_t BeginCompiledFieldOther(const char* name, const char* typeName, uint32_t flags);
    // Skips every stored child of the innermost begun field, as the lookup of
    // a field not stored under it does, while the object follows the table.
    void SkipCompiledSiblings();
    // Init's binding of the plan outside the common case, and the compiling.
    void InitPlan(TolerantReadPlan* plan);
    // A serial no reader had before (never 0).
    static uint64_t NextSerial();
    // Gives the begun fields their full frames and goes on through the steps.
    void LeaveCompiledTable();
    // The stored entry of the innermost begun field; null when there is none.
    const TypeTreeEntry* CurrentStoredEntry() const;

    // Equal names: the same pointer, else the same characters. Names are short,
    // so an inline loop beats the library call.
    static bool TextEqual(const char* a, const char* b)
    {
        if (a == b)
            return true;
        if (a == nullptr || b == nullptr || a[0] != b[0])
            return false;
        while (*a != '\0' && *a == *b)
        {
            ++a;
            ++b;
        }
        return *a == *b;
    }

    // The recorded step of the next question when it answers (name, typeName,
    // flags) under the current frame; null otherwise.
    __attribute__((always_inline)) const TracedStep* MatchTracedStep(const char* name, const char* typeName,
                                                                     uint32_t flags) const
    {
        const size_t depth = m_FrameCount;
        if (depth == 0 || m_TraceNext >= m_Plan->m_Trace.size())
            return nullptr;
        const TracedStep& step = m_Plan->m_Trace[m_TraceNext];
        const TolerantReadFrame& frame = m_Frames[depth - 1];
        if (step.m_Child == kNoTracedChild || step.m_Parent != frame.m_StoredEntry.GetIndex() ||
            step.m_ParentTypeName != frame.m_WantedTypeName || step.m_Flags != flags)
            return nullptr;
        if (step.m_Name == name ? step.m_NameNeedsText && !TextEqual(step.m_StoredName, name)
                                : !TextEqual(step.m_StoredName, name))
            return nullptr;
        if (step.m_StoredTypeName != nullptr &&
            (step.m_TypeName == typeName ? step.m_TypeNeedsText && !TextEqual(step.m_StoredTypeName, typeName)
                                         : !TextEqual(step.m_StoredTypeName, typeName)))
            return nullptr;
        return &step;
    }

    // The next question answered from the plan: pushes the field's frame and
    // returns its result (1 or 2); 0 when the plan cannot answer it.
    int32_t BeginTracedField(const char* name, const char* typeName, uint32_t flags)
    {
        const size_t depth = m_FrameCount;
        if (depth >= m_Frames.size())
            return 0;
        const TracedStep* step = MatchTracedStep(name, typeName, flags);
        if (step == nullptr)
            return 0;
        TolerantReadFrame& frame = m_Frames[depth - 1];
        const TypeTree* tree = frame.m_StoredEntry.GetTree();
        const int64_t position = frame.m_Position + step->m_Offset;
        const TypeTreeIterator found(tree, step->m_Child);
        frame.m_NextChild = found;
        frame.m_NextChildPosition = position;
        ++m_TraceNext;
        TolerantReadFrame& next = m_Frames[depth];
        next.m_StoredEntry = found;
        next.m_WantedTypeName = typeName;
        next.m_Position = position;
        next.m_ExpectedVersion = 1;
        next.m_NextChildPosition = position;
        next.m_NextChild =
            step->m_FirstChild == kNoTracedChild ? TypeTreeIterator() : TypeTreeIterator(tree, step->m_FirstChild);
        m_FrameCount = depth + 1;
        return step->m_Result;
    }
    int32_t BeginFieldSlow(const char* name, const char* typeName, BasicTypeConverter* outConverter, uint32_t flags);

    // Binds m_Plan to the stored tree (see Init).
    void BindPlan(TolerantReadPlan* plan);
    bool FindPlannedChild(const TolerantReadFrame& frame, const char* name, TypeTreeIterator& found, int64_t& position);
    // True when the answer may be remembered (then also remembers it when there
    // is room).
    bool RememberChild(const TolerantReadFrame& frame, const char* name, const TypeTreeIterator& found);
    // The sibling facts of found, a child of parent, made for all of parent's
    // children when they are not yet; null when they cannot be (a tree other
    // than the plan's, no memory).
    const TolerantReadPlan::SiblingFacts* SiblingFactsOf(const TypeTreeIterator& parent, const TypeTreeIterator& found);
    // The text of a name reference of the stored tree, where the plan may keep it.
    const char* PlanName(uint32_t reference) const;
    // Stores the step of the question just answered at the current trace index.
    void RecordTraceStep(const TracedStep& step);
    // Pushes the frame of a found field; the result BeginField returns.
    int32_t EnterField(const TypeTreeIterator& found, const char* typeName, int64_t position,
                       BasicTypeConverter* outConverter, uint32_t flags);

    bool FindStoredChild(TolerantReadFrame& frame, const char* name, TypeTreeIterator& found, int64_t& position);
    // entry.NextSibling(), from the plan's table when it has one for this tree.
    TypeTreeIterator NextStoredSibling(const TypeTreeIterator& entry);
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
    // The begun fields are the first m_FrameCount; the array's size is the
    // room it has.
    dynamic_array<TolerantReadFrame> m_Frames;
    size_t m_FrameCount = 0;
    dynamic_array<TolerantArrayFrame> m_ArrayFrames;
    TolerantReadPlan m_OwnPlan;
    TolerantReadPlan* m_Plan = &m_OwnPlan;
    // Index of the step of the next question (while the object follows the
    // compiled table, m_CompiledNext stands for it).
    size_t m_TraceNext = 0;
    // The plan's compiled table while the object follows it, else null; and
    // the entry of the next question then, else s_NoCompiledField (so that
    // the inline answers need no test of their own for the table).
    const CompiledField* m_Compiled = nullptr;
    const CompiledField* m_CompiledNext = &s_NoCompiledField;
    // The stored bit of the fast compiled paths' question key
    // (ReadCompiledBasicField, ReadCompiledImage): 0 for data in the other
    // byte order, so that those paths match no entry and the value is read
    // (and swapped) through its frame.
    uint64_t m_FastStored = TolerantReadPlan::kCompiledStored;
    // This reader among all readers (see TolerantReadPlan::m_ReadyFor);
    // renewed when UseCompiledReads is called.
    uint64_t m_Serial = NextSerial();
    // The table entry of the root's first question.
    const CompiledField* m_CompiledRootStart = nullptr;
    // Where each run of the compiled table starts in this object: the root's
    // data, then the end of each array read from the table.
    int64_t m_RunStarts[TolerantReadPlan::kMaxCompiledRuns + 1] = {};
    int64_t m_RunStart = 0; // of the latest run begun
    bool m_UseCompiled = true;
    bool m_LastFieldRead = false;
    bool m_Failed = false;
};
