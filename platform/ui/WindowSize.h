#pragma once

#include <QSize>

class QWidget;

namespace ui {

// The size the user last gave a window (kept by its object name in the user's settings): applied
// now when there is one (true), and kept again each time the window is hidden.
bool rememberSize(QWidget& window);
// Grows the window toward `wanted`, within the available area of its screen (never shrinks it).
void growWithinScreen(QWidget& window, QSize wanted);

} // namespace ui
