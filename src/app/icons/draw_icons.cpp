// Draws Fluxwise's own images into the PNG strips of this folder (session.png: the 27 15 x 15 images
// of a Session; toolbar.png: the 16 20 x 20 images of the main toolbar; fluxwise.png: the program
// icon). Build the target fluxwise_draw_icons and run it with this folder as its argument; the PNGs
// are kept in the source tree.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>

namespace {

using Draw = std::function<void(QPainter&, double s)>; // s: the image size in pixels

// One palette is shared by the session, toolbar and program images, so a change here alters all
// three PNGs the next time the tool runs.
const QColor kInk(40, 40, 48), kBlue(30, 90, 200), kRed(200, 40, 40), kGreen(30, 150, 60), kGold(220, 170, 40);

// Coordinates in these drawing functions are fractions of s, with y growing downwards, so one
// function serves both the 15 and the 20 pixel strip. Pen widths scale as well: s / 15 is a one
// pixel outline at 15 pixels and about 1.3 at 20.
void Folder(QPainter& p, double s) {
    p.setPen(QPen(kInk, s / 15));
    p.setBrush(kGold);
    QPolygonF f{{0.07 * s, 0.25 * s}, {0.4 * s, 0.25 * s}, {0.5 * s, 0.35 * s}, {0.93 * s, 0.35 * s},
                {0.93 * s, 0.85 * s}, {0.07 * s, 0.85 * s}};
    p.drawPolygon(f);
}

void Disk(QPainter& p, double s) {
    p.setPen(QPen(kInk, s / 15));
    p.setBrush(kBlue);
    p.drawRect(QRectF(0.1 * s, 0.1 * s, 0.8 * s, 0.8 * s));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.25 * s, 0.1 * s, 0.5 * s, 0.3 * s));
    p.setBrush(kInk);
    p.drawRect(QRectF(0.3 * s, 0.6 * s, 0.4 * s, 0.3 * s));
}

// Front, top and right faces in three shades of blue. They meet at (0.6, 0.35) and repeat each
// other's corner coordinates, so moving a corner in one face means moving it in its neighbours
// too, or a gap opens.
void Cube(QPainter& p, double s) {
    p.setPen(QPen(kInk, s / 15));
    p.setBrush(QColor(120, 160, 230));
    p.drawPolygon(QPolygonF{{0.15 * s, 0.35 * s}, {0.6 * s, 0.35 * s}, {0.6 * s, 0.85 * s}, {0.15 * s, 0.85 * s}});
    p.setBrush(QColor(170, 200, 250));
    p.drawPolygon(QPolygonF{{0.15 * s, 0.35 * s}, {0.4 * s, 0.12 * s}, {0.85 * s, 0.12 * s}, {0.6 * s, 0.35 * s}});
    p.setBrush(QColor(80, 120, 200));
    p.drawPolygon(QPolygonF{{0.6 * s, 0.35 * s}, {0.85 * s, 0.12 * s}, {0.85 * s, 0.62 * s}, {0.6 * s, 0.85 * s}});
}

void Play(QPainter& p, double s) {
    p.setPen(QPen(kInk, s / 20));
    p.setBrush(kGreen);
    p.drawPolygon(QPolygonF{{0.25 * s, 0.12 * s}, {0.85 * s, 0.5 * s}, {0.25 * s, 0.88 * s}});
}

void Pause(QPainter& p, double s) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(230, 140, 20));
    p.drawRect(QRectF(0.22 * s, 0.15 * s, 0.2 * s, 0.7 * s));
    p.drawRect(QRectF(0.58 * s, 0.15 * s, 0.2 * s, 0.7 * s));
}

void Stop(QPainter& p, double s) {
    p.setPen(QPen(kInk, s / 20));
    p.setBrush(kRed);
    p.drawRect(QRectF(0.2 * s, 0.2 * s, 0.6 * s, 0.6 * s));
}

