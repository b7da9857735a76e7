// A frame of a new view rendered offscreen (Mesa, no display): the axes and the grid are where an
// independent projection of their points puts them, in their colours.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "render/gl/offscreen.h"
#include "render/scene.h"

namespace fw {
namespace {

constexpr int kWidth = 320, kHeight = 240;
constexpr double kPi = 3.14159265358979323846;

// Where a point in display units lands in the image with the default camera: translate (0, 0, -30),
// turn 30 degrees about x, then -45 degrees about y; a 30-degree perspective.
bool Project(double x, double y, double z, int& px, int& py) {
    const double lng = -45 * kPi / 180, lat = 30 * kPi / 180;
    // About y by the longitude.
    double x1 = std::cos(lng) * x + std::sin(lng) * z, y1 = y, z1 = -std::sin(lng) * x + std::cos(lng) * z;
    // About x by the latitude.
    double x2 = x1, y2 = std::cos(lat) * y1 - std::sin(lat) * z1, z2 = std::sin(lat) * y1 + std::cos(lat) * z1;
    z2 -= 30;
    if (z2 >= -1) return false;
    const double f = 1 / std::tan(15 * kPi / 180), aspect = double(kWidth) / kHeight;
    const double nx = f / aspect * x2 / -z2, ny = f * y2 / -z2;
    px = static_cast<int>(std::floor((nx + 1) / 2 * kWidth));
    py = static_cast<int>(std::floor((1 - ny) / 2 * kHeight));
    return px >= 1 && py >= 1 && px < kWidth - 1 && py < kHeight - 1;
}

struct Rgb {
    int r, g, b;
};

Rgb At(const RgbaImage& im, int x, int y) {
    const std::uint8_t* p = im.at(x, y);
    return {p[0], p[1], p[2]};
}

// Whether a pixel within one of (px, py) satisfies the test.
template <class F> bool Near(const RgbaImage& im, int px, int py, F test) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (test(At(im, px + dx, py + dy))) return true;
    return false;
}

bool White(Rgb c) { return c.r > 245 && c.g > 245 && c.b > 245; }

void Save(const RgbaImage& im, const char* name) {
    const char* dir = std::getenv("FLUXWISE_TEST_IMAGES");
    if (!dir) return;
    std::string path = std::string(dir) + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", im.width, im.height);
    for (size_t i = 0; i < im.pixels.size(); i += 4) std::fwrite(&im.pixels[i], 1, 3, f);
    std::fclose(f);
}

RgbaImage Render(const GlView& view, int frames = 1) {
    RgbaImage im;
    std::string error;
    EXPECT_TRUE(RenderOffscreen(view, kWidth, kHeight, nullptr, im, &error, frames)) << error;
    return im;
}

TEST(Offscreen, NewViewShowsTheAxesInTheirColours) {
    GlView view;
    RgbaImage im = Render(view);
    ASSERT_EQ(im.width, kWidth);
    Save(im, "axes.ppm");
    EXPECT_TRUE(White(At(im, 2, 2)));
    EXPECT_TRUE(White(At(im, kWidth - 3, kHeight - 3)));
    struct Row {
        const char* axis;
        double x, y, z;
        bool (*colour)(Rgb);
    };
    auto red = [](Rgb c) { return c.r > c.g + 60 && c.r > c.b + 60; };
    auto green = [](Rgb c) { return c.g > c.r + 60 && c.g > c.b + 60; };
    auto blue = [](Rgb c) { return c.b > c.r + 30 && c.b > c.g + 30; };
    for (const Row& r : {Row{"x", 4.5, 0, 0, red}, Row{"x", -3.5, 0, 0, red}, Row{"y", 0, 3.5, 0, green},
                         Row{"y", 0, -2.5, 0, green}, Row{"z", 0, 0, 4.5, blue}, Row{"z", 0, 0, -3.5, blue}}) {
        int px, py;
        ASSERT_TRUE(Project(r.x, r.y, r.z, px, py)) << r.axis;
        EXPECT_TRUE(Near(im, px, py, r.colour)) << r.axis << " axis at " << px << "," << py;
    }
    // Half-way between the axes there is nothing but the white background.
    int px, py;
    ASSERT_TRUE(Project(3, 3, -3, px, py));
    EXPECT_TRUE(White(At(im, px, py)));
}

TEST(Offscreen, GridCoversItsPlaneOnlyWhenShown) {
    GlView view;
    int px, py;
    ASSERT_TRUE(Project(-2.6, 0, 2.6, px, py)); // on the grid plane, away from the axes
    RgbaImage plain = Render(view);
    EXPECT_TRUE(White(At(plain, px, py)));
    view.settings.showGrid = true;
    RebuildGridAndAxes(view);
    RgbaImage grid = Render(view, 2);
    Save(grid, "grid.ppm");
    // The grid's texture is white with blue lines: the plane shows blue.
    int bluish = 0, total = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx, ++total) {
            Rgb c = At(grid, px + dx, py + dy);
            if (c.b > c.r + 15 && c.b > c.g + 15) ++bluish;
        }
    EXPECT_GT(bluish, total / 10);
    // Grid off again: the plane is white.
    view.settings.showGrid = false;
    EXPECT_TRUE(White(At(Render(view), px, py)));
}

} // namespace
} // namespace fw
