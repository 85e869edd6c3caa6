/*
 * Checks the collision result cache: how positions and directions turn into keys, and how the hash
 * table stores, overwrites, grows and clears. The key tests call the free functions directly,
 * while most table accesses go through LookupResult and StoreResult. The last test runs a long
 * random sequence against a std::map that serves as the reference.
 */
#include "Runtime/math/CollisionCacheTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string_view>
#include <tuple>

namespace
{
const Vector3f kPlusX(1, 0, 0);

struct Result
{
    Vector3f position;
    Vector3f normal;
    int32_t value0 = 0;
    int32_t value1 = 0;
};

bool LookupResult(const CollisionCacheTable& table, const Vector3f& position, const Vector3f& direction, float cellSize,
                  Result& out)
{
    return table.Lookup(position, direction, out.position, out.normal, out.value0, out.value1, cellSize);
}

// Everything stored derives from one number, so a lookup that reads value0 back can tell which
// store it came from.
bool StoreResult(CollisionCacheTable& table, const Vector3f& position, const Vector3f& direction, float cellSize,
                 int32_t value)
{
    return table.Store(position, direction, Vector3f(float(value), 0, 0), Vector3f(0, 1, 0), value, -value, cellSize);
}

// A distinct cell per i along x.
Vector3f CellPosition(int i)
{
    // The half offsets keep the point in the middle of its cell in x and z at cell size 1, away
    // from the edges where rounding could move it.
    return Vector3f(float(i) + 0.5f, 0.5f, 0.5f);
}
} // namespace

// At size 1 a cell spans 1 in x and z but 4 in y, so heights 1 and 3.9 share a cell and 4.1 falls
// in the next. At size 2, x = 1.5 is still in cell 0.
TEST(CollisionCacheKeyTest, CellsAreFourTimesTallerThanWide)
{
    const uint64_t key = CollisionCacheKey(Vector3f(0.5f, 1, 0.5f), kPlusX, 1);
    EXPECT_EQ(CollisionCacheKey(Vector3f(0.9f, 3.9f, 0.9f), kPlusX, 1), key);
    EXPECT_NE(CollisionCacheKey(Vector3f(0.5f, 4.1f, 0.5f), kPlusX, 1), key);
    // floor, not truncation: -0.5 lies in cell -1.
    EXPECT_NE(CollisionCacheKey(Vector3f(-0.5f, 1, 0.5f), kPlusX, 1), key);
    // The cell size scales the cells.
    EXPECT_EQ(CollisionCacheKey(Vector3f(1.5f, 1, 1.5f), kPlusX, 2), key);
}

