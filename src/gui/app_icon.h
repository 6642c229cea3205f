// The program's icon: an LED board.
#pragma once

#include <QIcon>

namespace hollmere_gui {

// The icon from the desktop's icon theme where the program is installed,
// else the copy compiled into the program (every size it is drawn at).
QIcon AppIcon();

}  // namespace hollmere_gui
