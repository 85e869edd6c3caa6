#pragma once
// Meshes made through the object model, a recording device installed as the
// current device, and a user object that counts the mesh's messages.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/NamedObject.h"

class MeshTestUser : public EditorExtension
{
    VELTO_DECLARE_OBJECT_CLASS(MeshTestUser, EditorExtension)

    MeshTestUser(MemoryLabel label, ObjectCreationMode)
        : EditorExtension(label)
    {
        m_Node.owner = this;
    }

    IntrusiveUserListNode m_Node;
    int m_Modified = 0;
    int m_BoundsChanged = 0;
    int m_Deleted = 0;
};

class MeshTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Mesh* MakeMesh();
    MeshTestUser* MakeUser();
    void Destroy(Object* object);
    // A mesh of n vertices at (i, 2i, 3i) with one triangle submesh.
    Mesh* MakeMeshWithVertices(uint32_t n, const std::vector<uint16_t>& triangles = {});

    RecordingGfxDevice m_Device;
    std::vector<Object*> m_Objects;
};
