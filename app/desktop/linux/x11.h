#pragma once
// Every X11 header the backend uses, included in one place. Xlib defines `Status` as a
// macro, which would turn the program's own larkspan::Status into `int` in any file that
// includes both; so the macro is removed here, after the last X header, and the X calls
// that return it are simply read as int.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xinerama.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#undef Status