// The coloured stroke runs from lower left to upper right and the letter sits in the upper left
// 0.7 of the image. The letter is drawn last so that it stays readable where the two cross.
void Axis(QPainter& p, double s, QColor c, const char* letter) {
    p.setPen(QPen(c, s / 10));
    p.drawLine(QPointF(0.15 * s, 0.85 * s), QPointF(0.85 * s, 0.15 * s));
    QFont f;
    // Pixel sizes are whole numbers, so the fraction is cut off: 15 pixels give a 9 pixel letter.
    f.setPixelSize(static_cast<int>(s * 0.6));
    f.setBold(true);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRectF(0, 0, s * 0.7, s * 0.7), Qt::AlignCenter, QString::fromLatin1(letter));
}

void Home(QPainter& p, double s) {
    p.setPen(QPen(kInk, s / 15));
    p.setBrush(QColor(230, 110, 60));
    p.drawPolygon(QPolygonF{{0.5 * s, 0.1 * s}, {0.92 * s, 0.5 * s}, {0.08 * s, 0.5 * s}});
    p.setBrush(QColor(245, 230, 200));
    p.drawRect(QRectF(0.2 * s, 0.5 * s, 0.6 * s, 0.38 * s));
}

void Grid(QPainter& p, double s) {
    p.setPen(QPen(kBlue, s / 15));
    // Three inner lines each way, at a quarter, a half and three quarters: 5, 10 and 15 for a 20
    // pixel image. Since s is a double, i * s / 4 keeps its fraction at 15 pixels (3.75, 7.5,
    // 11.25).
    for (int i = 1; i < 4; ++i) {
        p.drawLine(QPointF(i * s / 4, 0.08 * s), QPointF(i * s / 4, 0.92 * s));
        p.drawLine(QPointF(0.08 * s, i * s / 4), QPointF(0.92 * s, i * s / 4));
    }
}

void Mesh(QPainter& p, double s) {
    p.setPen(QPen(kInk, s / 20));
    p.setBrush(QColor(200, 220, 250));
    QPointF a(0.1 * s, 0.85 * s), b(0.5 * s, 0.15 * s), c(0.9 * s, 0.85 * s), m(0.5 * s, 0.6 * s);
    // The filled outline comes first, because its brush would cover the three lines that join the
    // corners to m.
    p.drawPolygon(QPolygonF{a, b, c});
    p.drawLine(a, m), p.drawLine(b, m), p.drawLine(c, m);
}

void Arrows(QPainter& p, double s) {
    p.setPen(QPen(kRed, s / 12));
    for (int i = 0; i < 3; ++i) {
        // The arrows lie at 0.25, 0.5 and 0.75 of the height; both strokes of a head start at the
        // tip, x = 0.8.
        double y = (0.25 + 0.25 * i) * s;
        p.drawLine(QPointF(0.12 * s, y), QPointF(0.8 * s, y));
        p.drawLine(QPointF(0.8 * s, y), QPointF(0.65 * s, y - 0.1 * s));
        p.drawLine(QPointF(0.8 * s, y), QPointF(0.65 * s, y + 0.1 * s));
    }
}

void Field(QPainter& p, double s) {
    // The gradient is given in the image's own coordinates, so it moves along with the translation
    // Strip sets. It spans the whole width while the ellipse starts at 0.1 and ends at 0.9, so the
    // rim is not quite pure blue or red.
    QLinearGradient g(0, 0, s, 0);
    g.setColorAt(0, QColor(0, 0, 255));
    g.setColorAt(0.5, QColor(0, 255, 0));
    g.setColorAt(1, QColor(255, 0, 0));
    p.setPen(QPen(kInk, s / 20));
    p.setBrush(g);
    p.drawEllipse(QRectF(0.1 * s, 0.1 * s, 0.8 * s, 0.8 * s));
}

void Letter(QPainter& p, double s, const char* text) {
    QFont f;
    f.setPixelSize(static_cast<int>(s * 0.8));
    f.setBold(true);
    p.setFont(f);
    p.setPen(kInk);
    p.drawText(QRectF(0, 0, s, s), Qt::AlignCenter, QString::fromLatin1(text));
}

