#include "Runtime/serialize/TolerantBinaryRead.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <link.h>
#include <utility>

#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/serialize/CacheReaderBase.h"
#include "Runtime/serialize/FieldRenameTable.h"
#include "Runtime/serialize/TransferTypeNames.h"

namespace
{
constexpr int32_t kNoCachedElement = 0x7fffffff;
constexpr uint32_t kAlignFlags = kMetaFlagAlignAfter | kMetaFlagAnyChildAligns;

// Equal names: the same pointer (two common names are equal exactly when they
// are the same entry of the block), else the same characters. Names are short,
// so an inline loop beats the library call.
inline bool NamesEqual(const char* a, const char* b)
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

// The entry of a non-null iterator, without the out-of-line accessor.
inline const TypeTreeEntry& StoredEntry(const TypeTreeIterator& entry)
{
    return entry.GetTree()->GetEntry(entry.GetIndex());
}

// The name a reference of a stored entry names. Lookups compare names of every
// stored child they pass, so this skips the text scan of the iterator's checked
// accessor: trees read from files have had every reference checked, and built
// trees hold only their own NUL-terminated names. A reference outside its
// buffer still names the empty string.
inline const char* StoredName(const TypeTree& tree, uint32_t reference)
{
    const uint32_t offset = reference & ~kCommonStringReferenceBit;
    if ((reference & kCommonStringReferenceBit) != 0)
        return offset < kCommonTypeStringsSize ? CommonTypeStrings + offset : CommonEmptyString();
    return offset < tree.Strings().size() ? tree.Strings().data() + offset : CommonEmptyString();
}

inline const char* StoredFieldName(const TypeTreeIterator& entry)
{
    return StoredName(*entry.GetTree(), StoredEntry(entry).m_NameStrOffset);
}

inline const char* StoredTypeName(const TypeTreeIterator& entry)
{
    return StoredName(*entry.GetTree(), StoredEntry(entry).m_TypeStrOffset);
}

// The first child without the out-of-line walk: in the flat form it is the
// next entry, one level deeper.
inline TypeTreeIterator StoredFirstChild(const TypeTreeIterator& entry)
{
    const TypeTree* tree = entry.GetTree();
    const uint32_t next = entry.GetIndex() + 1;
    if (tree != nullptr && next < tree->EntryCount() &&
        tree->GetEntry(next).m_Level == tree->GetEntry(entry.GetIndex()).m_Level + 1)
        return TypeTreeIterator(tree, next);
    return TypeTreeIterator();
}

bool IsFixedSize(const TypeTreeEntry& entry)
{
    return entry.m_ByteSize >= 0 && (entry.m_MetaFlag & kAlignFlags) == 0;
}

// The fewest bytes a stored value of the entry's layout can take: its byte size
// when the tree gives one (padding is not counted in it), 4 for an array (its
// count), else the sum of its children. A lower bound, so a stored count that
// exceeds what remains divided by it cannot be real.
int64_t MinimumStoredSize(const TypeTreeIterator& entry)
{
    const TypeTreeEntry& stored = entry.Entry();
    if (stored.m_ByteSize >= 0)
        return stored.m_ByteSize;
    if (stored.m_IsArray != 0)
        return 4;
    int64_t size = 0;
    for (TypeTreeIterator child = entry.FirstChild(); !child.IsNull(); child = child.NextSibling())
        size += MinimumStoredSize(child);
    return size;
}

// The program's read-only segments (its code and constant data, string
// literals among them), found once: text there never changes while the
// program runs. Libraries loaded beside it are not counted; their names are
// compared by text.
struct ProgramConstantRanges
{
    static constexpr int kMaxRanges = 8;
    uintptr_t begin[kMaxRanges] = {};
    uintptr_t end[kMaxRanges] = {};
    int count = 0;
};

int CollectProgramConstantRanges(dl_phdr_info* info, size_t, void* data)
{
    ProgramConstantRanges& ranges = *static_cast<ProgramConstantRanges*>(data);
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& header = info->dlpi_phdr[i];
        if (header.p_type != PT_LOAD || (header.p_flags & PF_W) != 0 || ranges.count == ranges.kMaxRanges)
            continue;
        ranges.begin[ranges.count] = static_cast<uintptr_t>(info->dlpi_addr + header.p_vaddr);
        ranges.end[ranges.count] = ranges.begin[ranges.count] + static_cast<uintptr_t>(header.p_memsz);
        ++ranges.count;
    }
    return 1; // the program is the first object visited
}
} // namespace

bool IsProgramConstantText(const char* text)
{
    static const ProgramConstantRanges s_Ranges = []
    {
        ProgramConstantRanges ranges;
        dl_iterate_phdr(&CollectProgramConstantRanges, &ranges);
        return ranges;
    }();
    const uintptr_t address = reinterpret_cast<uintptr_t>(text);
    for (int i = 0; i < s_Ranges.count; ++i)
    {
        if (address >= s_Ranges.begin[i] && address < s_Ranges.end[i])
            return true;
    }
    return false;
}

TolerantReadPlan::TolerantReadPlan()
    : m_Entries(kMemSerialization)
    , m_Strings(kMemSerialization)
    , m_Slots(kMemSerialization)
    , m_Trace(kMemSerialization)
    , m_SiblingFacts(kMemSerialization)
    , m_NameKeys(kMemSerialization)
{
}

TolerantReadPlan::~TolerantReadPlan() = default;

void TolerantReadPlan::Reset(const TypeTreeIterator& root)
{
    m_Tree = root.GetTree();
    m_Root = root.GetIndex();
    m_Entries.Clear();
    m_Strings.Clear();
    m_SlotsUsed = 0;
    m_Slots.Clear();
    m_NextSibling.Clear();
    m_SiblingFacts.Clear();
    m_Trace.Clear();
    m_RootName = nullptr;
    m_RootTypeName = nullptr;
    m_RootCompilable = false;
    m_RootRunType = nullptr;
    m_RootRun = CompiledField{};
    m_Edits = 0;
    m_EditsAtLastInit = 0;
    m_CompiledAtEdits = UINT32_MAX;
    m_Compiled.Clear();
    m_CompiledValid = false;
    m_CompiledDepth = 0;
    m_ReadyFor = 0;
}

namespace
{
// The size of a stored basic value of the type name in memory; 0 for a type
// that is not a number stored as its bytes (bool among them).
size_t BasicValueSize(const char* typeName)
{
    struct Size
    {
        const char* name;
        size_t size;
    };
    static const Size kSizes[] = {{kTypeNameFloat, 4},  {kTypeNameInt, 4},    {kTypeNameUnsignedInt, 4},
                                  {kTypeNameDouble, 8}, {kTypeNameSInt64, 8}, {kTypeNameUInt64, 8},
                                  {kTypeNameSInt16, 2}, {kTypeNameUInt16, 2}, {kTypeNameSInt8, 1},
                                  {kTypeNameUInt8, 1},  {kTypeNameChar, 1}};
    for (const Size& size : kSizes)
    {
        if (NamesEqual(size.name, typeName))
            return size.size;
    }
    return 0;
}
} // namespace

namespace
{
// The bytes a read of one basic value of the type name takes; 0 for a name
// that is no basic value.
size_t ReadValueSize(const char* typeName)
{
    if (NamesEqual(typeName, kTypeNameBool))
        return 1;
    return BasicValueSize(typeName);
}

// Whether the stored entry's byte size is the bytes the steps take for it when
// they read it as asked: a basic value the size of the asked type, a
// structure of fixed size the sum of its members' fixed sizes, an array no
// fixed size at all (its count decides). An entry of no fixed size that is no
// array takes what its members take. A damaged size that disagrees would put
// the table's places for the entry, its members or what follows elsewhere
// than the steps' reads; such an entry is read through the steps.
bool StoredSizeAgreesWithRead(const TypeTree& tree, uint32_t index, const char* askedType, uint32_t flags)
{
    const TypeTreeEntry& stored = tree.GetEntry(index);
    if (stored.m_IsArray != 0)
        return stored.m_ByteSize == -1;
    const TypeTreeIterator entry(&tree, index);
    const TypeTreeIterator first = StoredFirstChild(entry);
    if (first.IsNull())
    {
        if ((flags & kTolerantCompoundField) != 0)
            return stored.m_ByteSize == 0 || stored.m_ByteSize == -1;
        const size_t size = ReadValueSize(askedType);
        return size != 0 && stored.m_ByteSize == static_cast<int32_t>(size);
    }
    if (!IsFixedSize(stored))
        return stored.m_ByteSize >= -1;
    int64_t members = 0;
    for (TypeTreeIterator child = first; !child.IsNull(); child = child.NextSibling())
    {
        const TypeTreeEntry& member = child.Entry();
        if (!IsFixedSize(member))
            return false;
        members += member.m_ByteSize;
    }
    return members == stored.m_ByteSize;
}
} // namespace

namespace
{
constexpr uint32_t kUnknownRun = UINT32_MAX;

// Where a stored entry lies in every object of a tree: a distance from the
// start of a run, a run being the root's data or what follows an array. The
// places follow the stored layout as SkipStoredEntry walks it; from the first
// entry that cannot be placed so (an array the table cannot read, an
// alignment after bytes whose count depends on the data) nothing is placed.
class StoredLayout
{
public:
    struct Place
    {
        uint32_t run = kUnknownRun;
        int64_t offset = 0;
        // The place counts on the root's data starting at a multiple of 4.
        bool needsAlignedRoot = false;
    };
    struct Run
    {
        bool startAligned = false;
        bool placed = false; // an entry was placed in the run
        uint32_t align = 0;  // TolerantReadPlan::kRunAlign...
        uint32_t array = 0;  // the array whose end starts it
    };

    explicit StoredLayout(const TypeTree& tree)
        : m_Tree(tree)
        , m_Places(kMemTempAlloc)
        , m_ArrayRuns(kMemTempAlloc)
        , m_Runs(kMemTempAlloc)
    {
    }

