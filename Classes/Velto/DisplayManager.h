#pragma once
// One DisplayConnection per connected screen: the window and view that show on
// it and the render surface record the shell and the engine share. The
// DisplayManager keeps them (main screen first), follows screens connecting and
// disconnecting, and hands the engine its display list. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "Classes/Velto/DisplaySurface.h"
#include "Platform/kit/Geometry.h"

namespace kit
{
class Screen;
class Window;
class View;
} // namespace kit

struct VeltoDisplaySurfaceMTL;

class DisplayConnection
{
public:
    explicit DisplayConnection(kit::Screen* screen);
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    void CreateWithWindow(kit::Window* window, kit::View* view);
    void CreateView(bool useRenderingView, bool showRightAway = true);
    void ShouldShowWindow(bool show);
    void InitRendering();
    void RecreateSurface(RenderingSurfaceParams params);
    void Present();
    void RequestRenderingResolution(kit::Size size);

    kit::Screen* GetScreen() const { return m_Screen; }
    kit::Window* GetWindow() const { return m_Window; }
    kit::View* GetView() const { return m_View; }
    kit::Size ScreenSize() const { return m_ScreenSize; }
    VeltoDisplaySurfaceBase* Surface() const { return m_Surface; }
    VeltoDisplaySurfaceGLES* SurfaceGLES() const;
    // The Metal surface; null (and an assertion failure) under OpenGL ES.
    VeltoDisplaySurfaceMTL* SurfaceMTL() const;

private:
    kit::Screen* m_Screen;
    kit::Window* m_Window = nullptr;
    kit::View* m_View = nullptr;
    std::unique_ptr<kit::Window> m_OwnedWindow; // windows and views of other screens
    std::unique_ptr<kit::View> m_OwnedView;
    kit::Size m_ScreenSize;
    bool m_NeedRecreateSurface = false;
    kit::Size m_RequestedRenderingSize{-1, -1};
    VeltoDisplaySurfaceBase* m_Surface = nullptr;
};

class DisplayManager
{
public:
    // Makes the process's instance; a second call is an assertion failure and
    // keeps the existing one.
    static void Initialize();
    static DisplayManager& Instance();
    // Drops the instance (process end, tests).
    static void Destroy();

    DisplayConnection* MainDisplay() const { return m_Main; }
    int32_t DisplayCount() const { return static_cast<int32_t>(m_Connections.size()); }
    DisplayConnection* Display(const kit::Screen* screen) const;
    bool DisplayAvailable(const kit::Screen* screen) const { return Display(screen) != nullptr; }
    // Connections with a surface, in map order.
    template <typename F>
    void EnumerateDisplays(F&& visit) const
    {
        for (const auto& connection : std::vector<DisplayConnection*>(Order()))
            if (connection->Surface() != nullptr)
                visit(connection);
    }
    // Under Metal each display takes its next drawable, and lets it go at the end.
    void StartFrameRendering();
    void EndFrameRendering();
    void Present();
    void UpdateDisplayListInVelto();
    void RegisterScreen(kit::Screen* screen);

private:
    DisplayManager();
    ~DisplayManager();
    std::vector<DisplayConnection*> Order() const;
    void ScreenDidConnect(kit::Screen* screen);
    void ScreenDidDisconnect(kit::Screen* screen);

    std::vector<std::unique_ptr<DisplayConnection>> m_Connections; // in registration order
    DisplayConnection* m_Main = nullptr;
};

// C functions for the engine.
int32_t DisplayCount();
void DisplaySystemSize(void* screen, int32_t* width, int32_t* height);
void DisplayRenderingSize(void* screen, int32_t* width, int32_t* height);
kit::GLContext* MainDisplayGLESContext();
void StartFrameRenderingAllDisplays();
void EndFrameRenderingAllDisplays();
void DestroyAllDisplaySurfaces();
void EnsureDisplaySurface(DisplayConnection* connection);
// The screen's scale (pixels per point).
double ScreenScale(const kit::Screen* screen);
