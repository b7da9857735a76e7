// BMP screenshots: the headers and rows of the file, the per-view counter and the overwrite question.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/recording_host.h"
#include "render/render_settings.h"
#include "render/screenshot.h"

namespace fw {
namespace {

// Assembles four bytes, lowest first, as BMP stores them. The top byte is widened to unsigned
// before its shift because a value of 128 or more would otherwise reach the sign bit of an int.
// There is no bounds check, so at + 3 must lie inside b.
std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint32_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}

// Binary mode keeps the bytes and the size exact. A file that cannot be opened gives an empty
// vector, which the size checks then catch.
std::vector<std::uint8_t> ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A scratch folder as the current folder for the duration of a test.
struct InTempFolder : ::testing::Test {
    // Initialised when the fixture is constructed, before SetUp changes the current folder, so
    // TearDown can go back to it.
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir;
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        dir = std::filesystem::temp_directory_path() /
              ("fluxwise_bmp_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftover images from an earlier run would bring up the overwrite question and change the
        // messages the tests count.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        // Leave the folder before deleting it, so that the process does not stay in a directory
        // that is gone.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

// Each pixel encodes its own position: blue is x, green is y, red is x + y and the fourth byte is
// 0, with the top row first. Pixel (1, 1) is 1, 1, 2, 0, so a swapped row or channel shows in the
// file's bytes.
ScreenImage Image(int w, int h) {
    ScreenImage im;
    im.width = w, im.height = h;
    im.bgrx.assign(static_cast<std::size_t>(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &im.bgrx[(static_cast<std::size_t>(y) * w + x) * 4];
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x + y);
        }
    return im;
}

TEST(BmpHeaders, FieldsForThirtyTwoAndTwentyFourBits) {
    struct Row {
        int w, h, bits;
        std::uint32_t image;
    };
    // Rows are padded to a multiple of four bytes.
    for (const Row& r : {Row{3, 2, 32, 3 * 4 * 2}, Row{3, 2, 24, 12 * 2}, Row{1, 1, 24, 4},
                         Row{640, 480, 32, 640 * 480 * 4}}) {
        // At 24 bits three pixels take 9 bytes, padded to 12, and a single pixel takes 3, padded
        // to 4. At 32 bits a row is already a multiple of four.
        const std::vector<std::uint8_t> h = BmpHeaders(r.w, r.h, r.bits);
        ASSERT_EQ(h.size(), 54u);
        EXPECT_EQ(h[0], 'B');
        EXPECT_EQ(h[1], 'M');
        EXPECT_EQ(U32(h, 2), r.image + 54);
        EXPECT_EQ(U32(h, 6), 0u);
        EXPECT_EQ(U32(h, 10), 54u);
        EXPECT_EQ(U32(h, 14), 40u);
        EXPECT_EQ(U32(h, 18), static_cast<std::uint32_t>(r.w));
        // The height is stored positive, which in a BMP means that the rows run bottom-up.
        EXPECT_EQ(U32(h, 22), static_cast<std::uint32_t>(r.h));
        EXPECT_EQ(U16(h, 26), 1u);
        EXPECT_EQ(U16(h, 28), static_cast<std::uint32_t>(r.bits));
        EXPECT_EQ(U32(h, 30), 0u);
        EXPECT_EQ(U32(h, 34), r.image);
        for (std::size_t at : {38u, 42u, 46u, 50u}) EXPECT_EQ(U32(h, at), 0u);
    }
}

TEST_F(InTempFolder, ScreenshotsCountFromZeroAndStoreRowsBottomUp) {
    RecordingHost host;
    Reporter r{&host, nullptr};
    GlView view;
    EXPECT_EQ(SaveScreenshot(r, view, Image(3, 2)), "Image0000.bmp");
    EXPECT_EQ(SaveScreenshot(r, view, Image(3, 2)), "Image0001.bmp");
    EXPECT_EQ(view.settings.screenshotCounter, 2);
    const std::vector<std::uint8_t> file = ReadFile("Image0000.bmp");
    ASSERT_EQ(file.size(), 54u + 3 * 2 * 4);
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin(), file.begin() + 54), BmpHeaders(3, 2, 32));
    // The first stored row is the image's bottom row (y = 1).
    EXPECT_EQ(std::vector<int>(file.begin() + 54, file.begin() + 62),
              (std::vector<int>{0, 1, 1, 0, 1, 1, 2, 0}));
    // Byte 66 is 54 + 3 * 4, the start of the second stored row: the image's top row, whose pixel
    // (0, 0) is all zeros.
    EXPECT_EQ(std::vector<int>(file.begin() + 66, file.begin() + 70), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_TRUE(host.messages().empty());
    // A view reset keeps the counter; each view counts its own.
    ResetView(view);
    EXPECT_EQ(view.settings.screenshotCounter, 2);
    GlView other;
    // The first view's Image0000.bmp is still in the folder, so the returned name also shows that
    // the save went ahead over an existing file with no answer queued.
    EXPECT_EQ(SaveScreenshot(r, other, Image(1, 1)), "Image0000.bmp");
    EXPECT_EQ(ScreenshotFileName(12345), "Image12345.bmp");
}

TEST_F(InTempFolder, AnExistingFileIsOverwrittenOnlyAfterYesAndEveryAttemptUsesANumber) {
    RecordingHost host;
    Reporter r{&host, nullptr};
    GlView view;
    view.settings.screenshotCounter = 3;
    { std::ofstream("Image0003.bmp") << "keep"; }
    host.queueAnswers({Answer::No});
    EXPECT_EQ(SaveScreenshot(r, view, Image(2, 2)), "");
    // Still the four bytes of "keep": the refusal left the file untouched.
    EXPECT_EQ(ReadFile("Image0003.bmp").size(), 4u);
    ASSERT_EQ(host.messages().size(), 1u);
    EXPECT_EQ(host.messages()[0].text, "File: 'Image0003.bmp' already exists! Overwrite?");
    EXPECT_EQ(host.messages()[0].caption, "Fluxwise");
    EXPECT_EQ(host.messages()[0].buttons, Buttons::YesNo);
    // The refused attempt used up number 3, so this one gets 4.
    EXPECT_EQ(SaveScreenshot(r, view, Image(2, 2)), "Image0004.bmp");
    // Yes replaces the file.
    host.reset();
    // Set back so that the next save meets the existing Image0003.bmp again.
    view.settings.screenshotCounter = 3;
    host.queueAnswers({Answer::Yes});
    EXPECT_EQ(SaveScreenshot(r, view, Image(2, 2)), "Image0003.bmp");
    EXPECT_EQ(ReadFile("Image0003.bmp").size(), 54u + 16);
    // Failures have their messages, caption "Fluxwise" and the error icon, and still use a number.
    host.reset();
    // This attempt has number 4, and Image0004.bmp exists from above. As no question is among the
    // messages below, the empty image is rejected before the file check.
    EXPECT_EQ(SaveScreenshot(r, view, ScreenImage{}), "");
    ScreenImage shortImage = Image(2, 2);
    // One byte short of the 2 * 2 * 4 = 16 that the size calls for.
    shortImage.bgrx.pop_back();
    EXPECT_EQ(SaveScreenshot(r, view, shortImage), "");
    // The two failures above used 4 and 5, so the next name is Image0006.bmp. A directory counts
    // as existing, so the question comes first and the creation error after it.
    std::filesystem::create_directory("Image0006.bmp"); // cannot be created or replaced
    EXPECT_EQ(SaveScreenshot(r, view, Image(2, 2)), "");
    const std::vector<RecordedMessage> m = host.messages();
    ASSERT_EQ(m.size(), 4u);
    EXPECT_EQ(m[0].text, "GetObject");
    EXPECT_EQ(m[1].text, "BMP GetDIBits error");
    EXPECT_EQ(m[2].text, "File: 'Image0006.bmp' already exists! Overwrite?");
    EXPECT_EQ(m[3].text, "BMP file creation error");
    // Index 2 is skipped because it is the overwrite question, not an error.
    for (int i : {0, 1, 3}) {
        EXPECT_EQ(m[i].caption, "Fluxwise");
        EXPECT_EQ(m[i].icon, Icon::Error);
    }
    // Three failed attempts starting at 4 leave the counter at 7.
    EXPECT_EQ(view.settings.screenshotCounter, 7);
}

} // namespace
} // namespace fw
