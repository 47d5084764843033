/*
 * Checks that text can be scrambled and unscrambled, and that a program's sample files can be
 * recorded in the settings store. scrambleText turns the text's UTF-8 bytes into one Latin-1
 * character per byte, each byte shifted by the matching byte of a key that repeats, and
 * unscrambleText undoes the shift. recordSampleFiles lists the samples folder, joins the paths
 * with '|', scrambles the result and writes it as one setting. recordedSamplePaths and
 * samplePathsFromSnapshot take that setting back apart into paths.
 */
#include "filelist/sample_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include "core_test_support.h"
#include "filelist/folder_scan.h"
#include "support/setting_keys.h"
#include "support/settings_store.h"

namespace pelomar {
namespace {

using testing::writeFile;

const QString kKey = QString::fromLatin1(kSampleKey);

TEST(ScrambleTextTest, ShiftsEachUtf8ByteByTheRepeatingKey) {
    EXPECT_EQ(kKey, "tarnwick");
    // Empty text gives empty text both ways, and no key byte is used.
    EXPECT_EQ(scrambleText("", kKey), "");
    EXPECT_EQ(unscrambleText("", kKey), "");
    // 'a' + 't' = 213 and 'b' + 'a' = 195.
    EXPECT_EQ(scrambleText("ab", kKey), QString::fromLatin1("\xd5\xc3"));
    // "é" is C3 A9: 195 + 116 and 169 + 97 both pass 255 and wrap to 56 and 11.
    EXPECT_EQ(scrambleText(QStringLiteral("é"), kKey), QString::fromLatin1("8\x0b"));
    // The ninth character meets the key's first letter again.
    const QString nine = scrambleText("aaaaaaaaa", kKey);
    // The key has eight letters, so the ninth character repeats the first one's shift, while the
    // second character gets a different shift.
    EXPECT_EQ(nine.at(8), nine.at(0));
    EXPECT_NE(nine.at(1), nine.at(0));
}

TEST(ScrambleTextTest, UnscramblingGivesTheTextBack) {
    QString allCharacters;
    // Every code point from 1 up to 0x2FF, so the text holds both one-byte and two-byte UTF-8
    // sequences.
    for (int c = 1; c <= 0x2FF; ++c) allCharacters.append(QChar(c));
    QString longText;
    // Forty thousand characters, so the key repeats thousands of times.
    for (int i = 0; i < 40000; ++i) longText.append(QChar('a' + i % 26));
    const QStringList texts = {"/opt/pelomar/Samples/a.jpg|/opt/pelomar/Samples/b.jpg",
                               "/home/jürgen/Bilder/日本/写真.jpg",
                               QString::fromUtf8("emoji \xF0\x9F\x98\x80 | pipe"),
                               allCharacters,
                               longText,
                               QString(QChar(0xFF))};
    for (const QString& text : texts) {
        const QString scrambled = scrambleText(text, kKey);
        EXPECT_EQ(unscrambleText(scrambled, kKey), text) << text.left(40).toStdString();
        // The scrambled text has one character per UTF-8 byte, so its length is the byte count and
        // not the character count.
        EXPECT_EQ(scrambled.size(), text.toUtf8().size());
        // No character is zero and none is above 255, so the scrambled text always fits in
        // Latin-1.
        for (QChar c : scrambled) {
            ASSERT_GE(c.unicode(), 1);
            ASSERT_LE(c.unicode(), 255);
        }
    }
}

TEST(ScrambleTextTest, RandomBytesRoundTripWithAnyKey) {
    QRandomGenerator random(7);
    for (int round = 0; round < 50; ++round) {
        QByteArray bytes;
        // Bytes 1 to 127 are ASCII, so this Latin-1 text has the same bytes in UTF-8.
        for (int i = 0; i < 64; ++i) bytes.append(static_cast<char>(random.bounded(1, 128)));
        const QString text = QString::fromLatin1(bytes);
        // Odd rounds use a key made of one repeated letter, and even rounds use a key that starts
        // with a non-ASCII character.
        const QString key = round % 2 ? QStringLiteral("zzzzzzzz") : QStringLiteral("ÿkey");
        EXPECT_EQ(unscrambleText(scrambleText(text, key), key), text);
    }
}

class SampleFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The folder name holds a space and a non-ASCII letter, so the recording must keep such
        // paths whole.
        m_program = m_dir.path() + "/Programm für Bilder";
        // The 'sub' folder holds a file that the listing must leave out.
        ASSERT_TRUE(QDir().mkpath(m_program + "/Samples/sub"));
        ASSERT_TRUE(QDir().mkpath(m_dir.path() + "/config"));
    }

