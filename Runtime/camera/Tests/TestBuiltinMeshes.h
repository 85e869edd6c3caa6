#pragma once
// The built-in volume meshes ("icosahedron.fbx", "icosphere.fbx",
// "pyramid.fbx" and "Cube.fbx"), made in memory from the data-folder
// writer's geometry and served by name, for GPU tests that draw deferred
// light and probe volumes. The test compiles Tools/datafolder/BuiltinMeshes.cpp
// in; install it with ScopedOwnerService on BuiltinMeshServiceSlot().
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/camera/DeferredLights.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Tools/datafolder/BuiltinMeshes.h"

class TestBuiltinMeshes final : public IBuiltinMeshService
{
public:
    TestBuiltinMeshes()
    {
        const std::pair<const char*, int64_t> meshes[] = {{"icosahedron.fbx", kBuiltinIcosahedronMeshID},
                                                          {"icosphere.fbx", kBuiltinIcosphereMeshID},
                                                          {"pyramid.fbx", kBuiltinPyramidMeshID},
                                                          {"Cube.fbx", kBuiltinCubeMeshID}};
        for (const auto& [name, id] : meshes)
        {
            auto* mesh = static_cast<Mesh*>(
                Object::Produce(Mesh::GetClassInfoStatic(), 0, kMemBaseObject, kCreateObjectDefault));
            EXPECT_TRUE(FillBuiltinMesh(*mesh, id));
            m_Meshes.emplace_back(name, mesh);
        }
        ResetLightProxyMeshes();
    }
    ~TestBuiltinMeshes()
    {
        ResetLightProxyMeshes();
        for (auto& entry : m_Meshes)
            DestroyObject(entry.second);
    }
    TestBuiltinMeshes(const TestBuiltinMeshes&) = delete;
    TestBuiltinMeshes& operator=(const TestBuiltinMeshes&) = delete;
    InstanceID FindBuiltinMesh(const char* name) override
    {
        for (auto& entry : m_Meshes)
            if (name != nullptr && entry.first == name)
                return entry.second->GetInstanceID();
        return 0;
    }

private:
    std::vector<std::pair<std::string, Mesh*>> m_Meshes;
};
