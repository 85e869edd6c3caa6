#pragma once
// The reference mapper of a file the persistent manager knows: while the
// writer writes its objects, the manager converts every reference into a
// (local file, path ID) pair for that file and appends each other file the
// references reach to the written file's externals, once. Use one mapper per
// written file for the manager's life: the manager keeps the file's local file
// IDs between writes, and the mapper keeps the externals they stand for.
#include <cstdint>

#include "Runtime/files/persistent/SerializedFileReader.h"
#include "Tools/writer/SerializedFileReferenceMapper.h"

class PersistentManager;

class PersistentManagerReferenceMapper final : public SerializedFileReferenceMapper, private SerializedFileExternals
{
public:
    // fileIndex: the manager's index of the file being written.
    PersistentManagerReferenceMapper(PersistentManager& manager, int32_t fileIndex);

    void BeginWritingFile() override;
    void EndWritingFile() override;
    void GetExternals(dynamic_array<ExternalFileReference>& out) override { out = m_Externals; }

private:
    int32_t AppendExternal(const core::string& path) override;

    PersistentManager& m_Manager;
    int32_t m_FileIndex;
    dynamic_array<ExternalFileReference> m_Externals;
};
