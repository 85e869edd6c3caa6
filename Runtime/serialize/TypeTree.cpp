/*
 * Builds, copies, reads, walks and compares type trees. A tree is a flat array of entries in
 * depth-first order, where m_Level alone tells the nesting, beside a buffer of NUL-terminated
 * names. Entries refer to names by offset, either into the common block or into the tree's own
 * buffer. A stored tree arrives as one block that is copied and then checked, or as nested nodes
 * added one by one through AddChild and the name setters. While a fill is open, names are found
 * through a hash index, which is rebuilt whenever the buffer is replaced. Iterators are a tree and
 * an index.
 */
#include "Runtime/serialize/TypeTree.h"

#include <cstring>
#include <functional>
#include <utility>

#include "Runtime/core/Assert.h"
#include "Runtime/core/Containers/CommonStrings.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/serialize/TransferTypeNames.h"

namespace
{
const char kHeaderInvalidMessage[] = "Fatal error while reading file. Header is invalid!";

uint32_t SwapUInt32(uint32_t value)
{
    return __builtin_bswap32(value);
}

uint16_t SwapUInt16(uint16_t value)
{
    return __builtin_bswap16(value);
}

// The common copy of a name, or null. The start-up index finds names by
// content; a pointer into the block is common by itself.
const char* FindCommonString(const char* name)
{
    // The address test comes first because it needs no search. While there is no index, only
    // pointers into the block count as common, and other names go to the tree's own buffer.
    if (IsCommonTypeString(name))
        return name;
    const CommonStringIndex* index = CommonStringIndexInstance();
    return index != nullptr ? index->Find(name) : nullptr;
}

// The same for a name whose length and hash are known.
const char* FindCommonString(const char* name, size_t length, uint32_t hash)
{
    if (IsCommonTypeString(name))
        return name;
    const CommonStringIndex* index = CommonStringIndexInstance();
    return index != nullptr ? index->FindHashed(name, length, hash) : nullptr;
}

// True when [offset, ...) of the buffer holds a NUL-terminated text.
bool IsTextInBuffer(const char* buffer, size_t size, uint32_t offset)
{
    // The range test has to come first: with an offset above size, size - offset would wrap round
    // to a huge search length.
    return offset < size && std::memchr(buffer + offset, 0, size - offset) != nullptr;
}
} // namespace

// Byte size -1 stands for a variable size. Both name offsets are 0 without the common bit, so they
// refer to the start of the tree's own buffer until SetTypeName and SetFieldName run; once that
// buffer holds text, an entry left like this would show the first name in it.
TypeTreeEntry TypeTreeEntry::MakeNew(uint8_t level)
{
    TypeTreeEntry entry;
    entry.m_Version = 1;
    entry.m_Level = level;
    entry.m_IsArray = 0;
    entry.m_TypeStrOffset = 0;
    entry.m_NameStrOffset = 0;
    entry.m_ByteSize = -1;
    entry.m_Index = -1;
    entry.m_MetaFlag = 0;
    return entry;
}

// ---------------------------------------------------------------------------
// The name index of an open fill

// Names are keyed by their FNV-1a hash and compared against the buffer, so the
// index holds no pointers into the buffer (which moves as it grows).
class TypeTree::NameIndex
{
public:
    explicit NameIndex(const StringBuffer& buffer)
    {
        // A tree that already holds names (a builder run on a filled tree) keeps
        // their first-occurrence offsets.
        size_t offset = 0;
        while (offset < buffer.size())
        {
            const void* nul = std::memchr(buffer.data() + offset, 0, buffer.size() - offset);
            if (nul == nullptr)
                break;
            const size_t length = static_cast<size_t>(static_cast<const char*>(nul) - (buffer.data() + offset));
            // For a buffer holding "ab", "c", "ab" the texts start at 0, 3 and 5. The third is
            // found at 0 and not added, so later lookups keep giving 0.
            if (Find(buffer, buffer.data() + offset, length) < 0)
                Add(buffer.data() + offset, length, static_cast<uint32_t>(offset));
            offset += length + 1;
        }
    }

    // The offset of an equal name in the buffer, or -1.
    int64_t Find(const StringBuffer& buffer, const char* name, size_t length) const
    {
        return Find(buffer, name, length, HashFNV1a32(name, length));
    }

