// The window's icon, built into the program so that it needs no file: the desktop icon's
// pixels, WindowIconSize pixels square, as RGBA bytes. The native and Windows builds link
// the source lumbo-data writes from the logo; the browser's page has its own icon and
// links window_icon_none.cpp (size 0).
#pragma once

extern const int WindowIconSize;
extern const unsigned char WindowIconRgba[];