void Camera(QPainter& p, double s) {
    p.setPen(QPen(kInk, s / 20));
    p.setBrush(QColor(90, 90, 100));
    p.drawRoundedRect(QRectF(0.08 * s, 0.3 * s, 0.84 * s, 0.55 * s), s / 10, s / 10);
    p.drawRect(QRectF(0.3 * s, 0.18 * s, 0.25 * s, 0.12 * s));
    p.setBrush(QColor(150, 200, 250));
    p.drawEllipse(QRectF(0.35 * s, 0.4 * s, 0.32 * s, 0.32 * s));
}

void Window(QPainter& p, double s, bool plus) {
    p.setPen(QPen(kInk, s / 20));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.08 * s, 0.15 * s, 0.84 * s, 0.7 * s));
    p.setBrush(kBlue);
    p.drawRect(QRectF(0.08 * s, 0.15 * s, 0.84 * s, 0.15 * s));
    if (plus) {
        p.setPen(QPen(kGreen, s / 8));
        // Both bars are 0.38 long and cross at (0.5, 0.59), which centres the plus in the area
        // under the title bar.
        p.drawLine(QPointF(0.5 * s, 0.4 * s), QPointF(0.5 * s, 0.78 * s));
        p.drawLine(QPointF(0.31 * s, 0.59 * s), QPointF(0.69 * s, 0.59 * s));
    }
}

void Import(QPainter& p, double s) {
    p.setPen(QPen(kInk, s / 15));
    p.setBrush(QColor(240, 240, 240));
    p.drawRect(QRectF(0.15 * s, 0.45 * s, 0.7 * s, 0.45 * s));
    p.setPen(QPen(kGreen, s / 9));
    // Drawn after the box, so that the arrow's lower part shows on top of it: the box begins at
    // 0.45 and the tip reaches 0.65.
    p.drawLine(QPointF(0.5 * s, 0.08 * s), QPointF(0.5 * s, 0.65 * s));
    p.drawLine(QPointF(0.5 * s, 0.65 * s), QPointF(0.33 * s, 0.48 * s));
    p.drawLine(QPointF(0.5 * s, 0.65 * s), QPointF(0.67 * s, 0.48 * s));
}

void Lines(QPainter& p, double s) {
    p.setPen(QPen(kInk, s / 15));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(0.15 * s, 0.08 * s, 0.7 * s, 0.84 * s));
    // The text lines fall at 0.25, 0.42, 0.59 and 0.76 of the height, inside the page's edges at
    // 0.08 and 0.92.
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(0.27 * s, (0.25 + 0.17 * i) * s), QPointF(0.73 * s, (0.25 + 0.17 * i) * s));
}

void Dot(QPainter& p, double s) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 150, 160));
    p.drawEllipse(QRectF(0.35 * s, 0.35 * s, 0.3 * s, 0.3 * s));
}

// The busy icon: a ring of four segments; frame k (0 idle, 1-3 running) lights segment k, the paused
// frame shows two bars.
void Busy(QPainter& p, double s, int frame) {
    const QRectF ring(0.12 * s, 0.12 * s, 0.76 * s, 0.76 * s);
    for (int k = 0; k < 4; ++k) {
        // Without the test for frame > 0, the idle frame 0 would light segment 0.
        const bool lit = frame > 0 && k == frame;
        p.setPen(QPen(lit ? kGreen : QColor(170, 170, 180), s / 6, Qt::SolidLine, Qt::FlatCap));
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock, so the
        // negative span runs clockwise. Segment 0 goes from 80 to 10 degrees and segment 1 from
        // -10 to -80, which leaves gaps of 20 degrees. The flat cap keeps the thick pen from
        // filling those gaps.
        p.drawArc(ring, (90 - k * 90 - 10) * 16, -70 * 16);
    }
}