    // The same with the name's HashFNV1a32 already computed.
    int64_t Find(const StringBuffer& buffer, const char* name, size_t length, uint32_t hash) const
    {
        if (m_Slots.empty())
            return -1;
        // The slot count is a power of two, so the mask picks the low bits of the hash. Since at
        // least half the slots are empty, the probe below is sure to meet an empty one and end.
        const size_t mask = m_Slots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask)
        {
            const Slot& slot = m_Slots[at];
            if (slot.offset == kEmptySlot)
                return -1;
            const uint32_t offset = slot.offset;
            // The remaining size must exceed length, not just equal it, so that both the compared
            // bytes and the terminator after them lie inside the buffer. The terminator test keeps
            // "ab" from matching a stored "abc".
            if (slot.hash == hash && buffer.size() - offset > length &&
                std::memcmp(buffer.data() + offset, name, length) == 0 && buffer[offset + length] == '\0')
                return offset;
        }
    }

    // Callers add a name only when Find did not find it.
    void Add(const char* name, size_t length, uint32_t offset) { AddHashed(offset, HashFNV1a32(name, length)); }

    // The same with the name's HashFNV1a32 already computed.
    void AddHashed(uint32_t offset, uint32_t hash)
    {
        // Keeps the table at most half full: with 32 slots the 17th name gives 34 > 32 and doubles
        // it to 64. The first name finds no slots, so 2 > 0 creates the initial 32.
        if ((m_Count + 1) * 2 > m_Slots.size())
            Grow();
        Insert({hash, offset});
        ++m_Count;
    }

private:
    // Open addressing in one block, at most half full: a tree is filled once
    // per object written or read, and a node-based map cost an allocation per
    // name stored.
    struct Slot
    {
        uint32_t hash;
        uint32_t offset;
    };
    // Buffer offsets stay below bit 31 (the common-name bit).
    static constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

    // Needs a free slot and a name that is not in the table yet; it neither grows the table nor
    // looks for an equal entry.
    void Insert(const Slot& entry)
    {
        const size_t mask = m_Slots.size() - 1;
        size_t at = entry.hash & mask;
        while (m_Slots[at].offset != kEmptySlot)
            at = (at + 1) & mask;
        m_Slots[at] = entry;
    }

    void Grow()
    {
        // The stored hashes are enough to place the slots again under the wider mask, so growing
        // never reads the name buffer.
        dynamic_array<Slot> old(std::move(m_Slots));
        m_Slots = dynamic_array<Slot>(kMemTypeTree);
        m_Slots.ResizeFill(old.empty() ? 32 : old.size() * 2, Slot{0, kEmptySlot});
        for (const Slot& slot : old)
            if (slot.offset != kEmptySlot)
                Insert(slot);
    }

    dynamic_array<Slot> m_Slots{kMemTypeTree};
    size_t m_Count = 0;
};

void TypeTree::BeginNameIndex()
{
    // Fills may nest. The outermost one builds the index from the names already stored, and inner
    // ones only raise the count, so each call needs its own EndNameIndex().
    if (m_NameIndexUsers++ == 0)
        m_NameIndex = VELTO_NEW(NameIndex, kMemTypeTree, m_StringBuffer);
}

void TypeTree::EndNameIndex()
{
    // Stops an unmatched call before the count is lowered below zero.
    if (!VELTO_ASSERT(m_NameIndexUsers > 0, "TypeTree::EndNameIndex(): no fill is open"))
        return;
    if (--m_NameIndexUsers == 0)
    {
        VELTO_DELETE(m_NameIndex, kMemTypeTree);
        m_NameIndex = nullptr;
    }
}

// ---------------------------------------------------------------------------
// TypeTree

TypeTree::TypeTree(MemoryLabel label)
    : m_Entries(label)
    , m_StringBuffer(label)
    , m_ByteOffsets(label)
    , m_MemLabel(label)
{
    // A new tree already has its root at level 0, which gives AddChild a first parent and the
    // nested read a node to fill.
    m_Entries.PushBack(TypeTreeEntry::MakeNew(0));
}

TypeTree::TypeTree(const TypeTree& other)
    : m_Entries(other.m_MemLabel)
    , m_StringBuffer(other.m_MemLabel)
    , m_ByteOffsets(other.m_MemLabel)
    , m_MemLabel(other.m_MemLabel)
{
    *this = other;
}

TypeTree::~TypeTree()
{
    // An index is still here only when a fill was never closed.
    if (m_NameIndex != nullptr)
        VELTO_DELETE(m_NameIndex, kMemTypeTree);
}

