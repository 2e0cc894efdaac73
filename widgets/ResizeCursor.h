// Cursor kind for a set of resized window edges (1 left, 2 right, 4 top,
// 8 bottom); shared by a window's own edge grab and the desktop's resize.
#pragma once

// Left+top 1, right+top 2, left+bottom 3, right+bottom 4, left 5, right 6,
// top 7, bottom 8, otherwise 0 (arrow); tested in that order.
int ResizeEdgesToCursorKind(int edges);
