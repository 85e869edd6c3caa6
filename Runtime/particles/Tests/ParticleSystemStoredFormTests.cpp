// The ParticleSystem component's stored form: every back end writes back the
// bytes it read, the module fields come in their stored order, a read flags a
// change of scaling mode, and version-1 data upgrades its inherited velocity.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/objects/Tests/ObjectTestEnvironment.h"
#include "Runtime/particles/ParticleSystem.h"
#include "Runtime/particles/Tests/ParticleTestHarness.h"

// A system of version 1: the initial module kept the inherited velocity.
struct VersionOneInitial
{
    float inheritVelocity = 0.5f;
};
VELTO_STRUCT_SERIALIZE_TRAITS(VersionOneInitial, "InitialModule")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, VersionOneInitial& value)
{
    TransferSetVersion(transfer, 1);
    TransferField(transfer, "inheritVelocity", value.inheritVelocity);
}
struct VersionOneSystem
{
    // The version is a field and not a constant, so that the same layout can also be written as
    // version 2 to show that the upgrade depends on it.
    int16_t version = 1;
    VersionOneInitial initial;
};
VELTO_STRUCT_SERIALIZE_TRAITS(VersionOneSystem, "ParticleSystem")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, VersionOneSystem& value)
{
    TransferSetVersion(transfer, value.version);
    TransferField(transfer, "InitialModule", value.initial);
}

// Main settings stored before the simulation speed had its present name.
struct SpeedNamedSystem
{
    float speed = 2.5f;
};
VELTO_STRUCT_SERIALIZE_TRAITS(SpeedNamedSystem, "ParticleSystem")
template <typename TTransfer>
void TransferValue(TTransfer& transfer, SpeedNamedSystem& value)
{
    // The current component also writes version 5, so the version cannot tell the two layouts
    // apart and the old field has to be found by its name.
    TransferSetVersion(transfer, 5);
    TransferField(transfer, "speed", value.speed);
}

namespace
{
const TestClassRegistration s_StoredFormClasses([] { ParticleSystem::RegisterClass(); });

class ParticleSystemStoredFormTest : public testing::Test
{
protected:
    void TearDown() override
    {
        // The fixture owns every system handed out by Make, so a test must not destroy one itself
        // or keep a reference past its end.
        for (ParticleSystem* system : m_Systems)
            DestroyObject(system);
    }
    ParticleSystem& Make()
    {
        auto* system = NewTestObject<ParticleSystem>();
        system->Reset();
        // The list holds pointers, so references returned earlier stay valid when it grows.
        m_Systems.push_back(system);
        return *system;
    }
    static ByteArray Write(ParticleSystem& system)
    {
        // Writing goes through the same Transfer method as reading and tree building, so one field
        // order serves them all.
        return WriteWith([&](DirectBinaryWrite& transfer) { system.Transfer(transfer); });
    }
    static void Tree(ParticleSystem& system, TypeTree& tree)
    {
        // The tree describes the layout that Write produces. The tests need it to swap the bytes
        // field by field and to give the tolerant reader its field names.
        TypeTreeBuilder builder(tree, kTransferNoOptions, nullptr, 0);
        system.Transfer(builder);
    }

    std::vector<ParticleSystem*> m_Systems;
};

// Every module switched on and something other than its default in most.
void ChangeEverything(ParticleSystem& system)
{
    ParticleSystemModules& m = system.GetModules();
    // Going by index switches on every module, including any added later, while the values below
    // have to be extended by hand.
    for (int i = 0; i < ParticleSystemModules::kModuleCount; ++i)
        m.Module(i)->enabled = true;
    system.GetMainSettings().scalingMode = 2;
    system.GetMainSettings().randomSeed = 1234;
    m.noise.frequency = 2.5f;
    m.noise.remapEnabled = true;
    m.noise.quality = 0;
    m.collision.type = 1;
    m.collision.quality = 1;
    m.collision.voxelSize = 0.25f;
    // Curves are changed in their state as well as their value, so that stored forms other than
    // the default one go through the round trip too.
    m.collision.m_Dampen.Init(kMinMaxCurveTwoConstants, 0.5f);
    m.trigger.enter = kParticleTriggerCallback;
    m.trigger.radiusScale = 3.0f;
    m.lights.ratio = 0.5f;
    m.lights.randomDistribution = false;
    m.lights.maxLights = 3;
    m.lights.rangeCurve.Init(kMinMaxCurveCurve, 2.0f);
    m.trail.ratio = 0.5f;
    m.customData.mode0 = 1;
    m.shape.type = 5;
    m.initial.startSpeed.Init(kMinMaxCurveTwoConstants, 7.0f);
}
} // namespace

