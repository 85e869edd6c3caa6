#include "Tools/writer/PersistentManagerReferenceMapper.h"

PersistentManagerReferenceMapper::PersistentManagerReferenceMapper(PersistentManager& manager,
    const core::string& path)
    : m_Manager(manager)
    , m_Path(path)
{
}

void PersistentManagerReferenceMapper::BeginWritingFile()
{
    m_Manager.Lock();
    m_Externals.Clear();
    m_Manager.BeginWrite(m_Manager.IndexForPath(m_Path, true), *this);
}

void PersistentManagerReferenceMapper::EndWritingFile()
{
    m_Manager.EndWrite();
    m_Manager.Unlock();
}

void PersistentManagerReferenceMapper::GetExternals(dynamic_array<SerializedExternal>& out)
{
    out = m_Externals;
}

int32_t PersistentManagerReferenceMapper::AppendExternal(const core::string& path)
{
    SerializedExternal external;
    external.m_PathName = path;
    m_Externals.PushBack(external);
    return static_cast<int32_t>(m_Externals.size());
}
