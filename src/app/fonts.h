// The shell's fonts: selectors 1-5 for the windows and dialogs, and the font of the view's text.
// "Arial" and "Courier" map to the nearest installed sans and monospace faces.
#pragma once

#include <QFont>

namespace fw {

// 1 sans 14 normal, 2 sans 12 normal, 3 sans 14 heavy, 4 monospace 14, 5 monospace 12. Any other
// selector gives no font: the control keeps the system font (returns false).
bool SelectorFont(int selector, QFont& font);
// Sans 12 heavy, the font of the view's axis labels.
QFont ViewTextFont();

} // namespace fw
