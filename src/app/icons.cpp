// Cutting the image strips.
#include "app/icons.h"

// The images are compiled into the shell's static library: register them before the first use.
static void InitIconResources() { Q_INIT_RESOURCE(icons); }

namespace fw {

namespace {

QVector<QPixmap> Cut(const QString& resource, int size) {
    static const bool registered = (InitIconResources(), true);
    (void)registered;
    QVector<QPixmap> images;
    const QPixmap strip(resource);
    for (int x = 0; x + size <= strip.width(); x += size) images.push_back(strip.copy(x, 0, size, size));
    return images;
}

} // namespace

QVector<QPixmap> SessionImages() { return Cut(QStringLiteral(":/icons/session.png"), 15); }
QVector<QPixmap> ToolbarImages() { return Cut(QStringLiteral(":/icons/toolbar.png"), 20); }
QIcon ProgramIcon() {
    static const bool registered = (InitIconResources(), true);
    (void)registered;
    return QIcon(QStringLiteral(":/icons/fluxwise.png"));
}

} // namespace fw
