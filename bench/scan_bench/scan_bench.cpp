// Adds a large folder tree through the window's "Add All File(s) In Folder" command and
// compares its time with `find DIR -type f` over the same tree; meanwhile it asks the window
// to repaint every few milliseconds and records the longest time between two of its paints.
// With --drop it drops a smaller tree on the list instead, as a file manager would.
//
// usage: scan_bench [--rounds N] [--cold] [--gaps] [--drop] [--keep DIR]
//   --rounds N  measure N times and take the median of each time (default 3)
//   --cold      empty the kernel's file caches before every measurement (needs root)
//   --gaps      print the longest times between two paints of each round
//   --drop      drop a tree of 10,000 files in 1,000 folders on the list, through the list's
//               own drop handling, instead of adding 100,000 files in 10,000 folders
//   --keep DIR  build the tree in DIR (reused when it is already there) instead of a
//               temporary folder removed at the end
//
// The last line reads: scan X s, find Y s, ratio Z, longest gap G ms

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include "app/main_window.h"
#include "bench/headless_window.h"
#include "filelist/file_list_view.h"
#include "support/folder_picker.h"
#include "support/message_boxes.h"
#include "support/settings_store.h"

namespace {

constexpr int kFoldersPerTop = 99;
constexpr int kFilesPerFolder = 10;

// The tree: top folders, each with 99 sub-folders; every folder holds the same number of files.
struct TreeShape {
    int topFolders;
    int folderCount() const { return topFolders + topFolders * kFoldersPerTop; }
    int fileCount() const { return folderCount() * kFilesPerFolder; }
};
constexpr TreeShape kAddedTree{100};   // 10,000 folders, 100,000 files
constexpr TreeShape kDroppedTree{10};  // 1,000 folders, 10,000 files
// How often the bench asks the window to repaint while the command works.
constexpr int kUpdateIntervalMs = 2;

class CountingBoxes : public pelomar::MessageBoxes {
  public:
    void inform(const QString&, const QString& text, Icon) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++shown;
    }
    bool askYesNo(const QString&, const QString&) override { return false; }
    int shown = 0;
};

class FixedFolderPicker : public pelomar::FolderPicker {
  public:
    explicit FixedFolderPicker(QString folder) : m_folder(std::move(folder)) {}
    QString browseForFolder(const QString&, const QString&) override { return m_folder; }

  private:
    QString m_folder;
};

// Notes when the watched widgets paint while it is armed.
class PaintClock : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (armed && event->type() == QEvent::Paint) {
            paints.push_back(clock.nsecsElapsed());
            cpus.push_back(processorTime());
        }
        return QObject::eventFilter(watched, event);
    }
    void start() {
        startCpu = processorTime();
        clock.start();
        armed = true;
    }
    static qint64 processorTime() {
        timespec cpu{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        return cpu.tv_sec * 1000000000LL + cpu.tv_nsec;
    }
    QElapsedTimer clock;
    bool armed = false;
    std::vector<qint64> paints;
    std::vector<qint64> cpus;
    qint64 startCpu = 0;
};

QString folderPath(const QString& root, int top, int sub) {
    QString path = root + QStringLiteral("/t%1").arg(top, 3, 10, QLatin1Char('0'));
    if (sub >= 0) path += QStringLiteral("/s%1").arg(sub, 2, 10, QLatin1Char('0'));
    return path;
}

QString filePath(const QString& folder, int index) {
    return folder + QStringLiteral("/photo%1.jpg").arg(index);
}

bool buildTree(const QString& root, TreeShape shape) {
    const QByteArray content(64, 'x');
    int files = 0;
    for (int top = 0; top < shape.topFolders; ++top) {
        for (int sub = -1; sub < kFoldersPerTop; ++sub) {
            const QString folder = folderPath(root, top, sub);
            if (!QDir().mkpath(folder)) return false;
            for (int i = 0; i < kFilesPerFolder; ++i) {
                QFile file(filePath(folder, i));
                if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
                    return false;
                ++files;
            }
        }
    }
    return files == shape.fileCount();
}

bool treeIsComplete(const QString& root, TreeShape shape) {
    return QFile::exists(
        filePath(folderPath(root, shape.topFolders - 1, kFoldersPerTop - 1), kFilesPerFolder - 1));
}

// Drops the folder on the list the way a file manager's drag ends over it: the drag enters the
// list's viewport, which must take it, and is then dropped there, offering a copy.
void dropFolder(pelomar::MainWindow& form, const QString& folder) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(folder)});
    QWidget* target =
        form.findChild<pelomar::FileListView*>(QStringLiteral("fileList"))->viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    if (!enter.isAccepted() || !drop.isAccepted()) {
        std::fprintf(stderr, "the list refused the drop\n");
        std::exit(1);
    }
}

void dropCaches() {
    ::sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    if (!control.open(QIODevice::WriteOnly) || control.write("3\n") != 2) {
        std::fprintf(stderr, "cannot empty the file caches (root needed)\n");
        std::exit(2);
    }
}

double timeFind(const QString& root) {
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    find.start(QStringLiteral("find"), {root, QStringLiteral("-type"), QStringLiteral("f")});
    if (!find.waitForFinished(-1) || find.exitCode() != 0) {
        std::fprintf(stderr, "find failed\n");
        std::exit(1);
    }
    return clock.nsecsElapsed() / 1e9;
}

struct ScanResult {
    double seconds = 0;
    double longestGapMs = 0;
    int paints = 0;
    int entries = 0;
};