// Copies entries, names and byte offsets, but not m_MemLabel and not a fill open on the other
// tree. A fill open on this tree stays open and continues over the copied names.
TypeTree& TypeTree::operator=(const TypeTree& other)
{
    if (this != &other)
    {
        m_Entries = other.m_Entries;
        m_StringBuffer = other.m_StringBuffer;
        m_ByteOffsets = other.m_ByteOffsets;
        RebuildNameIndex();
    }
    return *this;
}

// Returns to the lone root that the constructor makes. An open fill stays open, with an index that
// no longer knows the old names.
void TypeTree::Reset()
{
    m_Entries.Clear();
    m_Entries.PushBack(TypeTreeEntry::MakeNew(0));
    m_StringBuffer.Clear();
    m_ByteOffsets.Clear();
    RebuildNameIndex();
}

void TypeTree::RebuildNameIndex()
{
    // An open fill whose buffer was replaced indexes the new buffer.
    if (m_NameIndex != nullptr)
    {
        VELTO_DELETE(m_NameIndex, kMemTypeTree);
        m_NameIndex = VELTO_NEW(NameIndex, kMemTypeTree, m_StringBuffer);
    }
}

// The copied entries keep offsets into the other tree's string buffer, so their names are right
// only once this tree holds the same buffer, as AssignStringBuffer() provides. The name index
// depends on the buffer alone and needs no rebuild here.
void TypeTree::AssignEntries(const TypeTree& other)
{
    if (this != &other)
        m_Entries = other.m_Entries;
}

void TypeTree::AssignStringBuffer(const TypeTree& other)
{
    if (this != &other)
    {
        m_StringBuffer = other.m_StringBuffer;
        RebuildNameIndex();
    }
}

// Appends at the end of the array, so the new entry is a child of parent only if parent is the
// last entry or an ancestor of it. With levels 0, 1, 2, a child of the root gives 0, 1, 2, 1; a
// child then added to index 1 would end up below index 3. Trees must therefore be filled depth
// first.
TypeTreeIterator TypeTree::AddChild(const TypeTreeIterator& parent)
{
    if (!VELTO_ASSERT(parent.GetTree() == this && parent.GetIndex() < m_Entries.size(),
                      "TypeTree::AddChild(): the parent is not an entry of this tree"))
        return TypeTreeIterator();
    const uint8_t level = static_cast<uint8_t>(m_Entries[parent.GetIndex()].m_Level + 1);
    // This can move the array, so a reference from GetEntry() must not be used after it. Iterators
    // hold an index and stay usable.
    m_Entries.PushBack(TypeTreeEntry::MakeNew(level));
    return TypeTreeIterator(this, static_cast<uint32_t>(m_Entries.size() - 1));
}

void TypeTree::SetTypeName(const TypeTreeIterator& entry, const char* name)
{
    StoreName(m_Entries[entry.GetIndex()].m_TypeStrOffset, name);
}

void TypeTree::SetFieldName(const TypeTreeIterator& entry, const char* name)
{
    StoreName(m_Entries[entry.GetIndex()].m_NameStrOffset, name);
}

void TypeTree::StoreName(uint32_t& reference, const char* name)
{
    // Without an open fill each new name scans the buffer from its start, which is why larger
    // fills are put between BeginNameIndex() and EndNameIndex().
    if (m_NameIndex == nullptr)
    {
        SetEntryString(reference, m_StringBuffer, name);
        return;
    }
    if (name == nullptr)
        name = CommonEmptyString();
    // A pointer into the block needs no hash: kTypeNameFloat lies at offset 161, so its reference
    // is 0x800000A1.
    if (IsCommonTypeString(name))
    {
        reference = static_cast<uint32_t>(name - CommonTypeStrings) | kCommonStringReferenceBit;
        return;
    }
    // One length and one hash serve the common names' index and the tree's.
    const size_t length = std::strlen(name);
    const uint32_t hash = HashFNV1a32(name, length);
    if (const char* common = FindCommonString(name, length, hash))
    {
        reference = static_cast<uint32_t>(common - CommonTypeStrings) | kCommonStringReferenceBit;
        return;
    }
    const int64_t found = m_NameIndex->Find(m_StringBuffer, name, length, hash);
    if (found >= 0)
    {
        reference = static_cast<uint32_t>(found);
        return;
    }
    const size_t start = m_StringBuffer.size();
    // Growing can move the buffer and so ends the life of pointers from GetEntryName(). The index
    // holds offsets, and reference lies in the entry array, so both stay valid.
    m_StringBuffer.Resize(start + length + 1);
    std::memcpy(m_StringBuffer.data() + start, name, length + 1);
    m_NameIndex->AddHashed(static_cast<uint32_t>(start), hash);
    reference = static_cast<uint32_t>(start);
}

