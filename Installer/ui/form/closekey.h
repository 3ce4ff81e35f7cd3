// Alt+F4 is the close request of the form that has the focus, wherever in it the focus is: a
// control of its own may keep the key from the window system (a tree view does).
#pragma once

#include <windows.h>

namespace instalio::ui {

// True when `message` is a press of Alt+F4 meant for a window of a form; the form's close
// request is then on its way and the message is done with.
bool HandleCloseKey(const MSG& message);

} // namespace instalio::ui