TEST_F(ParticleSystemStoredFormTest, EveryBackEndWritesBackTheBytesItRead)
{
    ParticleSystem& source = Make();
    ChangeEverything(source);
    // These bytes are the reference: each reader's result is written again with the same writer
    // and compared with them.
    const ByteArray bytes = Write(source);
    TypeTree tree;
    Tree(source, tree);

    ParticleSystem& direct = Make();
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { direct.Transfer(t); }));
    ParticleSystem& swapped = Make();
    // The bytes are first reversed field by field as the tree describes, and the swapping reader
    // has to undo that. A field whose size differed between the tree and Transfer would come out
    // wrong here.
    ASSERT_TRUE(ReadWith<SwappedBinaryRead>(
        SwapByTree(tree, bytes), [&](SwappedBinaryRead& t) { swapped.Transfer(t); }, kTransferSwapEndianess));
    ParticleSystem& tolerant = Make();
    // This reader is also given the stored tree, which here matches the current layout, so no
    // value may be lost or fall back to a default.
    ASSERT_TRUE(ReadTolerantWith(tree.Root(), bytes, [&](TolerantBinaryRead& t) { tolerant.Transfer(t); }));
    for (ParticleSystem* copy : {&direct, &swapped, &tolerant})
    {
        EXPECT_EQ(ToVector(Write(*copy)), ToVector(bytes));
        // These values differ from the defaults, so the check also fails if the change never
        // reached the source and both sides merely wrote defaults.
        EXPECT_TRUE(copy->GetModules().lights.enabled);
        EXPECT_EQ(copy->GetModules().collision.voxelSize, 0.25f);
        EXPECT_TRUE(copy->GetState().settingsReloaded);
    }

    // A default system written and read over the changed one gives the
    // defaults back, byte for byte.
    ParticleSystem& plain = Make();
    plain.GetMainSettings().randomSeed = 1234;
    const ByteArray defaults = Write(plain);
    // The target still holds the changed values from the first read. A field that the read skipped
    // would keep its old value and show up in the byte comparison.
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(defaults, [&](DirectBinaryRead& t) { direct.Transfer(t); }));
    EXPECT_EQ(ToVector(Write(direct)), ToVector(defaults));
    EXPECT_FALSE(direct.GetModules().noise.enabled);
    EXPECT_EQ(direct.GetModules().collision.type, 0);
    EXPECT_EQ(direct.GetModules().lights.maxLights, 20);

    // The version and the module fields in their stored order.
    TypeTreeIterator field = tree.Root().FirstChild();
    // Only the root's direct children are visited, so a nested field with such a name would not be
    // listed.
    std::vector<std::string> modules;
    for (; !field.IsNull(); field = field.NextSibling())
    {
        const std::string name = field.FieldName();
        // The length test comes first because name.size() - 6 would wrap around for a shorter
        // name. For "NoiseModule", 11 characters long, the comparison starts at 5 and sees
        // "Module".
        if (name.size() > 6 && name.compare(name.size() - 6, 6, "Module") == 0)
            modules.push_back(name);
        // An iterator that no longer moves on would keep the loop running forever, so the walk
        // also stops there.
        if (field == field.NextSibling())
            break;
    }
    // The direct reader gets bytes without names, so position alone tells it which field comes
    // next. Moving a module in Transfer would make data already written in this order unreadable
    // to it.
    const std::vector<std::string> order = {"InitialModule",      "ShapeModule",          "EmissionModule",
                                            "SizeModule",         "RotationModule",       "ColorModule",
                                            "UVModule",           "VelocityModule",       "InheritVelocityModule",
                                            "ForceModule",        "ExternalForcesModule", "ClampVelocityModule",
                                            "NoiseModule",        "SizeBySpeedModule",    "RotationBySpeedModule",
                                            "ColorBySpeedModule", "CollisionModule",      "TriggerModule",
                                            "SubModule",          "LightsModule",         "TrailModule",
                                            "CustomDataModule"};
    EXPECT_EQ(modules, order);
    EXPECT_EQ(tree.Root().Entry().m_Version, 5);
}

TEST_F(ParticleSystemStoredFormTest, AReadFlagsAChangedScalingModeOnly)
{
    ParticleSystem& source = Make();
    source.GetMainSettings().scalingMode = 0;
    const ByteArray bytes = Write(source);
    ParticleSystem& same = Make();
    // The mode is set before the read, because the flag compares the value held until then with
    // the one read: 0 over 0 leaves it clear, and 0 over 1 below sets it.
    same.GetMainSettings().scalingMode = 0;
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { same.Transfer(t); }));
    EXPECT_FALSE(same.GetState().scalingChanged);
    ParticleSystem& other = Make();
    other.GetMainSettings().scalingMode = 1;
    ASSERT_TRUE(ReadWith<DirectBinaryRead>(bytes, [&](DirectBinaryRead& t) { other.Transfer(t); }));
    EXPECT_TRUE(other.GetState().scalingChanged);
}

