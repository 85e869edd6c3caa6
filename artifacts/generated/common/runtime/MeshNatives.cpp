// Natives of VeltoEngine.Mesh: script-made meshes, vertex channels and index
// lists to and from script arrays, bounds and normals, the readable checks'
// messages. The engine side (MeshScripting) does the work and the logging;
// what is left here is turning script arrays into element storage and back.
#include "artifacts/generated/common/runtime/InternalCallRegistrar.h"

#include <cstring>
#include <vector>

#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClassCache.h"
#include "Runtime/core/EngineLog.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/graphics/mesh/MeshScripting.h"
#include "Scripts/VeltoEngine/Object.h"
#include "artifacts/generated/common/runtime/BindingConventions.h"

namespace
{
using ScriptMesh = VeltoEngine::Object;

// Callers dereference the result without a null test, so they depend on the throw for a wrapper
// that has no native mesh behind it.
Mesh* MeshNativesSelf(ScriptMesh* self)
{
    return NativeObjectOrThrow<Mesh>(self);
}

// The submesh printers never raise: their messages carry the mesh's instance
// ID, which is 0 for a null or dead wrapper.
Mesh* MeshNativesOrNull(ScriptMesh* self)
{
    return NativeObjectOrNullTyped<Mesh>(self);
}

// The bytes a script array holds: its length times its class's element size.
uint64_t MeshNativesArrayBytes(ScriptingArrayPtr array)
{
    // The size comes from the array's own class and not from the channel, so CountFits compares
    // what the array really holds with what the mesh will read.
    const int32_t elementSize = RuntimeApiArrayElementSize(scripting::ClassOf(array));
    // The length is widened to 64 bits before the multiplication: 1073741824 elements of 4 bytes
    // would wrap to 0 in 32 bits. A size of zero or less counts as no bytes, because a negative
    // one cast to unsigned would make nearly any count fit.
    return elementSize > 0 ? uint64_t(ScriptArrayLengthUnsigned(array)) * uint64_t(elementSize) : 0u;
}

// The count comes from script code beside the array; a count the array cannot
// back (negative, or more elements than it holds) would make the mesh read
// past the array's end, so it is refused before anything changes.
bool MeshNativesCountFits(ScriptingArrayPtr array, int32_t count, uint32_t elementSize, const char* what)
{
    // A null array has no length to compare with, and an element size of 0 gives no product to
    // test, so both go on to the engine call.
    if (array == nullptr || elementSize == 0)
        return true;
    const uint64_t bytes = MeshNativesArrayBytes(array);
    // The comparison is in bytes, so the array's element type may differ from the channel's: a
    // float[12] holds 48 bytes and backs 4 elements of 12 bytes, but not 5 (60 bytes). The sign is
    // tested first, since the cast would turn a negative count into a huge one.
    if (count >= 0 && uint64_t(count) * elementSize <= bytes)
        return true;
    // The number of elements printed is the array's own length in its own type, which need not be
    // in the unit of the count when the two types differ.
    EngineLogFormat(__FILE__, __LINE__, kLogModeError,
                    "Failed setting %s. The count %d does not fit the supplied array of %u elements.", what, count,
                    ScriptArrayLengthUnsigned(array));
    return false;
}

// The address of the first element, or null for a null array. At index 0 the element size has no
// effect on the address, so 0 is passed for it.
const void* MeshNativesElements(ScriptingArrayPtr array)
{
    return array != nullptr ? ArrayElementAddress(array, 0, 0) : nullptr;
}

// Passed to MeshScripting::CreateMesh as a callback. The wrapper travels as a void pointer and is
// cast back here, so the pointer handed in beside this function must be a script object.
void MeshNativesBindWrapper(Mesh& mesh, void* wrapper)
{
    BindScriptWrapper(static_cast<ScriptingObjectPtr>(wrapper), &mesh);
}

void MeshInternalCreate(ScriptMesh* wrapper)
{
    // Without a wrapper there is nothing to bind, so no callback is passed and the mesh is created
    // unbound.
    MeshScripting::CreateMesh(wrapper != nullptr ? &MeshNativesBindWrapper : nullptr, wrapper);
}

void MeshClear(ScriptMesh* self, int32_t keepVertexLayout)
{
    MeshNativesSelf(self)->Clear(ScriptBoolean(keepVertexLayout));
}

int32_t MeshGetCanAccess(ScriptMesh* self)
{
    return ScriptBooleanResult(MeshNativesSelf(self)->IsReadable());
}

void MeshPrintErrorCantAccessMesh(ScriptMesh* self, int32_t channel)
{
    // Unlike the two submesh printers, this one and the one for indices take the throwing lookup,
    // so a dead wrapper raises instead of being logged with ID 0.
    MeshScripting::PrintErrorCantAccessMesh(MeshNativesSelf(self), channel);
}

void MeshPrintErrorCantAccessMeshForIndices(ScriptMesh* self)
{
    MeshScripting::PrintErrorCantAccessMeshForIndices(MeshNativesSelf(self));
}

void MeshPrintErrorBadSubmeshIndexTriangles(ScriptMesh* self)
{
    MeshScripting::PrintErrorBadSubmeshIndexTriangles(MeshNativesOrNull(self));
}

void MeshPrintErrorBadSubmeshIndexIndices(ScriptMesh* self)
{
    MeshScripting::PrintErrorBadSubmeshIndexIndices(MeshNativesOrNull(self));
}

void MeshSetArrayForChannelImpl(ScriptMesh* self, int32_t channel, int32_t type, int32_t dimension,
                                ScriptingArrayPtr values, int32_t count)
{
    // The lookup comes first, so a dead wrapper raises before the count is judged or a message is
    // logged.
    Mesh& mesh = *MeshNativesSelf(self);
    // The element size follows from channel, type and dimension. At 12 bytes an element, a count
    // of 10 needs 120 bytes; an array holding 96 is refused with the channel's name in the
    // message, and the mesh keeps its data.
    if (!MeshNativesCountFits(values, count, MeshScripting::ChannelElementSize(channel, type, dimension),
                              MeshScripting::ChannelName(channel)))
        return;
    MeshScripting::SetArrayForChannel(mesh, channel, type, dimension, MeshNativesElements(values),
                                      static_cast<uint32_t>(count));
}

// The script value class of a channel's elements, from the class cache.
ScriptingClassPtr MeshNativesElementClass(int32_t channel, int32_t type, int32_t dimension)
{
    ScriptingClassCache* classes = ScriptingClassCacheInstance();
    if (classes == nullptr)
        return nullptr;
    // For colors the type alone picks the class and the dimension is ignored. For the other
    // channels it is the reverse: only the dimension counts, and one outside 2 to 4 gives null,
    // which makes the caller return a null array.
    if (channel == kChannelColor)
        return type != 0 ? classes->color32 : classes->color;
    switch (dimension)
    {
    case 2:
        return classes->vector2;
    case 3:
        return classes->vector3;
    case 4:
        return classes->vector4;
    default:
        return nullptr;
    }
}

// Makes a script array and copies count * elementSize raw bytes into it. The class's value size
// must equal elementSize, since the copy does no conversion; the channel getter checks this before
// calling, and the index getter pairs Int32 with sizeof(int32_t).
ScriptingArrayPtr MeshNativesNewFilledArray(ScriptingClassPtr elementClass, const void* data, uint32_t count,
                                            uint32_t elementSize)
{
    ScriptingArrayPtr array = NewScriptArray(elementClass, count);
    // An empty vector may give a null data pointer, so a count of 0 skips the copy and the empty
    // array is returned. The array is null when it could not be made.
    if (array != nullptr && count != 0)
        std::memcpy(ArrayElementAddress(array, 0, elementSize), data, size_t(count) * elementSize);
    return array;
}

// The channel is extracted into a byte vector first, and the script array is made only when its
// element class is known to match. Script code gets null if the extraction reports failure or no
// class fits.
ScriptingArrayPtr MeshGetAllocArrayFromChannelImpl(ScriptMesh* self, int32_t channel, int32_t type, int32_t dimension)
{
    const Mesh& mesh = *MeshNativesSelf(self);
    std::vector<uint8_t> values;
    uint32_t elementSize = 0;
    if (!MeshScripting::ExtractVertexChannel(mesh, channel, type, dimension, values, elementSize))
        return nullptr;
    ScriptingClassPtr elementClass = MeshNativesElementClass(channel, type, dimension);
    // An element class of another size would split the values wrongly.
    if (elementClass == nullptr || RuntimeApiClassValueSize(elementClass) != static_cast<int32_t>(elementSize))
        return nullptr;
    // The vector is counted in bytes, so the division yields elements: 120 bytes at 12 each make
    // an array of 10.
    return MeshNativesNewFilledArray(elementClass, values.data(), static_cast<uint32_t>(values.size() / elementSize),
                                     elementSize);
}

int32_t MeshHasChannel(ScriptMesh* self, int32_t channel)
{
    return ScriptBooleanResult(MeshScripting::HasChannel(*MeshNativesSelf(self), channel));
}

// The list's first field is its item array; the class is not checked.
ScriptingArrayPtr MeshExtractArrayFromList(ScriptingObjectPtr list)
{
    if (list == nullptr)
        return nullptr;
    ScriptingArrayPtr items = nullptr;
    // The field sits directly after the object header. For a List<T> this is the backing store
    // itself, not a copy, and it can be longer than the list's Count; the setters therefore take a
    // count beside the array.
    std::memcpy(&items, reinterpret_cast<const char*>(list) + sizeof(System::Object), sizeof(items));
    return items;
}

ScriptingClassPtr MeshNativesInt32Class()
{
    // The class held by the manager is preferred; the lookup by name covers the case where there
    // is no manager or its Int32 entry is not filled.
    MonoManager* manager = MonoManagerInstance();
    if (manager != nullptr && manager->GetCommonClasses().int32 != nullptr)
        return manager->GetCommonClasses().int32;
    return ClassByAssemblyName("mscorlib.dll", "System", "Int32");
}

ScriptingArrayPtr MeshGetIndicesImpl(ScriptMesh* self, int32_t subMesh)
{
    const Mesh& mesh = *MeshNativesSelf(self);
    std::vector<int32_t> indices;
    // Whatever is left in the vector becomes the result, so no indices give an array of length 0
    // instead of null.
    MeshScripting::GetIndices(mesh, subMesh, indices);
    return MeshNativesNewFilledArray(MeshNativesInt32Class(), indices.data(), static_cast<uint32_t>(indices.size()),
                                     sizeof(int32_t));
}

int32_t MeshSetTrianglesImpl(ScriptMesh* self, int32_t subMesh, ScriptingArrayPtr indices, int32_t count,
                             int32_t calculateBounds)
{
    Mesh& mesh = *MeshNativesSelf(self);
    // Returns false to the script when the count is refused, before SetTriangles is reached. An
    // int[6] holds 24 bytes: a count of 6 passes, 7 would need 28.
    if (!MeshNativesCountFits(indices, count, sizeof(int32_t), "triangles"))
        return 0;
    return ScriptBooleanResult(
        MeshScripting::SetTriangles(mesh, subMesh, static_cast<const int32_t*>(MeshNativesElements(indices)),
                                    static_cast<uint32_t>(count), ScriptBoolean(calculateBounds)));
}

void MeshRecalculateBounds(ScriptMesh* self)
{
    MeshScripting::RecalculateBounds(*MeshNativesSelf(self));
}

void MeshRecalculateNormals(ScriptMesh* self)
{
    MeshScripting::RecalculateNormals(*MeshNativesSelf(self));
}

int32_t MeshGetSubMeshCount(ScriptMesh* self)
{
    return static_cast<int32_t>(MeshNativesSelf(self)->GetSubMeshCount());
}

void MeshSetSubMeshCount(ScriptMesh* self, int32_t count)
{
    // The count is handed on signed, so MeshScripting sees a negative value as it was given.
    MeshScripting::SetSubMeshCount(*MeshNativesSelf(self), count);
}
} // namespace

