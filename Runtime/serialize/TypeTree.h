#pragma once
// Type trees: the stored layout of one class, one entry per transferred field in
// depth-first pre-order (a node is followed by all its descendants, then by its
// next sibling; entry 0 is the root). Walking needs no child pointers: first
// child, next sibling and parent follow from the levels of neighbouring entries.
//
// Names are references: bit 31 set means a byte offset into CommonTypeStrings,
// clear means a byte offset into the tree's own string buffer. Common names
// therefore compare by position, and the tree's own names are stored once each.
//
// Lifetime and threads: a tree is created (root only), filled by one builder run
// or one read on one thread, and afterwards only read, so finished trees may be
// shared between threads. No locks.
//
// Outside input: trees read from files are checked before use. Every name
// reference must lie inside its buffer and name a NUL-terminated text; the nested
// form is bounded in child count (5000), depth (50 levels) and by the end of the
// data. A failed read leaves the tree partly filled; the caller discards it.
#include <cstddef>
#include <cstdint>

#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/memory/MemoryLabels.h"

class TypeTree;

// Field meta flags that type trees themselves interpret.
enum TypeTreeMetaFlags : uint32_t
{
    kTypeTreeAlignBytesFlag = 0x4000,     // the stream is padded to 4 after this field
    kTypeTreeAnyChildAlignsFlag = 0x8000, // some descendant carries 0x4000; never inherited
};

inline constexpr uint32_t kCommonStringReferenceBit = 0x80000000u;

// One node; 24 bytes, the same layout in memory and in the flat stored form.
struct TypeTreeEntry
{
    int16_t m_Version;
    uint8_t m_Level;
    uint8_t m_IsArray;
    uint32_t m_TypeStrOffset; // name reference of the type name
    uint32_t m_NameStrOffset; // name reference of the field name
    int32_t m_ByteSize;       // -1 when variable
    int32_t m_Index;          // running number in stream order; -1 when none
    uint32_t m_MetaFlag;

    // The values of a new entry at the given level.
    static TypeTreeEntry MakeNew(uint8_t level);
};
static_assert(sizeof(TypeTreeEntry) == 24, "TypeTreeEntry is a stored layout");

// {tree, entry index}. The null iterator has no tree; every walking operation
// answers the null iterator when there is no such entry.
class TypeTreeIterator
{
public:
    TypeTreeIterator()
        : m_Tree(nullptr)
        , m_Index(0)
    {
    }
    TypeTreeIterator(const TypeTree* tree, uint32_t index)
        : m_Tree(tree)
        , m_Index(index)
    {
    }

    bool IsNull() const { return m_Tree == nullptr; }
    const TypeTree* GetTree() const { return m_Tree; }
    uint32_t GetIndex() const { return m_Index; }

    // Expects a non-null iterator.
    const TypeTreeEntry& Entry() const;
    const char* TypeName() const;
    const char* FieldName() const;
    // -1 when no position was recorded.
    int32_t ByteOffset() const;

    TypeTreeIterator FirstChild() const;
    TypeTreeIterator NextSibling() const;
    TypeTreeIterator Parent() const;
    // The iterator itself when it has no next sibling.
    TypeTreeIterator LastSibling() const;
    // Dotted path of field names below this node, e.g. "m_Curve.Array.size".
    TypeTreeIterator FindByPath(const char* path) const;

    bool operator==(const TypeTreeIterator& other) const
    {
        return m_Tree == other.m_Tree && (m_Tree == nullptr || m_Index == other.m_Index);
    }
    bool operator!=(const TypeTreeIterator& other) const { return !(*this == other); }

private:
    const TypeTree* m_Tree;
    uint32_t m_Index;
};

class TypeTree
{
public:
    using EntryArray = dynamic_array<TypeTreeEntry>;
    using StringBuffer = dynamic_array<char>;
    using ByteOffsetArray = dynamic_array<int32_t>;

    // Nested-form limits.
    static constexpr uint32_t kMaxNestedChildCount = 5000;
    static constexpr uint32_t kMaxNestedDepth = 50;

