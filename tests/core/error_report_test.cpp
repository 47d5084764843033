/*
 * Tests the error-report text and the runner that turns failures in numbered steps into warning
 * boxes. composeErrorMessage builds the text from a description, a source text made by
 * reportSource, and a line number. reportApplicationError shows that text through MessageBoxes,
 * here a FakeMessageBoxes that records each box. StepRunner runs numbered steps, catches whatever
 * they throw, reports it with the step's number and goes on.
 */
#include "support/error_report.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "fake_message_boxes.h"

namespace pelomar {
namespace {

using testing::FakeMessageBoxes;

// Source text as reportSource builds it, trailing space included; that space separates it from "at
// line N" in the composed message.
const QString kAddFiles = QStringLiteral("in Tessaline2021/08/31.Form1.PushButton1_Click ");

TEST(ErrorReport, MessageIsComposedByteForByte) {
    const QString expected =
        QStringLiteral(
            "Permission denied\r\nin Tessaline2021/08/31.Form1.PushButton1_Click at "
            "line 118\r\rPlease email screenshot of this message to ") +
        QStringLiteral(PELOMAR_ISSUE_TRACKER);
    EXPECT_EQ(composeErrorMessage("Permission denied", kAddFiles, 118), expected);
    EXPECT_EQ(supportAddress(), QStringLiteral(PELOMAR_ISSUE_TRACKER));
    EXPECT_FALSE(supportAddress().isEmpty());
}

// Every routine's report names it exactly as users have always seen it.
TEST(ErrorReport, SourceTextsKeepTheirProductAndRoutineNames) {
    // Each case pairs a built source text with its exact expected text; the third passes
    // kFolderScanReportProduct, which changes the product part.
    const struct {
        QString built;
        const char* expected;
    } cases[] = {
        {reportSource("Form1.PushButton1_Click"),
         "in Tessaline2021/08/31.Form1.PushButton1_Click "},
        {reportSource("Form1.Form_Load"), "in Tessaline2021/08/31.Form1.Form_Load "},
        {reportSource("AddFolder.GetSubDirectories2016", kFolderScanReportProduct),
         "in DorvikTitle2021/08/31.AddFolder.GetSubDirectories2016 "},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, QString::fromLatin1(c.expected));
}

TEST(ErrorReport, EmptyDescriptionLeavesTheFirstLineEmpty) {
    // An empty description still gets its CR LF, so the message begins with the line break.
    const QString text = composeErrorMessage("", "in X.Y.Z ", 100);
    EXPECT_TRUE(text.startsWith("\r\nin X.Y.Z at line 100\r\rPlease email")) << text.toStdString();
}

TEST(ErrorReport, IsShownAsAWarningWithItsOwnTitle) {
    FakeMessageBoxes boxes;
    // The arguments here come in the order source, line, description, unlike composeErrorMessage.
    reportApplicationError(boxes, kAddFiles, 104, "Out of memory");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Application Error");
    EXPECT_EQ(boxes.shown[0].icon, MessageBoxes::Icon::Warning);
    EXPECT_FALSE(boxes.shown[0].question);
    EXPECT_EQ(boxes.shown[0].text, composeErrorMessage("Out of memory", kAddFiles, 104));
}

TEST(StepFailureTest, CarriesItsDescriptionThroughUtf8) {
    try {
        // Non-ASCII quotes and an umlaut show that the description comes back from StepFailure
        // unchanged.
        failIf(true, QStringLiteral("Datei „ä.jpg“ fehlt"));
        FAIL() << "failIf(true) must throw";
    } catch (const StepFailure& failure) {
        EXPECT_EQ(failure.description(), QStringLiteral("Datei „ä.jpg“ fehlt"));
    }
    EXPECT_NO_THROW(failIf(false, "never"));
}

TEST(StepRunnerTest, ReportsEachFailureWithItsStepAndGoesOn) {
    FakeMessageBoxes boxes;
    StepRunner run(boxes, kAddFiles);
    std::vector<int> done;

    EXPECT_TRUE(run.step(100, [&] { done.push_back(100); }));
    // A failing step returns false and is reported, and the runner still accepts later steps.
    EXPECT_FALSE(run.step(102, [&] { failIf(true, "first"); }));
    EXPECT_FALSE(run.step(104, [&] { throw std::runtime_error("second"); }));
    EXPECT_TRUE(run.step(106, [&] { done.push_back(106); }));
    // currentStep keeps the number of the last step run, 106.
    EXPECT_EQ(run.currentStep(), 106);

    EXPECT_EQ(done, (std::vector<int>{100, 106}));
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, composeErrorMessage("first", kAddFiles, 102));
    EXPECT_EQ(boxes.shown[1].text, composeErrorMessage("second", kAddFiles, 104));
}

TEST(StepRunnerTest, AFailedTestLetsItsBranchRun) {
    FakeMessageBoxes boxes;
    StepRunner run(boxes, kAddFiles);

    EXPECT_FALSE(run.test(100, [] { return false; }));
    EXPECT_TRUE(run.test(102, [] { return true; }));
    EXPECT_TRUE(boxes.shown.empty());

    bool branchRan = false;
    // A check that throws is reported and counts as true, so the guarded branch runs; a plain
    // false return shows no box.
    if (run.test(108, []() -> bool { throw StepFailure("cannot decide"); })) branchRan = true;
    EXPECT_TRUE(branchRan);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, composeErrorMessage("cannot decide", kAddFiles, 108));
}

TEST(StepRunnerTest, FailuresOfAnyKindAreCaught) {
    FakeMessageBoxes boxes;
    StepRunner run(boxes, "in Z ");
    // A thrown int is no known exception type, so it is reported with the description "Unknown
    // error".
    EXPECT_FALSE(run.step(100, [] { throw 42; }));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("Unknown error\r\nin Z at line 100"));
}

}  // namespace
}  // namespace pelomar