// Each entry joins a script method name, its parameter types and the function behind it. The
// instance object is not listed: SetArrayForChannelImpl names five types while its function takes
// six arguments. Enums and booleans arrive as int32_t, so a changed signature must be changed in
// both places.
void RegisterMeshNatives()
{
    // A static method, so the mesh appears in the parameter list; ExtractArrayFromList below is
    // static as well.
    RegisterEngineNative("VeltoEngine.Mesh::Internal_Create", "VeltoEngine.Mesh", &MeshInternalCreate);
    RegisterEngineNative("VeltoEngine.Mesh::Clear", "System.Boolean", &MeshClear);
    RegisterEngineNative("VeltoEngine.Mesh::get_canAccess", "", &MeshGetCanAccess);
    RegisterEngineNative("VeltoEngine.Mesh::PrintErrorCantAccessMesh", "VeltoEngine.Mesh/InternalShaderChannel",
                         &MeshPrintErrorCantAccessMesh);
    RegisterEngineNative("VeltoEngine.Mesh::PrintErrorCantAccessMeshForIndices", "",
                         &MeshPrintErrorCantAccessMeshForIndices);
    RegisterEngineNative("VeltoEngine.Mesh::PrintErrorBadSubmeshIndexTriangles", "",
                         &MeshPrintErrorBadSubmeshIndexTriangles);
    RegisterEngineNative("VeltoEngine.Mesh::PrintErrorBadSubmeshIndexIndices", "",
                         &MeshPrintErrorBadSubmeshIndexIndices);
    RegisterEngineNative("VeltoEngine.Mesh::SetArrayForChannelImpl",
                         "VeltoEngine.Mesh/InternalShaderChannel,VeltoEngine.Mesh/InternalVertexChannelType,"
                         "System.Int32,System.Array,System.Int32",
                         &MeshSetArrayForChannelImpl);
    RegisterEngineNative("VeltoEngine.Mesh::GetAllocArrayFromChannelImpl",
                         "VeltoEngine.Mesh/InternalShaderChannel,VeltoEngine.Mesh/InternalVertexChannelType,"
                         "System.Int32",
                         &MeshGetAllocArrayFromChannelImpl);
    RegisterEngineNative("VeltoEngine.Mesh::HasChannel", "VeltoEngine.Mesh/InternalShaderChannel", &MeshHasChannel);
    RegisterEngineNative("VeltoEngine.Mesh::ExtractArrayFromList", "System.Object", &MeshExtractArrayFromList);
    RegisterEngineNative("VeltoEngine.Mesh::GetIndicesImpl", "System.Int32", &MeshGetIndicesImpl);
    RegisterEngineNative("VeltoEngine.Mesh::SetTrianglesImpl", "System.Int32,System.Array,System.Int32,System.Boolean",
                         &MeshSetTrianglesImpl);
    RegisterEngineNative("VeltoEngine.Mesh::RecalculateBounds", "", &MeshRecalculateBounds);
    RegisterEngineNative("VeltoEngine.Mesh::RecalculateNormals", "", &MeshRecalculateNormals);
    RegisterEngineNative("VeltoEngine.Mesh::get_subMeshCount", "", &MeshGetSubMeshCount);
    RegisterEngineNative("VeltoEngine.Mesh::set_subMeshCount", "System.Int32", &MeshSetSubMeshCount);
}
