// Font selector.
#include "app/fonts.h"

namespace fw {

namespace {

// Heights are cell heights, as the fonts were first sized; the em size is about 1.15 times smaller.
QFont Make(bool mono, int height, int weight) {
    QFont f(mono ? QStringLiteral("Courier") : QStringLiteral("Arial"));
    f.setStyleHint(mono ? QFont::TypeWriter : QFont::SansSerif);
    f.setFixedPitch(mono);
    f.setPixelSize(static_cast<int>(height / 1.15 + 0.5));
    f.setWeight(static_cast<QFont::Weight>(weight));
    return f;
}

} // namespace

bool SelectorFont(int selector, QFont& font) {
    switch (selector) {
    case 1: font = Make(false, 14, QFont::Normal); return true;
    case 2: font = Make(false, 12, QFont::Normal); return true;
    case 3: font = Make(false, 14, QFont::Black); return true;
    case 4: font = Make(true, 14, QFont::Normal); return true;
    case 5: font = Make(true, 12, QFont::Normal); return true;
    default: return false;
    }
}

QFont ViewTextFont() { return Make(false, 12, QFont::Black); }

} // namespace fw
