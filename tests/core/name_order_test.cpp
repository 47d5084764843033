#include "filelist/name_order.h"

#include <gtest/gtest.h>

namespace pelomar {
namespace {

QByteArrayList sorted(QByteArrayList names, const NameOrder& order = NameOrder()) {
    order.sort(names);
    return names;
}

TEST(NameOrderTest, NumbersByValueAndLetterCaseFolded) {
    EXPECT_EQ(sorted({"img10", "img2", "b", "IMG3", "img1", "a"}),
              (QByteArrayList{"a", "b", "img1", "img2", "IMG3", "img10"}));
    EXPECT_EQ(sorted({"2024-12-1.jpg", "2024-2-10.jpg", "2024-2-9.jpg"}),
              (QByteArrayList{"2024-2-9.jpg", "2024-2-10.jpg", "2024-12-1.jpg"}));
}

// Names that differ only in letter case, or only in bytes that are no text, still get one
// order, so a sort never depends on where they started.
TEST(NameOrderTest, NamesThatLookAlikeKeepTheirByteOrder) {
    EXPECT_EQ(sorted({"img1", "IMG1"}), (QByteArrayList{"IMG1", "img1"}));
    EXPECT_EQ(sorted({"caf\xe9", "caf\xe8"}), (QByteArrayList{"caf\xe8", "caf\xe9"}));
    const NameOrder order;
    EXPECT_TRUE(order.before("caf\xe8", "caf\xe9"));
    EXPECT_FALSE(order.before("caf\xe9", "caf\xe8"));
    EXPECT_FALSE(order.before("same", "same"));
}

TEST(NameOrderTest, TheLocaleDecidesLettersBeyondAToZ) {
    // German puts Ä with A; Swedish puts it after Z.
    EXPECT_EQ(sorted({"Zebra", "\xc3\x84pfel", "Birne"}, NameOrder(QLocale(QLocale::German))),
              (QByteArrayList{"\xc3\x84pfel", "Birne", "Zebra"}));
    EXPECT_EQ(sorted({"Zebra", "\xc3\x84pfel", "Birne"}, NameOrder(QLocale(QLocale::Swedish))),
              (QByteArrayList{"Birne", "Zebra", "\xc3\x84pfel"}));
}

// In the C locale Qt would compare digit by digit; the order stays the file manager's.
TEST(NameOrderTest, TheCLocaleStillCountsNumbers) {
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    const QByteArrayList names = sorted({"img10", "img2", "Img1"});
    QLocale::setDefault(before);
    EXPECT_EQ(names, (QByteArrayList{"Img1", "img2", "img10"}));
}

}  // namespace
}  // namespace pelomar
