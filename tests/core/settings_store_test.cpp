/*
 * Tests the settings store, which keeps each value as text under one section of an INI file and
 * writes it to disk at once. read returns the stored text, or the default turned into text by
 * defaultToText. readIfPresent tells a missing key apart from an empty one. A failed write returns
 * false and can give a description, and the same store works again once its folder can be written.
 * The textToBoolean table fixes which texts count as booleans and which do not.
 */
#include "support/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "core_test_support.h"

namespace pelomar {
namespace {

using testing::readFile;
using testing::runningAsRoot;
using testing::writeFile;

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QTemporaryDir m_dir;
};

TEST_F(SettingsStoreTest, AbsentGivesTheDefaultAsTextAndEmptyStaysEmpty) {
    SettingsStore store(m_dir.path());
    // Defaults of any type come back as text: integers as digits, booleans as 'True' or 'False',
    // strings unchanged, a null string as empty, and doubles in short form.
    EXPECT_EQ(store.read("Option1", 1), "1");
    EXPECT_EQ(store.read("Option2", 0), "0");
    EXPECT_EQ(store.read("Snapshot", false), "False");
    EXPECT_EQ(store.read("Snapshot", true), "True");
    EXPECT_EQ(store.read("Text2", QStringLiteral("/home/u/Desktop/")), "/home/u/Desktop/");
    EXPECT_EQ(store.read("LastFolder", QString()), "");
    EXPECT_EQ(store.read("LastFolder", 2.5), "2.5");
    // Reading with a default writes nothing, so the key stays absent.
    EXPECT_FALSE(store.readIfPresent("Text2").has_value());

    ASSERT_TRUE(store.write("Text2", ""));
    // A stored empty text wins over the default; only a missing key falls back to it.
    EXPECT_EQ(store.read("Text2", QStringLiteral("/home/u/Desktop/")), "");
    ASSERT_TRUE(store.readIfPresent("Text2").has_value());
    EXPECT_EQ(*store.readIfPresent("Text2"), "");
}

TEST_F(SettingsStoreTest, ValuesComeBackUnchangedAcrossInstances) {
    // Texts that an INI file could misread: lists, variants, comments, quotes, line breaks,
    // and every Latin-1 character that a scrambled value may hold.
    QString allBytes;
    // Characters 1 to 255, which stand for what a scrambled value can hold; zero is left out.
    for (int c = 1; c <= 255; ++c) allBytes.append(QChar(c));
    const QStringList values = {
        "True",       "a,b,c",         "@Variant(x)", "  spaced  ",        "; not a comment",
        "\"quoted\"", "line\nbreak\r", "C:\\a\\b\\",  "/Fotos/日本/ä.jpg", "=",
        "[Pelomar]",  allBytes};
    {
        // This store is destroyed at the end of the block, so the reads below come from the file
        // on disk.
        SettingsStore store(m_dir.path());
        for (int i = 0; i < values.size(); ++i)
            ASSERT_TRUE(store.write(QStringLiteral("Key%1").arg(i), values[i]));
    }
    SettingsStore again(m_dir.path());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(again.read(QStringLiteral("Key%1").arg(i), "default"), values[i]) << i;
}

TEST_F(SettingsStoreTest, WritesGoToDiskAtOnceUnderTheSection) {
    SettingsStore store(m_dir.path());
    ASSERT_TRUE(store.write("LastFolder", "/data/photos"));
    const QString file = m_dir.path() + "/Kelvarin/Pelomar.conf";
    EXPECT_EQ(store.location(), file);
    // A second reader sees the value without the writer being destroyed.
    QSettings reader(file, QSettings::IniFormat);
    EXPECT_EQ(reader.value("Pelomar/LastFolder").toString(), "/data/photos");
    EXPECT_TRUE(readFile(file).contains("[Pelomar]"));

    // Writing again keeps only the newer value, and a store opened afresh sees it.
    ASSERT_TRUE(store.write("LastFolder", "/data/other"));
    EXPECT_EQ(SettingsStore(m_dir.path()).read("LastFolder", ""), "/data/other");
}

TEST_F(SettingsStoreTest, TheUserStoreLivesUnderKelvarin) {
    // Redirects the user scope of this test program only; never the real home.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    SettingsStore store;
    ASSERT_TRUE(store.write("Option1", "True"));
    EXPECT_EQ(store.location(), m_dir.path() + "/Kelvarin/Pelomar.conf");
    // A store opened on the same folder reads the value back, so both constructors reach one file.
    EXPECT_EQ(SettingsStore(m_dir.path()).read("Option1", 0), "True");
}

TEST_F(SettingsStoreTest, AnUnwritableStoreFailsWithADescription) {
    // A regular file where the folder should be: no user can create the store there.
    ASSERT_TRUE(writeFile(m_dir.path() + "/blocked"));
    SettingsStore store(m_dir.path() + "/blocked");
    QString error;
    // The description names the settings file, so the user can tell which file failed.
    EXPECT_FALSE(store.write("Option1", "True", &error));
    EXPECT_TRUE(error.contains("Pelomar.conf")) << error.toStdString();
    // Reading from the store that cannot be written still gives the default instead of failing.
    EXPECT_EQ(store.read("Option2", 0), "0");
}

TEST_F(SettingsStoreTest, AReadOnlyConfigFolderFailsWithoutCrashingAndRecovers) {
    // Root ignores folder permissions, so this failure cannot be forced when running as root.
    if (runningAsRoot()) GTEST_SKIP() << "root writes into read-only folders";
    const QString config = m_dir.path() + "/Kelvarin";
    ASSERT_TRUE(QDir().mkpath(config));
    // Takes away write permission from the subfolder that holds the store's file.
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0555), 0);

    SettingsStore store(m_dir.path());
    QString error;
    EXPECT_FALSE(store.write("Text2", "/x/", &error));
    EXPECT_FALSE(error.isEmpty());
    // A second write fails in the same way even when no description is asked for.
    EXPECT_FALSE(store.write("Text2", "/y/"));

    // Once the folder can be written again, so can the store.
    ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0755), 0);
    // The same store writes again, so a failed write leaves nothing behind that blocks later
    // writes.
    EXPECT_TRUE(store.write("Text2", "/z/", &error)) << error.toStdString();
    EXPECT_EQ(SettingsStore(m_dir.path()).read("Text2", ""), "/z/");
}

