// BMP screenshots.
#include "render/screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "render/render_settings.h"

namespace fw {

namespace {

// Takes a captured frame to a bitmap on disk. SaveScreenshot draws a number from the view's
// counter, makes a file name of it and hands the image to WriteBmp, which checks it, flips the
// rows, opens the file and writes headers and pixels through WriteAll. The pixels are ready before
// the file is opened, so a refused image neither creates nor empties a file.
constexpr const char* kCaption = "Fluxwise";
constexpr int kFileHeader = 14, kInfoHeader = 40;

void Put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v & 0xff);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8 & 0xff);
}
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    Put16(out, at, v & 0xffff);
    Put16(out, at + 2, v >> 16);
}

// Rows are rounded up to whole 32-bit words: 3 pixels at 24 bits give (72 + 31) / 32 = 3 words, so
// 12 bytes a row. At 32 bits there is no padding.
std::uint32_t ImageSize(int width, int height, int bits) {
    return static_cast<std::uint32_t>((bits * width + 31) / 32) * 4u * static_cast<std::uint32_t>(height);
}

bool Fail(const Reporter& r, const char* text) {
    r.message(text, kCaption, Icon::Error, Buttons::Ok);
    return false;
}

// A write may take only part of the data, so the loop advances by what was taken. An interrupted
// call is repeated, and a result of 0 counts as failure instead of looping for ever.
bool WriteAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string ScreenshotFileName(int counter) {
    char name[32];
    std::snprintf(name, sizeof name, "Image%.4d.bmp", counter);
    return name;
}

std::vector<std::uint8_t> BmpHeaders(int width, int height, int bits) {
    std::vector<std::uint8_t> h(kFileHeader + kInfoHeader, 0);
    const std::uint32_t image = ImageSize(width, height, bits);
    h[0] = 'B', h[1] = 'M';
    Put32(h, 2, image + kInfoHeader + kFileHeader); // no palette at 24 and 32 bits
    Put32(h, 10, kInfoHeader + kFileHeader);
    Put32(h, 14, kInfoHeader);
    Put32(h, 18, static_cast<std::uint32_t>(width));
    Put32(h, 22, static_cast<std::uint32_t>(height)); // positive: rows bottom-up
    Put16(h, 26, 1);
    Put16(h, 28, static_cast<std::uint32_t>(bits));
    Put32(h, 30, 0); // no compression
    Put32(h, 34, image);
    return h; // resolutions, colours used and important colours stay 0
}

bool WriteBmp(const Reporter& r, const std::string& name, const ScreenImage& im) {
    if (im.width < 1 || im.height < 1) return Fail(r, "GetObject");
    const std::vector<std::uint8_t> headers = BmpHeaders(im.width, im.height, 32);
    const std::size_t size = ImageSize(im.width, im.height, 32);
    std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[size]);
    if (!pixels) return Fail(r, "BMP allocation error");
    // The rows, bottom-up.
    const std::size_t stride = static_cast<std::size_t>(im.width) * 4;
    // Keeps the copy below inside the source buffer: a 2 x 2 image must hold exactly 16 bytes.
    if (im.bgrx.size() != stride * static_cast<std::size_t>(im.height)) return Fail(r, "BMP GetDIBits error");
    for (int y = 0; y < im.height; ++y)
        std::copy_n(&im.bgrx[static_cast<std::size_t>(im.height - 1 - y) * stride], stride,
                    &pixels[y * stride]);

    // O_EXCL refuses an existing name, so the old contents stay untouched until the answer is Yes
    // and the second open truncates them.
    int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        const std::string question = Format("File: '%s' already exists! Overwrite?", name.c_str());
        if (r.message(question, kCaption, Icon::Question, Buttons::YesNo) != Answer::Yes) return false;
        fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return Fail(r, "BMP file creation error");
    }
    // From here a failure sets ok instead of returning, so that the descriptor is still closed.
    bool ok = true;
    if (!WriteAll(fd, headers.data(), kFileHeader))
        ok = Fail(r, "BMP file write error (1)");
    else if (!WriteAll(fd, headers.data() + kFileHeader, kInfoHeader))
        ok = Fail(r, "BMP file write error (2)");
    else if (!WriteAll(fd, pixels.get(), size))
        ok = Fail(r, "BMP file write error (3)");
    // Reported only when the writes succeeded, so one failure shows one message.
    if (::close(fd) != 0 && ok) ok = Fail(r, "BMP file close error");
    return ok;
}

std::string SaveScreenshot(const Reporter& r, GlView& view, const ScreenImage& image) {
    int counter;
    {
        // The lock covers only taking the number: two callers get different names, and the view is
        // not held while WriteBmp writes or waits for an answer.
        std::lock_guard lock(view.mutex);
        counter = view.settings.screenshotCounter++;
    }
    const std::string name = ScreenshotFileName(counter);
    return WriteBmp(r, name, image) ? name : std::string();
}

} // namespace fw