// Stores a name without an index and in the same order of preference: the common block, then an
// equal text already in the buffer, then a new copy at its end.
void TypeTree::SetEntryString(uint32_t& reference, StringBuffer& buffer, const char* name)
{
    if (name == nullptr)
        name = CommonEmptyString();
    if (const char* common = FindCommonString(name))
    {
        reference = static_cast<uint32_t>(common - CommonTypeStrings) | kCommonStringReferenceBit;
        return;
    }
    const size_t length = std::strlen(name);
    const char* const data = buffer.data();
    size_t offset = 0;
    while (offset < buffer.size())
    {
        const void* nul = std::memchr(data + offset, 0, buffer.size() - offset);
        const size_t textLength = nul != nullptr ? static_cast<size_t>(static_cast<const char*>(nul) - (data + offset))
                                                 : buffer.size() - offset;
        // Only whole texts are candidates, so "bar" is appended even if "foobar" is stored. A tail
        // without a terminator never matches.
        if (nul != nullptr && textLength == length && std::memcmp(data + offset, name, length) == 0)
        {
            reference = static_cast<uint32_t>(offset);
            return;
        }
        // Steps over the terminator. After an unterminated tail this lands beyond the buffer's
        // size and ends the loop.
        offset += textLength + 1;
    }
    const size_t start = buffer.size();
    buffer.Resize(start + length + 1);
    std::memcpy(buffer.data() + start, name, length + 1);
    reference = static_cast<uint32_t>(start);
}

void TypeTree::SetByteOffset(const TypeTreeIterator& entry, int32_t offset)
{
    const uint32_t index = entry.GetIndex();
    // The array grows only as far as the highest entry that was given an offset. Setting entry 3
    // on an empty array makes four elements, the first three of them -1.
    if (index >= m_ByteOffsets.size())
        m_ByteOffsets.ResizeFill(index + 1, -1);
    m_ByteOffsets[index] = offset;
}

// An offset outside its block, or a text without a terminator, gives the common empty string. A
// pointer into the tree's own buffer holds only until that buffer grows or is replaced.
const char* TypeTree::GetEntryName(uint32_t reference) const
{
    const uint32_t offset = reference & ~kCommonStringReferenceBit;
    if ((reference & kCommonStringReferenceBit) != 0)
        return offset < kCommonTypeStringsSize ? CommonTypeStrings + offset : CommonEmptyString();
    if (!IsTextInBuffer(m_StringBuffer.data(), m_StringBuffer.size(), offset))
        return CommonEmptyString();
    return m_StringBuffer.data() + offset;
}