    bool Build(uint32_t root)
    {
        const size_t count = m_Tree.EntryCount();
        if (root >= count || !m_Places.Reserve(count) || !m_ArrayRuns.Reserve(count) ||
            !m_Runs.Reserve(TolerantReadPlan::kMaxCompiledRuns + 1))
            return false;
        m_Places.Resize(count);
        m_ArrayRuns.Resize(count);
        for (size_t i = 0; i < count; ++i)
        {
            m_Places[i] = Place{};
            m_ArrayRuns[i] = kUnknownRun;
        }
        Run first;
        first.startAligned = true; // on the condition the table records
        m_Runs.PushBack(first);
        Place at;
        at.run = 0;
        Walk(TypeTreeIterator(&m_Tree, root), at, 0);
        return true;
    }
    const Place& PlaceOf(uint32_t entry) const { return m_Places[entry]; }
    // The run an array's end starts; kUnknownRun for any other entry.
    uint32_t RunAfter(uint32_t entry) const { return m_ArrayRuns[entry]; }
    const Run& GetRun(uint32_t run) const { return m_Runs[run]; }

private:
    static constexpr int kMaxDepth = 64;

    // An array whose count the table reads: "size" (int) then "data", a basic
    // value of fixed size, and nothing else.
    bool IsReadableArray(const TypeTreeIterator& entry) const
    {
        const TypeTreeIterator size = StoredFirstChild(entry);
        if (size.IsNull())
            return false;
        const TypeTreeIterator element = size.NextSibling();
        if (!StoredFirstChild(size).IsNull() || element.IsNull() || !element.NextSibling().IsNull() ||
            !StoredFirstChild(element).IsNull())
            return false;
        const TypeTreeEntry& sizeEntry = StoredEntry(size);
        const TypeTreeEntry& elementEntry = StoredEntry(element);
        return NamesEqual(StoredFieldName(size), kTypeNameSize) && NamesEqual(StoredTypeName(size), kTypeNameInt) &&
               sizeEntry.m_ByteSize == 4 && IsFixedSize(sizeEntry) &&
               NamesEqual(StoredFieldName(element), kTypeNameData) && elementEntry.m_ByteSize >= 1 &&
               IsFixedSize(elementEntry);
    }

    Place Align(Place at)
    {
        if (at.run == kUnknownRun)
            return at;
        Run& run = m_Runs[at.run];
        if (at.offset == 0 && !run.startAligned && !run.placed)
        {
            // Nothing lies between the array's end and the alignment: the run
            // starts aligned.
            run.align |= TolerantReadPlan::kRunAlignEnclosing;
            run.startAligned = true;
            return at;
        }
        if (!run.startAligned)
            return Place{};
        at.offset = (at.offset + 3) & ~int64_t(3);
        if (at.run == 0)
            at.needsAlignedRoot = true;
        return at;
    }

    // Places entry at `at` and its children; the place after it.
    Place Walk(const TypeTreeIterator& entry, Place at, int depth)
    {
        if (at.run == kUnknownRun || depth > kMaxDepth)
            return Place{};
        const uint32_t index = entry.GetIndex();
        m_Places[index] = at;
        m_Runs[at.run].placed = true;
        const TypeTreeEntry& stored = StoredEntry(entry);
        if (stored.m_ByteSize < -1)
            return Place{};
        if (stored.m_ByteSize != -1 && (stored.m_MetaFlag & kMetaFlagAnyChildAligns) == 0)
        {
            // Skipped by its size; its members (of fixed sizes) one after another.
            Place member = at;
            for (TypeTreeIterator child = StoredFirstChild(entry); !child.IsNull(); child = child.NextSibling())
            {
                if (member.run == kUnknownRun || !IsFixedSize(StoredEntry(child)))
                    break;
                member = Walk(child, member, depth + 1);
            }
            at.offset += stored.m_ByteSize;
        }
        else if (stored.m_IsArray != 0)
        {
            if (!IsReadableArray(entry) || m_Runs.size() > TolerantReadPlan::kMaxCompiledRuns)
                return Place{};
            Run run;
            run.align = (stored.m_MetaFlag & kMetaFlagAlignAfter) != 0 ? TolerantReadPlan::kRunAlignArray : 0;
            run.startAligned = run.align != 0;
            run.array = index;
            m_ArrayRuns[index] = static_cast<uint32_t>(m_Runs.size());
            at = Place{};
            at.run = static_cast<uint32_t>(m_Runs.size());
            m_Runs.PushBack(run);
            // Its own alignment is the run's.
            return at;
        }
        else
        {
            for (TypeTreeIterator child = StoredFirstChild(entry); !child.IsNull(); child = child.NextSibling())
                at = Walk(child, at, depth + 1);
        }
        if ((stored.m_MetaFlag & kMetaFlagAlignAfter) != 0)
            at = Align(at);
        return at;
    }

    const TypeTree& m_Tree;
    dynamic_array<Place> m_Places;
    dynamic_array<uint32_t> m_ArrayRuns;
    dynamic_array<Run> m_Runs;
};

// Whether a question's answer is the same stored child for every object and
// every order of questions: not inside an array, the only child of that name,
// and no former name applies.
bool IsStableAnswer(const TypeTree& tree, uint32_t parentIndex, const char* parentTypeName, const char* name,
                    uint32_t found)
{
    const TypeTreeIterator parent(&tree, parentIndex);
    if (StoredEntry(parent).m_IsArray != 0)
        return false;
    if (FindFieldRenames(GetFieldRenameTable(), parentTypeName, name) != nullptr)
        return false;
    int32_t sameName = 0;
    for (TypeTreeIterator child = StoredFirstChild(parent); !child.IsNull(); child = child.NextSibling())
    {
        if (NamesEqual(StoredFieldName(child), name))
            ++sameName;
    }
    return sameName == 1 && NamesEqual(StoredFieldName(TypeTreeIterator(&tree, found)), name);
}

// Whether skipping a stored child of the parent reads a count from the data or
// meets a damaged size: then the lookup of a field not stored under it, which
// skips every child, can fail the read.
bool SiblingSkipsCanFail(const TypeTree& tree, uint32_t parentIndex)
{
    if (parentIndex >= tree.EntryCount())
        return true;
    const TypeTreeIterator parent(&tree, parentIndex);
    for (TypeTreeIterator child = StoredFirstChild(parent); !child.IsNull(); child = child.NextSibling())
    {
        const TypeTreeEntry& entry = StoredEntry(child);
        if (entry.m_ByteSize < 0 || (entry.m_MetaFlag & kMetaFlagAnyChildAligns) != 0)
            return true;
    }
    return false;
}
} // namespace

