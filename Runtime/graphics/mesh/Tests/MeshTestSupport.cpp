/*
 * Supplies the shared fixture for mesh tests: it makes meshes and message-counting users through
 * the object model and destroys them in a set order. Static registrations hand over the class
 * setup functions, and SetUp calls for the object model before a test produces anything. Objects
 * made by the fixture go into m_Objects, which TearDown walks from back to front. The recording
 * device stays current until the last of them is gone.
 */
#include "Runtime/graphics/mesh/Tests/MeshTestSupport.h"

#include <algorithm>

#include "Runtime/objects/Tests/ObjectTestEnvironment.h"

namespace
{
// Sorts by message index, so one handler serves the three messages; another index changes no
// counter.
void MeshTestUserHandle(Object* receiver, int32_t messageIndex, MessageData& data)
{
    auto* user = static_cast<MeshTestUser*>(receiver);
    EXPECT_NE(data.m_Pointer, nullptr);
    if (messageIndex == kOnDidModifyMesh.GetIndex())
        ++user->m_Modified;
    else if (messageIndex == kOnDidModifyMeshBounds.GetIndex())
        ++user->m_BoundsChanged;
    else if (messageIndex == kOnDidModifyMeshDelete.GetIndex())
        ++user->m_Deleted;
}

void MeshTestUserRegisterHandlers()
{
    for (const ScriptMessageId* message : {&kOnDidModifyMesh, &kOnDidModifyMeshBounds, &kOnDidModifyMeshDelete})
        GetMessageRegistry().RegisterHandler(MeshTestUser::GetClassInfoStatic(), *message, &MeshTestUserHandle,
                                             message->GetParameterClass());
}

const TestClassRegistration s_MeshTestRegisterMesh(&RegisterMeshClasses);
const TestClassRegistration s_MeshTestRegisterUser(&MeshTestUser::RegisterClass);
} // namespace

VELTO_IMPLEMENT_OBJECT_CLASS_WITH_CALLBACKS(MeshTestUser, "MeshTestUser", "", 9437, kClassFlagsNone,
                                            &MeshTestUserRegisterHandlers, nullptr, nullptr)

void MeshTest::SetUp()
{
    EnsureObjectModelForTests();
    SetCurrentGfxDevice(&m_Device);
}

void MeshTest::TearDown()
{
    // Walking backwards destroys meshes first, because MakeMesh appends and MakeUser inserts at
    // the front. Users are thus still alive to receive a mesh's delete message.
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
        DestroyObject(*it);
    m_Objects.clear();
    SetCurrentGfxDevice(nullptr);
}

Mesh* MeshTest::MakeMesh()
{
    auto* mesh =
        static_cast<Mesh*>(Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.push_back(mesh);
    return mesh;
}

MeshTestUser* MeshTest::MakeUser()
{
    auto* user = static_cast<MeshTestUser*>(
        Object::Produce(MeshTestUser::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    m_Objects.insert(m_Objects.begin(), user); // destroyed after the meshes
    return user;
}

// Takes the object off the list first, otherwise TearDown would destroy it a second time.
void MeshTest::Destroy(Object* object)
{
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
    DestroyObject(object);
}

Mesh* MeshTest::MakeMeshWithVertices(uint32_t n, const std::vector<uint16_t>& triangles)
{
    Mesh* mesh = MakeMesh();
    std::vector<Vector3f> positions;
    for (uint32_t i = 0; i < n; ++i)
        positions.emplace_back(float(i), float(2 * i), float(3 * i));
    mesh->SetVertices(positions.data(), n);
    if (!triangles.empty())
    {
        EXPECT_TRUE(mesh->SetIndices(triangles.data(), static_cast<uint32_t>(triangles.size()), 0, kPrimitiveTriangles,
                                     kMeshIndices16Bit));
    }
    return mesh;
}
