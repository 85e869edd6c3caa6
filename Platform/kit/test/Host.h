#pragma once
// kit::test::Host: runs an application delegate (the real shell) headless on a
// fake clock. It installs its own main run loop, a fresh screen list from the
// given device profile and an empty notification centre, drives life-cycle
// events and the host's keys as a user would, connects extra screens, and
// records the exit status instead of ending the process. One host at a time;
// main thread only.
#include <memory>
#include <string>

#include "Platform/kit/Application.h"
#include "Platform/kit/Clock.h"
#include "Platform/kit/Device.h"
#include "Platform/kit/Keyboard.h"
#include "Platform/kit/RunLoop.h"
#include "Platform/kit/View.h"

namespace kit::test
{
class Host
{
public:
    explicit Host(std::unique_ptr<ApplicationDelegate> delegate, const DeviceProfile& device = DeviceProfile());
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    FakeClock& Clock() { return m_Clock; }
    RunLoop& Loop() { return *m_Loop; }
    Application& App() { return *m_App; }

    // Launch, then activation, each on its own turn, then one more turn for the
    // work they scheduled.
    void Launch();
    void RunTurns(int count = 1);
    // Moves the clock one display period at a time and turns the loop after each.
    void AdvancePeriods(int periods);

    void Resign()
    {
        Event([this] { m_App->Resign(); });
    }
    void Activate()
    {
        Event([this] { m_App->Activate(); });
    }
    void EnterBackground()
    {
        Event([this] { m_App->EnterBackground(); });
    }
    void EnterForeground()
    {
        Event([this] { m_App->EnterForeground(); });
    }
    void MemoryWarning()
    {
        Event([this] { m_App->MemoryWarning(); });
    }
    void Terminate()
    {
        Event([this] { m_App->Terminate(); });
    }

    // The host's keyboard as the window delivers it: a key change by the
    // engine's key name, and typed UTF-8 text, each on its own turn.
    void Key(const std::string& name, bool down)
    {
        Event([name, down] { KeyboardInput::Instance().Key(name, down); });
    }
    void TypeText(const std::string& utf8)
    {
        Event([utf8] { KeyboardInput::Instance().TypeText(utf8); });
    }

    Screen* ConnectScreen(Size points, double scale);
    void DisconnectScreen(Screen* screen);

    bool Exited() const { return m_Exited; }
    int ExitStatus() const { return m_ExitStatus; }

private:
    template <typename F>
    void Event(F event)
    {
        m_Loop->Post(event);
        m_Loop->RunOnce(false);
    }

    FakeClock m_Clock{1000.0};
    std::unique_ptr<RunLoop> m_Loop;
    std::unique_ptr<Application> m_App;
    DeviceProfile m_PreviousDevice;
    bool m_PreviousScreenChosen = false;
    bool m_Exited = false;
    int m_ExitStatus = -1;
};
} // namespace kit::test