void TolerantReadPlan::Compile(TransferOptions options)
{
    m_CompiledAtEdits = m_Edits;
    m_CompiledValid = false;
    m_ReadyFor = 0;
    m_Compiled.Clear();
    m_CompiledDepth = 0;
    m_CompiledNeedsAlignedRoot = false;
    m_RootRun = CompiledField{};
    if (!m_RootCompilable || m_Tree == nullptr || m_Trace.empty() || !m_Compiled.Reserve(m_Trace.size() + 1))
        return;
    StoredLayout layout(*m_Tree);
    if (!layout.Build(m_Root))
        return;
    // The runs whose start an earlier entry (an array read) sets.
    bool runKnown[kMaxCompiledRuns + 1] = {true};
    uint32_t latestRun = 0; // the run the last array read began
    size_t openDepth = 0;   // the deepest depth with a begun field
    bool whole = true;      // every step made it into the table
    // Per depth, the stored child found last under the field begun at the
    // depth above (kNoTracedChild: none yet), where the steps' lookup of the
    // next field under it starts.
    dynamic_array<uint32_t> lastFound(kMemTempAlloc);
    for (size_t s = 0; s < m_Trace.size(); ++s)
    {
        const Step& step = m_Trace[s];
        const size_t depth = step.m_Depth;
        if (depth + 2 > lastFound.size())
        {
            const size_t from = lastFound.size();
            if (!lastFound.Reserve(depth + 8))
                return;
            lastFound.Resize(depth + 8);
            for (size_t d = from; d < lastFound.size(); ++d)
                lastFound[d] = kNoTracedChild;
        }
        // (Flags beyond the key's eight bits are not compiled.)
        if (step.m_NameNeedsText || step.m_TypeNeedsText || depth == 0 || depth > openDepth + 1 || step.m_Flags > 0xff)
        {
            whole = false;
            break;
        }
        CompiledField field{};
        field.m_Name = step.m_Name;
        field.m_TypeName = step.m_TypeName;
        field.m_Flags = step.m_Flags;
        field.m_Depth = static_cast<uint32_t>(depth);
        field.m_Child = kNoTracedChild;
        field.m_FirstChild = kNoTracedChild;
        size_t arrayEnd = 0;
        if (!step.m_Absent)
        {
            // A question whose answer can change (renamed, inside an array of
            // structures, converted) or whose place depends on data the table
            // does not read ends the table: the steps answer it.
            if (step.m_Found == kNoTracedChild || step.m_Result <= 0 ||
                (step.m_Child == kNoTracedChild &&
                 !IsStableAnswer(*m_Tree, step.m_Parent, step.m_ParentTypeName, step.m_Name, step.m_Found)))
            {
                whole = false;
                break;
            }
            // A field looked up (not remembered) that is stored before the
            // one found last: the lookup skips every sibling after that one
            // first, which fails the read where such a skip can fail (a
            // damaged count or size). The steps answer it.
            if (step.m_Child == kNoTracedChild && lastFound[depth] != kNoTracedChild &&
                step.m_Found < lastFound[depth] && SiblingSkipsCanFail(*m_Tree, step.m_Parent))
            {
                whole = false;
                break;
            }
            lastFound[depth] = step.m_Found;
            lastFound[depth + 1] = kNoTracedChild;
            const StoredLayout::Place& place = layout.PlaceOf(step.m_Found);
            if (place.run == kUnknownRun || !runKnown[place.run])
            {
                whole = false;
                break;
            }
            // The table places the entry and what follows from stored sizes:
            // only one whose size is what the steps' read takes is compiled.
            if (!StoredSizeAgreesWithRead(*m_Tree, step.m_Found, step.m_TypeName, step.m_Flags))
            {
                whole = false;
                break;
            }
            const TypeTreeEntry& stored = m_Tree->GetEntry(step.m_Found);
            if (stored.m_IsArray != 0)
            {
                // Read whole from the table, with its "size" and "data"
                // questions (no "data" when the object had no elements).
                const uint32_t run = layout.RunAfter(step.m_Found);
                const char* elementType = nullptr;
                arrayEnd = s + 1;
                bool readable = run != kUnknownRun && step.m_Name == kTypeNameArray &&
                                step.m_TypeName == kTypeNameArray && step.m_Flags == kTolerantLeafField;
                auto isInternal = [&](const char* name, uint32_t child)
                {
                    if (arrayEnd >= m_Trace.size())
                        return false;
                    const Step& inner = m_Trace[arrayEnd];
                    return inner.m_Depth == depth + 1 && inner.m_Name == name && inner.m_Flags == kTolerantLeafField &&
                           !inner.m_Absent && inner.m_Found == child && !inner.m_TypeNeedsText;
                };
                if (readable && isInternal(kTypeNameSize, step.m_Found + 1) &&
                    m_Trace[arrayEnd].m_TypeName == kTypeNameInt && m_Trace[arrayEnd].m_Result > 0)
                    ++arrayEnd;
                else
                    readable = false;
                if (readable && isInternal(kTypeNameData, step.m_Found + 2))
                {
                    if (m_Trace[arrayEnd].m_Result != TolerantBinaryRead::kFieldFoundFixedSize)
                        readable = false;
                    elementType = m_Trace[arrayEnd].m_TypeName;
                    ++arrayEnd;
                }
                else if (readable)
                {
                    // No element asked yet: the stored element type, when it is
                    // a common name (its pointer is the program's own).
                    const uint32_t reference = m_Tree->GetEntry(step.m_Found + 2).m_TypeStrOffset;
                    const uint32_t offset = reference & ~kCommonStringReferenceBit;
                    if ((reference & kCommonStringReferenceBit) != 0 && offset < kCommonTypeStringsSize)
                        elementType = CommonTypeStrings + offset;
                }
                if (readable && arrayEnd < m_Trace.size() && m_Trace[arrayEnd].m_Depth > depth)
                    readable = false;
                if (!readable || elementType == nullptr)
                {
                    whole = false;
                    break;
                }
                field.m_NewRun = run;
                field.m_ArrayEnd = static_cast<uint32_t>(arrayEnd);
                field.m_ElementTypeName = elementType;
                field.m_ElementSize = static_cast<uint32_t>(m_Tree->GetEntry(step.m_Found + 2).m_ByteSize);
                field.m_RunAlign = layout.GetRun(run).align;
                runKnown[run] = true;
            }
            field.m_Offset = place.offset;
            field.m_Run = place.run;
            if (place.needsAlignedRoot)
                m_CompiledNeedsAlignedRoot = true;
            field.m_Child = step.m_Found;
            field.m_FirstChild = step.m_FirstChild;
            field.m_Result = step.m_Result;
            openDepth = arrayEnd != 0 ? depth - 1 : depth;
        }
        else
        {
            openDepth = depth - 1;
            field.m_SkipSiblings = SiblingSkipsCanFail(*m_Tree, step.m_Parent) ? 1 : 0;
        }
        if (depth > m_CompiledDepth)
            m_CompiledDepth = static_cast<uint32_t>(depth);
        field.m_Key = CompiledKey(depth, field.m_Flags) | (field.m_Result > 0 ? kCompiledStored : kCompiledAbsent) |
                      (field.m_Result > 0 && field.m_Run != latestRun ? kCompiledEarlierRun : 0);
        if (field.m_NewRun != 0)
            latestRun = field.m_NewRun;
        m_Compiled.PushBack(field);
        if (arrayEnd != 0)
        {
            // The array's own questions keep their places in the table (it
            // follows the steps one to one) but never match: the array entry
            // skips them.
            for (++s; s < arrayEnd; ++s)
            {
                CompiledField inner{};
                inner.m_Depth = m_Trace[s].m_Depth;
                inner.m_Key = UINT64_MAX;
                inner.m_Child = kNoTracedChild;
                inner.m_FirstChild = kNoTracedChild;
                m_Compiled.PushBack(inner);
            }
            --s;
        }
    }
    const size_t count = m_Compiled.size();

    // Structures whose members were all asked and found, each of the asked
    // basic type and size, lying one after another in the asked order and
    // filling the structure's stored bytes: their stored bytes are the
    // structure's memory image in the native byte order.
    for (size_t k = 0; k < count; ++k)
    {
        CompiledField& compound = m_Compiled[k];
        if (compound.m_Flags != kTolerantCompoundField || compound.m_Result <= 0)
            continue;
        const TypeTreeEntry& stored = m_Tree->GetEntry(compound.m_Child);
        if (stored.m_ByteSize <= 0 || (stored.m_MetaFlag & kAlignFlags) != 0)
            continue;
        int64_t end = compound.m_Offset;
        size_t j = k + 1;
        bool image = true;
        for (; j < count && m_Compiled[j].m_Depth > compound.m_Depth; ++j)
        {
            const CompiledField& member = m_Compiled[j];
            if (member.m_Result <= 0)
            {
                image = false;
                break;
            }
            if (member.m_Flags == kTolerantCompoundField)
                continue;
            const TypeTreeEntry& memberEntry = m_Tree->GetEntry(member.m_Child);
            const size_t size = BasicValueSize(member.m_TypeName);
            if (member.m_Result != TolerantBinaryRead::kFieldFoundFixedSize || size == 0 ||
                memberEntry.m_ByteSize != static_cast<int32_t>(size) || member.m_Run != compound.m_Run ||
                member.m_Offset != end)
            {
                image = false;
                break;
            }
            end += static_cast<int64_t>(size);
        }
        // Members that run into the end of a cut-short table may go on past it.
        // The type that read the members must be the stored block's size (its
        // tag holds its size): only then is the block its memory image.
        if (!image || (j == count && !whole) || j == k + 1 || end - compound.m_Offset != stored.m_ByteSize ||
            m_Trace[k].m_ImageType == nullptr ||
            *static_cast<const uint32_t*>(m_Trace[k].m_ImageType) != static_cast<uint32_t>(stored.m_ByteSize))
            continue;
        compound.m_ImageSize = static_cast<uint32_t>(stored.m_ByteSize);
        compound.m_ImageEndDistance = static_cast<uint32_t>((j - k) * sizeof(CompiledField));
        compound.m_ImageType = m_Trace[k].m_ImageType;
    }

    // Fixed-run records whose stored layout is their own: read as one run.
    for (size_t k = 0; k < count; ++k)
    {
        CompiledField& record = m_Compiled[k];
        size_t end = 0;
        if (m_Trace[k].m_RunType == nullptr || record.m_Flags != kTolerantCompoundField || record.m_Result <= 0 ||
            record.m_NewRun != 0 || (record.m_Key & kCompiledEarlierRun) != 0 ||
            !CompileRun(m_Trace[k].m_RunType, options, k + 1, record.m_Depth, record.m_Child, record.m_Run,
                        record.m_Offset, record, end) ||
            (end == count && !whole))
            continue;
        record.m_ImageEndDistance = static_cast<uint32_t>((end - k) * sizeof(CompiledField));
        record.m_RunType = m_Trace[k].m_RunType;
    }
    // The root, when its questions are the whole table.
    size_t rootEnd = 0;
    if (m_RootRunType != nullptr && whole &&
        CompileRun(m_RootRunType, options, 0, 0, m_Root, 0, 0, m_RootRun, rootEnd) && rootEnd == count)
    {
        m_RootRun.m_ImageEndDistance = static_cast<uint32_t>(count * sizeof(CompiledField));
        m_RootRun.m_RunType = m_RootRunType;
    }

    CompiledField last{};
    last.m_Depth = UINT32_MAX;
    last.m_Key = UINT64_MAX;
    m_Compiled.PushBack(last);
    m_CompiledValid = count != 0;
}

size_t TolerantReadPlan::GetCompiledRunCount() const
{
    if (!m_CompiledValid)
        return 0;
    size_t runs = m_RootRun.m_RunType != nullptr ? 1 : 0;
    for (const CompiledField& field : m_Compiled)
        runs += field.m_RunType != nullptr ? 1 : 0;
    return runs;
}