// The longest times between two paints, with the processor time the program had in each: a
// gap with little processor time is the machine's doing (other programs ran), not the scan's.
void printLongestGaps(const PaintClock& paints, qint64 end) {
    struct Gap {
        qint64 wall;
        qint64 endsAt;
        qint64 cpu;
    };
    std::vector<Gap> gaps;
    for (size_t i = 0; i < paints.paints.size(); ++i) {
        const qint64 from = i == 0 ? 0 : paints.paints[i - 1];
        const qint64 cpuFrom = i == 0 ? paints.startCpu : paints.cpus[i - 1];
        gaps.push_back({paints.paints[i] - from, paints.paints[i], paints.cpus[i] - cpuFrom});
    }
    if (!paints.paints.empty()) gaps.push_back({end - paints.paints.back(), end, -1});
    std::sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.wall > b.wall; });
    for (size_t i = 0; i < std::min<size_t>(5, gaps.size()); ++i) {
        std::printf("  gap %.1f ms ending at %.0f ms", gaps[i].wall / 1e6, gaps[i].endsAt / 1e6);
        if (gaps[i].cpu >= 0) std::printf(", processor time %.1f ms", gaps[i].cpu / 1e6);
        std::printf("\n");
    }
}

ScanResult timeScan(const QString& root, const QString& workFolder, bool showGaps, bool drop) {
    QTemporaryDir settingsFolder(workFolder + QStringLiteral("/settings-XXXXXX"));
    pelomar::SettingsStore settings(settingsFolder.path());
    CountingBoxes boxes;
    FixedFolderPicker picker(root);
    pelomar::bench::HeadlessWindowServices headless;
    pelomar::MainWindow form(headless.services(boxes, picker, settings, settingsFolder.path()));
    form.load();
    form.show();
    QApplication::processEvents();

    auto* fileList = form.findChild<pelomar::FileListView*>(QStringLiteral("fileList"));
    auto* addFolderButton = form.findChild<QPushButton*>(QStringLiteral("addFolderButton"));
    PaintClock paints;
    form.installEventFilter(&paints);
    fileList->installEventFilter(&paints);
    fileList->viewport()->installEventFilter(&paints);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &form, [&] {
        form.update();
        fileList->viewport()->update();
    });
    repaint.start(kUpdateIntervalMs);

    paints.start();
    if (drop) {
        dropFolder(form, root);
    } else {
        addFolderButton->click();
    }
    // The click or the drop only starts the scan; its batches come in through the event loop.
    while (form.isFillingList()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const qint64 end = paints.clock.nsecsElapsed();
    paints.armed = false;
    repaint.stop();

    ScanResult result;
    result.seconds = end / 1e9;
    result.paints = static_cast<int>(paints.paints.size());
    result.entries = fileList->count();
    qint64 previous = 0;
    qint64 longest = 0;
    for (qint64 at : paints.paints) {
        longest = std::max(longest, at - previous);
        previous = at;
    }
    longest = std::max(longest, end - previous);
    result.longestGapMs = longest / 1e6;
    if (showGaps) printLongestGaps(paints, end);
    if (boxes.shown != 0) {
        std::fprintf(stderr, "the command showed %d messages\n", boxes.shown);
        std::exit(1);
    }
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    int rounds = 3;
    bool cold = false;
    bool showGaps = false;
    bool drop = false;
    QString keep;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = std::max(1, args[++i].toInt());
        } else if (args[i] == QLatin1String("--cold")) {
            cold = true;
        } else if (args[i] == QLatin1String("--gaps")) {
            showGaps = true;
        } else if (args[i] == QLatin1String("--drop")) {
            drop = true;
        } else if (args[i] == QLatin1String("--keep") && i + 1 < args.size()) {
            keep = args[++i];
        } else {
            std::fprintf(
                stderr, "usage: scan_bench [--rounds N] [--cold] [--gaps] [--drop] [--keep DIR]\n");
            return 2;
        }
    }

    QTemporaryDir work;
    if (!work.isValid()) return 1;
    const QString root = keep.isEmpty() ? work.filePath(QStringLiteral("tree")) : keep;
    const TreeShape shape = drop ? kDroppedTree : kAddedTree;
    if (QFile::exists(folderPath(root, shape.topFolders, -1))) {
        std::fprintf(stderr, "%s holds a larger tree than this measurement's\n", qPrintable(root));
        return 2;
    }
    if (!treeIsComplete(root, shape)) {
        std::printf("building %d files in %d folders under %s\n", shape.fileCount(),
                    shape.folderCount(), qPrintable(root));
        std::fflush(stdout);
        if (!buildTree(root, shape)) {
            std::fprintf(stderr, "cannot build the tree\n");
            return 1;
        }
    }

    // One listing first, so that a warm measurement does not pay for the tree's creation.
    if (!cold) timeFind(root);

    std::vector<double> scans;
    std::vector<double> finds;
    double longestGap = 0;
    for (int round = 1; round <= rounds; ++round) {
        if (cold) dropCaches();
        const ScanResult scan = timeScan(root, work.path(), showGaps, drop);
        if (cold) dropCaches();
        const double find = timeFind(root);
        if (scan.entries != shape.fileCount()) {
            std::fprintf(stderr, "the list holds %d entries, expected %d\n", scan.entries,
                         shape.fileCount());
            return 1;
        }
        std::printf(
            "round %d (%s caches): scan %.3f s, find %.3f s, %d paints, longest gap %.1f ms\n",
            round, cold ? "cold" : "warm", scan.seconds, find, scan.paints, scan.longestGapMs);
        std::fflush(stdout);
        scans.push_back(scan.seconds);
        finds.push_back(find);
        longestGap = std::max(longestGap, scan.longestGapMs);
    }

    const double scan = median(scans);
    const double find = median(finds);
    std::printf("scan %.2f s, find %.2f s, ratio %.2f, longest gap %.0f ms\n", scan, find,
                scan / find, longestGap);
    return 0;
}