bool TypeTree::ValidateNameReferences() const
{
    // A name is inside the buffer when a terminator follows its offset, that
    // is when it starts at or before the buffer's last terminator: one search
    // for that instead of one per reference.
    const char* const data = m_StringBuffer.data();
    // Ends up one past the last terminator. For the five bytes 'a', 'b', NUL, 'c', 'd' it becomes
    // 3: offset 2 is a valid empty name, while offset 3 has no terminator and is refused. An empty
    // buffer gives 0 and refuses every reference into it.
    size_t textEnd = m_StringBuffer.size();
    while (textEnd > 0 && data[textEnd - 1] != '\0')
        --textEnd;
    for (const TypeTreeEntry& entry : m_Entries)
    {
        for (uint32_t reference : {entry.m_TypeStrOffset, entry.m_NameStrOffset})
        {
            const uint32_t offset = reference & ~kCommonStringReferenceBit;
            const bool valid =
                (reference & kCommonStringReferenceBit) != 0 ? offset < kCommonTypeStringsSize : offset < textEnd;
            if (!valid)
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading the stored forms

bool TypeTree::Read(const uint8_t*& cursor, const uint8_t* end, int32_t formatVersion, bool otherByteOrder)
{
    // Version 11 and those up to 9 take the nested form.
    if (formatVersion == 10 || formatVersion >= 12)
        return ReadFlatForm(cursor, end, otherByteOrder);
    return ReadNestedForm(cursor, end, formatVersion, otherByteOrder);
}

bool TypeTree::ReadFlatForm(const uint8_t*& cursor, const uint8_t* end, bool otherByteOrder)
{
    if (cursor == nullptr || end < cursor || end - cursor < 8)
        return false;
    const uint8_t* const start = cursor;
    uint32_t entryCount;
    uint32_t stringSize;
    std::memcpy(&entryCount, start, 4);
    std::memcpy(&stringSize, start + 4, 4);
    if (otherByteOrder)
    {
        entryCount = SwapUInt32(entryCount);
        stringSize = SwapUInt32(stringSize);
    }
    cursor = start + 8;

    const uint64_t available = static_cast<uint64_t>(end - start);
    // The sum is made in 64 bits, since in 32 bits a large stored count could wrap to a small size
    // and pass the test. A refusal here leaves the tree as it was, though the cursor has already
    // passed the two counts.
    const uint64_t needed = 8 + uint64_t(entryCount) * sizeof(TypeTreeEntry) + stringSize;
    if (needed > available)
        return false;

    m_Entries.Clear();
    m_Entries.Resize(entryCount, true);
    m_StringBuffer.Clear();
    m_StringBuffer.Resize(stringSize, true);
    if (m_Entries.size() != entryCount || m_StringBuffer.size() != stringSize)
        return false; // allocation failure, already reported
    if (entryCount != 0)
        std::memcpy(m_Entries.data(), cursor, size_t(entryCount) * sizeof(TypeTreeEntry));
    cursor += size_t(entryCount) * sizeof(TypeTreeEntry);
    if (stringSize != 0)
        std::memcpy(m_StringBuffer.data(), cursor, stringSize);
    cursor += stringSize;
    // Has to follow the copy of the names, because rebuilding scans the buffer's text.
    RebuildNameIndex();

    if (otherByteOrder)
    {
        // Must run before the references are checked, as the check reads the name offsets. m_Level
        // and m_IsArray are single bytes and have no byte order.
        for (TypeTreeEntry& entry : m_Entries)
        {
            entry.m_Version = static_cast<int16_t>(SwapUInt16(static_cast<uint16_t>(entry.m_Version)));
            entry.m_TypeStrOffset = SwapUInt32(entry.m_TypeStrOffset);
            entry.m_NameStrOffset = SwapUInt32(entry.m_NameStrOffset);
            entry.m_ByteSize = static_cast<int32_t>(SwapUInt32(static_cast<uint32_t>(entry.m_ByteSize)));
            entry.m_Index = static_cast<int32_t>(SwapUInt32(static_cast<uint32_t>(entry.m_Index)));
            entry.m_MetaFlag = SwapUInt32(entry.m_MetaFlag);
        }
    }

    // Every later name lookup trusts the references, so a tree whose names point
    // outside their buffers is refused here.
    if (!ValidateNameReferences())
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "%s", kHeaderInvalidMessage);
        return false;
    }
    return true;
}

namespace
{
// One nested-form read: the bytes, the byte order and the format version.
struct NestedReader
{
    const uint8_t* cursor;
    const uint8_t* end;
    int32_t formatVersion;
    bool swap;

    bool ReadInt32(int32_t& value)
    {
        // Compares the bytes left instead of forming cursor + 4, which could lie beyond the data.
        // On failure neither the cursor nor value changes.
        if (end - cursor < 4)
            return false;
        uint32_t raw;
        std::memcpy(&raw, cursor, 4);
        cursor += 4;
        value = static_cast<int32_t>(swap ? SwapUInt32(raw) : raw);
        return true;
    }

    // The name's text inside the data; null when its NUL is missing.
    const char* ReadName()
    {
        const void* nul = std::memchr(cursor, 0, static_cast<size_t>(end - cursor));
        if (nul == nullptr)
            return nullptr;
        const char* text = reinterpret_cast<const char*>(cursor);
        cursor = static_cast<const uint8_t*>(nul) + 1;
        return text;
    }
};

// Reads one node and then its children, recursively. After the two names come 32-bit values: size,
// index, array flag, version, meta flags and child count, 24 bytes in all. Format 2 has one more
// after the size, making 28; format 3 lacks the index and the meta flags, making 16, and those
// fields keep the -1 and 0 of a new entry.
bool ReadNestedNode(TypeTree& tree, const TypeTreeIterator& node, NestedReader& reader, uint32_t depth)
{
    const char* typeName = reader.ReadName();
    const char* fieldName = typeName != nullptr ? reader.ReadName() : nullptr;
    if (fieldName == nullptr)
        return false;
    // Older files spell the 32-bit integers by their sized names.
    if (std::strcmp(typeName, "SInt32") == 0)
        typeName = kTypeNameInt;
    else if (std::strcmp(typeName, "UInt32") == 0)
        typeName = kTypeNameUnsignedInt;
    // Both names may still point into the data being read. The tree keeps only references, copying
    // a text into its own buffer when it is not a common name.
    tree.SetTypeName(node, typeName);
    tree.SetFieldName(node, fieldName);

    // Valid only until the first AddChild() below, so every field has to be set before the
    // children are read.
    TypeTreeEntry& entry = tree.GetEntry(node);
    const int32_t version = reader.formatVersion;
    int32_t value = 0;
    if (!reader.ReadInt32(value))
        return false;
    entry.m_ByteSize = value;
    // The extra value of format 2 is read to move the cursor and is then dropped.
    if (version == 2 && !reader.ReadInt32(value))
        return false;
    if (version != 3)
    {
        if (!reader.ReadInt32(value))
            return false;
        entry.m_Index = value;
    }
    if (!reader.ReadInt32(value))
        return false;
    entry.m_IsArray = static_cast<uint8_t>(value);
    if (!reader.ReadInt32(value))
        return false;
    entry.m_Version = static_cast<int16_t>(value);
    if (version != 3)
    {
        if (!reader.ReadInt32(value))
            return false;
        entry.m_MetaFlag = static_cast<uint32_t>(value);
    }
    int32_t childCount = 0;
    if (!reader.ReadInt32(childCount))
        return false;
    // The cast makes a negative count compare as a very large one. The depth limit bounds the
    // recursion.
    if (static_cast<uint32_t>(childCount) > TypeTree::kMaxNestedChildCount || depth >= TypeTree::kMaxNestedDepth)
    {
        EngineLogFormat(__FILE__, __LINE__, kLogModeError, "%s", kHeaderInvalidMessage);
        return false;
    }
    for (int32_t i = 0; i < childCount; ++i)
    {
        // Each child is read with its whole subtree before the next one is added, which gives the
        // depth-first order that AddChild() relies on.
        const TypeTreeIterator child = tree.AddChild(node);
        if (!ReadNestedNode(tree, child, reader, depth + 1))
            return false;
    }
    return true;
}
} // namespace

// Fills the existing root and appends the rest, so the tree should hold nothing but its root, as
// after construction or Reset().
bool TypeTree::ReadNestedForm(const uint8_t*& cursor, const uint8_t* end, int32_t formatVersion, bool otherByteOrder)
{
    if (cursor == nullptr || end < cursor || m_Entries.empty())
        return false;
    NestedReader reader{cursor, end, formatVersion, otherByteOrder};
    // Data that ends inside a node (or a name without its NUL) fails like a flat
    // form longer than the data: quietly, the caller rejects the metadata.
    BeginNameIndex();
    const bool ok = ReadNestedNode(*this, Root(), reader, 0);
    EndNameIndex();
    // Set on failure too, to where reading stopped; the entries read so far then remain in the
    // tree.
    cursor = reader.cursor;
    return ok;
}

// ---------------------------------------------------------------------------
// Walking

const TypeTreeEntry& TypeTreeIterator::Entry() const
{
    // What a null or stale iterator reads: an unnamed entry of variable size.
    static const TypeTreeEntry kNoEntry = TypeTreeEntry::MakeNew(0);
    if (!VELTO_ASSERT(m_Tree != nullptr, "TypeTreeIterator::Entry(): null iterator"))
        return kNoEntry;
    if (!VELTO_ASSERT(m_Index < m_Tree->EntryCount(), "TypeTreeIterator::Entry(): index %u out of range (%u entries)",
                      m_Index, m_Tree->EntryCount()))
        return kNoEntry;
    return m_Tree->GetEntry(m_Index);
}

const char* TypeTreeIterator::TypeName() const
{
    const TypeTreeEntry& entry = Entry();
    return m_Tree != nullptr ? m_Tree->GetEntryName(entry.m_TypeStrOffset) : "";
}

const char* TypeTreeIterator::FieldName() const
{
    const TypeTreeEntry& entry = Entry();
    return m_Tree != nullptr ? m_Tree->GetEntryName(entry.m_NameStrOffset) : "";
}

// The iterator must belong to a tree. Entries beyond the end of the sparse offset array read as
// -1, the same as those skipped when it was filled.
int32_t TypeTreeIterator::ByteOffset() const
{
    const TypeTree::ByteOffsetArray& offsets = m_Tree->ByteOffsets();
    return m_Index < offsets.size() ? offsets[m_Index] : -1;
}

// In depth-first order a first child can only be the very next entry, one level deeper. With
// levels 0, 1, 2, 2, 1 the root's first child is index 1, and index 3 has none because index 4 is
// shallower.
TypeTreeIterator TypeTreeIterator::FirstChild() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const uint32_t next = m_Index + 1;
    if (next < m_Tree->EntryCount() && m_Tree->GetEntry(next).m_Level == Entry().m_Level + 1)
        return TypeTreeIterator(m_Tree, next);
    return TypeTreeIterator();
}