bool TolerantReadPlan::CompileRun(const TolerantRunLayout* layout, TransferOptions options, size_t first, size_t depth,
                                  uint32_t child, uint32_t run, int64_t offset, CompiledField& record,
                                  size_t& end) const
{
    // The questions the record asks in one table: far fewer than a table's
    // entries can be.
    constexpr size_t kMaxQuestions = 256;
    dynamic_array<TolerantRunQuestion> questions(kMemTempAlloc);
    if (!questions.Reserve(kMaxQuestions))
        return false;
    questions.Resize(kMaxQuestions);
    const size_t count = m_Compiled.size();
    const size_t asked = (*layout)(options, 0, questions.data(), kMaxQuestions);
    if (asked == 0 || asked == SIZE_MAX || first + asked > count ||
        (first + asked < count && m_Compiled[first + asked].m_Depth > depth))
        return false;
    // The stored layout, question by question: each the next entry of the
    // table, answered from the layout in the record's run (no array, no
    // conversion, not absent), the stored entry of the asked name and type
    // (a basic value of the asked size), padded after it exactly where the
    // routine pads. (Questions at depth d + 1 follow their structure at d.)
    int64_t bound = 0;
    int64_t lastEnd = 0;
    for (size_t i = 0; i < asked; ++i)
    {
        const TolerantRunQuestion& question = questions[i];
        const CompiledField& entry = m_Compiled[first + i];
        if (i == 0 ? question.m_Depth != 1
                   : question.m_Depth == 0 || question.m_Depth > questions[i - 1].m_Depth + 1 ||
                         (question.m_Depth == questions[i - 1].m_Depth + 1 && questions[i - 1].m_Size != 0))
            return false;
        if (entry.m_Name != question.m_Name || entry.m_TypeName != question.m_TypeName ||
            entry.m_Depth != depth + question.m_Depth || entry.m_Flags != question.m_Flags || entry.m_Result <= 0 ||
            (entry.m_Key & kCompiledStored) == 0 || (entry.m_Key & kCompiledEarlierRun) != 0 || entry.m_Run != run ||
            entry.m_NewRun != 0 || entry.m_Child >= m_Tree->EntryCount())
            return false;
        const TypeTreeIterator stored(m_Tree, entry.m_Child);
        const TypeTreeEntry& storedEntry = StoredEntry(stored);
        if (((storedEntry.m_MetaFlag & kMetaFlagAlignAfter) != 0) != question.m_AlignAfter ||
            storedEntry.m_IsArray != 0 || !NamesEqual(StoredFieldName(stored), question.m_Name) ||
            !NamesEqual(StoredTypeName(stored), question.m_TypeName))
            return false;
        if (question.m_Size != 0)
        {
            if (question.m_Flags != kTolerantLeafField ||
                storedEntry.m_ByteSize != static_cast<int32_t>(question.m_Size) || !StoredFirstChild(stored).IsNull())
                return false;
            const int64_t at = entry.m_Offset - offset;
            if (at < 0)
                return false;
            lastEnd = at + question.m_Size;
            bound = std::max(bound, lastEnd);
        }
    }
    // The record and each structure in it store exactly the fields asked
    // under them, in the asked order: nothing stored beside them.
    auto storesAsked = [&](size_t from, uint32_t childDepth, uint32_t parent)
    {
        TypeTreeIterator member = StoredFirstChild(TypeTreeIterator(m_Tree, parent));
        for (size_t i = from; i < asked && questions[i].m_Depth >= childDepth; ++i)
        {
            if (questions[i].m_Depth != childDepth)
                continue;
            if (member.IsNull() || member.GetIndex() != m_Compiled[first + i].m_Child)
                return false;
            member = member.NextSibling();
        }
        return member.IsNull();
    };
    if (!storesAsked(0, 1, child))
        return false;
    for (size_t i = 0; i < asked; ++i)
    {
        if (questions[i].m_Size == 0 && !storesAsked(i + 1, questions[i].m_Depth + 1, m_Compiled[first + i].m_Child))
            return false;
    }
    if (bound == 0 || bound > INT32_MAX)
        return false;
    // Where the record pads, its places depend on where it starts: the
    // starts (modulo 4) at which the run reads every value where the table
    // does.
    uint8_t residues = 0;
    dynamic_array<TolerantRunQuestion> placed(kMemTempAlloc);
    if (!placed.Reserve(asked))
        return false;
    placed.Resize(asked);
    for (uint32_t residue = 0; residue < 4; ++residue)
    {
        if ((*layout)(options, residue, placed.data(), asked) != asked)
            return false;
        bool same = true;
        for (size_t i = 0; i < asked && same; ++i)
            same = placed[i].m_Size == 0 || placed[i].m_Offset == m_Compiled[first + i].m_Offset - offset;
        if (same)
            residues |= static_cast<uint8_t>(1u << residue);
    }
    if (residues == 0)
        return false;
    record.m_RunBound = static_cast<uint32_t>(bound);
    record.m_RunEnd = static_cast<uint32_t>(lastEnd);
    record.m_RunResidues = residues;
    record.m_RunOptions = options;
    end = first + asked;
    return true;
}

TolerantBinaryRead::TolerantBinaryRead()
    : m_Frames(kMemSerialization)
    , m_ArrayFrames(kMemSerialization)
{
    m_Frames.Resize(64);
    m_ArrayFrames.Reserve(64);
}

TolerantBinaryRead::~TolerantBinaryRead() = default;

// Constant-initialised: readers made before dynamic initialisation see it.
constinit const TolerantReadPlan::CompiledField TolerantBinaryRead::s_NoCompiledField = []() constexpr
{
    CompiledField none{};
    none.m_Key = UINT64_MAX;
    none.m_Depth = UINT32_MAX;
    none.m_Child = kNoTracedChild;
    none.m_FirstChild = kNoTracedChild;
    return none;
}
();

void TolerantBinaryRead::InitPlan(TolerantReadPlan* plan)
{
    m_TraceNext = 0;
    m_Compiled = nullptr;
    m_CompiledNext = &s_NoCompiledField;
    BindPlan(plan);
    TolerantReadPlan& bound = *m_Plan;
    if (m_UseCompiled)
    {
        // The object before replayed the steps unchanged: they are what objects
        // of this tree ask.
        if (bound.m_CompiledAtEdits != bound.m_Edits && bound.m_Edits == bound.m_EditsAtLastInit)
            bound.Compile(m_Options);
        if (bound.m_CompiledValid && bound.m_CompiledDepth < m_Frames.size() &&
            ((m_RootPosition & 3) == 0 || !bound.m_CompiledNeedsAlignedRoot))
        {
            m_Compiled = bound.m_Compiled.data();
            m_CompiledNext = m_Compiled;
            m_RunStarts[0] = m_RootPosition;
            m_RunStart = m_RootPosition;
            // Until the plan changes, it holds for this reader's objects.
            bound.m_ReadyFor = m_Serial;
        }
    }
    bound.m_EditsAtLastInit = bound.m_Edits;
}

