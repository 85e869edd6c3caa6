#pragma once
// Writes a file's references the way the engine reads them: while the writer
// runs, the persistent manager's file being written is the named file, so each
// reference becomes (local file ID, path ID) and every other file referred to
// becomes an external reference, in the order first met. The objects written
// must be bound to their (file, path ID) in the manager first
// (InstanceIDForPath). Holds the manager lock from BeginWritingFile to
// EndWritingFile.
#include "Runtime/files/persistent/PersistentManager.h"
#include "Tools/writer/SerializedFileReferenceMapper.h"

class PersistentManagerReferenceMapper final : public SerializedFileReferenceMapper,
                                               private SerializedFileExternals
{
public:
    PersistentManagerReferenceMapper(PersistentManager& manager, const core::string& path);

    void BeginWritingFile() override;
    void EndWritingFile() override;
    void GetExternals(dynamic_array<SerializedExternal>& out) override;

private:
    int32_t AppendExternal(const core::string& path) override;

    PersistentManager& m_Manager;
    core::string m_Path;
    dynamic_array<SerializedExternal> m_Externals;
};