// Passes over deeper entries, which belong to this one's subtree, and stops at a shallower one,
// where the parent's subtree ends. With levels 0, 1, 2, 2, 1 index 1 leads to index 4, and index 3
// to null. The cost grows with the size of the subtree skipped.
TypeTreeIterator TypeTreeIterator::NextSibling() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const uint8_t level = Entry().m_Level;
    const uint32_t count = m_Tree->EntryCount();
    for (uint32_t i = m_Index + 1; i < count; ++i)
    {
        const uint8_t other = m_Tree->GetEntry(i).m_Level;
        if (other == level)
            return TypeTreeIterator(m_Tree, i);
        if (other < level)
            break;
    }
    return TypeTreeIterator();
}

TypeTreeIterator TypeTreeIterator::Parent() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    const uint8_t level = Entry().m_Level;
    if (level == 0)
        return TypeTreeIterator();
    // The nearest earlier entry one level up is the parent; siblings and their subtrees in between
    // are at this level or deeper.
    for (uint32_t i = m_Index; i-- > 0;)
    {
        if (m_Tree->GetEntry(i).m_Level == level - 1)
            return TypeTreeIterator(m_Tree, i);
    }
    return TypeTreeIterator();
}

// Returns the entry itself when no sibling follows it.
TypeTreeIterator TypeTreeIterator::LastSibling() const
{
    if (m_Tree == nullptr)
        return TypeTreeIterator();
    TypeTreeIterator last = *this;
    for (TypeTreeIterator next = NextSibling(); !next.IsNull(); next = next.NextSibling())
        last = next;
    return last;
}