// One row of the table: a text, and the boolean it means, or nullopt when the text is not a
// boolean.
struct BooleanCase {
    const char* text;
    std::optional<bool> expected;
};

class TextToBoolean : public ::testing::TestWithParam<BooleanCase> {};
TEST_P(TextToBoolean, Converts) {
    EXPECT_EQ(textToBoolean(QString::fromUtf8(GetParam().text)), GetParam().expected)
        << "text: \"" << GetParam().text << '"';
}
// Accepted: 'true' or 'false' in any case, and plain decimal numbers with an optional sign,
// leading blanks or a leading dot, which are true when not zero. A very small or very long number
// is judged by whether it is zero, not by its range. Rejected: empty or blank text, exponents,
// 'inf', hex, a decimal comma, trailing letters, and a lone sign or dot.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToBoolean,
    ::testing::Values(BooleanCase{"True", true}, BooleanCase{"False", false},
                      BooleanCase{"true", true}, BooleanCase{"FALSE", false},
                      BooleanCase{"1", true}, BooleanCase{"-1", true}, BooleanCase{"0", false},
                      BooleanCase{"-0", false}, BooleanCase{"0.0", false},
                      BooleanCase{" 2.5", true}, BooleanCase{".5", true}, BooleanCase{"+3", true},
                      BooleanCase{"007", true}, BooleanCase{"0.000000000000000000000001", true},
                      BooleanCase{"99999999999999999999999999999999999999999999999999999999999999"
                                  "9999999999999999999999999999999999999999999999999999999999999"
                                  "9999999999999999999999999999999999999999999999999999999999999"
                                  "9999999999999999999999999999999999999999999999999999999999999"
                                  "9999999999999999999999999999999999999999999999999999999999999",
                                  true},
                      BooleanCase{"yes", std::nullopt}, BooleanCase{"", std::nullopt},
                      BooleanCase{" ", std::nullopt}, BooleanCase{"1e3", std::nullopt},
                      BooleanCase{"inf", std::nullopt}, BooleanCase{"0x1", std::nullopt},
                      BooleanCase{"1,5", std::nullopt}, BooleanCase{"Truee", std::nullopt},
                      BooleanCase{"-", std::nullopt}, BooleanCase{".", std::nullopt}));

TEST(BooleanText, BooleansAndDefaultsAsText) {
    // Booleans are written in the same capitalized form that textToBoolean reads back, as the two
    // checks below confirm.
    EXPECT_EQ(booleanToText(true), "True");
    EXPECT_EQ(booleanToText(false), "False");
    EXPECT_EQ(textToBoolean(booleanToText(true)), true);
    EXPECT_EQ(textToBoolean(booleanToText(false)), false);
    // Other defaults are written as their variant's own text, and an invalid variant gives an
    // empty text.
    EXPECT_EQ(defaultToText(QVariant(-1)), "-1");
    EXPECT_EQ(defaultToText(QVariant(0.25)), "0.25");
    EXPECT_EQ(defaultToText(QVariant(QStringLiteral(" x "))), " x ");
    EXPECT_EQ(defaultToText(QVariant()), "");
}

}  // namespace
}  // namespace pelomar
