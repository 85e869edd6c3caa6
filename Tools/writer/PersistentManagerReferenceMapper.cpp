#include "Tools/writer/PersistentManagerReferenceMapper.h"

#include "Runtime/files/persistent/PersistentManager.h"

PersistentManagerReferenceMapper::PersistentManagerReferenceMapper(PersistentManager& manager, int32_t fileIndex)
    : m_Manager(manager)
    , m_FileIndex(fileIndex)
    , m_Externals(kMemSerialization)
{
}

void PersistentManagerReferenceMapper::BeginWritingFile()
{
    // The manager remembers the local file IDs it gave this file, so the list
    // is kept across writes: a later write appends only files not seen before.
    // The conversions take no lock of their own: the write holds the manager's.
    m_Manager.Lock();
    m_Manager.BeginWrite(m_FileIndex, *this);
}

void PersistentManagerReferenceMapper::EndWritingFile()
{
    m_Manager.EndWrite();
    m_Manager.Unlock();
}

int32_t PersistentManagerReferenceMapper::AppendExternal(const core::string& path)
{
    ExternalFileReference external;
    external.m_PathName = path;
    m_Externals.PushBack(external);
    return static_cast<int32_t>(m_Externals.size());
}
