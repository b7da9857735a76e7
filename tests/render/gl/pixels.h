// Helpers of the pixel tests: where a point in display units lands in an image for a view's camera,
// pixel colours, and the rendering of a view offscreen.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "render/gl/offscreen.h"
#include "render/render_settings.h"

namespace fw::pixels {

struct Rgb {
    int r, g, b;
};

inline Rgb At(const RgbaImage& im, int x, int y) {
    const std::uint8_t* p = im.at(x, y);
    return {p[0], p[1], p[2]};
}

inline bool White(Rgb c) {
    return c.r > 245 && c.g > 245 && c.b > 245;
}

// The camera of a frame (translate, latitude about x, longitude about y) and its 30-degree perspective,
// written out independently of the scene code.
struct Projector {
    Vec3 position;
    double latitude, longitude;
    int width, height;

    explicit Projector(const RenderSettings& s, int w, int h)
        : position(s.position), latitude(s.latitude), longitude(s.longitude), width(w), height(h) {}

    // Pixel coordinates (x right, y down, fractional) of a display-unit point; false behind the camera.
    bool project(const Vec3& p, double& px, double& py) const {
        const double pi = 3.14159265358979323846;
        const double lng = longitude * pi / 180, lat = latitude * pi / 180;
        const double x1 = std::cos(lng) * p.x + std::sin(lng) * p.z, y1 = p.y,
                     z1 = -std::sin(lng) * p.x + std::cos(lng) * p.z;
        const double x2 = x1 + position.x, y2 = std::cos(lat) * y1 - std::sin(lat) * z1 + position.y,
                     z2 = std::sin(lat) * y1 + std::cos(lat) * z1 + position.z;
        if (z2 >= -1e-9) return false;
        const double f = 1 / std::tan(15 * pi / 180), aspect = double(width) / height;
        px = (f / aspect * x2 / -z2 + 1) / 2 * width;
        py = (1 - f * y2 / -z2) / 2 * height;
        return true;
    }
    // The pixel whose centre is nearest; false outside the image.
    bool pixel(const Vec3& p, int& x, int& y) const {
        double fx, fy;
        if (!project(p, fx, fy)) return false;
        x = static_cast<int>(std::floor(fx)), y = static_cast<int>(std::floor(fy));
        return x >= 0 && y >= 0 && x < width && y < height;
    }
};

// Saves a picture as PPM into $FLUXWISE_TEST_IMAGES, when that is set, for looking at.
inline void Save(const RgbaImage& im, const std::string& name) {
    const char* dir = std::getenv("FLUXWISE_TEST_IMAGES");
    if (!dir) return;
    std::FILE* f = std::fopen((std::string(dir) + "/" + name).c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6\n%d %d\n255\n", im.width, im.height);
    for (size_t i = 0; i < im.pixels.size(); i += 4) std::fwrite(&im.pixels[i], 1, 3, f);
    std::fclose(f);
}

inline RgbaImage Render(const GlView& view, int w, int h) {
    RgbaImage im;
    std::string error;
    EXPECT_TRUE(RenderOffscreen(view, w, h, nullptr, im, &error, 1)) << error;
    return im;
}

// A view that shows only what a test puts in: no axes and no labels.
inline void Bare(RenderSettings& s) {
    s.showAxes = false;
    s.showText = false;
}

} // namespace fw::pixels
