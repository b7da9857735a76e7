// The shell's images, kept as PNG strips under src/app/icons and compiled in as Qt resources.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QVector>

namespace fw {

// The 15 x 15 images of a Session: 0 open, 1 save, 2 redraw structures, 5 run, 9-11 the three axis
// views, 13 home view, 15 grid, 22-26 the busy icon.
QVector<QPixmap> SessionImages();
// The 20 x 20 images of the main toolbar, one per button in order (16).
QVector<QPixmap> ToolbarImages();
// The program's icon.
QIcon ProgramIcon();

} // namespace fw