    QTemporaryDir m_dir;
    QString m_program;
};

TEST_F(SampleFilesTest, RecordsEveryAccessibleFileAndReadsThePathsBack) {
    for (const QString& name : QStringList{"a.jpg", "Straße.jpg", ".hidden.jpg", "sub/nested.jpg"})
        ASSERT_TRUE(writeFile(m_program + "/Samples/" + name));

    SettingsStore store(m_dir.path() + "/config");
    EXPECT_FALSE(isSampleListRecorded(store));
    EXPECT_TRUE(recordedSamplePaths(store).isEmpty());

    QString error;
    // The error text is printed only when the recording fails.
    ASSERT_TRUE(recordSampleFiles(store, m_program, &error)) << error.toStdString();
    EXPECT_TRUE(isSampleListRecorded(store));

    QStringList expected;
    // The recorded paths must come back in the order of this same listing, as the check further
    // down requires.
    for (const QByteArray& name : listFolderFiles(QFile::encodeName(m_program + "/Samples"), "*.*"))
        expected.append(m_program + "/Samples/" + QFile::decodeName(name));
    // Three files are listed: the hidden one counts, and the file nested in 'sub' does not.
    ASSERT_EQ(expected.size(), 3);
    EXPECT_TRUE(expected.contains(m_program + "/Samples/.hidden.jpg"));
    EXPECT_TRUE(expected.contains(m_program + "/Samples/Straße.jpg"));

    // Through the settings file and back, by a store opened afresh.
    SettingsStore again(m_dir.path() + "/config");
    EXPECT_EQ(recordedSamplePaths(again), expected);
    const QString stored = again.read(kSampleListSetting, "");
    EXPECT_NE(stored, expected.join('|'));  // not kept in the clear
    EXPECT_EQ(unscrambleText(stored, kKey), expected.join('|'));
}

TEST_F(SampleFilesTest, AnEmptyOrMissingSamplesFolderStoresAnEmptyText) {
    SettingsStore store(m_dir.path() + "/config");
    // An empty samples folder still writes the setting, as an empty text, and an empty text counts
    // as nothing recorded.
    ASSERT_TRUE(recordSampleFiles(store, m_program));
    ASSERT_TRUE(store.readIfPresent(kSampleListSetting).has_value());
    EXPECT_EQ(*store.readIfPresent(kSampleListSetting), "");
    EXPECT_FALSE(isSampleListRecorded(store));
    EXPECT_TRUE(recordedSamplePaths(store).isEmpty());

    // A samples folder that does not exist gives the same empty text, not a failure.
    ASSERT_TRUE(recordSampleFiles(store, m_dir.path() + "/nowhere"));
    EXPECT_EQ(*store.readIfPresent(kSampleListSetting), "");
}

TEST_F(SampleFilesTest, AFailedWriteIsReported) {
    ASSERT_TRUE(writeFile(m_program + "/Samples/a.jpg"));
    // A regular file stands where the settings folder should be, so the setting cannot be written.
    ASSERT_TRUE(writeFile(m_dir.path() + "/blocked"));
    SettingsStore store(m_dir.path() + "/blocked");
    QString error;
    EXPECT_FALSE(recordSampleFiles(store, m_program, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(SamplePathsFromSnapshotTest, SplitsAtEveryBarAndKeepsThePartsAsStored) {
    EXPECT_TRUE(samplePathsFromSnapshot("").isEmpty());
    EXPECT_EQ(samplePathsFromSnapshot(scrambleText("/a//x.jpg|/b/y.jpg", kKey)),
              (QStringList{"/a//x.jpg", "/b/y.jpg"}));
    // A trailing bar gives a last, empty part: no part is dropped and no path is tidied.
    EXPECT_EQ(samplePathsFromSnapshot(scrambleText("/a|", kKey)), (QStringList{"/a", ""}));
    // What the sample command reads when nothing was recorded unscrambles into no real path.
    const QStringList fromDefault = samplePathsFromSnapshot("False");
    ASSERT_EQ(fromDefault.size(), 1);
    EXPECT_FALSE(fromDefault[0].startsWith('/')) << fromDefault[0].toStdString();
}

}  // namespace
}  // namespace pelomar
