// Drives the real window (offscreen) over every JPEG of a folder into a temporary folder, once
// with the "Jobs" setting at 1 and once at its default, checks that both runs wrote the same
// PNG files byte for byte under the same names, and times djpeg decoding the same files, as many
// at a time as the parallel run converts and with the same C library settings, as the floor
// that no converter of these files can beat by much.
//
// usage: gui_batch DIR
// The last line: sequential X s, parallel Y s, decode floor Z s, parallel/sequential R1,
// parallel/floor R2

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/main_window.h"
#include "bench/headless_window.h"
#include "support/folder_picker.h"
#include "support/message_boxes.h"
#include "support/settings_store.h"

namespace {

using namespace pelomar;

class RecordingBoxes : public MessageBoxes {
  public:
    void inform(const QString&, const QString& text, Icon) override { last = text; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    QString last;
};

class NoFolderPicker : public FolderPicker {
  public:
    QString browseForFolder(const QString&, const QString&) override { return {}; }
};

QStringList jpegsIn(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {"*.jpg", "*.jpeg", "*.JPG", "*.JPEG", "*.jpe", "*.JPE"}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    files.sort();
    return files;
}

// A timer that asks to run every 20 ms, as a repaint would, and remembers the longest gap
// between two of its runs: how long the window's thread at most failed to answer.
class AnswerProbe {
  public:
    AnswerProbe() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longestNs = std::max(m_longestNs, now - m_lastNs);
            m_lastNs = now;
        });
        m_clock.start();
        m_timer.start(20);
    }
    double longestGapMs() const { return m_longestNs / 1e6; }

  private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestNs = 0;
};

struct WindowRun {
    double seconds = 0;
    double longestGapMs = 0;
};

// One run of the window over files into output; returns its wall time and the longest time the
// window's thread did not answer meanwhile.
WindowRun timeWindowRun(const QStringList& files, const QString& output, const QString& jobs,
                        const QString& work) {
    SettingsStore settings(work + "/config-" + jobs);
    settings.write(QStringLiteral("Jobs"), jobs);
    RecordingBoxes boxes;
    NoFolderPicker picker;
    bench::HeadlessWindowServices headless;
    MainWindow window(headless.services(boxes, picker, settings, work));
    window.load();
    window.show();
    QByteArrayList paths;
    for (const QString& file : files) paths << QFile::encodeName(file);
    window.addCommandLinePaths(paths);
    // The paths come in through the event loop; the run takes the list once they are in.
    while (window.isFillingList()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    window.findChild<QRadioButton*>(QStringLiteral("saveToFolderOption"))->click();
    window.findChild<QLineEdit*>(QStringLiteral("outputFolderEdit"))->setText(output);
    QElapsedTimer timer;
    timer.start();
    AnswerProbe probe;
    window.startConversion();
    // The run goes on from the event loop; the start only began it.
    while (window.isConverting()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    WindowRun run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.longestGapMs = probe.longestGapMs();
    if (!boxes.last.startsWith(QLatin1String("Done.")))
        std::fprintf(stderr, "run with Jobs=%s ended with: %s\n", qPrintable(jobs),
                     qPrintable(boxes.last));
    else if (boxes.last != QLatin1String("Done."))
        std::fprintf(stderr, "run with Jobs=%s: %s\n", qPrintable(jobs), qPrintable(boxes.last));
    return run;
}

bool sameFiles(const QString& a, const QString& b) {
    const QStringList namesA = QDir(a).entryList(QDir::Files, QDir::Name);
    const QStringList namesB = QDir(b).entryList(QDir::Files, QDir::Name);
    if (namesA != namesB) {
        std::fprintf(stderr, "the runs wrote different names (%lld and %lld files)\n",
                     static_cast<long long>(namesA.size()), static_cast<long long>(namesB.size()));
        return false;
    }
    for (const QString& name : namesA) {
        QFile fa(a + "/" + name), fb(b + "/" + name);
        if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) ||
            fa.readAll() != fb.readAll()) {
            std::fprintf(stderr, "%s differs between the runs\n", qPrintable(name));
            return false;
        }
    }
    return true;
}

