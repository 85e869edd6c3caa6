#include "Runtime/files/persistent/MeshCollisionCache.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/math/Matrix4x4.h"

namespace
{
// Counts the physics module's calls; cooked meshes are numbered handles.
struct MccFakePhysics
{
    static inline int s_Cooks = 0;
    static inline std::vector<bool> s_ConvexFlags;
    static inline std::vector<void*> s_TriangleReleases;
    static inline std::vector<void*> s_ConvexReleases;
    static inline bool s_IdentityAndDefaults = true;

    static void* Create(Object*, bool convex, bool inflate, const Matrix4x4f& transform, uint32_t flags, float skin)
    {
        ++s_Cooks;
        s_ConvexFlags.push_back(convex);
        Matrix4x4f identity;
        identity.MakeIdentity();
        for (int i = 0; i < 16; ++i)
            s_IdentityAndDefaults = s_IdentityAndDefaults && transform[i] == identity[i];
        s_IdentityAndDefaults = s_IdentityAndDefaults && !inflate && flags == 0 && skin == 0.0f;
        return reinterpret_cast<void*>(static_cast<uintptr_t>(0x1000 + s_Cooks));
    }
    static void ReleaseTriangle(void* cooked) { s_TriangleReleases.push_back(cooked); }
    static void ReleaseConvex(void* cooked) { s_ConvexReleases.push_back(cooked); }
};

class MccFakePhysicsService final : public IPhysicsMeshService
{
public:
    void* CreatePhysicsMesh(Object* mesh, bool convex, bool inflate, const Matrix4x4f& transform, uint32_t flags,
                            float skin) override
    {
        return MccFakePhysics::Create(mesh, convex, inflate, transform, flags, skin);
    }
    void ReleaseTriangleMesh(void* cooked) override { MccFakePhysics::ReleaseTriangle(cooked); }
    void ReleaseConvexMesh(void* cooked) override { MccFakePhysics::ReleaseConvex(cooked); }
    void* CreateMeshFromCookedData(bool, const uint8_t*, size_t) override { return nullptr; }
};

class MeshCollisionCacheTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MccFakePhysics::s_Cooks = 0;
        MccFakePhysics::s_ConvexFlags.clear();
        MccFakePhysics::s_TriangleReleases.clear();
        MccFakePhysics::s_ConvexReleases.clear();
        MccFakePhysics::s_IdentityAndDefaults = true;
    }

    MccFakePhysicsService m_Physics;
    ScopedOwnerService<IPhysicsMeshService> m_PhysicsScope{PhysicsMeshServiceSlot(), &m_Physics};
    MeshCollisionCache m_Cache;
};
} // namespace

TEST_F(MeshCollisionCacheTest, TwoTriangleRequestsCookOnce)
{
    void* first = m_Cache.GetTriangleMesh(nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(m_Cache.GetTriangleMesh(nullptr), first);
    EXPECT_EQ(MccFakePhysics::s_Cooks, 1);
    EXPECT_EQ(MccFakePhysics::s_ConvexFlags, (std::vector<bool>{false}));
    EXPECT_TRUE(MccFakePhysics::s_IdentityAndDefaults);

    m_Cache.GetConvexMesh(nullptr);
    EXPECT_EQ(MccFakePhysics::s_ConvexFlags, (std::vector<bool>{false, true}));
}

TEST_F(MeshCollisionCacheTest, ReleasingOnlyAConvexHandleReleasesItAndLeavesBothNull)
{
    void* convex = m_Cache.GetConvexMesh(nullptr);
    m_Cache.Release();
    EXPECT_EQ(MccFakePhysics::s_ConvexReleases, (std::vector<void*>{convex}));
    EXPECT_TRUE(MccFakePhysics::s_TriangleReleases.empty());
    EXPECT_EQ(m_Cache.PeekConvexMesh(), nullptr);
    EXPECT_EQ(m_Cache.PeekTriangleMesh(), nullptr);
    m_Cache.Release();
    EXPECT_EQ(MccFakePhysics::s_ConvexReleases.size(), 1u) << "nothing is released twice";
}

TEST_F(MeshCollisionCacheTest, DirtyOnlyWhenACookedFormExists)
{
    m_Cache.MarkDirty();
    EXPECT_FALSE(m_Cache.IsDirty());
    m_Cache.CookForFlags(nullptr, kMeshCollisionTriangles);
    EXPECT_NE(m_Cache.PeekTriangleMesh(), nullptr);
    EXPECT_EQ(m_Cache.PeekConvexMesh(), nullptr);
    m_Cache.MarkDirty();
    EXPECT_TRUE(m_Cache.IsDirty());

    MeshCollisionCache both;
    both.CookForFlags(nullptr, kMeshCollisionTriangles | kMeshCollisionConvex);
    EXPECT_EQ(MccFakePhysics::s_Cooks, 3);
    both.Release();
}

TEST(MeshCollisionCacheWithoutPhysicsTest, NothingIsCookedWithoutThePhysicsModule)
{
    ScopedOwnerService<IPhysicsMeshService> none(PhysicsMeshServiceSlot(), nullptr);
    MeshCollisionCache cache;
    EXPECT_EQ(cache.GetTriangleMesh(nullptr), nullptr);
    cache.Release();
}
