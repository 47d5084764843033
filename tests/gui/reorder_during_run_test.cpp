// Moving entries by drag while a conversion run works through the list. The run takes the
// entries by their places, so a move in the middle of it would leave one file unconverted and
// convert another twice: moves wait until the run has ended.
#include <QApplication>
#include <QMouseEvent>

#include "tests/gui/run_test_support.h"

namespace pelomar::testing {
namespace {

class ReorderDuringRun : public RunFixture {
  protected:
    // Presses on one row, moves onto another with the button held, and lets go there.
    void dragRow(int from, int to) {
        FileListView& list = *fileListOf(*m_form);
        const auto send = [&](QEvent::Type type, int position, Qt::MouseButton button,
                              Qt::MouseButtons held) {
            const QPoint at = list.visualItemRect(list.topLevelItem(position - 1)).center();
            QMouseEvent event(type, at, list.viewport()->mapToGlobal(at), button, held, {});
            QApplication::sendEvent(list.viewport(), &event);
        };
        send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    }
};

TEST_F(ReorderDuringRun, EntriesKeepTheirPlacesUntilTheRunEnds) {
    // One converter at a time: no other file starts, and shows the busy pointer again, while
    // the list is used.
    setJobs("1");
    SlowConverter slow;
    startRunForm(&slow);
    const QString a = makeJpeg("src/a.jpg", QSize(10, 10), 21);
    const QString b = makeJpeg("src/b.jpg", QSize(10, 10), 22);
    const QString c = makeJpeg("src/c.jpg", QSize(10, 10), 23);
    addEntries({a, b, c});
    chooseOutputFolder(out);
    DuringRun dragDuringFirstFile([&] {
        if (progressBarOf(*m_form)->text() != QStringLiteral("Processing: a.jpg")) return false;
        // The last entry, not yet converted, dragged above the one being converted.
        dragRow(3, 1);
        EXPECT_EQ(fileListOf(*m_form)->entries(), QStringList({a, b, c}));
        // An add-folder command that ends meanwhile gives back the default pointer; the run is
        // still busy, and the entries still keep their places.
        addEmptyFolder();
        EXPECT_EQ(m_form->mousePointer(), PointerShape::Default);
        dragRow(2, 1);
        EXPECT_EQ(fileListOf(*m_form)->entries(), QStringList({a, b, c}));
        return true;
    });

    clickStart();

    EXPECT_TRUE(dragDuringFirstFile.done());
    EXPECT_EQ(messages(), std::vector<QString>({"Done."}));
    EXPECT_EQ(filesIn(out), QStringList({"a.png", "b.png", "c.png"}));
    EXPECT_TRUE(samePixels(out + "/a.png", a));
    EXPECT_TRUE(samePixels(out + "/b.png", b));
    EXPECT_TRUE(samePixels(out + "/c.png", c));
    EXPECT_EQ(fileListOf(*m_form)->entries(), QStringList({a, b, c}));

    // Once the run has ended, the same drag moves the entry.
    dragRow(3, 1);
    EXPECT_EQ(fileListOf(*m_form)->entries(), QStringList({c, b, a}));
}

}  // namespace
}  // namespace pelomar::testing
