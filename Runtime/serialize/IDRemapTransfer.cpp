/*
 * Keeps the running union of the meta flags beside a stack of its earlier values, and hands each
 * reference's ID to the functor together with that union.
 */
#include "Runtime/serialize/IDRemapTransfer.h"

IDRemapTransfer::IDRemapTransfer(TransferOptions options, bool writeBack)
    : m_Options(options)
    , m_MetaFlagStack(kMemTempAlloc)
    , m_WriteBack(writeBack)
{
    m_MetaFlagStack.Reserve(4);
    m_MetaFlagStack.PushBack(0);
}

void IDRemapTransfer::PushMetaFlags(FieldMetaFlags flags)
{
    // With 0x1 in force, pushing 0x4 stores 0x5, so the matching pop needs only the element below.
    m_CurrentMetaFlags |= flags;
    m_MetaFlagStack.PushBack(m_CurrentMetaFlags);
}

void IDRemapTransfer::PopMetaFlags()
{
    // The bottom 0 stays: an unbalanced pop keeps the flags at 0 instead of
    // reading below the stack.
    if (m_MetaFlagStack.size() > 1)
        m_MetaFlagStack.PopBack();
    m_CurrentMetaFlags = m_MetaFlagStack.back();
}

void IDRemapTransfer::RemapInstanceID(InstanceID& instanceID)
{
    if (m_Functor == nullptr)
        return;
    const InstanceID remapped = m_Functor->GenerateInstanceID(instanceID, m_CurrentMetaFlags);
    if (m_WriteBack)
        instanceID = remapped;
}