TEST(ParticleSystemUpgradeTest, VersionOneInheritedVelocityEnablesItsModuleAndMissingModulesKeepDefaults)
{
    VersionOneSystem stored;
    ParticleSystemBlock read;
    ReadOlderLayout(stored, read);
    // The stored 0.5 is not zero, so it turns the module on and becomes its constant curve.
    EXPECT_TRUE(read.modules.inheritVelocity.enabled);
    EXPECT_EQ(read.modules.inheritVelocity.m_Curve.minMaxState, kMinMaxCurveConstant);
    EXPECT_EQ(read.modules.inheritVelocity.m_Curve.scalar, 0.5f);
    EXPECT_FALSE(read.modules.noise.enabled) << "no NoiseModule entry";
    EXPECT_EQ(read.modules.noise.frequency, 0.5f);

    VersionOneSystem still;
    // A stored zero means that nothing was inherited, so the upgrade must leave the module
    // switched off.
    still.initial.inheritVelocity = 0.0f;
    ParticleSystemBlock unchanged;
    ReadOlderLayout(still, unchanged);
    EXPECT_FALSE(unchanged.modules.inheritVelocity.enabled);

    // Version 2 data never read the field, so nothing upgrades.
    VersionOneSystem later;
    // The initial module still writes its own version 1 and the value 0.5. Only the system's
    // version differs, so that is what decides on the upgrade.
    later.version = 2;
    ParticleSystemBlock fromLater;
    ReadOlderLayout(later, fromLater);
    EXPECT_FALSE(fromLater.modules.inheritVelocity.enabled);
}

TEST_F(ParticleSystemStoredFormTest, AStoredSpeedIsReadAsTheSimulationSpeed)
{
    Make(); // the class is set up, with the names it was stored under
    SpeedNamedSystem stored;
    ParticleSystemBlock read;
    ReadOlderLayout(stored, read);
    EXPECT_EQ(read.settings.simulationSpeed, 2.5f);
}

TEST_F(ParticleSystemStoredFormTest, TheNoiseModuleEndsOnItsRemapByteWithTheNextModuleRightAfter)
{
    // The byte each switch changes in the component's stream: noise's last
    // field, then the first field of the module stored after it.
    const auto changedByte = [&](auto change)
    {
        ParticleSystem& plain = Make();
        ParticleSystem& changed = Make();
        // The seed is part of the stored bytes, so it must be equal in both systems or it would
        // add differences of its own.
        plain.GetMainSettings().randomSeed = changed.GetMainSettings().randomSeed = 1234;
        change(changed.GetModules());
        const std::vector<uint8_t> a = ToVector(Write(plain)), b = ToVector(Write(changed));
        std::vector<size_t> differing;
        // Bytes can be matched by index only in streams of equal length. If the lengths differ,
        // the loop does not run, the list stays empty and the count check below fails.
        for (size_t i = 0; i < a.size() && a.size() == b.size(); ++i)
            if (a[i] != b[i])
                differing.push_back(i);
        EXPECT_EQ(differing.size(), 1u);
        // EXPECT_EQ does not end the lambda, so an empty list has to be handled before front() is
        // called. The 0 returned then is caught by the check that remap is above 0.
        return differing.empty() ? size_t(0) : differing.front();
    };
    const size_t remap = changedByte([](ParticleSystemModules& m) { m.noise.remapEnabled = true; });
    const size_t next = changedByte([](ParticleSystemModules& m) { m.sizeBySpeed.enabled = true; });
    EXPECT_GT(remap, 0u);
    // Aligning the stream after noise's last byte would move every later field and break data read
    // by position.
    EXPECT_EQ(next, remap + 1) << "no padding between the modules";
}

TEST(ParticleSubEmitterStoredFormTest, AListLongerThanTheBytesLeftFailsTheReadWithoutGrowing)
{
    SubModule stored;
    stored.enabled = true;
    stored.subEmitters.PushBack(SubEmitterData{PPtr<ParticleSystem>(), 0, 1});
    stored.subEmitters.PushBack(SubEmitterData{PPtr<ParticleSystem>(), 2, 3});
    const ByteArray bytes = WriteValue(stored);
    // The enabled byte, its padding, then the list's count.
    ASSERT_GE(bytes.size(), 8u);
    // This confirms that the count's low byte is at offset 4, after one enabled byte and three of
    // padding. Otherwise the patch below would overwrite some other field.
    ASSERT_EQ(bytes[4], 2);
    // The counts run from one entry more than the two stored up to the largest signed 32-bit
    // value, where sizing the list before checking the remaining bytes would ask for a huge
    // allocation.
    for (const uint32_t count : {3u, 0x10000000u, 0x7FFFFFFFu})
    {
        SCOPED_TRACE(count);
        ByteArray patched = bytes;
        // The count is written lowest byte first: 3 becomes 3, 0, 0, 0 and 0x10000000 becomes 0,
        // 0, 0, 0x10.
        for (int k = 0; k < 4; ++k)
            patched[size_t(4 + k)] = uint8_t(count >> (8 * k));
        SubModule read;
        ScopedLogCapture errors;
        EXPECT_FALSE(ReadValue<DirectBinaryRead>(patched, read));
        // A failed read may leave the list empty or keep entries that were really there, but it
        // must not grow beyond those two.
        EXPECT_LE(read.subEmitters.size(), 2u);
    }
}
