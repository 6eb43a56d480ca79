#pragma once

class QWidget;

namespace ui {

// Makes the controls of a window show their state: read-only edits take the window's colour
// instead of the editable white, and disabled buttons whose caption was given its own colour are
// drawn with the greyed text of disabled controls. Applies to every control of the window, those
// created later included.
void useStateLook(QWidget* window);

} // namespace ui
