// Registration of the desktop that the widgets talk to.
#include "widgets/GLDesktop.h"

namespace {
GLDesktop* g_desktop = nullptr;
}

GLDesktop* CurrentDesktop()
{
    return g_desktop;
}

void SetCurrentDesktop(GLDesktop* desktop)
{
    g_desktop = desktop;
}
