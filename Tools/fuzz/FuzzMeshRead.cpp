// Stored meshes: the input is one option byte, then (for the tolerant reader)
// a stored type tree in the flat form with its length in four bytes, then the
// data of one mesh. Bit 0 of the option byte picks the other byte order, bit 1
// the tolerant reader. A mesh that read is used as callers use one.
#include <cstdint>
#include <vector>

#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/serialize/MemoryCacheReader.h"
#include "Runtime/serialize/TolerantBinaryRead.h"
#include "Runtime/serialize/TypeTree.h"
#include "Tools/fuzz/FuzzSupport.h"

namespace
{
void FuzzUseMesh(Mesh& mesh)
{
    std::vector<uint32_t> triangles;
    mesh.GetTriangles(triangles);
    mesh.RecalculateBounds();
    uint32_t triangle[3];
    mesh.GetTriangle(0, triangle);
    mesh.OnLoaded(0);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInitializeEngine();
    FuzzRegisterObjectClasses();
    FuzzInput input(data, size);
    const uint8_t options = input.Byte();
    const TransferOptions transferOptions = (options & 1) != 0 ? kTransferSwapEndianess : kTransferNoOptions;
    TypeTree stored;
    if ((options & 2) != 0)
    {
        const uint32_t treeLength = input.U32();
        if (treeLength > input.Size())
            return 0;
        const uint8_t* cursor = input.Data();
        if (!stored.Read(cursor, input.Data() + treeLength, 17, false) || stored.Root().IsNull())
            return 0;
        for (uint32_t i = 0; i < treeLength; ++i)
            input.Byte();
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.AssignExternal(const_cast<uint8_t*>(input.Data()), input.Size());
    MemoryCacheReader reader(bytes);
    Object* object = Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    auto* mesh = static_cast<Mesh*>(object);
    if ((options & 2) != 0)
    {
        TolerantBinaryRead transfer;
        transfer.Init(stored.Root(), 0, static_cast<int64_t>(bytes.size()), transferOptions, kMemDefault)
            .Init(reader, 0, bytes.size());
        mesh->Transfer(transfer);
        transfer.GetCursor().Finish();
    }
    else if ((options & 1) != 0)
    {
        SwappedBinaryRead transfer(transferOptions, kMemDefault);
        transfer.GetCursor().Init(reader, 0, bytes.size());
        mesh->Transfer(transfer);
        transfer.GetCursor().Finish();
    }
    else
    {
        DirectBinaryRead transfer(transferOptions, kMemDefault);
        transfer.GetCursor().Init(reader, 0, bytes.size());
        mesh->Transfer(transfer);
        transfer.GetCursor().Finish();
    }
    FuzzUseMesh(*mesh);
    DestroyObject(object);
    return 0;
}
