// The main camera's two stored views and the radial research menu laid out
// in the build view, on the fixture battle. The camera natives are
// stand-ins: the orthographic size is one stored value, and a world point
// (x, y, z) is seen at the screen point (500 + 100 (x - cx) / size,
// 250 + 100 (z - cz) / size) for a camera at (cx, cy, cz); the GUI camera is
// the main camera, whose screen point (sx, sy) is the world point
// (sx / 100, 5, sy / 100).
#include "Runtime/math/Vector3.h"
#include "Runtime/transform/Transform.h"
#include "Scripts/Game/Combat/TowerResearch.h"
#include "Scripts/Game/Flow/CameraZoom.h"
#include "Scripts/Game/Menus/GUIMenuTowerSelect.h"
#include "Scripts/Game/Tests/Flow/BattleFixture.h"
#include "Scripts/VeltoEngine/Camera.h"

namespace GameTests
{
namespace
{
using VeltoEngine::Vector3;

float s_OrthographicSize = 5.0f;
float ZoomGetSize(VeltoEngine::Camera*)
{
    return s_OrthographicSize;
}
void ZoomSetSize(VeltoEngine::Camera*, float size)
{
    s_OrthographicSize = size;
}
void ZoomWorldToScreen(VeltoEngine::Camera* camera, Vector3f* world, Vector3f* screen)
{
    const Vector3 at = Ref<VeltoEngine::Camera>(camera)->get_transform()->get_position();
    *screen = Vector3f(500.0f + 100.0f * (world->x - at.x) / s_OrthographicSize,
                       250.0f + 100.0f * (world->z - at.z) / s_OrthographicSize, 0.0f);
}

class CameraZoomTest : public BattleFixture
{
protected:
    void SetUp() override
    {
        BattleFixture::SetUp();
        BuildBattle();
        ambrel::AddInternalCall("VeltoEngine.Camera::get_orthographicSize", &ZoomGetSize);
        ambrel::AddInternalCall("VeltoEngine.Camera::set_orthographicSize", &ZoomSetSize);
        ambrel::AddInternalCall("VeltoEngine.Camera::INTERNAL_CALL_WorldToScreenPoint", &ZoomWorldToScreen);
        s_OrthographicSize = 5.0f;
        m_Camera = VeltoEngine::Camera::get_main();
        Cast<GUICameraDouble>(gui)->m_Camera = m_Camera;
        m_Zoom = ScriptOf<tovanix::CameraZoom>(AddScript<tovanix::CameraZoom>(*NativeOf(m_Camera->get_gameObject())));
        m_Zoom->defaultPosition = Vector3(0.0f, 10.0f, 0.0f);
        m_Zoom->defaultSize = 5.0f;
        m_Zoom->buildPosition = Vector3(2.0f, 10.0f, 1.0f);
        m_Zoom->buildSize = 2.5f;
        m_Camera->get_transform()->set_position(m_Zoom->defaultPosition);
    }

    void TearDown() override
    {
        Statics<tovanix::TowerResearch>().Instance = nullptr;
        Statics<tovanix::GUIMenuTowerSelect>().Instance = nullptr;
        m_Camera = nullptr;
        m_Zoom = nullptr;
        BattleFixture::TearDown();
    }

    GameObject* Make(const char* name, Vector3 at)
    {
        GameObject* object = NewScriptTestObject(name);
        m_Objects.push_back(object);
        object->GetTransform()->SetPosition(Vector3f(at.x, at.y, at.z));
        return object;
    }
    // The menu on the GUI plane at z = 10, started by one engine frame.
    Ref<tovanix::GUIMenuTowerSelect> MakeMenu()
    {
        GameObject* object = Make("TowerSelect", Vector3(0.0f, 0.0f, 10.0f));
        Ref<tovanix::GUIMenuTowerSelect> menu =
            ScriptOf<tovanix::GUIMenuTowerSelect>(AddScript<tovanix::GUIMenuTowerSelect>(*object));
        RunScriptTestFrame();
        return menu;
    }
    // Whether the main camera shows the default view.
    static bool InDefaultView()
    {
        const Vector3 at = m_Camera->get_transform()->get_position();
        const Vector3 wanted = m_Zoom->defaultPosition;
        return at.x == wanted.x && at.y == wanted.y && at.z == wanted.z && s_OrthographicSize == m_Zoom->defaultSize;
    }

    static inline Ref<VeltoEngine::Camera> m_Camera;
    static inline Ref<tovanix::CameraZoom> m_Zoom;
};
} // namespace

TEST_F(CameraZoomTest, TheMenuSitsWhereTheBuildViewShowsTheResearchObjectAndTheDefaultViewReturns)
{
    AddScript<tovanix::TowerResearch>(*Make("Research", Vector3(3.0f, 0.0f, 2.0f)));
    Ref<tovanix::GUIMenuTowerSelect> menu = MakeMenu();
    menu->Populate();
    // The build view (at (2, 10, 1), size 2.5) sees (3, 0, 2.5) at (540, 310);
    // the default view would see it at (560, 300).
    EXPECT_FLOAT_EQ(menu->screenPoint.x, 540.0f);
    EXPECT_FLOAT_EQ(menu->screenPoint.y, 310.0f);
    const Vector3 placed = menu->get_transform()->get_position();
    EXPECT_FLOAT_EQ(placed.x, 5.4f);
    EXPECT_FLOAT_EQ(placed.y, 5.0f);
    EXPECT_FLOAT_EQ(placed.z, 10.0f);
    EXPECT_TRUE(InDefaultView());
}

TEST_F(CameraZoomTest, WithoutAResearchObjectTheCameraIsPutIntoItsDefaultView)
{
    m_Camera->get_transform()->set_position(Vector3(7.0f, 10.0f, 7.0f));
    s_OrthographicSize = 9.0f;
    MakeMenu()->Populate();
    EXPECT_TRUE(InDefaultView());
}
} // namespace GameTests
