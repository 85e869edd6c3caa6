// What a monster shows: its sprite frames on its own copies of the body and
// shadow quads, the shadow's colours, the strip health bar, and the model
// renderers of model monsters and bosses.
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/RecordingGfxDevice.h"
#include "Runtime/Mono/ScriptWrapper.h"
#include "Runtime/graphics/mesh/Mesh.h"
#include "Runtime/objects/Tests/GameObjectTestSupport.h"
#include "Runtime/renderers/MeshRenderer.h"
#include "Runtime/shaders/Material.h"
#include "Runtime/textrendering/TextMeshGenerator.h"
#include "Scripts/Game/Effects/SpriteBatch.h"
#include "Scripts/Game/Flow/FlowServices.h"
#include "Scripts/Game/Tests/Combat/EnemyFixture.h"

namespace GameTests
{
namespace
{
using VeltoEngine::Vector2;
using VeltoEngine::Vector3;

void PresentationDestroyAll(const RuntimeClassInfo* classInfo)
{
    // The text cache's own meshes are among every mesh: empty the cache
    // first, as the engine does before it destroys every object at exit.
    TextRendering::TextMeshGenerator::Flush();
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(classInfo, found, false);
    for (Object* object : found)
        DestroyObject(object);
}

// A sprite batch with three frames (0: top-left quarter of the atlas,
// 1: top-right quarter, 2: bottom-left quarter) and a shared quad mesh whose
// left corners lie at x = -1 and right corners at x = 1, all texture
// coordinates 0.
class EnemyPresentationTest : public EnemyFixture
{
protected:
    void SetUp() override
    {
        EnemyFixture::SetUp();
        SetCurrentGfxDevice(&m_Device);
        s_Line = MakePath("Line", {V(0, 0, 0), V(10, 0, 0)});
        s_Quad = New<VeltoEngine::Mesh>();
        Ref<Array<Vector3>> corners = Array<Vector3>::New(4);
        (*corners)[0] = V(-1, 0, 0);
        (*corners)[1] = V(1, 0, 0);
        (*corners)[2] = V(1, 0, -1);
        (*corners)[3] = V(-1, 0, -1);
        s_Quad->set_vertices(corners);
        s_Quad->set_uv(Array<Vector2>::New(4));

        GameObject* batch = MakeObject("Sprites", m_Root);
        batch->Deactivate(0);
        batch->AddComponentInternal(NewTestObject<MeshFilter>());
        Ref<tovanix::SpriteManager> sprites =
            ScriptOf<tovanix::SpriteManager>(AddScript<tovanix::SpriteManager>(*batch));
        sprites->frames = Array<tovanix::SpriteFrame>::New(3);
        const Vector2 origins[] = {Vector2(0.0f, 0.0f), Vector2(0.5f, 0.0f), Vector2(0.0f, 0.5f)};
        for (int32_t i = 0; i < 3; ++i)
        {
            Ref<tovanix::SpriteFrame> frame = New<tovanix::SpriteFrame>();
            frame->origin = origins[i];
            frame->size = Vector2(0.5f, 0.5f);
            (*sprites->frames)[i] = frame;
        }
        batch->Activate();
    }
    void TearDown() override
    {
        s_Line = nullptr;
        s_Quad = nullptr;
        Statics<tovanix::SpriteManager>().Instance = nullptr;
        EnemyFixture::TearDown();
        PresentationDestroyAll(::Mesh::GetClassInfoStatic());
        PresentationDestroyAll(::Material::GetClassInfoStatic());
        SetCurrentGfxDevice(nullptr);
    }

