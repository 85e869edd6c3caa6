// Stored meshes: the input is one option byte, then (for the tolerant reader)
// a stored type tree in the flat form with its length in four bytes, then the
// data of one mesh. Bit 0 of the option byte picks the other byte order, bit 1
// the tolerant reader. A mesh that read is used as callers use one.
#include <cstdint>
#include <vector>

#include "Runtime/graphics/mesh/Mesh.h"
#include "Tools/fuzz/FuzzObjectRead.h"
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
    FuzzStoredObject stored;
    if (!stored.Parse(input))
        return 0;
    Object* object = Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault);
    auto* mesh = static_cast<Mesh*>(object);
    stored.ReadInto(*mesh);
    FuzzUseMesh(*mesh);
    DestroyObject(object);
    return 0;
}
