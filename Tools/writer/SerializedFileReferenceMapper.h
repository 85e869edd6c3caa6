#pragma once
// What the serialized-file writer needs from whoever maps references: the
// persistent manager in the engine, a small table in tests. Objects are written
// with option bit 0, so every reference goes through InstanceIDToLocalRef; the
// mapper makes that conversion answer for the file being written between
// BeginWritingFile and EndWritingFile, and afterwards lists the external files
// the references named (file ID n is external n - 1).
#include "Runtime/core/Containers/DynamicArray.h"
#include "Runtime/files/serialized/SerializedFile.h"

class SerializedFileReferenceMapper
{
public:
    virtual ~SerializedFileReferenceMapper() = default;
    virtual void BeginWritingFile() = 0;
    virtual void EndWritingFile() = 0;
    virtual void GetExternals(dynamic_array<ExternalFileReference>& out) = 0;
};
