/*
 * Tests applicationTitleFor with a table of TitleCase values. Each case pairs a product title with
 * the title expected back. The cases show words dropped from the end: a single word stays whole, a
 * three-word title loses only its last word, and longer titles lose trailing words. A separate
 * test checks that the 41-character fixture really has that length, since one case depends on it.
 */
#include "app/application_title.h"

#include <gtest/gtest.h>

namespace pelomar {
namespace {

// The name field serves only as the test's suffix in the instantiation's name generator;
// productTitle is the input and expected is the output.
struct TitleCase {
    const char* name;
    QString productTitle;
    QString expected;
};

class ApplicationTitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(ApplicationTitleTest, DropsWordsFromTheEnd) {
    EXPECT_EQ(applicationTitleFor(GetParam().productTitle), GetParam().expected);
}

// Cutting the last word, "Etaaa", leaves 35 characters, "Alpha Beta Gamma Delta Epsilon Zeta",
// which is what the case below expects.
const QString k41 = QStringLiteral("Alpha Beta Gamma Delta Epsilon Zeta Etaaa");  // 41 characters

// The lambda turns each case's name into the test's suffix, so a failure reads as
// Titles/ApplicationTitleTest.DropsWordsFromTheEnd/OneWordStaysWhole rather than a numeric index.
INSTANTIATE_TEST_SUITE_P(
    Titles, ApplicationTitleTest,
    ::testing::Values(
        TitleCase{"OneWordStaysWhole", QStringLiteral("Pelomar"), QStringLiteral("Pelomar")},
        TitleCase{"ShortTitleLosesExactlyItsLastWord", QStringLiteral("Pelomar Batch Converter"),
                  QStringLiteral("Pelomar Batch")},
        TitleCase{"FortyOneCharactersLoseWordsUntilTheyFit", k41,
                  QStringLiteral("Alpha Beta Gamma Delta Epsilon Zeta")},
        TitleCase{"LongTitleShrinksBelowTheLimit",
                  QStringLiteral("A Very Long Product Title That Goes On And On Forever"),
                  QStringLiteral("A Very Long Product Title That Goes On")},
        TitleCase{"TrailingSpaceDropsNothingElse", QStringLiteral("Pelomar "),
                  QStringLiteral("Pelomar")}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// This guards the fixture itself, so a miscounted literal cannot make the forty-one-character case
// test some other length.
TEST(ApplicationTitle, FortyOneCharacterFixtureReallyHasFortyOneCharacters) {
    ASSERT_EQ(k41.size(), 41);
}

}  // namespace
}  // namespace pelomar
