#pragma once
// Touches: pointer input (SDL fingers, the mouse's left button as one finger,
// and scripted touches of the headless host) turned into the phone's touch
// objects and handed to the view that takes them. Each finger keeps one touch
// id from its press to its release; ids are never reused within the process.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Platform/kit/Geometry.h"

namespace kit
{
class View;

enum TouchPhase : int
{
    kTouchPhaseBegan = 0,
    kTouchPhaseMoved = 1,
    kTouchPhaseStationary = 2,
    kTouchPhaseEnded = 3,
    kTouchPhaseCancelled = 4,
};

struct Touch
{
    uint64_t id = 0;
    View* view = nullptr;
    int phase = kTouchPhaseBegan;
    // In the points of the view, origin at the top left.
    Point location;
    Point previousLocation;
    double timestamp = 0.0;
    int tapCount = 1;
    int type = 0; // 0 direct
    double force = 0.0;
    double maximumPossibleForce = 0.0;
    double majorRadius = 20.0;
    double majorRadiusTolerance = 5.0;
};

// The receiver of touch events: the touches that changed, and every touch the
// event knows of (the changed ones included).
class TouchResponder
{
public:
    virtual ~TouchResponder() = default;
    virtual void HandleTouches(const std::vector<Touch>& changed, const std::vector<Touch>& all) = 0;
    // A turn of the mouse wheel (notches; y positive away from the user, x
    // positive to the right). A responder without a use for it ignores it.
    virtual void HandleScroll(double dx, double dy)
    {
        (void)dx;
        (void)dy;
    }
};

class TouchInput
{
public:
    static TouchInput& Instance();

    // The view touches go to (points = the view's own), and who handles them;
    // null drops touches.
    void SetTarget(View* view, TouchResponder* responder);
    View* Target() const { return m_View; }
    TouchResponder* Responder() const { return m_Responder; }
    // A pointer is any number naming one finger. A press of a pressed pointer,
    // or a move or release of an unknown one, is ignored.
    void Press(int64_t pointer, Point location, double timestamp);
    void Move(int64_t pointer, Point location, double timestamp);
    void Release(int64_t pointer, Point location, double timestamp);
    void Cancel(int64_t pointer, double timestamp);
    // The mouse wheel, to the same responder; dropped without one, and a
    // turn that is not a finite number is ignored.
    void Scroll(double dx, double dy);
    size_t ActiveCount() const { return m_Active.size(); }
    // Forgets every finger without events (tests).
    void Reset();

private:
    void Deliver(int64_t pointer, int phase, Point location, double timestamp);

    std::map<int64_t, Touch> m_Active;
    View* m_View = nullptr;
    TouchResponder* m_Responder = nullptr;
    uint64_t m_NextId = 1;
};
} // namespace kit
