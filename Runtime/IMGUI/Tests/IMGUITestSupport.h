#pragma once
// Test fixture of the GUI module: starts and ends the module around each test
// and empties the event queue; FakeGUIListener runs a native body as its
// OnGUI through the module's owner-GUI sequence and records each call.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/ModuleRegistry.h"
#include "Runtime/platform/GUIEventQueue.h"

struct GUICallLogEntry
{
    int32_t listener;
    int32_t layoutFlag;
    int32_t eventType;
};

class FakeGUIListener : public GUIListener
{
public:
    using Body = std::function<void(GUIState&)>;

    FakeGUIListener(int32_t instanceID, bool useLayout, std::vector<GUICallLogEntry>* log, Body body = {})
        : m_InstanceID(instanceID)
        , m_UseLayout(useLayout)
        , m_Log(log)
        , m_Body(std::move(body))
    {
    }

    int32_t GetGUIListenerInstanceID() const override { return m_InstanceID; }
    bool GetUseGUILayout() const override { return m_UseLayout; }
    OwnerGUIState& GetOwnerGUIState() override { return m_Owner; }
    bool DoGUI(int32_t layoutFlag, int32_t /*firstArgument*/, int32_t display) override
    {
        if (m_Log != nullptr)
            m_Log->push_back(
                {m_InstanceID, layoutFlag, static_cast<int32_t>(GUIStateForDisplay(display)->GetEvent().m_Type)});
        return RunOwnerGUI(display, m_Owner, &Run, this);
    }

    void Register() { AddGUIListener(*this); }

    GUICodeResult result = GUICodeResult::kCompleted;

private:
    static GUICodeResult Run(void* self)
    {
        FakeGUIListener* listener = static_cast<FakeGUIListener*>(self);
        // Copied: the body may destroy its own listener.
        const GUICodeResult result = listener->result;
        Body body = listener->m_Body;
        if (body)
            body(*GetCurrentGUIState());
        return result;
    }

    int32_t m_InstanceID;
    bool m_UseLayout;
    std::vector<GUICallLogEntry>* m_Log;
    Body m_Body;
    OwnerGUIState m_Owner;
};

class IMGUIModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GUIEventQueue::Instance().Clear();
        IMGUIModuleStart();
    }
    void TearDown() override
    {
        IMGUIModuleEnd();
        GUIEventQueue::Instance().Clear();
    }
};

inline GUIInputEvent MakeGUIEvent(int64_t type, float x = 0.0f, float y = 0.0f, int32_t display = 0)
{
    GUIInputEvent event(display);
    event.m_Type = type;
    event.m_MousePosition = Vector2f(x, y);
    return event;
}

inline bool PointInRect(const Vector2f& p, const Rectf& r)
{
    return r.x <= p.x && p.x < r.x + r.width && r.y <= p.y && p.y < r.y + r.height;
}

// A press-to-use control: a press inside uses the event (keyboard control
// left as it is); focusable with focus type 1.
inline int32_t PressControl(GUIState& state, const Rectf& rect)
{
    const int32_t id = state.GetControlID(1234, 1, &rect);
    GUIInputEvent& event = state.GetEvent();
    if (state.GetTypeForControl(event, id) == kGUIMouseDown && PointInRect(event.m_MousePosition, rect))
        event.m_Type = kGUIUsed;
    return id;
}
