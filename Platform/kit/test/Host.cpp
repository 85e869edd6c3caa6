/*
 * Stands in for the process-wide state an application reads and puts the earlier device back on
 * destruction. Work is posted to the loop and runs when a turn is made, on the thread that makes
 * it.
 */
#include "Platform/kit/test/Host.h"

#include "Platform/kit/DisplayLink.h"
#include "Platform/kit/NotificationCenter.h"

namespace kit::test
{
Host::Host(std::unique_ptr<ApplicationDelegate> delegate, const DeviceProfile& device)
    : m_PreviousDevice(CurrentDevice())
    , m_PreviousScreenChosen(DeviceScreenChosen())
{
    // The device goes in first, since the screen list is then built from it.
    SetCurrentDevice(device);
    m_Loop = std::make_unique<RunLoop>(m_Clock);
    RunLoop::SetMain(m_Loop.get());
    NotificationCenter::Default().RemoveAll();
    ScreenList::Instance().Reset();
    m_App = std::make_unique<Application>(std::move(delegate));
    m_App->SetExitHandler(
        [this](int status)
        {
            m_Exited = true;
            m_ExitStatus = status;
        });
}

Host::~Host()
{
    // The application goes while its loop is still the main one, and the main pointer is cleared
    // before the loop it names is destroyed.
    m_App.reset();
    NotificationCenter::Default().RemoveAll();
    RunLoop::SetMain(nullptr);
    m_Loop.reset();
    SetCurrentDevice(m_PreviousDevice, m_PreviousScreenChosen);
    ScreenList::Instance().Reset();
}

void Host::Launch()
{
    m_Loop->Post([this] { m_App->Launch({}); });
    m_Loop->RunOnce(false);
    m_Loop->Post([this] { m_App->Activate(); });
    m_Loop->RunOnce(false);
    m_Loop->RunOnce(false);
}

void Host::RunTurns(int count)
{
    for (int i = 0; i < count; ++i)
        m_Loop->RunOnce(false);
}

void Host::AdvancePeriods(int periods)
{
    // Three periods give three turns, each seeing the clock one period later, not one turn after a
    // triple jump.
    for (int i = 0; i < periods; ++i)
    {
        m_Clock.Advance(DisplayLink::kRefreshPeriod);
        m_Loop->RunOnce(false);
    }
}

Screen* Host::ConnectScreen(Size points, double scale)
{
    return ScreenList::Instance().Connect(points, scale);
}

void Host::DisconnectScreen(Screen* screen)
{
    ScreenList::Instance().Disconnect(screen);
}
} // namespace kit::test
