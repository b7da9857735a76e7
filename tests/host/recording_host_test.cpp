/*
 * Checks the recording host that stands in for the user in other tests: message boxes take queued
 * answers first, then a default that fits their buttons, and each box is logged. Format is checked
 * alongside.
 */
#include "host/recording_host.h"

#include <gtest/gtest.h>

namespace fw {
namespace {

TEST(RecordingHost, AnswersYesNoBoxesFromItsQueueThenYes) {
    RecordingHost host;
    host.queueAnswers({Answer::No});
    EXPECT_EQ(host.message("a", "c", Icon::Warning, Buttons::YesNo), Answer::No);
    EXPECT_EQ(host.message("b", "c", Icon::Warning, Buttons::YesNo), Answer::Yes);
    EXPECT_EQ(host.message("c", "c", Icon::Warning, Buttons::Ok), Answer::Ok);
    ASSERT_EQ(host.messages().size(), 3u);
    EXPECT_EQ(host.messages()[0].answer, Answer::No);
}

TEST(Format, FormatsShortAndLongTexts) {
    EXPECT_EQ(Format("%s(float):%.4f", "> ", 2.5), "> (float):2.5000");
    // The two brackets add to the 1000 characters, so 1002 shows nothing was cut.
    std::string longText(1000, 'x');
    EXPECT_EQ(Format("[%s]", longText.c_str()).size(), 1002u);
}

} // namespace
} // namespace fw