void Magnet(QPainter& p, double s) {
    QPainterPath u;
    u.moveTo(0.2 * s, 0.15 * s);
    u.lineTo(0.2 * s, 0.55 * s);
    // The arc's rectangle is centred at y = 0.55, so the arc starts exactly where the left leg
    // ends, passes through the bottom and ends at (0.8, 0.55), where the right leg goes on. Moving
    // a leg's end alone would add a connecting line.
    u.arcTo(QRectF(0.2 * s, 0.25 * s, 0.6 * s, 0.6 * s), 180, 180);
    u.lineTo(0.8 * s, 0.15 * s);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kRed, s / 6, Qt::SolidLine, Qt::FlatCap));
    p.drawPath(u);
    p.setPen(QPen(QColor(200, 200, 210), s / 6, Qt::SolidLine, Qt::FlatCap));
    // The grey pole tips are painted over the red legs, which begin at 0.15, so they must come
    // after the path.
    p.drawLine(QPointF(0.2 * s, 0.08 * s), QPointF(0.2 * s, 0.22 * s));
    p.drawLine(QPointF(0.8 * s, 0.08 * s), QPointF(0.8 * s, 0.22 * s));
    p.setPen(QPen(kBlue, s / 24, Qt::DashLine));
    p.drawArc(QRectF(0.3 * s, 0.0 * s, 0.4 * s, 0.3 * s), 0, 180 * 16);
}

// Image i takes the square that starts at x = i * size, so a picture is found by its position
// alone. The 27 session images at 15 pixels make a strip of 405 x 15. False means the file could
// not be saved.
bool Strip(const QString& file, int size, const std::vector<Draw>& images) {
    QImage strip(size * static_cast<int>(images.size()), size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so it has to be cleared before images that leave their
    // background open are drawn.
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (size_t i = 0; i < images.size(); ++i) {
        // Saving and restoring keeps the translation from adding up and stops pens, brushes and
        // fonts from carrying over into the next image.
        p.save();
        p.translate(static_cast<double>(i * size), 0);
        // The clip is set after the translation and so covers just this image's square; thick
        // strokes near an edge can't spill into the neighbour.
        p.setClipRect(0, 0, size, size);
        images[i](p, size);
        p.restore();
    }
    // Painting is finished before the image is written.
    p.end();
    return strip.save(file);
}

} // namespace

int main(int argc, char** argv) {
    // Drawing text needs Qt's font system, which exists only once there is a QGuiApplication.
    QGuiApplication app(argc, argv);
    const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    using namespace std::placeholders;
    // The order is the contract with the users of the strip: a picture's place in this list is its
    // index. The three Dots hold places 19 to 21, so that the busy frames start at 22 and the
    // paused one is 26. Inserting an image in the middle shifts every later index.
    std::vector<Draw> session = {
        Folder, Disk, Cube, Pause, Stop, Play, [](QPainter& p, double s) { Window(p, s, true); }, Mesh, Field,
        [](QPainter& p, double s) { Axis(p, s, kRed, "X"); }, [](QPainter& p, double s) { Axis(p, s, kGreen, "Y"); },
        [](QPainter& p, double s) { Axis(p, s, kBlue, "Z"); }, Camera, Home,
        [](QPainter& p, double s) { Letter(p, s, "A"); }, Grid, Arrows, Import, Lines, Dot, Dot, Dot,
        [](QPainter& p, double s) { Busy(p, s, 0); }, [](QPainter& p, double s) { Busy(p, s, 1); },
        [](QPainter& p, double s) { Busy(p, s, 2); }, [](QPainter& p, double s) { Busy(p, s, 3); }, Pause};
    std::vector<Draw> toolbar = {
        [](QPainter& p, double s) { Window(p, s, true); }, Import, Folder, Disk, Play, Pause, Stop, Mesh, Arrows,
        Grid, Cube, Field, [](QPainter& p, double s) { Letter(p, s, "A"); }, Camera,
        [](QPainter& p, double s) { Window(p, s, false); }, Lines};
    // The && stops at the first strip that can't be written, so the later files then keep their
    // previous content and the exit code is 1.
    bool ok = Strip(out.filePath(QStringLiteral("session.png")), 15, session) &&
              Strip(out.filePath(QStringLiteral("toolbar.png")), 20, toolbar) &&
              Strip(out.filePath(QStringLiteral("fluxwise.png")), 32, {Magnet});
    return ok ? 0 : 1;
}
