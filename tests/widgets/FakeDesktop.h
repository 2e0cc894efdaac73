// A stand-in desktop for widget tests: registers itself like the shell does,
// keeps a draw order and records what the widgets ask of it.
#pragma once

#include "widgets/GLDesktop.h"

#include <algorithm>
#include <vector>

namespace ombrixtest {

class FakeDesktop : public GLDesktop {
public:
    FakeDesktop() { SetCurrentDesktop(this); }
    ~FakeDesktop() override { SetCurrentDesktop(nullptr); }

    void ClearFocus() override { ++clearFocusCalls; }
    bool RaiseWindow(int64_t id) override
    {
        if (std::find(drawOrder.begin(), drawOrder.end(), id) == drawOrder.end())
            return false;
        drawOrder.remove(id);
        drawOrder.push_front(id);
        return true;
    }
    void SetCursor(int kind, bool) override { cursors.push_back(kind); }
    void RequestCursor(int kind) override { cursors.push_back(kind); }
    bool IsWindowOccludedAtMouse(int64_t) const override { return false; }
    void WorkArea(double& left, double& top, double& right, double& bottom) const override
    {
        left = workLeft;
        top = workTop;
        right = workRight;
        bottom = workBottom;
    }

    int clearFocusCalls { 0 };
    std::vector<int> cursors;
    double workLeft { -0.9 };
    double workTop { 0.8 };
    double workRight { 0.9 };
    double workBottom { -0.7 };
};

} // namespace ombrixtest
