// NativeWindow on SDL2 (X11) with an EGL window surface.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <X11/Xutil.h>

#include <cstring>

#include <map>

#include "Platform/kit/Application.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/GLContext.h"
#include "Platform/kit/GameController.h"
#include "Platform/kit/Keyboard.h"
#include "Platform/kit/NativeWindow.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/SimulatedTilt.h"
#include "Platform/kit/Touch.h"
#include "Platform/kit/View.h"

namespace kit
{
// Builds the window in dependent steps: SDL video, the window, its X11 handles, then the EGL
// surface. Each failing step undoes by hand what came before it and returns null, because no
// NativeWindow exists yet whose destructor could do so.
std::unique_ptr<NativeWindow> NativeWindow::Open(const char* title, int width, int height, bool sharedImages)
{
    // The hint has to come before the video subsystem starts, since SDL picks its driver then. An
    // environment setting can still override it, so the window's subsystem is checked again below.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    // Pads are optional: without the subsystem there are none.
    SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
    SDL_Window* window =
        SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, SDL_WINDOW_SHOWN);
    if (window == nullptr)
    {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // SDL reads the version from this struct before filling in the rest, so it is set before the
    // query. On success the struct holds the X connection and window id that the EGL surface, the
    // depth query and the shared presenter all use.
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
        !UseNativeDisplay(info.info.x11.display))
    {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The handle is asked for only after UseNativeDisplay has accepted SDL's X connection. The
    // surface is made for a window that belongs to that connection.
    EGLDisplay display = EglDisplayHandle();
    EGLSurface surface = eglCreateWindowSurface(display, static_cast<EGLConfig>(EglConfigHandle()),
                                                static_cast<EGLNativeWindowType>(info.info.x11.window), nullptr);
    if (surface == EGL_NO_SURFACE)
    {
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // From here the result owns both the window and the surface, and its destructor releases them.
    std::unique_ptr<NativeWindow> result(new NativeWindow());
    result->m_Window = window;
    result->m_Surface = surface;
    result->m_Width = width;
    result->m_Height = height;
    result->m_Display = info.info.x11.display;
    result->m_XWindow = info.info.x11.window;
    // When the query fails, m_VisualDepth keeps the value it was constructed with and the window
    // is still returned.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) != 0)
        result->m_VisualDepth = attributes.depth;
    // A software driver's window surface presents through the X socket.
    if (sharedImages && EglDriverDrawsInSoftware(display))
        result->m_Shared = ShmPresenter::Create(info.info.x11.display, info.info.x11.window, width, height);
    // m_Shared may be null even when shared images were asked for, because Create refuses displays
    // and pixel layouts it cannot use. Present then takes the EGL path.
    return result;
}

NativeWindow::~NativeWindow()
{
    // The presenter detaches from the X server and frees its X objects when destroyed, so it goes
    // while SDL's connection is still open. The EGL surface goes next, before the X window it
    // draws to. Quitting the video subsystem comes last, as it may close the connection.
    m_Shared.reset();
    if (m_Surface != nullptr)
        eglDestroySurface(EglDisplayHandle(), m_Surface);
    if (m_Window != nullptr)
    {
        SDL_DestroyWindow(static_cast<SDL_Window*>(m_Window));
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// Shows readFramebuffer, width by height pixels, stretched over the whole window. With a shared
// presenter the frame goes through it in the context that is already current. Otherwise the window
// surface is made current for the length of the blit and swap, and the caller's surfaces and
// context are put back. When m_Readback is set, m_LastFrame receives the shown image with its top
// row first.
bool NativeWindow::Present(GLContext& context, unsigned readFramebuffer, int width, int height)
{
    if (m_Shared != nullptr)
        return m_Shared->Present(readFramebuffer, width, height, m_Readback ? &m_LastFrame : nullptr);
    EGLDisplay display = EglDisplayHandle();
    // The draw surface, read surface and context are remembered separately, because EGL lets the
    // two surfaces differ and the caller must get back exactly what was current.
    EGLSurface previousDraw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface previousRead = eglGetCurrentSurface(EGL_READ);
    EGLContext previousContext = eglGetCurrentContext();
    if (eglMakeCurrent(display, m_Surface, m_Surface, context.NativeHandle()) != EGL_TRUE)
        return false;
    // Framebuffer bindings are context state and survive the surface switch;
    // the layer restores them afterwards.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, readFramebuffer);
    // Framebuffer 0 means the window surface only because that surface has just been made current.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // Sizes that differ are scaled with linear filtering: a 640 by 360 frame in a 1280 by 720
    // window doubles both ways without keeping any border. Only colour is copied.
    glBlitFramebuffer(0, 0, width, height, 0, 0, m_Width, m_Height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    if (m_Readback)
    {
        // The window's back buffer is read, not the source framebuffer, so the copy has the scaled
        // size. This has to happen before the swap, after which the back buffer's contents are
        // undefined by default.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        // Four bytes a pixel with no padding between rows; the row offsets in the flip below
        // depend on this.
        const size_t row = static_cast<size_t>(m_Width) * 4;
        std::vector<uint8_t> pixels(row * static_cast<size_t>(m_Height));
        glReadPixels(0, 0, m_Width, m_Height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        m_LastFrame.resize(pixels.size());
        // GL returns the bottom row first. With a height of 3, row 0 of m_LastFrame comes from row
        // 2 of pixels, row 1 from row 1 and row 2 from row 0.
        for (int y = 0; y < m_Height; ++y)
            std::memcpy(&m_LastFrame[static_cast<size_t>(y) * row],
                        &pixels[static_cast<size_t>(m_Height - 1 - y) * row], row);
    }
    // The swap needs the surface bound to the current context, so it comes before the restore. Its
    // result is kept until the caller's context is back, which happens whether or not the swap
    // worked.
    const bool swapped = eglSwapBuffers(display, m_Surface) == EGL_TRUE;
    eglMakeCurrent(display, previousDraw, previousRead, previousContext);
    return swapped;
}

// Asks the X server what the window shows at one pixel, counted from the top left, and returns it
// as 0xRRGGBBAA with full alpha. Zero means no answer: a point outside the window, no display, or
// no image. A black pixel stays distinct from that, as it gives 0x000000FF.
uint32_t NativeWindow::ShownPixel(int x, int y) const
{
    auto* display = static_cast<Display*>(m_Display);
    if (display == nullptr || x < 0 || y < 0 || x >= m_Width || y >= m_Height)
        return 0;
    // Errors from earlier requests are collected here, while the usual handler is still in place,
    // so that the silent one below swallows only those of the image request.
    XSync(display, False);
    // A window that is not viewable answers with an error, not an image.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    XImage* image = XGetImage(display, m_XWindow, x, y, 1, 1, AllPlanes, ZPixmap);
    // Waits for any late error of the image request before the previous handler returns.
    XSync(display, False);
    XSetErrorHandler(previous);
    if (image == nullptr)
        return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    // The upper bits of the pixel are dropped and the colour moves up one byte to make room for
    // alpha: 0x00112233 becomes 0x112233FF. This takes the pixel to have red in bits 16 to 23,
    // green in 8 to 15 and blue in 0 to 7.
    return (static_cast<uint32_t>(pixel & 0xFFFFFFu) << 8) | 0xFFu;
}

namespace
{
// The pads SDL opened, by joystick instance.
std::map<SDL_JoystickID, std::pair<SDL_GameController*, GameController*>> g_SdlPads;

// Window pixels to the points of the view that takes touches.
Point SdlToViewPoint(double x, double y, int width, int height)
{
    // Scales by the ratio of view size to window size: in a 1280 by 720 window over a 640 by 360
    // view, pixel (320, 180) becomes point (160, 90). With no target view, or a window size that
    // would divide by zero, the pixels pass through unchanged.
    const View* view = TouchInput::Instance().Target();
    if (view == nullptr || width <= 0 || height <= 0)
        return {x, y};
    return {x * view->Bounds().width / width, y * view->Bounds().height / height};
}

// The size of the view touches go to, for the simulated tilt's drags.
Size TiltViewSize()
{
    // Without a target view the size is a default Size, so callers need no check of their own.
    const View* view = TouchInput::Instance().Target();
    return view != nullptr ? Size{view->Bounds().width, view->Bounds().height} : Size{};
}

// Keeps g_SdlPads in step with pads coming and going, and turns axis and button events into named
// controls on the matching GameController. PumpEvents passes it only the five event types from
// axis motion to device removal, so what is left after the add, remove and axis branches is a
// button going down or up.
void SdlPadEvent(const SDL_Event& event, double now)
{
    if (event.type == SDL_CONTROLLERDEVICEADDED)
    {
        // In an added event, which is a device index, good for opening the pad. The other pad
        // events carry the instance id instead, so that id is fetched from the opened pad and used
        // as the map's key.
        SDL_GameController* pad = SDL_GameControllerOpen(event.cdevice.which);
        if (pad != nullptr)
        {
            const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
            g_SdlPads[id] = {pad, GameControllers::Instance().Connect(true)};
            // A pad's motion sensors report only once switched on.
            for (const SDL_SensorType sensor : {SDL_SENSOR_ACCEL, SDL_SENSOR_GYRO})
                if (SDL_GameControllerHasSensor(pad, sensor))
                    SDL_GameControllerSetSensorEnabled(pad, sensor, SDL_TRUE);
        }
        return;
    }
    // The id is read from the union member that belongs to the event's type. Events for a pad that
    // failed to open, or is already gone, find no entry and are dropped.
    const auto found = g_SdlPads.find(event.type == SDL_CONTROLLERAXISMOTION      ? event.caxis.which
                                      : event.type == SDL_CONTROLLERDEVICEREMOVED ? event.cdevice.which
                                                                                  : event.cbutton.which);
    if (found == g_SdlPads.end())
        return;
    GameController* controller = found->second.second;
    if (event.type == SDL_CONTROLLERDEVICEREMOVED)
    {
        // The map entry is erased last, because it still supplies the SDL handle to close.
        GameControllers::Instance().Disconnect(controller);
        SDL_GameControllerClose(found->second.first);
        g_SdlPads.erase(found);
        return;
    }
    if (event.type == SDL_CONTROLLERAXISMOTION)
    {
        static const char* const kAxes[] = {"leftx", "lefty", "rightx", "righty", "lefttrigger", "righttrigger"};
        if (event.caxis.axis < 6)
        {
            // Sticks span about -1 to 1 and triggers 0 to 1. A leftx of 16384 gives about 0.5,
            // while a lefty of 16384, which is the stick pulled down, gives about -0.5.
            float value = static_cast<float>(event.caxis.value) / 32767.0f;
            // SDL's sticks grow downwards; the pad's grow upwards.
            if (event.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY || event.caxis.axis == SDL_CONTROLLER_AXIS_RIGHTY)
                value = -value;
            controller->SetControl(kAxes[event.caxis.axis], value < -1.0f ? -1.0f : value);
            // The tilt is told after the control is set, so it can read the new value from the
            // controller.
            SimulatedTilt::Instance().PadChanged(*controller, now);
        }
        return;
    }
    const float pressed = event.type == SDL_CONTROLLERBUTTONDOWN ? 1.0f : 0.0f;
    switch (event.cbutton.button)
    {
    case SDL_CONTROLLER_BUTTON_A:
        controller->SetControl("a", pressed);
        break;
    case SDL_CONTROLLER_BUTTON_B:
        controller->SetControl("b", pressed);
        break;
    case SDL_CONTROLLER_BUTTON_X:
        controller->SetControl("x", pressed);
        break;
    case SDL_CONTROLLER_BUTTON_Y:
        controller->SetControl("y", pressed);
        break;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        controller->SetControl("leftshoulder", pressed);
        break;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        controller->SetControl("rightshoulder", pressed);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        controller->SetControl("up", pressed);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        controller->SetControl("down", pressed);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        controller->SetControl("left", pressed);
        break;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        controller->SetControl("right", pressed);
        break;
    // The start button is reported under the name pause. Buttons without a case, such as back or
    // the stick clicks, are ignored.
    case SDL_CONTROLLER_BUTTON_START:
        controller->SetControl("pause", pressed);
        break;
    default:
        break;
    }
}
// The accelerometer (m/s², gravity included) becomes the pad's gravity in g,
// the gyroscope (radians a second) its rotation rate.
void SdlPadSensorEvent(const SDL_ControllerSensorEvent& event)
{
    const auto found = g_SdlPads.find(event.which);
    if (found == g_SdlPads.end())
        return;
    GameController* controller = found->second.second;
    const char* const accel[] = {"gravityx", "gravityy", "gravityz"};
    const char* const gyro[] = {"rotationx", "rotationy", "rotationz"};
    // One event carries all three axes of one sensor. An accelerometer reading of 9.80665 on an
    // axis becomes 1; gyroscope values pass through unscaled.
    for (int k = 0; k < 3; ++k)
    {
        if (event.sensor == SDL_SENSOR_ACCEL)
            controller->SetControl(accel[k], event.data[k] / SDL_STANDARD_GRAVITY);
        else if (event.sensor == SDL_SENSOR_GYRO)
            controller->SetControl(gyro[k], event.data[k]);
    }
}
} // namespace

// Empties SDL's queue without waiting and hands each event to the touch, tilt, pad, keyboard or
// application code. Returns whether there was anything in the queue, including events that nothing
// here handles.
bool NativeWindow::PumpEvents(Application* application)
{
    bool any = false;
    SDL_Event event;
    while (SDL_PollEvent(&event))
    {
        any = true;
        // Without an application the events are still taken off the queue, but dropped.
        if (application == nullptr)
            continue;
        // The run loop's clock, as for every other input: SDL's own stamps
        // count from its start-up and ignore a fake clock.
        const double now = RunLoop::Main().GetClock().Now();
        TouchInput& touches = TouchInput::Instance();
        if (event.type == SDL_QUIT)
            application->Terminate();
        // The left mouse button is one finger (pointer -1); SDL's own mouse
        // events made from touches are left to the finger events.
        else if ((event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) &&
                 event.button.button == SDL_BUTTON_LEFT && event.button.which != SDL_TOUCH_MOUSEID)
        {
            // Mouse positions already come in window pixels, so they only need scaling to the
            // view.
            const Point at = SdlToViewPoint(event.button.x, event.button.y, m_Width, m_Height);
            if (event.type == SDL_MOUSEBUTTONDOWN)
                touches.Press(-1, at, now);
            else
                touches.Release(-1, at, now);
        }
        else if (event.type == SDL_MOUSEMOTION && (event.motion.state & SDL_BUTTON_LMASK) != 0 &&
                 event.motion.which != SDL_TOUCH_MOUSEID)
            touches.Move(-1, SdlToViewPoint(event.motion.x, event.motion.y, m_Width, m_Height), now);
        else if (event.type == SDL_FINGERDOWN || event.type == SDL_FINGERMOTION || event.type == SDL_FINGERUP)
        {
            // SDL gives finger positions as fractions of the window, so they are first turned into
            // pixels: 0.25 across a 1280 pixel window is 320.
            const Point at = SdlToViewPoint(event.tfinger.x * m_Width, event.tfinger.y * m_Height, m_Width, m_Height);
            // Clearing the sign bit keeps every finger id at zero or above, so no finger can be
            // taken for the mouse's pointer -1.
            const int64_t finger = static_cast<int64_t>(event.tfinger.fingerId) & 0x7FFFFFFFFFFFFFFF;
            if (event.type == SDL_FINGERDOWN)
                touches.Press(finger, at, now);
            else if (event.type == SDL_FINGERMOTION)
                touches.Move(finger, at, now);
            else
                touches.Release(finger, at, now);
        }
        // The wheel, in notches; a flipped wheel reports itself so.
        else if (event.type == SDL_MOUSEWHEEL && event.wheel.which != SDL_TOUCH_MOUSEID)
        {
            const double flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0 : 1.0;
            touches.Scroll(flip * event.wheel.x, flip * event.wheel.y);
        }
        // The right button's drag tilts the simulated device.
        else if ((event.type == SDL_MOUSEBUTTONDOWN || event.type == SDL_MOUSEBUTTONUP) &&
                 event.button.button == SDL_BUTTON_RIGHT && event.button.which != SDL_TOUCH_MOUSEID)
            SimulatedTilt::Instance().MouseDrag(event.type == SDL_MOUSEBUTTONDOWN,
                                                SdlToViewPoint(event.button.x, event.button.y, m_Width, m_Height),
                                                TiltViewSize(), now);
        else if (event.type == SDL_MOUSEMOTION && (event.motion.state & SDL_BUTTON_RMASK) != 0 &&
                 event.motion.which != SDL_TOUCH_MOUSEID)
            SimulatedTilt::Instance().MouseDrag(true, SdlToViewPoint(event.motion.x, event.motion.y, m_Width, m_Height),
                                                TiltViewSize(), now);
        else if (event.type >= SDL_CONTROLLERAXISMOTION && event.type <= SDL_CONTROLLERDEVICEREMOVED)
            SdlPadEvent(event, now);
        else if (event.type == SDL_CONTROLLERSENSORUPDATE)
            SdlPadSensorEvent(event.csensor);
        // Held keys repeat as text, not as presses.
        else if ((event.type == SDL_KEYDOWN && event.key.repeat == 0) || event.type == SDL_KEYUP)
            KeyboardInput::Instance().Key(HostKeyName(event.key.keysym.sym), event.type == SDL_KEYDOWN);
        else if (event.type == SDL_TEXTINPUT)
            KeyboardInput::Instance().TypeText(event.text.text);
        else if (event.type == SDL_WINDOWEVENT)
        {
            // Focus changes drive Resign and Activate, while minimising and restoring drive the
            // background and foreground calls; the two pairs arrive as separate events.
            switch (event.window.event)
            {
            case SDL_WINDOWEVENT_FOCUS_LOST:
                application->Resign();
                break;
            case SDL_WINDOWEVENT_FOCUS_GAINED:
                application->Activate();
                break;
            case SDL_WINDOWEVENT_MINIMIZED:
                application->EnterBackground();
                break;
            case SDL_WINDOWEVENT_RESTORED:
                application->EnterForeground();
                break;
            // SDL normally follows the closing of the last window with a quit event, so Terminate
            // can be called twice for one click.
            case SDL_WINDOWEVENT_CLOSE:
                application->Terminate();
                break;
            default:
                break;
            }
        }
    }
    return any;
}
} // namespace kit
