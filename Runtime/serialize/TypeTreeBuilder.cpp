/*
 * Turns nested begin and end calls into tree entries: opening a field appends an entry under the
 * current one and fixes its flags, index and offset, and closing it adds its size to the parent
 * and makes that parent current again. Sizes therefore travel upward while most flags travel
 * downward. Calls must pair up, because the current entry decides where the next field lands and
 * what the setters change.
 */
#include "Runtime/serialize/TypeTreeBuilder.h"

#include "Runtime/serialize/TransferTypeNames.h"

TypeTreeBuilder::TypeTreeBuilder(TypeTree& tree, TransferOptions options, const void* object, int32_t objectLength)
    : m_Options(options)
    , m_Tree(tree)
    , m_ObjectStart(static_cast<const uint8_t*>(object))
    , m_ObjectLength(object != nullptr ? objectLength : 0)
{
    m_Tree.BeginNameIndex();
}

TypeTreeBuilder::~TypeTreeBuilder()
{
    m_Tree.EndNameIndex();
}

// Applies only to fields begun afterwards; offsets already recorded are not revisited.
void TypeTreeBuilder::SetScriptInstanceRange(const void* instance, int32_t length)
{
    m_ScriptStart = static_cast<const uint8_t*>(instance);
    m_ScriptLength = instance != nullptr ? length : 0;
}

bool TypeTreeBuilder::HasCurrent() const
{
    return !m_Current.IsNull();
}

void TypeTreeBuilder::BeginField(const char* name, const char* typeName, const void* fieldAddress,
                                 FieldMetaFlags metaFlags)
{
    TypeTreeIterator entry;
    FieldMetaFlags flags = metaFlags;
    if (m_Current.IsNull())
    {
        entry = m_Tree.Root();
        m_OpenCount = 0;
    }
    else
    {
        // Alignment belongs to where a field ends: a compound field told to
        // align after itself does not align after each of its parts, which
        // the data does not either.
        flags = metaFlags | (m_Tree.GetEntry(m_Current).m_MetaFlag &
                             ~FieldMetaFlags(kMetaFlagAnyChildAligns | kMetaFlagAlignAfter));
        entry = m_Tree.AddChild(m_Current);
    }
    m_Tree.SetTypeName(entry, typeName);
    m_Tree.SetFieldName(entry, name);

    // Taken only after AddChild, since appending an entry may move the array and leave an earlier
    // reference dangling.
    TypeTreeEntry& stored = m_Tree.GetEntry(entry);
    stored.m_MetaFlag = flags;
    stored.m_ByteSize = 0;
    // A marked field does not use up a number, so the next numbered field continues without a gap.
    if ((flags & kMetaFlagNoStreamIndex) != 0 && HasOption(kTransferNoStreamIndexForMarked))
        stored.m_Index = -1;
    else
        stored.m_Index = m_NextStreamIndex++;

    if (fieldAddress != nullptr && m_ObjectStart != nullptr)
    {
        // Differences are taken as signed 32-bit values, so an address below the
        // range gives a negative offset and is not recorded.
        const uint8_t* address = static_cast<const uint8_t*>(fieldAddress);
        const int32_t offset = static_cast<int32_t>(address - m_ObjectStart);
        const int32_t scriptOffset = m_ScriptStart != nullptr ? static_cast<int32_t>(address - m_ScriptStart) : -1;
        // The object range wins when both match. A field 16 bytes into the script instance and
        // outside the object is stored as 0x80000010.
        if (offset >= 0 && offset < m_ObjectLength)
            m_Tree.SetByteOffset(entry, offset);
        else if (scriptOffset >= 0 && scriptOffset < m_ScriptLength)
            m_Tree.SetByteOffset(entry, static_cast<int32_t>(static_cast<uint32_t>(scriptOffset) | 0x80000000u));
    }
    m_Current = entry;
    // Beyond 64 open levels only the count goes on, which tells EndField that the parent was not
    // kept.
    if (m_OpenCount < kKeptOpenEntries)
        m_OpenEntries[m_OpenCount] = entry.GetIndex();
    ++m_OpenCount;
}

void TypeTreeBuilder::EndField()
{
    if (m_Current.IsNull())
        return;
    const TypeTreeIterator closed = m_Current;
    // After the decrement the count is the parent's depth: 64 still reads slot 63, while 65 has to
    // search backwards.
    --m_OpenCount;
    TypeTreeIterator parent;
    if (m_OpenCount == 0)
        parent = TypeTreeIterator();
    else if (m_OpenCount <= kKeptOpenEntries)
        parent = TypeTreeIterator(&m_Tree, m_OpenEntries[m_OpenCount - 1]);
    else
        parent = closed.Parent();
    m_Current = parent;
    if (parent.IsNull())
        return;
    const TypeTreeEntry& child = m_Tree.GetEntry(closed);
    TypeTreeEntry& owner = m_Tree.GetEntry(parent);
    // Variable size is sticky: children of 4 and 8 bytes give 12, but one child of -1 makes the
    // owner and its ancestors -1.
    if (owner.m_ByteSize == -1 || child.m_ByteSize == -1)
        owner.m_ByteSize = -1;
    else
        owner.m_ByteSize += child.m_ByteSize;
    if ((child.m_MetaFlag & kMetaFlagAnyChildAligns) != 0)
        owner.m_MetaFlag |= kMetaFlagAnyChildAligns;
}

void TypeTreeBuilder::BeginArrayField(const char* name, const char* typeName, const void* sizeAddress,
                                      FieldMetaFlags metaFlags)
{
    BeginField(name, typeName, nullptr, metaFlags);
    m_Tree.GetEntry(m_Current).m_IsArray = 1;
    BeginField(kTypeNameSize, kTypeNameInt, sizeAddress, 0);
    SetCurrentByteSize(4);
    EndField();
}

void TypeTreeBuilder::EndArrayField()
{
    // Replaces the sum gathered from the children before EndField folds it, so the parent becomes
    // variable too.
    SetCurrentByteSize(-1);
    EndField();
}

void TypeTreeBuilder::SetFieldVersion(int16_t version)
{
    if (!m_Current.IsNull())
        m_Tree.GetEntry(m_Current).m_Version = version;
}

void TypeTreeBuilder::AlignAfterLastField()
{
    if (m_Current.IsNull())
        return;
    const TypeTreeIterator firstChild = m_Current.FirstChild();
    if (firstChild.IsNull())
        return;
    // The field to pad after must already be closed, otherwise it is itself current and its own
    // last child gets marked.
    m_Tree.GetEntry(firstChild.LastSibling()).m_MetaFlag |= kMetaFlagAlignAfter;
    m_Tree.GetEntry(m_Current).m_MetaFlag |= kMetaFlagAnyChildAligns;
}

void TypeTreeBuilder::SetCurrentByteSize(int32_t byteSize)
{
    if (!m_Current.IsNull())
        m_Tree.GetEntry(m_Current).m_ByteSize = byteSize;
}

// Children opened later inherit these bits, apart from the two alignment flags; those already
// opened do not.
void TypeTreeBuilder::OrCurrentMetaFlags(FieldMetaFlags flags)
{
    if (!m_Current.IsNull())
        m_Tree.GetEntry(m_Current).m_MetaFlag |= flags;
}