uint64_t TolerantBinaryRead::NextSerial()
{
    static std::atomic<uint64_t> s_Serial{0};
    return s_Serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

namespace
{
// How many entries the tree has from root on.
inline size_t EntriesFrom(const TypeTreeIterator& root)
{
    const TypeTree* tree = root.GetTree();
    return tree == nullptr || tree->EntryCount() <= root.GetIndex() ? 0 : tree->EntryCount() - root.GetIndex();
}

inline uint32_t TolerantPlanHash(uint32_t parent, const char* name, const char* parentTypeName)
{
    uint64_t key = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15ull;
    key ^= static_cast<uint64_t>(reinterpret_cast<uintptr_t>(parentTypeName)) * 0xC2B2AE3D27D4EB4Full;
    key ^= static_cast<uint64_t>(parent) * 0x165667B19E3779F9ull;
    return static_cast<uint32_t>(key >> 32) ^ static_cast<uint32_t>(key);
}
} // namespace

void TolerantBinaryRead::BindPlan(TolerantReadPlan* plan)
{
    if (plan != nullptr)
    {
        // The owner keeps the tree unchanged for the plan's life: its address
        // and root identify it.
        m_Plan = plan;
        if (plan->m_Tree != m_StoredRoot.GetTree() || plan->m_Root != m_StoredRoot.GetIndex())
            plan->Reset(m_StoredRoot);
        return;
    }
    m_Plan = &m_OwnPlan;
    TolerantReadPlan& own = m_OwnPlan;
    const TypeTree* tree = m_StoredRoot.GetTree();
    if (tree == nullptr)
        return;
    const uint32_t root = m_StoredRoot.GetIndex();
    const uint32_t entryCount = tree->EntryCount() > root ? tree->EntryCount() - root : 0;
    const TypeTree::StringBuffer& strings = tree->Strings();
    // Without an owner the remembered answers are facts about these entries and
    // names, wherever the tree lives: compare the content, not the address, so
    // that a tree freed and another made in its place can never inherit them.
    // The kept name pointers point into the copy, which lives with the plan.
    if (own.m_Tree != nullptr && root == own.m_Root && entryCount == own.m_Entries.size() &&
        strings.size() == own.m_Strings.size() &&
        (entryCount == 0 ||
         std::memcmp(own.m_Entries.data(), &tree->GetEntry(root), entryCount * sizeof(TypeTreeEntry)) == 0) &&
        (strings.size() == 0 || std::memcmp(own.m_Strings.data(), strings.data(), strings.size()) == 0))
    {
        own.m_Tree = tree;
        return;
    }
    own.Reset(m_StoredRoot);
    if (!own.m_Entries.Reserve(entryCount) || !own.m_Strings.Reserve(strings.size()))
    {
        // Nothing is remembered for a tree that could not be copied.
        own.m_Entries.Clear();
        own.m_Strings.Clear();
        own.m_Tree = nullptr;
        return;
    }
    own.m_Entries.Resize(entryCount);
    own.m_Strings.Resize(strings.size());
    if (entryCount != 0)
        std::memcpy(own.m_Entries.data(), &tree->GetEntry(root), entryCount * sizeof(TypeTreeEntry));
    if (strings.size() != 0)
        std::memcpy(own.m_Strings.data(), strings.data(), strings.size());
}

bool TolerantBinaryRead::FindPlannedChild(const TolerantReadFrame& frame, const char* name, TypeTreeIterator& found,
                                          int64_t& position)
{
    const TolerantReadPlan& plan = *m_Plan;
    if (plan.m_SlotsUsed == 0)
        return false;
    const uint32_t parent = frame.m_StoredEntry.GetIndex();
    const uint32_t mask = static_cast<uint32_t>(plan.m_Slots.size()) - 1;
    for (uint32_t i = TolerantPlanHash(parent, name, frame.m_WantedTypeName) & mask;; i = (i + 1) & mask)
    {
        const TolerantReadPlan::Slot& slot = plan.m_Slots[i];
        if (slot.m_Name == nullptr)
            return false;
        if (slot.m_Name == name && slot.m_Parent == parent && slot.m_ParentTypeName == frame.m_WantedTypeName)
        {
            found = TypeTreeIterator(frame.m_StoredEntry.GetTree(), slot.m_Child);
            // A caller may build names in a buffer it reuses: the text decides.
            if (!NamesEqual(StoredFieldName(found), name))
                return false;
            position = frame.m_Position + slot.m_Offset;
            return true;
        }
    }
}

bool TolerantBinaryRead::RememberChild(const TolerantReadFrame& frame, const char* name, const TypeTreeIterator& found)
{
    TolerantReadPlan& plan = *m_Plan;
    if (plan.m_Tree == nullptr)
        return false;
    if (FindFieldRenames(GetFieldRenameTable(), frame.m_WantedTypeName, name) != nullptr)
        return false;
    int64_t offset = 0;
    const TolerantReadPlan::SiblingFacts* facts = SiblingFactsOf(frame.m_StoredEntry, found);
    if (facts != nullptr && NamesEqual(StoredFieldName(found), name))
    {
        // found carries the asked name, so it is the only child of that name
        // exactly when its name is unique among its siblings.
        if (!facts->m_UniqueName || facts->m_Offset < 0)
            return false;
        offset = facts->m_Offset;
    }
    else
    {
        bool fixedBefore = true;
        int32_t sameName = 0;
        for (TypeTreeIterator child = frame.m_StoredEntry.FirstChild(); !child.IsNull();
             child = NextStoredSibling(child))
        {
            if (NamesEqual(StoredFieldName(child), name))
                ++sameName;
            if (child.GetIndex() < found.GetIndex())
            {
                const TypeTreeEntry& entry = StoredEntry(child);
                if (!IsFixedSize(entry))
                    fixedBefore = false;
                else
                    offset += entry.m_ByteSize;
            }
        }
        if (!fixedBefore || sameName != 1)
            return false;
    }
    if (plan.m_SlotsUsed >= TolerantReadPlan::kMaxSlots / 2)
        return true;

    if (plan.m_Slots.size() == 0 || 2 * (plan.m_SlotsUsed + 1) > plan.m_Slots.size())
    {
        // The first table has room for a field per stored entry from the root
        // on (within the cap), so that learning a large tree does not rehash
        // its answers at every doubling.
        size_t capacity = 2 * plan.m_Slots.size();
        if (capacity == 0)
        {
            const size_t fields = std::min<size_t>(EntriesFrom(m_StoredRoot), TolerantReadPlan::kMaxSlots / 2);
            capacity = 64;
            while (capacity < 2 * fields)
                capacity *= 2;
        }
        dynamic_array<TolerantReadPlan::Slot> grown(kMemSerialization);
        if (!grown.Reserve(capacity))
            return true;
        grown.Resize(capacity);
        std::memset(static_cast<void*>(grown.data()), 0, capacity * sizeof(TolerantReadPlan::Slot));
        const uint32_t mask = static_cast<uint32_t>(capacity) - 1;
        for (const TolerantReadPlan::Slot& slot : plan.m_Slots)
        {
            if (slot.m_Name == nullptr)
                continue;
            uint32_t i = TolerantPlanHash(slot.m_Parent, slot.m_Name, slot.m_ParentTypeName) & mask;
            while (grown[i].m_Name != nullptr)
                i = (i + 1) & mask;
            grown[i] = slot;
        }
        plan.m_Slots = std::move(grown);
    }
    const uint32_t parent = frame.m_StoredEntry.GetIndex();
    const uint32_t mask = static_cast<uint32_t>(plan.m_Slots.size()) - 1;
    uint32_t i = TolerantPlanHash(parent, name, frame.m_WantedTypeName) & mask;
    while (plan.m_Slots[i].m_Name != nullptr)
        i = (i + 1) & mask;
    plan.m_Slots[i] = TolerantReadPlan::Slot{name, frame.m_WantedTypeName, parent, found.GetIndex(), offset};
    ++plan.m_SlotsUsed;
    return true;
}

const TolerantReadPlan::SiblingFacts* TolerantBinaryRead::SiblingFactsOf(const TypeTreeIterator& parent,
                                                                         const TypeTreeIterator& found)
{
    TolerantReadPlan& plan = *m_Plan;
    const TypeTree* tree = parent.GetTree();
    if (tree == nullptr || tree != plan.m_Tree || found.GetTree() != tree)
        return nullptr;
    const uint32_t entryCount = tree->EntryCount();
    dynamic_array<TolerantReadPlan::SiblingFacts>& facts = plan.m_SiblingFacts;
    if (facts.size() != entryCount)
    {
        facts.Clear();
        if (!facts.Reserve(entryCount))
            return nullptr;
        facts.Resize(entryCount);
        std::memset(static_cast<void*>(facts.data()), 0, entryCount * sizeof(TolerantReadPlan::SiblingFacts));
    }
    const uint32_t parentIndex = parent.GetIndex();
    if (parentIndex >= entryCount || found.GetIndex() >= entryCount)
        return nullptr;
    if (!facts[parentIndex].m_ChildrenKnown)
    {
        // Each child's offset is the running sum of the fixed sizes before it;
        // names are grouped by a hash of their text, and only names of one
        // hash are compared.
        dynamic_array<uint64_t>& keys = plan.m_NameKeys;
        keys.Clear();
        int64_t offset = 0;
        for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull(); child = NextStoredSibling(child))
        {
            const uint32_t index = child.GetIndex();
            facts[index].m_Offset = offset;
            facts[index].m_UniqueName = true;
            const TypeTreeEntry& entry = tree->GetEntry(index);
            if (offset >= 0)
                offset = IsFixedSize(entry) ? offset + entry.m_ByteSize : -1;
            const size_t before = keys.size();
            const char* childName = StoredFieldName(child);
            keys.PushBack((static_cast<uint64_t>(HashFNV1a32(childName, std::strlen(childName))) << 32) | index);
            if (keys.size() == before)
                return nullptr;
        }
        std::sort(keys.begin(), keys.end());
        for (size_t first = 0; first < keys.size();)
        {
            size_t end = first + 1;
            while (end < keys.size() && (keys[end] >> 32) == (keys[first] >> 32))
                ++end;
            for (size_t a = first; a + 1 < end; ++a)
            {
                const uint32_t indexA = static_cast<uint32_t>(keys[a]);
                const char* nameA = StoredFieldName(TypeTreeIterator(tree, indexA));
                for (size_t b = a + 1; b < end; ++b)
                {
                    const uint32_t indexB = static_cast<uint32_t>(keys[b]);
                    if (NamesEqual(nameA, StoredFieldName(TypeTreeIterator(tree, indexB))))
                        facts[indexA].m_UniqueName = facts[indexB].m_UniqueName = false;
                }
            }
            first = end;
        }
        facts[parentIndex].m_ChildrenKnown = true;
    }
    return &facts[found.GetIndex()];
}

const char* TolerantBinaryRead::PlanName(uint32_t reference) const
{
    // The reader's own plan outlives the trees it reads (it knows them by
    // content), so its names point into its copy of the names.
    const uint32_t offset = reference & ~kCommonStringReferenceBit;
    if ((reference & kCommonStringReferenceBit) != 0)
        return offset < kCommonTypeStringsSize ? CommonTypeStrings + offset : CommonEmptyString();
    if (m_Plan == &m_OwnPlan)
        return offset < m_OwnPlan.m_Strings.size() ? m_OwnPlan.m_Strings.data() + offset : CommonEmptyString();
    const TypeTree& tree = *m_StoredRoot.GetTree();
    return offset < tree.Strings().size() ? tree.Strings().data() + offset : CommonEmptyString();
}

void TolerantBinaryRead::RecordTraceStep(const TracedStep& step)
{
    dynamic_array<TracedStep>& trace = m_Plan->m_Trace;
    if (m_TraceNext < trace.size())
    {
        // The same question answered anew (its answer could not be taken from
        // the step) keeps the steps after it; another question drops them.
        TracedStep& old = trace[m_TraceNext];
        const bool sameQuestion = old.m_Name == step.m_Name && old.m_TypeName == step.m_TypeName &&
                                  old.m_ParentTypeName == step.m_ParentTypeName && old.m_Parent == step.m_Parent &&
                                  old.m_Flags == step.m_Flags;
        const bool sameAnswer =
            sameQuestion && old.m_Child == step.m_Child && old.m_FirstChild == step.m_FirstChild &&
            old.m_Found == step.m_Found && old.m_Offset == step.m_Offset && old.m_Result == step.m_Result &&
            old.m_StoredName == step.m_StoredName && old.m_StoredTypeName == step.m_StoredTypeName &&
            old.m_NameNeedsText == step.m_NameNeedsText && old.m_TypeNeedsText == step.m_TypeNeedsText &&
            old.m_Absent == step.m_Absent && old.m_Depth == step.m_Depth;
        if (!sameAnswer)
            m_Plan->NoteEdit();
        // The type that reads the same question again says so after it begins.
        const void* imageType = sameAnswer ? old.m_ImageType : nullptr;
        const TolerantRunLayout* runType = sameAnswer ? old.m_RunType : nullptr;
        old = step;
        old.m_ImageType = imageType;
        old.m_RunType = runType;
        if (!sameQuestion)
            trace.Resize(m_TraceNext + 1);
    }
    else if (m_TraceNext == trace.size() && m_TraceNext < TolerantReadPlan::kMaxSteps)
    {
        if (trace.size() == trace.capacity())
        {
            // An object asks about as many questions as its tree has entries:
            // the first room is for that many (within the cap) instead of
            // copying the steps at every doubling on the way there.
            size_t room = trace.size() < 32 ? 64 : 2 * trace.size();
            if (trace.size() == 0)
                room = std::max(room, std::min<size_t>(EntriesFrom(m_StoredRoot), TolerantReadPlan::kMaxSteps));
            if (!trace.Reserve(room))
                return;
        }
        trace.PushBack(step);
        m_Plan->NoteEdit();
    }
    else
    {
        return;
    }
    ++m_TraceNext;
}

