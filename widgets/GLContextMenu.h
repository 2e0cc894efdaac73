// GLContextMenu: the pop-up menu widget as far as containers need to know it:
// whether it is open. A panel's auto-layout leaves a closed menu out.
#pragma once

#include "widgets/GLChildWindow.h"

class GLContextMenu : public GLChildWindow {
public:
    GLContextMenu() = default;
    ~GLContextMenu() override = default;

    bool open { false };
};