    // An object under parent whose MeshFilter shows the shared quad.
    GameObject* QuadObject(const char* name, GameObject* parent)
    {
        GameObject* object = MakeObject(name, parent);
        auto* filter = NewTestObject<MeshFilter>();
        object->AddComponentInternal(filter);
        FilterOf(object)->set_mesh(s_Quad);
        return object;
    }
    static Ref<VeltoEngine::MeshFilter> FilterOf(GameObject* object)
    {
        auto* filter = static_cast<MeshFilter*>(object->FindComponentOfType(MeshFilter::GetClassInfoStatic()));
        return Ref<VeltoEngine::MeshFilter>(static_cast<VeltoEngine::MeshFilter*>(ScriptWrapperOf(filter)));
    }
    // The mesh the object's filter shows now (no instance is made).
    static Ref<VeltoEngine::Mesh> ShownMesh(GameObject* object)
    {
        auto* filter = static_cast<MeshFilter*>(object->FindComponentOfType(MeshFilter::GetClassInfoStatic()));
        return Ref<VeltoEngine::Mesh>(static_cast<VeltoEngine::Mesh*>(ScriptWrapperOf(filter->m_Mesh.Resolve())));
    }
    static std::vector<Vector2> UVs(Ref<VeltoEngine::Mesh> mesh)
    {
        Ref<Array<Vector2>> uvs = mesh->get_uv();
        return std::vector<Vector2>(uvs->begin(), uvs->end());
    }
    // The four corners of atlas frame n, in quad order.
    static std::vector<Vector2> FrameUVs(int32_t n)
    {
        const float u = n == 1 ? 0.5f : 0.0f;
        const float top = n == 2 ? 0.5f : 1.0f;
        return {Vector2(u, top), Vector2(u + 0.5f, top), Vector2(u + 0.5f, top - 0.5f), Vector2(u, top - 0.5f)};
    }
    static void ExpectUVs(const std::vector<Vector2>& actual, const std::vector<Vector2>& expected, const char* what)
    {
        ASSERT_EQ(actual.size(), expected.size()) << what;
        for (size_t i = 0; i < actual.size(); ++i)
        {
            EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << what << " corner " << i;
            EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << what << " corner " << i;
        }
    }
    // A sprite monster with a body and a shadow quad, set up and activated
    // on the line.
    Ref<tovanix::Monster> SpriteMonster(GameObject*& object, GameObject*& body, GameObject*& shadow)
    {
        object = MakeObject("Sprite Monster", NativeOf(monsters->get_gameObject()));
        body = QuadObject("Body", object);
        shadow = QuadObject("Shadow", object);
        Ref<tovanix::Monster> monster = ScriptOf<tovanix::Monster>(AddScript<tovanix::Monster>(*object));
        monster->speed = 60.0f;
        monster->firstFrame = 1;
        monster->frameCount = 2;
        monster->frameTime = 0.25f;
        monster->shadowFrame = 0;
        monster->body = ScriptObject(body);
        monster->shadowMesh = FilterOf(shadow);
        monster->SetPath(s_Line);
        monster->Setup();
        monster->Activate();
        monsters->Add(monster);
        return monster;
    }
    // An object with a MeshRenderer drawing a fresh material.
    GameObject* RendererObject(const char* name, GameObject* parent, ::MeshRenderer*& renderer)
    {
        GameObject* object = MakeObject(name, parent);
        renderer = NewTestObject<::MeshRenderer>();
        object->AddComponentInternal(renderer);
        ::Material* material = ::Material::CreateWithShader(nullptr, 0);
        renderer->SetMaterialCount(1);
        renderer->SetMaterialAt(material->GetInstanceID(), 0);
        return object;
    }
    static Ref<VeltoEngine::Renderer> ScriptRenderer(::MeshRenderer* renderer)
    {
        return Ref<VeltoEngine::Renderer>(static_cast<VeltoEngine::Renderer*>(ScriptWrapperOf(renderer)));
    }