uint16_t TolerantBinaryRead::ReadUInt16At(int64_t position)
{
    const uint16_t value = m_Cursor.ReadUInt16At(static_cast<uint64_t>(position));
    return NeedsSwap() ? __builtin_bswap16(value) : value;
}

uint32_t TolerantBinaryRead::ReadUInt32At(int64_t position)
{
    const uint32_t value = m_Cursor.ReadUInt32At(static_cast<uint64_t>(position));
    return NeedsSwap() ? __builtin_bswap32(value) : value;
}

uint64_t TolerantBinaryRead::ReadUInt64At(int64_t position)
{
    const uint64_t value = m_Cursor.ReadUInt64At(static_cast<uint64_t>(position));
    return NeedsSwap() ? __builtin_bswap64(value) : value;
}

void TolerantBinaryRead::MarkFailed()
{
    if (m_Failed)
        return;
    m_Failed = true;
    // The cursor's own range report names the stream; a span that reaches past
    // the object's stored end fails its range test by construction.
    if (m_Cursor.GetReader() != nullptr && !m_Cursor.HasFailed())
    {
        const uint64_t end = m_Cursor.GetRangeEnd();
        m_Cursor.CheckRange(end, 1);
    }
}

void TolerantBinaryRead::SkipStoredEntry(const TypeTreeIterator& entry, int64_t& position)
{
    const TypeTreeEntry& stored = StoredEntry(entry);
    const int64_t end = GetStoredEnd();
    if (stored.m_ByteSize < -1)
    {
        MarkFailed();
        position = end;
        return;
    }
    if (stored.m_ByteSize != -1 && (stored.m_MetaFlag & kMetaFlagAnyChildAligns) == 0)
    {
        position += stored.m_ByteSize;
    }
    else if (stored.m_IsArray != 0)
    {
        const int32_t count = static_cast<int32_t>(ReadUInt32At(position));
        position += 4;
        const TypeTreeIterator size = entry.FirstChild();
        const TypeTreeIterator element = size.IsNull() ? TypeTreeIterator() : NextStoredSibling(size);
        const int64_t remaining = position < end ? end - position : 0;
        if (count < 0 || count > remaining)
        {
            MarkFailed();
            position = end;
            return;
        }
        if (count > 0 && !element.IsNull())
        {
            const TypeTreeEntry& elementEntry = StoredEntry(element);
            if (IsFixedSize(elementEntry))
            {
                const int64_t bytes = static_cast<int64_t>(count) * elementEntry.m_ByteSize;
                if (bytes > remaining)
                {
                    MarkFailed();
                    position = end;
                    return;
                }
                position += bytes;
            }
            else
            {
                for (int32_t i = 0; i < count; ++i)
                    SkipStoredEntry(element, position);
            }
        }
    }
    else
    {
        for (TypeTreeIterator child = entry.FirstChild(); !child.IsNull(); child = NextStoredSibling(child))
            SkipStoredEntry(child, position);
    }
    if ((stored.m_MetaFlag & kMetaFlagAlignAfter) != 0)
        position = (position + 3) & ~int64_t(3);
}

bool TolerantBinaryRead::FindStoredChild(TolerantReadFrame& frame, const char* name, TypeTreeIterator& found,
                                         int64_t& position)
{
    // First pass: from the child after the last one found, so fields read in
    // stored order cost one comparison each.
    TypeTreeIterator child = frame.m_NextChild;
    int64_t childPosition = frame.m_NextChildPosition;
    while (!child.IsNull())
    {
        if (NamesEqual(StoredFieldName(child), name))
        {
            found = child;
            position = childPosition;
            return true;
        }
        SkipStoredEntry(child, childPosition);
        child = NextStoredSibling(child);
    }

    // Second pass from the first child, also under the former names.
    const FieldRenameSet* formerNames = FindFieldRenames(GetFieldRenameTable(), frame.m_WantedTypeName, name);
    childPosition = frame.m_Position;
    for (child = frame.m_StoredEntry.FirstChild(); !child.IsNull(); child = NextStoredSibling(child))
    {
        const char* storedName = StoredFieldName(child);
        if (NamesEqual(storedName, name) || (formerNames != nullptr && formerNames->count(storedName) != 0))
        {
            found = child;
            position = childPosition;
            return true;
        }
        SkipStoredEntry(child, childPosition);
    }
    return false;
}

namespace
{
constexpr uint32_t kNoStoredSibling = UINT32_MAX;

// next[i] is the next entry after i on i's level before the level drops below
// it, found in one pass from the back.
bool MakeNextSiblings(const TypeTree& tree, dynamic_array<uint32_t>& next)
{
    const uint32_t count = tree.EntryCount();
    if (!next.Reserve(count))
        return false;
    next.Resize(count);
    // nearest[level]: the first entry after i on that level with nothing on a
    // lower level between; valid for the levels below `deepest`.
    uint32_t nearest[256];
    uint32_t deepest = 0;
    for (uint32_t i = count; i-- > 0;)
    {
        const uint32_t level = tree.GetEntry(i).m_Level;
        next[i] = level < deepest ? nearest[level] : kNoStoredSibling;
        for (uint32_t skipped = deepest; skipped < level; ++skipped)
            nearest[skipped] = kNoStoredSibling;
        nearest[level] = i;
        // Entries after i on deeper levels are cut off by i from everything
        // before it.
        deepest = level + 1;
    }
    return true;
}
} // namespace

TypeTreeIterator TolerantBinaryRead::NextStoredSibling(const TypeTreeIterator& entry)
{
    TolerantReadPlan& plan = *m_Plan;
    const TypeTree* tree = entry.GetTree();
    if (tree == nullptr || tree != plan.m_Tree)
        return entry.NextSibling();
    if (plan.m_NextSibling.size() != tree->EntryCount())
    {
        plan.m_NextSibling.Clear();
        if (!MakeNextSiblings(*tree, plan.m_NextSibling))
        {
            plan.m_NextSibling.Clear();
            return entry.NextSibling();
        }
    }
    const uint32_t index = entry.GetIndex();
    const uint32_t next = index < plan.m_NextSibling.size() ? plan.m_NextSibling[index] : kNoStoredSibling;
    return next == kNoStoredSibling ? TypeTreeIterator() : TypeTreeIterator(tree, next);
}

int64_t TolerantBinaryRead::ElementPosition(const TypeTreeIterator& element, int64_t position)
{
    TolerantArrayFrame* arrayFrame = GetCurrentArrayFrame();
    if (arrayFrame == nullptr)
        return position;
    const int32_t index = arrayFrame->m_ElementCounter++;
    const TypeTreeEntry& entry = StoredEntry(element);
    if (IsFixedSize(entry))
        return position + static_cast<int64_t>(index) * entry.m_ByteSize;

    int32_t current = 0;
    int64_t elementPosition = position;
    if (arrayFrame->m_CachedElementIndex <= index)
    {
        current = arrayFrame->m_CachedElementIndex;
        elementPosition = arrayFrame->m_CachedElementPosition;
    }
    for (; current < index; ++current)
        SkipStoredEntry(element, elementPosition);
    arrayFrame->m_CachedElementIndex = index;
    arrayFrame->m_CachedElementPosition = elementPosition;
    return elementPosition;
}

int32_t TolerantBinaryRead::BeginFieldSlow(const char* name, const char* typeName, BasicTypeConverter* outConverter,
                                           uint32_t flags)
{
    if (outConverter != nullptr)
        *outConverter = nullptr;
    m_LastFieldRead = false;

    if (m_FrameCount == 0)
    {
        if (m_StoredRoot.IsNull())
            return 0;
        const bool rootNamed = NamesEqual(StoredFieldName(m_StoredRoot), name);
        if (!rootNamed)
            EngineLog("name != m_OldBaseType.Name()", 0, __FILE__, __LINE__, kLogModeError);
        TolerantReadPlan& plan = *m_Plan;
        if (plan.m_RootName != name || plan.m_RootTypeName != typeName)
        {
            plan.NoteEdit();
            plan.m_RootName = name;
            plan.m_RootTypeName = typeName;
            plan.m_RootCompilable = rootNamed && IsProgramConstantText(name) && IsProgramConstantText(typeName);
            plan.m_RootRunType = nullptr;
        }
        TolerantReadFrame* root = PushFrame();
        if (root == nullptr)
            return 0;
        root->m_StoredEntry = m_StoredRoot;
        root->m_WantedTypeName = typeName;
        root->m_Position = m_RootPosition;
        root->m_ExpectedVersion = 1;
        root->m_NextChildPosition = m_RootPosition;
        root->m_NextChild = m_StoredRoot.FirstChild();
        return kFieldFound;
    }

    TolerantReadFrame& frame = m_Frames[m_FrameCount - 1];
    const uint32_t parent = frame.m_StoredEntry.GetIndex();
    TypeTreeIterator found;
    int64_t position = 0;
    bool plannable = FindPlannedChild(frame, name, found, position);
    if (!plannable)
    {
        if (!FindStoredChild(frame, name, found, position))
        {
            TracedStep step{};
            step.m_Name = name;
            step.m_TypeName = typeName;
            step.m_ParentTypeName = frame.m_WantedTypeName;
            step.m_Parent = parent;
            step.m_Flags = flags;
            step.m_Child = kNoTracedChild;
            step.m_FirstChild = kNoTracedChild;
            step.m_Found = kNoTracedChild;
            step.m_Absent = true;
            step.m_NameNeedsText = !IsProgramConstantText(name);
            step.m_TypeNeedsText = !IsProgramConstantText(typeName);
            step.m_Depth = static_cast<uint32_t>(m_FrameCount);
            RecordTraceStep(step);
            return 0;
        }
        plannable = RememberChild(frame, name, found);
    }
    frame.m_NextChild = found;
    frame.m_NextChildPosition = position;
    const int64_t offset = position - frame.m_Position;

    // Inside an array every child after "size" is an element; the frame's
    // counter says which one is begun.
    // (The first child is always the entry right after its parent.)
    const bool inArray = StoredEntry(frame.m_StoredEntry).m_IsArray != 0;
    const uint32_t depth = static_cast<uint32_t>(m_FrameCount);
    if (inArray && found.GetIndex() != parent + 1)
        position = ElementPosition(found, position);

    const char* parentTypeName = frame.m_WantedTypeName;
    const int32_t result = EnterField(found, typeName, position, outConverter, flags); // invalidates frame
    const bool traced = plannable && !inArray && result > 0;
    const TypeTreeIterator firstChild = StoredFirstChild(found);
    TracedStep step{};
    step.m_Name = name;
    step.m_TypeName = typeName;
    step.m_ParentTypeName = parentTypeName;
    step.m_Parent = parent;
    step.m_Flags = flags;
    step.m_Child = traced ? found.GetIndex() : kNoTracedChild;
    step.m_FirstChild = firstChild.IsNull() ? kNoTracedChild : firstChild.GetIndex();
    step.m_Found = found.GetIndex();
    // Only an answered step has a fixed distance from its parent (the others
    // may lie behind stored sizes); kept for those alone, so that objects
    // whose sizes differ replay the same steps.
    step.m_Offset = traced ? offset : 0;
    step.m_Result = result;
    step.m_Depth = depth;
    step.m_NameNeedsText = !IsProgramConstantText(name);
    step.m_TypeNeedsText = !IsProgramConstantText(typeName);
    if (traced)
    {
        // A structure takes any stored type (no stored type to compare), but
        // the type name it asked for keys its members' former names: the
        // compiled table compares it by pointer.
        const TypeTreeEntry& entry = StoredEntry(found);
        step.m_StoredName = PlanName(entry.m_NameStrOffset);
        if ((flags & kTolerantCompoundField) == 0)
            step.m_StoredTypeName = PlanName(entry.m_TypeStrOffset);
    }
    RecordTraceStep(step);
    return result;
}