// Codes come in pairs, positive then negative, for x, y and z. The zero vector gets 1: x wins the
// tie, and 0 does not count as positive.
TEST(CollisionCacheKeyTest, DirectionCodeFollowsTheLargestComponent)
{
    struct Case
    {
        Vector3f direction;
        int code;
    };
    const Case cases[] = {
        {Vector3f(1, 1, 0), 0},                          // x wins ties
        {Vector3f(-3, 1, 2), 1}, {Vector3f(0, 2, 2), 2}, // y wins ties with z
        {Vector3f(0, -2, 1), 3}, {Vector3f(0.1f, 0.2f, 0.3f), 4}, {Vector3f(0, 0, -1), 5}, {Vector3f(0, 0, 0), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CollisionDirectionCode(c.direction), c.code)
            << c.direction.x << " " << c.direction.y << " " << c.direction.z;
    // Opposite directions in one cell are different entries.
    EXPECT_NE(CollisionCacheKey(CellPosition(0), kPlusX, 1), CollisionCacheKey(CellPosition(0), Vector3f(-1, 0, 0), 1));
}

TEST(CollisionCacheKeyTest, NoRealKeyEqualsAMarkerKey)
{
    char zeroBytes[12] = {};
    // The deleted-bucket marker is the hash of twelve zero bytes. It is computed here because
    // std::hash values differ between standard libraries.
    const uint64_t deletedKey = std::hash<std::string_view>{}(std::string_view(zeroBytes, sizeof(zeroBytes)));
    ASSERT_NE(deletedKey, kCollisionCacheEmptyKey);
    for (int code = 0; code < 6; ++code)
    {
        for (uint64_t marker : {kCollisionCacheEmptyKey, deletedKey})
        {
            // The input is built so that merely xoring the code into it would give the marker
            // itself, which is the collision that the combining step has to avoid.
            const uint64_t key = CombineCollisionCacheKey(marker ^ uint64_t(code), code);
            EXPECT_NE(key, kCollisionCacheEmptyKey) << code;
            EXPECT_NE(key, deletedKey) << code;
        }
    }
}

TEST(CollisionCacheTableTest, StoreOverwritesAndLookupReturnsValues)
{
    CollisionCacheTable table;
    Result result;
    EXPECT_FALSE(LookupResult(table, CellPosition(0), kPlusX, 1, result));

    EXPECT_TRUE(StoreResult(table, CellPosition(0), kPlusX, 1, 5));
    // A different point in the same cell with the same direction, so this replaces the first entry
    // and the count stays at 1.
    EXPECT_TRUE(table.Store(Vector3f(0.1f, 0.1f, 0.1f), kPlusX, Vector3f(1, 2, 3), Vector3f(0, 0, 1), 42, 7, 1));
    EXPECT_EQ(table.GetEntryCount(), 1u);

    ASSERT_TRUE(LookupResult(table, CellPosition(0), kPlusX, 1, result));
    EXPECT_EQ(result.position.x, 1);
    EXPECT_EQ(result.position.y, 2);
    EXPECT_EQ(result.position.z, 3);
    EXPECT_EQ(result.normal.z, 1);
    EXPECT_EQ(result.value0, 42);
    EXPECT_EQ(result.value1, 7);
    EXPECT_FALSE(LookupResult(table, CellPosition(0), Vector3f(0, 1, 0), 1, result));
}

TEST(CollisionCacheTableTest, SeventeenthKeyDoublesTheBuckets)
{
    CollisionCacheTable table;
    // Sixteen entries fill exactly half of the 32 buckets, which is still allowed; the next new
    // key forces the doubling.
    for (int i = 0; i < 16; ++i)
        ASSERT_TRUE(StoreResult(table, CellPosition(i), kPlusX, 1, i));
    EXPECT_EQ(table.GetBucketCount(), 32u);
    ASSERT_TRUE(StoreResult(table, CellPosition(16), kPlusX, 1, 16));
    EXPECT_EQ(table.GetBucketCount(), 64u);
    EXPECT_EQ(table.GetEntryCount(), 17u);
    for (int i = 0; i < 17; ++i)
    {
        Result result;
        ASSERT_TRUE(LookupResult(table, CellPosition(i), kPlusX, 1, result)) << i;
        EXPECT_EQ(result.value0, i);
    }

    // Clearing also gives up the growth and returns to the starting 32 buckets.
    table.Clear();
    EXPECT_EQ(table.GetBucketCount(), 32u);
    EXPECT_EQ(table.GetEntryCount(), 0u);
    Result result;
    EXPECT_FALSE(LookupResult(table, CellPosition(3), kPlusX, 1, result));
}

TEST(CollisionCacheTableTest, OriginCellSurvivesGrowth)
{
    // The origin cell moving +x hashes to the deleted-bucket marker; its result
    // must still be carried over when the table is rebuilt.
    CollisionCacheTable table;
    ASSERT_TRUE(StoreResult(table, Vector3f(0.5f, 0.5f, 0.5f), kPlusX, 1, 99));
    // With the origin entry this makes 41 keys, so the table is rebuilt twice: at the 17th key to
    // 64 buckets and at the 33rd to 128.
    for (int i = 1; i <= 40; ++i)
        ASSERT_TRUE(StoreResult(table, CellPosition(i), kPlusX, 1, i));
    EXPECT_EQ(table.GetBucketCount(), 128u);
    Result result;
    ASSERT_TRUE(LookupResult(table, Vector3f(0.5f, 0.5f, 0.5f), kPlusX, 1, result));
    EXPECT_EQ(result.value0, 99);
    EXPECT_EQ(table.GetEntryCount(), 41u);
}

TEST(CollisionCacheTableTest, RandomOperationsMatchReference)
{
    CollisionCacheTable table;
    // Keyed by cell and direction code, the same parts that tell entries apart in the table.
    std::map<std::tuple<int, int, int, int>, int32_t> reference;
    // The standard fixes the output of mt19937 for a given seed, so a failing step can be
    // reproduced.
    std::mt19937 random(5);
    const Vector3f directions[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int step = 0; step < 4000; ++step)
    {
        const int x = int(random() % 40) - 20, y = int(random() % 40) - 20, z = int(random() % 10);
        const int code = int(random() % 6);
        // Each point lies inside its cell for negative indices too: x = -20 gives -19.75, whose
        // floor is -20. Multiplying y by 4 matches the cell height.
        const Vector3f position(float(x) + 0.25f, float(y) * 4 + 1, float(z) + 0.75f);
        const auto cell = std::make_tuple(x, y, z, code);
        if (random() % 3 == 0)
        {
            Result result;
            const auto found = reference.find(cell);
            ASSERT_EQ(LookupResult(table, position, directions[code], 1, result), found != reference.end());
            if (found != reference.end())
            {
                ASSERT_EQ(result.value0, found->second);
            }
        }
        else
        {
            ASSERT_TRUE(StoreResult(table, position, directions[code], 1, step));
            reference[cell] = step;
        }
    }
    // Equal counts show that overwrites added no duplicates and that growth lost no entries.
    EXPECT_EQ(table.GetEntryCount(), reference.size());
    EXPECT_LT(table.GetEntryCount() * 2, table.GetBucketCount());
}