// djpeg over the files, as many at a time as the parallel run keeps converters going, with the
// C library settings the run gives its converters: the floor no converter of these files beats
// by much.
double timeDecodeFloor(const QString& djpeg, const QStringList& files, int jobs) {
    QElapsedTimer timer;
    timer.start();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QStringLiteral("GLIBC_TUNABLES")))
        environment.insert(QStringLiteral("GLIBC_TUNABLES"),
                           QStringLiteral("glibc.malloc.hugetlb=1"));
    // A new djpeg starts as soon as any one ends, not only the oldest: a small file behind a
    // large one would otherwise leave a core idle.
    QEventLoop anyEnded;
    QList<QProcess*> running;
    qsizetype next = 0;
    while (next < files.size() || !running.isEmpty()) {
        while (next < files.size() && running.size() < jobs) {
            auto* process = new QProcess;
            process->setProcessEnvironment(environment);
            process->setStandardOutputFile(QProcess::nullDevice());
            process->setProperty("file", files[next]);
            QObject::connect(process, &QProcess::finished, &anyEnded, &QEventLoop::quit);
            QObject::connect(process, &QProcess::errorOccurred, &anyEnded, &QEventLoop::quit);
            process->start(djpeg, {"-outfile", "/dev/null", files[next++]});
            running << process;
        }
        // The end of a process is only noticed by the event loop, so none is missed here.
        anyEnded.exec();
        for (qsizetype i = 0; i < running.size();) {
            QProcess* process = running[i];
            if (process->state() != QProcess::NotRunning) {
                ++i;
                continue;
            }
            if (process->error() == QProcess::FailedToStart ||
                process->exitStatus() != QProcess::NormalExit || process->exitCode() != 0)
                std::fprintf(stderr, "djpeg failed on %s\n",
                             qPrintable(process->property("file").toString()));
            running.removeAt(i);
            delete process;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    const QStringList files = jpegsIn(QString::fromLocal8Bit(argv[1]));
    if (files.isEmpty()) {
        std::fprintf(stderr, "no JPEG files in %s\n", argv[1]);
        return 1;
    }
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty()) {
        std::fprintf(stderr, "djpeg is not installed (libjpeg-turbo-progs)\n");
        return 1;
    }
    QTemporaryDir work;
    const QString sequentialOut = work.filePath("sequential");
    const QString parallelOut = work.filePath("parallel");
    QDir().mkpath(sequentialOut);
    QDir().mkpath(parallelOut);

    // The files are read once before anything is timed, so no run pays for a cold cache.
    timeDecodeFloor(djpeg, files, 1);
    const WindowRun oneAtATime =
        timeWindowRun(files, sequentialOut, QStringLiteral("1"), work.path());
    const WindowRun several = timeWindowRun(files, parallelOut, QString(), work.path());
    const double sequential = oneAtATime.seconds;
    const double parallel = several.seconds;
    // The parallel run's default: one converter per core.
    const double floor = timeDecodeFloor(djpeg, files, QThread::idealThreadCount());
    if (!sameFiles(sequentialOut, parallelOut)) return 1;

    std::printf("%lld files, %d cores, PNG files identical in both runs\n",
                static_cast<long long>(files.size()), QThread::idealThreadCount());
    std::printf("longest time the window did not answer: sequential %.0f ms, parallel %.0f ms\n",
                oneAtATime.longestGapMs, several.longestGapMs);
    std::printf(
        "sequential %.2f s, parallel %.2f s, decode floor %.2f s, parallel/sequential "
        "%.2f, parallel/floor %.2f\n",
        sequential, parallel, floor, parallel / sequential, parallel / floor);
    return 0;
}