int32_t TolerantBinaryRead::EnterField(const TypeTreeIterator& found, const char* typeName, int64_t position,
                                       BasicTypeConverter* outConverter, uint32_t flags)
{
    TolerantReadFrame* next = PushFrame();
    if (next == nullptr)
        return 0;
    next->m_StoredEntry = found;
    next->m_WantedTypeName = typeName;
    next->m_Position = position;
    next->m_ExpectedVersion = 1;
    next->m_NextChildPosition = position;
    next->m_NextChild = StoredFirstChild(found);

    const TypeTreeEntry& stored = StoredEntry(found);
    if ((flags & kTolerantCompoundField) != 0 || NamesEqual(StoredTypeName(found), typeName))
    {
        if (stored.m_ByteSize == -1)
            return kFieldFound;
        return (stored.m_MetaFlag & kAlignFlags) == 0 ? kFieldFoundFixedSize : kFieldFound;
    }
    if (outConverter != nullptr)
        *outConverter = FindBasicTypeConverter(StoredTypeName(found), typeName);
    return -1;
}

TolerantReadFrame* TolerantBinaryRead::PushFrame()
{
    if (m_FrameCount == m_Frames.size())
    {
        const size_t grown = m_FrameCount < 32 ? 64 : 2 * m_FrameCount;
        if (!m_Frames.Reserve(grown))
            return nullptr;
        m_Frames.Resize(grown);
    }
    TolerantReadFrame* frame = &m_Frames[m_FrameCount++];
    *frame = TolerantReadFrame{};
    return frame;
}

int32_t TolerantBinaryRead::BeginCompiledFieldOther(const char* name, const char* typeName, uint32_t flags)
{
    const size_t depth = m_FrameCount;
    const CompiledField* field = depth == 0 ? nullptr : MatchCompiledField(name, typeName, flags);
    if (field == nullptr)
    {
        LeaveCompiledTable();
        return -1;
    }
    const uint32_t index = static_cast<uint32_t>(field - m_Compiled);
    m_CompiledNext = field + 1;
    if (field->m_Result <= 0)
    {
        if (field->m_SkipSiblings != 0)
            SkipCompiledSiblings();
        return 0;
    }
    TolerantReadFrame& next = m_Frames[depth];
    next.m_Position = m_RunStarts[field->m_Run] + field->m_Offset;
    next.m_ExpectedVersion = 1;
    next.m_CompiledEntry = index;
    m_FrameCount = depth + 1;
    return field->m_Result;
}

void TolerantBinaryRead::SkipCompiledSiblings()
{
    // The steps' lookup of a field not stored skips the children after the
    // last one found and then all of them from the first: a child whose count
    // or size is damaged fails the read there, which skipping all of them from
    // the parent's data does too. (Without it the table would read the values
    // after such a question from a read that the steps failed.)
    // (A count read past the data fails the cursor, not m_Failed: either is a
    // failed read.)
    if (m_FrameCount == 0)
        return;
    if (HasFailed())
    {
        LeaveCompiledTable();
        return;
    }
    const TolerantReadFrame& frame = m_Frames[m_FrameCount - 1];
    const TypeTreeIterator parent =
        frame.m_CompiledEntry == kCompiledRootEntry
            ? m_StoredRoot
            : TypeTreeIterator(m_StoredRoot.GetTree(), m_Compiled[frame.m_CompiledEntry].m_Child);
    int64_t position = frame.m_Position;
    for (TypeTreeIterator child = parent.FirstChild(); !child.IsNull() && !HasFailed();
         child = NextStoredSibling(child))
        SkipStoredEntry(child, position);
    // A failed read goes on as the steps go on: their answers after a failure
    // (where a lookup left its frame, how a value is read from a failed
    // cursor) are not the table's.
    if (HasFailed())
        LeaveCompiledTable();
}

void TolerantBinaryRead::LeaveCompiledTable()
{
    const CompiledField* table = m_Compiled;
    // The steps go on from the question the table stopped at (the table
    // follows them one to one).
    m_TraceNext = static_cast<size_t>(m_CompiledNext - table);
    m_Compiled = nullptr;
    m_CompiledNext = &s_NoCompiledField;
    const TypeTree* tree = m_StoredRoot.GetTree();
    for (size_t depth = 0; depth < m_FrameCount; ++depth)
    {
        TolerantReadFrame& frame = m_Frames[depth];
        if (frame.m_CompiledEntry == kCompiledRootEntry)
        {
            frame.m_StoredEntry = m_StoredRoot;
            frame.m_WantedTypeName = m_Plan->m_RootTypeName;
        }
        else
        {
            const CompiledField& field = table[frame.m_CompiledEntry];
            frame.m_StoredEntry = TypeTreeIterator(tree, field.m_Child);
            frame.m_WantedTypeName = field.m_TypeName;
        }
        // The last child found under the frame: the latest stored entry one
        // level deeper since the frame's own (the frame is still begun, so
        // every entry since is inside it).
        const size_t first = frame.m_CompiledEntry == kCompiledRootEntry
                                 ? static_cast<size_t>(m_CompiledRootStart - table)
                                 : frame.m_CompiledEntry + 1;
        uint32_t lastFound = kNoCompiledEntry;
        for (size_t i = m_TraceNext; i > first; --i)
        {
            const CompiledField& field = table[i - 1];
            if (field.m_Depth == depth + 1 && field.m_Result > 0)
            {
                lastFound = static_cast<uint32_t>(i - 1);
                break;
            }
        }
        if (lastFound == kNoCompiledEntry)
        {
            // As the frame was begun: its first stored child, at its data.
            if (frame.m_CompiledEntry == kCompiledRootEntry)
                frame.m_NextChild = m_StoredRoot.FirstChild();
            else if (table[frame.m_CompiledEntry].m_FirstChild == kNoTracedChild)
                frame.m_NextChild = TypeTreeIterator();
            else
                frame.m_NextChild = TypeTreeIterator(tree, table[frame.m_CompiledEntry].m_FirstChild);
            frame.m_NextChildPosition = frame.m_Position;
        }
        else
        {
            const CompiledField& found = table[lastFound];
            frame.m_NextChild = TypeTreeIterator(tree, found.m_Child);
            frame.m_NextChildPosition = m_RunStarts[found.m_Run] + found.m_Offset;
        }
    }
}

void TolerantBinaryRead::NoteImageType(const char* name, const char* typeName, const void* tag)
{
    // The step of the field just begun, from the steps (the compiled table's
    // entries were made from steps that had it).
    if (m_Compiled != nullptr || m_TraceNext == 0 || m_TraceNext > m_Plan->m_Trace.size())
        return;
    TracedStep& step = m_Plan->m_Trace[m_TraceNext - 1];
    if (step.m_Name != name || step.m_TypeName != typeName || step.m_Depth + 1 != m_FrameCount ||
        step.m_ImageType == tag)
        return;
    step.m_ImageType = tag;
    m_Plan->NoteEdit();
}

