// Stored references that name an object of another class: a file may put any
// object's ID where a texture, material, font, mesh or shader belongs, and each
// owner must treat such a reference as none rather than use the object as one
// of its class.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Runtime/camera/GraphicsSettings.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/textrendering/FontFaces.h"
#include "Runtime/textrendering/Tests/TextTestSupport.h"

using namespace TextRendering;

namespace
{
class StoredReferenceTest : public TextTest
{
};

TEST_F(StoredReferenceTest, AReferenceToAnotherClassCountsAsNone)
{
    // The object named in the wrong place: a mesh, or a font where a mesh belongs.
    Mesh* mesh = Make<Mesh>();
    Font* font = MakeStaticFont();
    const InstanceID meshID = mesh->GetInstanceID();
    const InstanceID fontID = font->GetInstanceID();

    struct Case
    {
        const char* owner;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"a font's texture",
         [&]
         {
             Font* owner = MakeStaticFont();
             owner->m_Texture = PPtr<Texture>(meshID);
             owner->m_DefaultMaterial = PPtr<Material>();
             EXPECT_EQ(owner->GetTexture(), 0);
         }},
        {"a font's default material",
         [&]
         {
             Font* owner = MakeStaticFont();
             owner->m_Texture = PPtr<Texture>();
             owner->m_DefaultMaterial = PPtr<Material>(meshID);
             EXPECT_EQ(owner->GetTexture(), 0);
         }},
        {"a fallback font",
         [&]
         {
             FontFaceCache cache;
             EXPECT_EQ(cache.GetFace({"No Such Family", 0}, {PPtr<Font>(meshID)}), nullptr);
         }},
        {"a renderer's material",
         [&]
         {
             auto* renderer = Make<MeshRenderer>();
             renderer->SetMaterialCount(1);
             renderer->SetMaterialAt(meshID, 0);
             Material* instance = renderer->GetInstantiatedMaterial(0);
             EXPECT_NE(static_cast<Object*>(instance), static_cast<Object*>(mesh));
             if (instance != nullptr)
             {
                 EXPECT_NE(renderer->GetMaterial(0), meshID);
                 if (instance->GetInstanceID() == renderer->GetMaterial(0))
                     m_Objects.push_back(instance);
             }
         }},
        {"a mesh filter's mesh",
         [&]
         {
             auto* filter = Make<MeshFilter>();
             filter->SetSharedMesh(fontID);
             Mesh* instance = filter->GetInstantiatedMesh();
             ASSERT_NE(instance, nullptr);
             EXPECT_NE(static_cast<Object*>(instance), static_cast<Object*>(font));
             EXPECT_TRUE(IsDerivedFrom<Mesh>(instance));
             m_Objects.push_back(instance);
         }},
        {"a built-in shader setting",
         [&]
         {
             BuiltinShaderSettings setting;
             setting.m_Shader = PPtr<Shader>(meshID);
             Material* slot = nullptr;
             EXPECT_EQ(GetBuiltinShaderMaterial(setting, slot, 1), nullptr);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.owner);
        c.check();
    }
}
} // namespace