    explicit TypeTree(MemoryLabel label = kMemTypeTree);
    TypeTree(const TypeTree& other);
    ~TypeTree();
    // Copies the entries, the string buffer and the byte offsets.
    TypeTree& operator=(const TypeTree& other);

    // Back to a new tree: the root entry only, empty string buffer and offsets.
    void Reset();

    // Only the entries, or only the string buffer, of another tree.
    void AssignEntries(const TypeTree& other);
    void AssignStringBuffer(const TypeTree& other);

    // Null for a tree read with no entries.
    TypeTreeIterator Root() const { return m_Entries.empty() ? TypeTreeIterator() : TypeTreeIterator(this, 0); }

    // Appends a new entry one level below the parent. Callers add nodes depth
    // first, so the end is the position right after the parent's last descendant.
    TypeTreeIterator AddChild(const TypeTreeIterator& parent);

    void SetTypeName(const TypeTreeIterator& entry, const char* name);
    void SetFieldName(const TypeTreeIterator& entry, const char* name);
    // A common name gives its CommonTypeStrings offset with bit 31 set; any other
    // name is stored once in the buffer and referenced by its offset there (the
    // first occurrence). This form searches the buffer name by name.
    static void SetEntryString(uint32_t& reference, StringBuffer& buffer, const char* name);

    // While a fill (a nested-form read, a builder run) is open, the tree keeps a
    // map from its own names to their buffer offsets, so that storing a name
    // costs one hash lookup instead of a pass over the buffer: a tree of n
    // distinct names fills in linear, not quadratic, time. The offsets are the
    // same first-occurrence offsets the buffer search gives. Fills may nest; the
    // map is dropped when the outermost one ends. Copies never carry it.
    void BeginNameIndex();
    void EndNameIndex();
    // Grows the offset array to the entry's index + 1 (new elements -1) first.
    void SetByteOffset(const TypeTreeIterator& entry, int32_t offset);

    // The text a reference names; the empty common name when the reference lies
    // outside its buffer (references of read trees have been checked).
    const char* GetEntryName(uint32_t reference) const;

    // Reads a stored tree at the cursor, which is advanced past it; end is the end
    // of the readable bytes. Format versions 10 and 12 or higher are flat, up to 9
    // and 11 nested. Expects a fresh tree (one root entry).
    bool Read(const uint8_t*& cursor, const uint8_t* end, int32_t formatVersion, bool otherByteOrder);
    bool ReadFlatForm(const uint8_t*& cursor, const uint8_t* end, bool otherByteOrder);
    bool ReadNestedForm(const uint8_t*& cursor, const uint8_t* end, int32_t formatVersion, bool otherByteOrder);

    uint32_t EntryCount() const { return static_cast<uint32_t>(m_Entries.size()); }
    TypeTreeEntry& GetEntry(uint32_t index) { return m_Entries[index]; }
    const TypeTreeEntry& GetEntry(uint32_t index) const { return m_Entries[index]; }
    TypeTreeEntry& GetEntry(const TypeTreeIterator& entry) { return m_Entries[entry.GetIndex()]; }
    const EntryArray& Entries() const { return m_Entries; }
    const StringBuffer& Strings() const { return m_StringBuffer; }
    StringBuffer& Strings() { return m_StringBuffer; }
    const ByteOffsetArray& ByteOffsets() const { return m_ByteOffsets; }
    MemoryLabel GetLabel() const { return m_MemLabel; }

private:
    class NameIndex;

    bool ValidateNameReferences() const;
    void StoreName(uint32_t& reference, const char* name);
    void RebuildNameIndex();

    EntryArray m_Entries;
    StringBuffer m_StringBuffer;
    ByteOffsetArray m_ByteOffsets;
    MemoryLabel m_MemLabel;
    NameIndex* m_NameIndex = nullptr;
    int32_t m_NameIndexUsers = 0;
};

// Equal when byte size, version, field and type names and the 0x4000 flag agree,
// and the children compare equal pairwise and end together. Index, level,
// is-array and the other meta flags are not compared.
bool TypeTreeEntriesEqual(const TypeTreeIterator& a, const TypeTreeIterator& b);
