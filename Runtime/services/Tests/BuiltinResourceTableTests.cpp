// The built-in resource catalogue over a stand-in of the built-in resource
// file, with stand-ins of the resources' classes under their class IDs.
#include "Runtime/renderers/BuiltinResourceTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "Runtime/core/TestSupport/ScopedLogCapture.h"
#include "Runtime/files/persistent/Tests/PersistentManagerTestSupport.h"
#include "Runtime/objects/ClassRegistry.h"
#include "Runtime/services/ScriptFacingServices.h"

namespace BuiltinStandIns
{
// Defines a class whose constructor drops the creation mode and passes just the label to its base.
// It therefore fits bases that can be built from a label alone, such as EditorExtension. The
// closing semicolon is part of the macro, so its uses carry none.
#define VELTO_BUILTIN_STAND_IN(ClassName, Base)                                                                        \
    class ClassName : public Base                                                                                      \
    {                                                                                                                  \
        VELTO_DECLARE_OBJECT_CLASS(ClassName, Base)                                                                    \
        ClassName(MemoryLabel label, ObjectCreationMode)                                                               \
            : Base(label)                                                                                              \
        {                                                                                                              \
        }                                                                                                              \
    };
VELTO_BUILTIN_STAND_IN(Texture, EditorExtension)
VELTO_BUILTIN_STAND_IN(Font, EditorExtension)
VELTO_BUILTIN_STAND_IN(Material, EditorExtension)
VELTO_BUILTIN_STAND_IN(Shader, EditorExtension)
VELTO_BUILTIN_STAND_IN(Mesh, EditorExtension)
#undef VELTO_BUILTIN_STAND_IN
class Texture2D : public Texture
{
    // Texture2D is written out by hand because its base Texture takes a label and a mode, while
    // the macro would call Texture(label).
    VELTO_DECLARE_OBJECT_CLASS(Texture2D, Texture)
    Texture2D(MemoryLabel label, ObjectCreationMode mode)
        : Texture(label, mode)
    {
    }
};

VELTO_IMPLEMENT_OBJECT_CLASS(Texture, "Texture", "", 27, kClassAbstract)
VELTO_IMPLEMENT_OBJECT_CLASS(Texture2D, "Texture2D", "", 28, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(Font, "Font", "", 128, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(Material, "Material", "", 21, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(Shader, "Shader", "", 48, kClassFlagsNone)
VELTO_IMPLEMENT_OBJECT_CLASS(Mesh, "Mesh", "", 43, kClassFlagsNone)

namespace
{
// These constants are built during static initialisation, so the registrations are handed to the
// test support before a test body runs.
const TestClassRegistration s_Texture(&Texture::RegisterClass);
const TestClassRegistration s_Texture2D(&Texture2D::RegisterClass);
const TestClassRegistration s_Font(&Font::RegisterClass);
const TestClassRegistration s_Material(&Material::RegisterClass);
const TestClassRegistration s_Shader(&Shader::RegisterClass);
const TestClassRegistration s_Mesh(&Mesh::RegisterClass);
} // namespace
} // namespace BuiltinStandIns

namespace
{
using namespace BuiltinStandIns;

// Instance IDs of the objects read from the fake file, in reading order. Tests look at its size to
// tell a plain lookup from a load. SetUp empties it because it outlives a single test.
std::vector<int64_t> s_BuiltinLoads;

// Installed as the fake file's reader in SetUp. It restores no data and just notes which object
// was read.
void BuiltinTestRecordRead(Object& object, const FakeStoredObject&, int32_t)
{
    s_BuiltinLoads.push_back(object.GetInstanceID());
}

const char kMissingMessage[] = "The resource %s could not be loaded from the resource file!";

// Builds the expected error text for one resource name. The buffer cuts the text at 255
// characters, well above what the names used here need.
std::string BuiltinMissing(const char* name)
{
    char text[256];
    std::snprintf(text, sizeof(text), kMissingMessage, name);
    return text;
}

// The file holds an object of each row's class at the row's identifier,
// except where a test puts something else.
class BuiltinResourceTableTest : public PersistentManagerTest
{
protected:
    // The table exists after this but stays unfilled until a test calls Fill, so tests can also
    // look at the state before filling. The base fixture runs first.
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        FakeSerializedFile::Reader() = &BuiltinTestRecordRead;
        s_BuiltinLoads.clear();
        CreateBuiltinResourceTable();
        m_Table = BuiltinResourceTableInstance();
        // The keys are local identifiers of catalogue rows: 10001 is Soft.psd, while 10100, 10102
        // and 10103 are the Material, Font and Texture2D rows that share the name Arial.ttf. A row
        // left out here, such as Plane.fbx, still has an instance ID but no object behind it.
        m_File.objects[10001] = Texture2D::GetClassInfoStatic();
        m_File.objects[10100] = Material::GetClassInfoStatic();
        m_File.objects[10102] = Font::GetClassInfoStatic();
        m_File.objects[10103] = Texture2D::GetClassInfoStatic();
        m_File.objects[10202] = Mesh::GetClassInfoStatic();
        m_File.objects[17] = Shader::GetClassInfoStatic();
        // Data that disagrees with the catalogue: a font where a mesh belongs.
        m_File.objects[10200] = Font::GetClassInfoStatic();
    }
    // Resources are destroyed while the table that lists them still exists. Some tests have
    // already made one of these two calls themselves, so both have to accept being repeated.
    void TearDown() override
    {
        DestroyAllResources();
        DestroyBuiltinResourceTable();
        PersistentManagerTest::TearDown();
        FakeSerializedFile::Reader() = nullptr;
    }

    // Puts the fake file behind the built-in path and then fills the table. The remap key is in
    // lower case although the table reports "Library/...", so loads succeed only if the two
    // spellings meet.
    void Fill()
    {
        const std::string real = AddFile("velto default resources", m_File);
        m_Manager->SetPathRemap(core::string("library/velto default resources"), core::string(real.c_str()));
        InitializeBuiltinResources();
    }

    BuiltinResourceTable* m_Table = nullptr;
    FakeStoredFile m_File;
};

TEST_F(BuiltinResourceTableTest, FillingRecordsEveryRowInOrderWithoutLoading)
{
    ASSERT_NE(m_Table, nullptr);
    EXPECT_FALSE(m_Table->IsReady());
    Fill();
    EXPECT_TRUE(m_Table->IsReady());
    EXPECT_STREQ(m_Table->GetResourceFilePath().c_str(), "Library/velto default resources");
    const std::vector<BuiltinResourceTable::Row>& rows = m_Table->GetRows();
    ASSERT_EQ(rows.size(), 56u);
    std::set<InstanceID> ids;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        // A row's instance ID has to be the one the persistent manager gives for the file path and
        // local identifier, so that loading by ID reaches the right stored object.
        EXPECT_EQ(rows[i].instanceID,
                  m_Manager->InstanceIDForPath("Library/velto default resources", rows[i].localIdentifier));
        ids.insert(rows[i].instanceID);
        if (i == 0)
            continue;
        // Rows sort by name in byte order and then by class ID. The strict comparison also rules
        // out two rows with the same name and the same class.
        const int order = std::strcmp(rows[i - 1].name, rows[i].name);
        EXPECT_TRUE(order < 0 || (order == 0 && rows[i - 1].classID < rows[i].classID)) << rows[i].name;
    }
    // As many distinct IDs as rows means that no two rows share a local identifier.
    EXPECT_EQ(ids.size(), 56u);
    // Upper case sorts before lower case: "Arial.ttf" rows come before "icosphere.fbx".
    EXPECT_STREQ(rows.front().name, "Arial.ttf");
    // 21 is Material, the lowest class ID among the three Arial.ttf rows.
    EXPECT_EQ(rows.front().classID, 21);
    EXPECT_STREQ(rows.back().name, "pyramid.fbx");
    EXPECT_TRUE(s_BuiltinLoads.empty());
    // Asking for the ID reads the row alone, which is why the list of loads is still empty
    // afterwards.
    EXPECT_EQ(m_Table->GetResourceInstanceID(Texture2D::GetClassInfoStatic(), "Soft.psd"),
              m_Manager->InstanceIDForPath("Library/velto default resources", 10001));
    EXPECT_EQ(m_Table->GetResourceInstanceID(Texture::GetClassInfoStatic(), "Soft.psd"), 0);
    EXPECT_TRUE(s_BuiltinLoads.empty());
}

struct BuiltinRequestCase
{
    const char* label;
    // A function rather than its result, so the class info is fetched when the test runs and not
    // while this static table is being built.
    const RuntimeClassInfo* (*classInfo)();
    const char* name;
    int64_t expectedIdentifier; // 0: null with the message
};

// The failing cases cover two stages: no row matches the class and name, or the row exists but its
// object is absent (Plane.fbx) or a Font instead of a Mesh (Sphere.fbx at 10200).
const BuiltinRequestCase kBuiltinRequestCases[] = {
    {"ExactClass", &Texture2D::GetClassInfoStatic, "Soft.psd", 10001},
    // The class must match by ID: the base class has no row.
    {"BaseClassHasNoRow", &Texture::GetClassInfoStatic, "Soft.psd", 0},
    {"FontOfArial", &Font::GetClassInfoStatic, "Arial.ttf", 10102},
    {"MaterialOfArial", &Material::GetClassInfoStatic, "Arial.ttf", 10100},
    {"TextureOfArial", &Texture2D::GetClassInfoStatic, "Arial.ttf", 10103},
    {"NamesAreCaseSensitive", &Font::GetClassInfoStatic, "arial.ttf", 0},
    {"UnknownName", &Mesh::GetClassInfoStatic, "Torus.fbx", 0},
    {"RowWithoutStoredObject", &Mesh::GetClassInfoStatic, "Plane.fbx", 0},
    {"StoredObjectOfAnotherClass", &Mesh::GetClassInfoStatic, "Sphere.fbx", 0},
};

class BuiltinRequestTest : public BuiltinResourceTableTest, public testing::WithParamInterface<BuiltinRequestCase>
{
};

TEST_P(BuiltinRequestTest, AnswersTheRowsObjectOrLogs)
{
    Fill();
    const BuiltinRequestCase& request = GetParam();
    ScopedLogCapture log;
    Object* object = m_Table->GetResource(request.classInfo(), request.name);
    if (request.expectedIdentifier == 0)
    {
        EXPECT_EQ(object, nullptr);
        ASSERT_EQ(log.Errors().size(), 1u);
        EXPECT_NE(log.Errors()[0].find(BuiltinMissing(request.name)), std::string::npos) << log.Errors()[0];
        return;
    }
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(object->GetInstanceID(),
              m_Manager->InstanceIDForPath("Library/velto default resources", request.expectedIdentifier));
    EXPECT_EQ(object->GetClassInfo(), request.classInfo());
    // The second request finds the live object without loading again.
    const size_t loads = s_BuiltinLoads.size();
    EXPECT_EQ(m_Table->GetResource(request.classInfo(), request.name), object);
    EXPECT_EQ(s_BuiltinLoads.size(), loads);
}

// The label becomes the end of the test's name, as in AnswersTheRowsObjectOrLogs/ExactClass, so
// labels must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Services, BuiltinRequestTest, testing::ValuesIn(kBuiltinRequestCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

// An unfilled table answers null for both names, but stays silent for Cube.fbx and logs for
// Soft.psd.
TEST_F(BuiltinResourceTableTest, BeforeFillingOnlySoftPsdIsAskedForAndLogs)
{
    ScopedLogCapture log;
    EXPECT_EQ(m_Table->GetResource<Mesh>("Cube.fbx"), nullptr);
    EXPECT_TRUE(log.Errors().empty());
    EXPECT_EQ(m_Table->GetResource<Texture2D>("Soft.psd"), nullptr);
    ASSERT_EQ(log.Errors().size(), 1u);
    EXPECT_NE(log.Errors()[0].find(BuiltinMissing("Soft.psd")), std::string::npos);
}

TEST_F(BuiltinResourceTableTest, AfterDestroyingEveryRequestLogs)
{
    Fill();
    Font* font = m_Table->GetResource<Font>("Arial.ttf");
    ASSERT_NE(font, nullptr);
    const InstanceID fontID = font->GetInstanceID();
    DestroyAllResources();
    EXPECT_EQ(FindInstanceIDInMemory(fontID), nullptr);
    EXPECT_TRUE(m_Table->GetRows().empty());
    // The table counts as ready even without rows. That separates it from a table not yet filled:
    // here the request for Arial.ttf logs too, giving two errors for two requests.
    EXPECT_TRUE(m_Table->IsReady());
    ScopedLogCapture log;
    EXPECT_EQ(m_Table->GetResource<Font>("Arial.ttf"), nullptr);
    EXPECT_EQ(m_Table->GetResource<Texture2D>("Soft.psd"), nullptr);
    EXPECT_EQ(log.Errors().size(), 2u);
    EXPECT_EQ(m_Table->GetResourceInstanceID(Font::GetClassInfoStatic(), "Arial.ttf"), 0);
}

// The script natives ask by engine class name.
TEST_F(BuiltinResourceTableTest, ScriptQueriesReachTheTableByClassName)
{
    Fill();
    Object* texture = BuiltinResourceForScripts("Texture2D", core::string("Soft.psd"));
    ASSERT_NE(texture, nullptr);
    // The query by class name and the typed query must give the same object, not two copies.
    EXPECT_EQ(texture, m_Table->GetResource<Texture2D>("Soft.psd"));
    ScopedLogCapture log;
    EXPECT_EQ(BuiltinResourceForScripts("NoSuchEngineClass", core::string("Soft.psd")), nullptr);
    EXPECT_EQ(log.Errors().size(), 1u);
    // With the table gone the script query still has to return null instead of reaching through
    // the old table.
    DestroyBuiltinResourceTable();
    EXPECT_EQ(BuiltinResourceForScripts("Texture2D", core::string("Soft.psd")), nullptr) << "no table";
}
} // namespace