uint8_t TolerantBinaryRead::StoredRunStarts(const TypeTreeIterator& element, const TolerantRunLayout* layout,
                                            uint8_t residues, uint32_t& bound, uint32_t (&ends)[4])
{
    if (NeedsSwap() || element.IsNull())
        return 0;
    constexpr size_t kMaxQuestions = 128;
    TolerantRunQuestion questions[kMaxQuestions];
    int64_t maxEnd = 0;
    uint8_t starts = 0;
    for (uint32_t residue = 0; residue < 4; ++residue)
    {
        if ((residues & (1u << residue)) == 0)
            continue;
        const size_t asked = (*layout)(m_Options, residue, questions, kMaxQuestions);
        if (asked == 0 || asked == SIZE_MAX)
            return 0;
        // Walks the stored children as the lookups find them: each question
        // the next stored child under its structure, at the position the
        // skips of the children before it give (as SkipStoredEntry moves).
        TypeTreeIterator next[kTolerantRunMaxDepth + 1];
        int64_t position[kTolerantRunMaxDepth + 1];
        next[0] = StoredFirstChild(element);
        position[0] = residue;
        uint32_t level = 0;
        bool same = true;
        int64_t lastEnd = 0;
        for (size_t i = 0; i < asked; ++i)
        {
            const TolerantRunQuestion& question = questions[i];
            if (question.m_Depth == 0 || question.m_Depth > level + 1 || question.m_Depth > kTolerantRunMaxDepth)
                return 0;
            while (level + 1 > question.m_Depth)
            {
                // The structure closed had nothing stored beside its fields.
                if (!next[level].IsNull())
                    return 0;
                --level;
            }
            const TypeTreeIterator stored = next[level];
            if (stored.IsNull())
                return 0;
            const TypeTreeEntry& entry = StoredEntry(stored);
            if (entry.m_IsArray != 0 || entry.m_ByteSize < -1 ||
                ((entry.m_MetaFlag & kMetaFlagAlignAfter) != 0) != question.m_AlignAfter ||
                !NamesEqual(StoredFieldName(stored), question.m_Name) ||
                !NamesEqual(StoredTypeName(stored), question.m_TypeName))
                return 0;
            const int64_t at = position[level];
            // Where the lookup of the next sibling finds it.
            int64_t after = at;
            if (question.m_Size != 0)
            {
                if (question.m_Flags != kTolerantLeafField ||
                    entry.m_ByteSize != static_cast<int32_t>(question.m_Size) || !StoredFirstChild(stored).IsNull())
                    return 0;
                if (at - residue != question.m_Offset)
                    same = false;
                lastEnd = at - residue + question.m_Size;
                maxEnd = std::max(maxEnd, lastEnd);
                after = at + entry.m_ByteSize;
            }
            else
            {
                if (question.m_Flags != kTolerantCompoundField || i + 1 >= asked ||
                    questions[i + 1].m_Depth != question.m_Depth + 1)
                    return 0;
                // Skipped by its size unless a child aligns: the children then
                // take the place their own skips give.
                if (entry.m_ByteSize == -1 || (entry.m_MetaFlag & kMetaFlagAnyChildAligns) != 0)
                    return 0;
                after = at + entry.m_ByteSize;
            }
            if ((entry.m_MetaFlag & kMetaFlagAlignAfter) != 0)
                after = (after + 3) & ~int64_t(3);
            next[level] = stored.NextSibling();
            position[level] = after;
            if (question.m_Size == 0)
            {
                ++level;
                next[level] = StoredFirstChild(stored);
                position[level] = at;
            }
        }
        while (true)
        {
            if (!next[level].IsNull())
                return 0;
            if (level == 0)
                break;
            --level;
        }
        if (same)
        {
            starts |= static_cast<uint8_t>(1u << residue);
            ends[residue] = static_cast<uint32_t>(lastEnd);
        }
    }
    if (maxEnd <= 0 || maxEnd > INT32_MAX)
        return 0;
    bound = static_cast<uint32_t>(maxEnd);
    return starts;
}

void TolerantBinaryRead::NoteRunType(const char* name, const char* typeName, const TolerantRunLayout* layout)
{
    if (m_Compiled != nullptr)
        return;
    TolerantReadPlan& plan = *m_Plan;
    if (m_FrameCount == 1)
    {
        // The root, whose question is the plan's own.
        if (plan.m_RootName != name || plan.m_RootTypeName != typeName || plan.m_RootRunType == layout)
            return;
        plan.m_RootRunType = layout;
        plan.NoteEdit();
        return;
    }
    // The step of the field just begun (see NoteImageType).
    if (m_TraceNext == 0 || m_TraceNext > plan.m_Trace.size())
        return;
    TracedStep& step = plan.m_Trace[m_TraceNext - 1];
    if (step.m_Name != name || step.m_TypeName != typeName || step.m_Depth + 1 != m_FrameCount ||
        step.m_RunType == layout)
        return;
    step.m_RunType = layout;
    plan.NoteEdit();
}

const TypeTreeEntry* TolerantBinaryRead::CurrentStoredEntry() const
{
    if (m_FrameCount == 0)
        return nullptr;
    const TolerantReadFrame& frame = m_Frames[m_FrameCount - 1];
    if (m_Compiled == nullptr)
        return &frame.m_StoredEntry.Entry();
    if (frame.m_CompiledEntry == kCompiledRootEntry)
        return &m_StoredRoot.Entry();
    return &m_StoredRoot.GetTree()->GetEntry(m_Compiled[frame.m_CompiledEntry].m_Child);
}

int32_t TolerantBinaryRead::BeginArrayField(const char* name, const char* typeName, int32_t& count)
{
    // Arrays take their element positions from the frames.
    if (m_Compiled != nullptr)
        LeaveCompiledTable();
    if (BeginField(name, typeName, nullptr, kTolerantLeafField) == 0)
        return 0;

    BasicTypeConverter converter = nullptr;
    const int32_t sizeResult = BeginField(kTypeNameSize, kTypeNameInt, &converter, kTolerantLeafField);
    if (sizeResult != 0)
    {
        int32_t storedCount = count;
        const int64_t sizePosition = GetCurrentPosition();
        if (sizeResult > 0)
            storedCount = static_cast<int32_t>(ReadUInt32At(sizePosition));
        else if (converter != nullptr)
            converter(&storedCount, *this);
        EndField();

        // The count is outside input: it must fit into the object's remaining
        // bytes (each element takes at least the minimum its stored layout
        // allows, and at least one byte) before the caller sizes anything for it.
        const TypeTreeIterator element = m_Frames[m_FrameCount - 1].m_StoredEntry.FirstChild().NextSibling();
        int64_t elementSize = element.IsNull() ? 1 : MinimumStoredSize(element);
        if (elementSize < 1)
            elementSize = 1;
        const int64_t dataPosition = sizePosition + 4;
        const int64_t remaining = dataPosition < GetStoredEnd() ? GetStoredEnd() - dataPosition : 0;
        if (storedCount < 0 || storedCount > remaining / elementSize)
        {
            MarkFailed();
            storedCount = 0;
        }
        count = storedCount;
    }

    TolerantArrayFrame arrayFrame;
    arrayFrame.m_ElementCounter = 0;
    arrayFrame.m_CachedElementPosition = -1;
    arrayFrame.m_CachedElementIndex = kNoCachedElement;
    m_ArrayFrames.PushBack(arrayFrame);
    return 1;
}

bool TolerantBinaryRead::ReadCompiledArray(const char* elementTypeName, uint32_t elementSize, int32_t& count,
                                           int64_t& first)
{
    if (m_Compiled == nullptr)
        return false;
    const CompiledField& field = *m_CompiledNext;
    if (field.m_Name != kTypeNameArray || field.m_TypeName != kTypeNameArray ||
        (field.m_Key & ~TolerantReadPlan::kCompiledEarlierRun) !=
            (TolerantReadPlan::CompiledKey(m_FrameCount, kTolerantLeafField) | TolerantReadPlan::kCompiledStored) ||
        field.m_NewRun == 0 || field.m_ElementTypeName != elementTypeName || field.m_ElementSize != elementSize)
        return false;
    // The count at the array's data, checked as BeginArrayField checks it.
    const int64_t position = m_RunStarts[field.m_Run] + field.m_Offset;
    const int32_t stored = static_cast<int32_t>(ReadUInt32At(position));
    const int64_t data = position + 4;
    const int64_t remaining = data < GetStoredEnd() ? GetStoredEnd() - data : 0;
    m_CompiledNext = m_Compiled + field.m_ArrayEnd;
    m_LastFieldRead = true;
    first = data;
    if (stored < 0 || stored > remaining / elementSize)
    {
        // What follows lies where the full path's skip puts it (the object's
        // end): the steps find it.
        MarkFailed();
        count = 0;
        LeaveCompiledTable();
        return true;
    }
    int64_t next = data + static_cast<int64_t>(stored) * elementSize;
    if ((field.m_RunAlign & TolerantReadPlan::kRunAlignArray) != 0)
        next = (next + 3) & ~int64_t(3);
    if ((field.m_RunAlign & TolerantReadPlan::kRunAlignEnclosing) != 0)
        next = (next + 3) & ~int64_t(3);
    m_RunStarts[field.m_NewRun] = next;
    m_RunStart = next;
    // The fields after the array read in a span from its end.
    m_Cursor.OpenSpan(static_cast<uint64_t>(next));
    count = stored;
    return true;
}

void TolerantBinaryRead::EndArrayField()
{
    if (!m_ArrayFrames.empty())
        m_ArrayFrames.PopBack();
    EndField();
}

void TolerantBinaryRead::SetExpectedVersion(int32_t version)
{
    if (m_FrameCount != 0)
        m_Frames[m_FrameCount - 1].m_ExpectedVersion = version;
}

bool TolerantBinaryRead::IsCurrentVersion() const
{
    const TypeTreeEntry* entry = CurrentStoredEntry();
    return entry != nullptr && entry->m_Version == m_Frames[m_FrameCount - 1].m_ExpectedVersion;
}

bool TolerantBinaryRead::IsVersion(int32_t version) const
{
    const TypeTreeEntry* entry = CurrentStoredEntry();
    return entry != nullptr && entry->m_Version == version;
}

bool TolerantBinaryRead::IsVersionAtMost(int32_t version) const
{
    const TypeTreeEntry* entry = CurrentStoredEntry();
    return entry != nullptr && entry->m_Version <= version;
}

void TolerantBinaryRead::SetCurrentTypeName(const char* name)
{
    // The wanted type name keys the members' former names.
    if (m_Compiled != nullptr)
        LeaveCompiledTable();
    if (m_FrameCount != 0)
        m_Frames[m_FrameCount - 1].m_WantedTypeName = name;
}