// Follows field names separated by dots, starting among the children of this entry. For "a.b" it
// looks for a child "a" and then for "b" below it. The first child with a matching name is taken
// at each step, without going back to try a later one of the same name.
TypeTreeIterator TypeTreeIterator::FindByPath(const char* path) const
{
    if (m_Tree == nullptr || path == nullptr)
        return TypeTreeIterator();
    TypeTreeIterator node = *this;
    const char* segment = path;
    for (;;)
    {
        const char* dot = std::strchr(segment, '.');
        const size_t length = dot != nullptr ? static_cast<size_t>(dot - segment) : std::strlen(segment);
        TypeTreeIterator match;
        for (TypeTreeIterator child = node.FirstChild(); !child.IsNull(); child = child.NextSibling())
        {
            const char* name = child.FieldName();
            // The segment has no NUL within length, so an equal prefix proves that the name has at
            // least length characters and name[length] can be read. It must be the terminator, or
            // "a" would match "ab".
            if (std::strncmp(name, segment, length) == 0 && name[length] == '\0')
            {
                match = child;
                break;
            }
        }
        // Either a segment was not found, and match is null, or this was the last segment.
        if (match.IsNull() || dot == nullptr)
            return match;
        node = match;
        segment = dot + 1;
    }
}

// ---------------------------------------------------------------------------
// Comparison

