// Cursor kinds of window resize edges.
#include "widgets/ResizeCursor.h"

// Turns edge bits into a cursor kind, testing corners before single edges: left and top (1 | 4)
// must give 1, not 5.
int ResizeEdgesToCursorKind(int edges)
{
    const bool left = edges & 1, right = edges & 2, top = edges & 4, bottom = edges & 8;
    if (left && top)
        return 1;
    if (right && top)
        return 2;
    if (left && bottom)
        return 3;
    if (right && bottom)
        return 4;
    if (left)
        return 5;
    if (right)
        return 6;
    if (top)
        return 7;
    if (bottom)
        return 8;
    return 0;
}