    RecordingGfxDevice m_Device;
    static inline Ref<tovanix::RNS> s_Line;
    static inline Ref<VeltoEngine::Mesh> s_Quad;
};

TEST_F(EnemyPresentationTest, FramesGoOnTheMonstersOwnQuadCopiesWhichGoWithTheMonster)
{
    GameObject *object = nullptr, *body = nullptr, *shadow = nullptr;
    Ref<tovanix::Monster> monster = SpriteMonster(object, body, shadow);

    // Started: the body shows its first frame and the shadow its frame, each
    // on a copy that the monster owns; the shared quad keeps its coordinates.
    Ref<VeltoEngine::Mesh> bodyMesh = ShownMesh(body);
    Ref<VeltoEngine::Mesh> shadowMesh = ShownMesh(shadow);
    EXPECT_NE(bodyMesh.GetObject(), s_Quad.GetObject());
    EXPECT_NE(shadowMesh.GetObject(), s_Quad.GetObject());
    ASSERT_EQ(monster->ownedMeshes->Count(), 2);
    EXPECT_EQ((*monster->ownedMeshes)[0].GetObject(), bodyMesh.GetObject());
    EXPECT_EQ((*monster->ownedMeshes)[1].GetObject(), shadowMesh.GetObject());
    ExpectUVs(UVs(bodyMesh), FrameUVs(1), "body");
    ExpectUVs(UVs(shadowMesh), FrameUVs(0), "shadow");
    ExpectUVs(UVs(s_Quad), std::vector<Vector2>(4, Vector2(0.0f, 0.0f)), "shared quad");

    // The walk animation moves the body on; the shadow keeps its frame.
    for (int32_t i = 0; i < 100 && monster->State()->frame == 0; ++i)
        Steps(1);
    ASSERT_EQ(monster->State()->frame, 1);
    ExpectUVs(UVs(bodyMesh), FrameUVs(2), "body, next walk frame");
    ExpectUVs(UVs(shadowMesh), FrameUVs(0), "shadow, next walk frame");

    // The alpha reaches the shadow's vertex colours.
    monster->SetAlpha(0.25f);
    Ref<Array<VeltoEngine::Color>> colours = shadowMesh->get_colors();
    ASSERT_EQ(colours->Count(), 4);
    for (const VeltoEngine::Color& colour : *colours)
    {
        EXPECT_FLOAT_EQ(colour.a, 0.25f);
        EXPECT_FLOAT_EQ(colour.r, 1.0f);
    }

    // Destroying the monster destroys its copies, never the shared quad.
    monsters->Remove(monster);
    DestroyScriptTestObject(body);
    DestroyScriptTestObject(shadow);
    DestroyScriptTestObject(object);
    RunScriptTestFrame(); // destruction is carried out at the end of the frame
    EXPECT_FALSE(VeltoEngine::Object::Exists(bodyMesh));
    EXPECT_FALSE(VeltoEngine::Object::Exists(shadowMesh));
    EXPECT_TRUE(VeltoEngine::Object::Exists(s_Quad));
}

TEST_F(EnemyPresentationTest, TheHealthBarShowsItsFrameOnTheLeftAndRightCornersOfItsQuad)
{
    GameObject *object = nullptr, *body = nullptr, *shadow = nullptr;
    Ref<tovanix::Monster> monster = SpriteMonster(object, body, shadow);
    GameObject* barObject = QuadObject("Bar", object);
    Ref<tovanix::HealthBarStrip> bar =
        ScriptOf<tovanix::HealthBarStrip>(AddScript<tovanix::HealthBarStrip>(*barObject));
    bar->frames = 8;
    bar->frameWidth = 0.125f;
    monster->healthBar = bar;
    struct Case
    {
        float health;
        float left, right; // frame (int)(7 x health / 10)
    };
    // The setting lives in the debug window: off (or no window), no bar.
    monster->SetHealth(5.0f);
    monster->LateTick();
    EXPECT_FALSE(bar->IsShown());
    GameObject* windowObject = MakeObject("Debug Window", m_Root);
    Ref<tovanix::DebugWindow> window = ScriptOf<tovanix::DebugWindow>(AddScript<tovanix::DebugWindow>(*windowObject));
    monster->LateTick();
    EXPECT_FALSE(bar->IsShown());
    window->showHealthBars = true;
    const Case cases[] = {{5.0f, 0.375f, 0.5f}, {2.5f, 0.125f, 0.25f}, {9.9f, 0.75f, 0.875f}};
    for (const Case& c : cases)
    {
        monster->SetHealth(c.health);
        monster->LateTick();
        EXPECT_TRUE(bar->IsShown()) << c.health;
        const std::vector<Vector2> uvs = UVs(ShownMesh(barObject));
        ASSERT_EQ(uvs.size(), 4u);
        // Corners 0 and 3 are the left ones, 1 and 2 the right ones.
        EXPECT_FLOAT_EQ(uvs[0].x, c.left) << c.health;
        EXPECT_FLOAT_EQ(uvs[3].x, c.left) << c.health;
        EXPECT_FLOAT_EQ(uvs[1].x, c.right) << c.health;
        EXPECT_FLOAT_EQ(uvs[2].x, c.right) << c.health;
        EXPECT_FLOAT_EQ(uvs[0].y, 0.0f) << c.health;
    }
    monster->SetHealth(monster->maxHealth);
    monster->LateTick();
    EXPECT_FALSE(bar->IsShown());
    Statics<tovanix::DebugWindow>().Instance = nullptr;
}

TEST_F(EnemyPresentationTest, AModelMonsterHidesItsRendererAndABossHidesBothWhileHurt)
{
    // A model monster: visibility switches its renderer; no sprite quads.
    GameObject* modelObject = MakeObject("Model Monster", NativeOf(monsters->get_gameObject()));
    ::MeshRenderer* model = nullptr;
    RendererObject("Model", modelObject, model);
    Ref<tovanix::Monster> monster = ScriptOf<tovanix::Monster>(AddScript<tovanix::Monster>(*modelObject));
    monster->modelRenderer = ScriptRenderer(model);
    monster->SetPath(s_Line);
    monster->Setup();
    monster->Activate();
    monster->SetVisible(false);
    EXPECT_FALSE(model->GetEnabled());
    EXPECT_FALSE(monster->State()->alive);
    monster->SetVisible(true);
    EXPECT_TRUE(model->GetEnabled());

    // A boss skins its renderer's own material and swaps its model for the
    // hurt object while stunned.
    GameObject* bossObject = MakeObject("Boss", NativeOf(monsters->get_gameObject()));
    ::MeshRenderer* first = nullptr;
    ::MeshRenderer* second = nullptr;
    RendererObject("Model", bossObject, first);
    RendererObject("Second", bossObject, second);
    const InstanceID sharedMaterial = first->GetMaterial(0);
    GameObject* hurt = MakeObject("Hurt", bossObject);
    Ref<tovanix::MonsterBoss> boss = ScriptOf<tovanix::MonsterBoss>(AddScript<tovanix::MonsterBoss>(*bossObject));
    boss->modelRenderer = ScriptRenderer(first);
    boss->secondRenderer = ScriptRenderer(second);
    boss->hurtObject = ScriptObject(hurt);
    boss->speed = 60.0f;
    boss->SetPath(s_Line);
    boss->SetBoss(true);
    boss->Setup();
    boss->Activate();
    monsters->Add(boss);
    ASSERT_TRUE(VeltoEngine::Object::Exists(boss->material));
    EXPECT_NE(boss->material->ReadInstanceId(), sharedMaterial);
    EXPECT_EQ(boss->material->ReadInstanceId(), first->GetMaterial(0));
    EXPECT_FALSE(boss->hurtObject->get_activeSelf());

    boss->Stun();
    EXPECT_TRUE(boss->hurtObject->get_activeSelf());
    EXPECT_FALSE(first->GetEnabled());
    EXPECT_FALSE(second->GetEnabled());
    Steps(30); // 0.3 s of stun and a little more
    EXPECT_EQ(boss->GetStateNumber(), 1);
    EXPECT_FALSE(boss->hurtObject->get_activeSelf());
    EXPECT_TRUE(first->GetEnabled());
    EXPECT_TRUE(second->GetEnabled());
}
} // namespace
} // namespace GameTests
