/*
 * Checks that a file becomes either a small upright preview carrying the picture's full size, or
 * one plain sentence naming what is wrong, and that either one becomes the entry's tooltip. Test
 * pictures have a red left half and a blue right half and are encoded as JPEG, so sampling each
 * half shows whether an EXIF turn was applied. Two parameter tables run makeEntryPreview over good
 * pictures and broken files. The tooltip's HTML is checked by decoding the PNG it embeds. The last
 * fixture hovers real list rows and polls the delegate until its background read ends.
 */
#include "filelist/entry_preview.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QHelpEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <functional>

#include "filelist/file_list_view.h"
#include "resources/jpeg_writer.h"
#include "tests/gui/form_fixture.h"

namespace pelomar::testing {
namespace {

// A picture whose left half is red and right half blue, so a turn shows where red went.
QImage twoHalves(int width, int height) {
    // The right half takes width - width / 2 columns, so an odd width is still fully painted.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height, Qt::red);
    painter.fillRect(width / 2, 0, width - width / 2, height, Qt::blue);
    return image;
}

// A failed encoding is recorded, but the empty bytes are still returned, so the case then fails on
// its own assertions.
QByteArray jpeg(const QImage& image, int exifOrientation = 0) {
    assets::JpegSettings settings;
    settings.exifOrientation = exifOrientation;
    QString error;
    const QByteArray bytes = assets::encodeJpeg(image, settings, &error);
    EXPECT_FALSE(bytes.isEmpty()) << error.toStdString();
    return bytes;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The same JPEG with other dimensions in its frame header, as a small file can claim.
QByteArray withClaimedSize(QByteArray jpeg, int width, int height) {
    // Walks the segments that follow the two start bytes; each segment begins with a marker pair
    // and a big-endian length. In a frame header (0xC0 or 0xC2), the height sits at at+5..6 and
    // the width at at+7..8, both big-endian, so 20000 is written as 0x4E then 0x20. The bound at +
    // 9 keeps all four bytes inside the data.
    for (qsizetype at = 2; at + 9 < jpeg.size();) {
        const auto byte = [&](qsizetype i) { return static_cast<uchar>(jpeg[i]); };
        const int marker = byte(at + 1);
        if (marker == 0xC0 || marker == 0xC2) {
            jpeg[at + 5] = char(height >> 8);
            jpeg[at + 6] = char(height & 0xFF);
            jpeg[at + 7] = char(width >> 8);
            jpeg[at + 8] = char(width & 0xFF);
            return jpeg;
        }
        // The length counts itself but not the marker pair, so a length of 16 moves at by 18, onto
        // the next marker.
        at += 2 + (byte(at + 2) << 8 | byte(at + 3));
    }
    // When no frame header is found, the case fails and the bytes come back unchanged.
    ADD_FAILURE() << "no frame header";
    return jpeg;
}

// The bounds are loose because JPEG compression shifts colours a little.
bool isRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool isBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}

// pictureSize is the preview expected; originalSize is the full picture as shown upright.
struct PictureCase {
    const char* name;
    std::function<QByteArray()> bytes;
    QSize pictureSize;
    QSize originalSize;
    // Where the red half lies in the picture as shown: left, or top after a turn.
    bool redOnTop;
};

// Lets gtest print the case by its name instead of dumping the struct's bytes.
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class PreviewOfAPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PreviewOfAPicture, IsSmallUprightAndKnowsTheWholeSize) {
    QTemporaryDir folder;
    const QString file = folder.filePath("photo.jpg");
    ASSERT_TRUE(writeTextFile(file, GetParam().bytes()));

    const EntryPreview preview = makeEntryPreview(QFile::encodeName(file));
    ASSERT_FALSE(preview.picture.isNull()) << preview.problem.toStdString();
    EXPECT_TRUE(preview.problem.isEmpty());
    EXPECT_EQ(preview.picture.size(), GetParam().pictureSize);
    EXPECT_EQ(preview.originalSize, GetParam().originalSize);

    const QImage& p = preview.picture;
    // Samples the centre of each half: a quarter and three quarters across, or down instead when
    // red should be on top.
    const QPoint firstHalf = GetParam().redOnTop ? QPoint(p.width() / 2, p.height() / 4)
                                                 : QPoint(p.width() / 4, p.height() / 2);
    const QPoint secondHalf = GetParam().redOnTop ? QPoint(p.width() / 2, p.height() * 3 / 4)
                                                  : QPoint(p.width() * 3 / 4, p.height() / 2);
    EXPECT_TRUE(isRed(p.pixel(firstHalf)));
    EXPECT_TRUE(isBlue(p.pixel(secondHalf)));
}

// Previews fit within 160 by 160 and keep their shape. 800x600 scales by 160/800 to 160x120, and
// 300x1200 scales by 160/1200 to 40x160, while 64x48 stays as it is. With orientation 6, 640x320
// stands as 320x640, so both sizes swap and it shrinks to 80x160.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewOfAPicture,
    ::testing::Values(
        PictureCase{"landscape_shrinks_to_160_wide", [] { return jpeg(twoHalves(800, 600)); },
                    QSize(160, 120), QSize(800, 600), false},
        PictureCase{"portrait_shrinks_to_160_high", [] { return jpeg(twoHalves(300, 1200)); },
                    QSize(40, 160), QSize(300, 1200), false},
        PictureCase{"small_picture_not_enlarged", [] { return jpeg(twoHalves(64, 48)); },
                    QSize(64, 48), QSize(64, 48), false},
        // Orientation 6: the stored picture is shown turned a quarter clockwise, so its left
        // (red) half ends up on top and a stored landscape stands upright.
        PictureCase{"exif_orientation_6_turned_upright",
                    [] { return jpeg(twoHalves(640, 320), 6); }, QSize(80, 160), QSize(320, 640),
                    true},
        PictureCase{"exif_orientation_1_left_alone", [] { return jpeg(twoHalves(640, 320), 1); },
                    QSize(160, 80), QSize(640, 320), false}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct ProblemCase {
    const char* name;
    // Empty: the file is not made at all.
    std::function<QByteArray()> bytes;
    QString words;
};

void PrintTo(const ProblemCase& c, std::ostream* os) {
    *os << c.name;
}

class PreviewOfAProblem : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(PreviewOfAProblem, SaysWhatIsWrongInWords) {
    QTemporaryDir folder;
    const QString file = folder.filePath("photo.jpg");
    // An empty bytes function leaves the file unwritten, which gives the missing-file case.
    if (GetParam().bytes) {
        ASSERT_TRUE(writeTextFile(file, GetParam().bytes()));
    }

    const EntryPreview preview = makeEntryPreview(QFile::encodeName(file));
    EXPECT_TRUE(preview.picture.isNull());
    EXPECT_EQ(preview.problem, GetParam().words);
    // For a preview without a picture, the tooltip is exactly the problem sentence.
    EXPECT_EQ(entryPreviewToolTip(preview), GetParam().words);
}

// The cases cover content that is not a JPEG at all, a JPEG whose headers are cut or broken, and a
// 64x48 file whose header claims 20000 x 20000. For that last file, the sentence quotes the
// claimed size.
INSTANTIATE_TEST_SUITE_P(
    Table, PreviewOfAProblem,
    ::testing::Values(
        ProblemCase{"missing_file", {}, "This file does not exist."},
        ProblemCase{"text_named_jpg", [] { return QByteArray("just some words\n"); },
                    "This file is not a JPEG picture."},
        ProblemCase{"png_named_jpg", [] { return png(twoHalves(32, 32)); },
                    "This file is not a JPEG picture."},
        ProblemCase{"empty_file", [] { return QByteArray(); }, "This file is not a JPEG picture."},
        ProblemCase{"jpeg_cut_inside_its_headers", [] { return jpeg(twoHalves(64, 48)).left(40); },
                    "This picture is damaged and cannot be shown."},
        ProblemCase{"jpeg_start_then_garbage",
                    [] { return QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(300, 'x'); },
                    "This picture is damaged and cannot be shown."},
        ProblemCase{"small_file_claiming_400_megapixels",
                    [] { return withClaimedSize(jpeg(twoHalves(64, 48)), 20000, 20000); },
                    "This picture of 20000 x 20000 pixels is too large to preview."}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(EntryPreview, FolderAndUnreadableFileSaySo) {
    QTemporaryDir folder;
    EXPECT_EQ(makeEntryPreview(QFile::encodeName(folder.path())).problem,
              "This is a folder, not a picture.");
    // The skip comes only after the folder check, so that check still runs as root, where read
    // permission is not enforced.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const QString file = folder.filePath("locked.jpg");
    ASSERT_TRUE(writeTextFile(file, jpeg(twoHalves(64, 48))));
    // With owner write only, the file exists but cannot be opened for reading.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::WriteOwner));
    EXPECT_EQ(makeEntryPreview(QFile::encodeName(file)).problem, "This file cannot be read.");
}

TEST(EntryPreviewToolTip, HoldsThePictureAndTheWholeSize) {
    EntryPreview preview;
    preview.picture = twoHalves(40, 30);
    preview.originalSize = QSize(4000, 3000);
    const QString html = entryPreviewToolTip(preview);
    EXPECT_TRUE(html.contains("4000 x 3000"));

    // Captures the base64 payload of a PNG data URI. PNG is lossless, so once both images are
    // RGB32 the decoded image must equal the preview pixel for pixel.
    const QRegularExpressionMatch match =
        QRegularExpression("src=\"data:image/png;base64,([A-Za-z0-9+/=]+)\"").match(html);
    ASSERT_TRUE(match.hasMatch());
    const QImage shown = QImage::fromData(QByteArray::fromBase64(match.captured(1).toLatin1()));
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), preview.picture);
}

class PreviewToolTipTest : public FormFixture {
  protected:
    // Rests the pointer on the list's viewport at pos, as the platform's tooltip timer would,
    // and waits until the file has been read off the window's thread.
    QString toolTipAt(MainWindow& form, QPoint pos) {
        // Tool tips are only asked of an active window; on a busy machine showing the window
        // does not make it active at once.
        if (!form.isActiveWindow()) {
            form.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        }
        QWidget* viewport = fileListOf(form)->viewport();
        // pos is in viewport coordinates, and the global position is mapped from it, because a
        // hover event carries both.
        QHelpEvent event(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
        QApplication::sendEvent(viewport, &event);
        // Only the preview delegate reads in the background; with any other delegate there is
        // nothing to wait for.
        const auto* delegate =
            qobject_cast<const EntryPreviewDelegate*>(fileListOf(form)->itemDelegate());
        if (delegate) {
            // Waits at most 500 x 10 ms, that is five seconds, and then records a failure if the
            // read is still going.
            for (int i = 0; i < 500 && delegate->isReading(); ++i) QTest::qWait(10);
            EXPECT_FALSE(delegate->isReading());
        }
        // An empty string means no tooltip was shown.
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }
};

TEST_F(PreviewToolTipTest, HoveringAnEntryShowsItsPreviewAndEmptySpaceTheHint) {
    const QString photo = path("photo.jpg");
    ASSERT_TRUE(writeTextFile(photo, jpeg(twoHalves(400, 300))));
    MainWindow& form = startForm();
    fileListOf(form)->addEntry(photo);
    // This path is never written, so its row must show the missing-file sentence.
    fileListOf(form)->addEntry(path("gone.jpg"));
    form.show();

    const QRect first = fileListOf(form)->visualItemRect(fileListOf(form)->topLevelItem(0));
    const QString firstTip = toolTipAt(form, first.center());
    EXPECT_TRUE(firstTip.contains("400 x 300"));
    EXPECT_TRUE(firstTip.contains("data:image/png;base64,"));

    const QRect second = fileListOf(form)->visualItemRect(fileListOf(form)->topLevelItem(1));
    EXPECT_EQ(toolTipAt(form, second.center()), "This file does not exist.");

    // 40 pixels below the last row lies empty viewport. The assertion makes sure no entry is hit
    // there, so the list's own hint is what gets compared.
    const QPoint belowEntries(second.center().x(), second.bottom() + 40);
    ASSERT_EQ(fileListOf(form)->itemAt(belowEntries), nullptr);
    EXPECT_EQ(toolTipAt(form, belowEntries), fileListOf(form)->toolTip());
    // Hidden so the tooltip does not carry over into a later test.
    QToolTip::hideText();
}

TEST_F(PreviewToolTipTest, AFileChangedSinceTheLastHoverIsReadAgain) {
    const QString photo = path("photo.jpg");
    ASSERT_TRUE(writeTextFile(photo, jpeg(twoHalves(400, 300))));
    MainWindow& form = startForm();
    fileListOf(form)->addEntry(photo);
    form.show();
    const QPoint entry =
        fileListOf(form)->visualItemRect(fileListOf(form)->topLevelItem(0)).center();
    EXPECT_TRUE(toolTipAt(form, entry).contains("400 x 300"));

    // Same path with another size: the hover must now show 200 x 100, not 400 x 300. After the
    // file is removed, it must show the missing-file sentence.
    ASSERT_TRUE(writeTextFile(photo, jpeg(twoHalves(200, 100))));
    EXPECT_TRUE(toolTipAt(form, entry).contains("200 x 100"));
    QFile::remove(photo);
    EXPECT_EQ(toolTipAt(form, entry), "This file does not exist.");
    QToolTip::hideText();
}

}  // namespace
}  // namespace pelomar::testing