namespace
{
bool NamesEqual(const TypeTree& treeA, uint32_t a, const TypeTree& treeB, uint32_t b)
{
    // Two common references name the same text exactly when their offsets agree. Otherwise the
    // texts are compared, since offsets into different buffers say nothing about each other.
    if ((a & kCommonStringReferenceBit) != 0 && (b & kCommonStringReferenceBit) != 0)
        return a == b;
    return std::strcmp(treeA.GetEntryName(a), treeB.GetEntryName(b)) == 0;
}

// The end of the entries below root when each of them lies at most one level
// deeper than the entry before it, as a builder and a checked read make them:
// then the subtree is exactly those entries in order, and two subtrees are
// equal when their entries are, pairwise. False for any other layout.
bool WellFormedSubtreeEnd(const TypeTree& tree, uint32_t root, uint32_t& end)
{
    const TypeTree::EntryArray& entries = tree.Entries();
    const uint32_t count = static_cast<uint32_t>(entries.size());
    if (root >= count)
        return false;
    const uint32_t rootLevel = entries[root].m_Level;
    uint32_t previous = rootLevel;
    uint32_t index = root + 1;
    for (; index < count; ++index)
    {
        const uint32_t level = entries[index].m_Level;
        if (level <= rootLevel)
            break;
        // A step down of more than one level leaves entries that FirstChild() does not reach, so
        // pairwise comparison could differ from the walk. Levels 0, 2 are refused; 0, 1, 2, 1
        // pass, since a step back up may be of any size.
        if (level > previous + 1)
            return false;
        previous = level;
    }
    end = index;
    return true;
}

// Compares the entries alone, without their children. m_Index, m_IsArray and the meta flags other
// than the alignment flag are left out, so trees that differ only in those are equal. The integers
// come first because the names may need a text comparison.
bool EntryFieldsEqual(const TypeTree& treeA, const TypeTreeEntry& ea, const TypeTree& treeB, const TypeTreeEntry& eb)
{
    return ea.m_ByteSize == eb.m_ByteSize && ea.m_Version == eb.m_Version &&
           NamesEqual(treeA, ea.m_NameStrOffset, treeB, eb.m_NameStrOffset) &&
           NamesEqual(treeA, ea.m_TypeStrOffset, treeB, eb.m_TypeStrOffset) &&
           ((ea.m_MetaFlag ^ eb.m_MetaFlag) & kTypeTreeAlignBytesFlag) == 0;
}

bool SubtreesEqualByWalking(const TypeTreeIterator& a, const TypeTreeIterator& b);
} // namespace

bool TypeTreeEntriesEqual(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    // One pass over both entry arrays; the walk by first child and next
    // sibling rescans each subtree once per level above it.
    const TypeTree& treeA = *a.GetTree();
    const TypeTree& treeB = *b.GetTree();
    uint32_t endA = 0;
    uint32_t endB = 0;
    // If either subtree has an irregular layout, both are walked, so that the two sides are judged
    // by the same rule.
    if (!WellFormedSubtreeEnd(treeA, a.GetIndex(), endA) || !WellFormedSubtreeEnd(treeB, b.GetIndex(), endB))
        return SubtreesEqualByWalking(a, b);
    const uint32_t count = endA - a.GetIndex();
    if (count != endB - b.GetIndex())
        return false;
    const TypeTreeEntry* entryA = treeA.Entries().data() + a.GetIndex();
    const TypeTreeEntry* entryB = treeB.Entries().data() + b.GetIndex();
    // The subtrees may sit at different depths: roots at levels 1 and 3 give a shift of 2, which
    // every later pair must show as well. With the same order and the same relative levels, the
    // two have the same shape.
    const int32_t levelShift = int32_t(entryB->m_Level) - int32_t(entryA->m_Level);
    for (uint32_t i = 0; i < count; ++i)
    {
        if (int32_t(entryB[i].m_Level) - int32_t(entryA[i].m_Level) != levelShift ||
            !EntryFieldsEqual(treeA, entryA[i], treeB, entryB[i]))
            return false;
    }
    return true;
}

namespace
{
// Any layout, the entries a walk from a and b reaches.
bool SubtreesEqualByWalking(const TypeTreeIterator& a, const TypeTreeIterator& b)
{
    if (a.IsNull() || b.IsNull())
        return a.IsNull() && b.IsNull();
    if (!EntryFieldsEqual(*a.GetTree(), a.Entry(), *b.GetTree(), b.Entry()))
        return false;
    TypeTreeIterator childA = a.FirstChild();
    TypeTreeIterator childB = b.FirstChild();
    // Children are paired by position, so the same fields in another order are not equal.
    while (!childA.IsNull() && !childB.IsNull())
    {
        if (!SubtreesEqualByWalking(childA, childB))
            return false;
        childA = childA.NextSibling();
        childB = childB.NextSibling();
    }
    // Both lists must end together; a child left over on one side makes the subtrees differ.
    return childA.IsNull() && childB.IsNull();
}
} // namespace
