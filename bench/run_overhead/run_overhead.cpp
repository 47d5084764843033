// Converts every JPEG of a folder twice, one process per file both times: once through the
// program's conversion run (private folder, copies in and out, polling), once by starting the
// embedded converter directly on each file. Prints both wall times and their ratio, best of
// three rounds each, alternating.
//
// usage: pelomar_bench_run_overhead DIR

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "batch/conversion_run.h"
#include "batch/converter_resource.h"
#include "support/message_boxes.h"
#include "support/progress_bar_control.h"
#include "tests/core/list_run_host.h"

namespace {

// Times one conversion run over the files into output through a test host. The timer is read as
// soon as start() returns, so it counts only what start() does before returning.
double timeRun(const QStringList& files, const QString& output) {
    pelomar::testing::ListRunHost host;
    host.entries = files;
    host.folder = output + "/";
    pelomar::ResourceConverterSource source;
    pelomar::RunEnvironment environment;
    environment.converter = &source;
    pelomar::ConversionRun run(host, environment);
    QElapsedTimer timer;
    timer.start();
    run.start();
    const double seconds = timer.nsecsElapsed() / 1e9;
    // A run that did not end with the "Done." message is reported but still timed, so its time
    // still competes for the best.
    const QString last = host.boxes.shown.empty() ? QString() : host.boxes.shown.back().text;
    if (last != QLatin1String("Done.")) {
        std::fprintf(stderr, "run ended with: %s\n", qPrintable(last));
    }
    return seconds;
}

// Starts one converter process per file and waits without limit for each to finish before starting
// the next.
double timeDirect(const QString& converter, const QStringList& files, const QString& output) {
    QElapsedTimer timer;
    timer.start();
    for (const QString& file : files) {
        QProcess process;
        process.start(converter, {"-out", "png", "-o", output, file});
        process.waitForFinished(-1);
        // A failed file is only reported; its time still counts.
        if (process.exitCode() != 0)
            std::fprintf(stderr, "converter failed on %s\n", qPrintable(file));
    }
    return timer.nsecsElapsed() / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    QDir dir(QString::fromLocal8Bit(argv[1]));
    QStringList files;
    for (const QString& name :
         dir.entryList({"*.jpg", "*.JPG", "*.jpeg"}, QDir::Files, QDir::Name)) {
        files << dir.absoluteFilePath(name);
    }
    if (files.isEmpty()) {
        std::fprintf(stderr, "no JPEG files in %s\n", argv[1]);
        return 1;
    }
    // The converter is written out from the same resource class the run uses and made executable
    // for its owner only, so both sides start the same program.
    QTemporaryDir work;
    const QString converter = work.filePath("pelomar-convert");
    QFile out(converter);
    pelomar::ResourceConverterSource source;
    // Exits with status 1 if the file cannot be opened or nothing is written.
    if (!out.open(QIODevice::WriteOnly) || out.write(source.converterBytes()) <= 0) return 1;
    out.close();
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString runOut = work.filePath("run");
    const QString directOut = work.filePath("direct");
    QDir().mkpath(runOut);
    QDir().mkpath(directOut);

    // Each round times the direct starts and then the run, so a slow or fast stretch of the
    // machine touches both. The smallest of three times is kept for each.
    double bestRun = 1e9, bestDirect = 1e9;
    for (int round = 0; round < 3; ++round) {
        bestDirect = std::min(bestDirect, timeDirect(converter, files, directOut));
        bestRun = std::min(bestRun, timeRun(files, runOut));
    }
    std::printf("%lld files, one process per file, best of 3\n",
                static_cast<long long>(files.size()));
    std::printf("%-34s %8.3f s\n", "pelomar-convert started directly", bestDirect);
    std::printf("%-34s %8.3f s\n", "the conversion run", bestRun);
    // Above 1 means the run costs more than direct starts; 6.0 s against 4.0 s prints 1.500.
    std::printf("%-34s %8.3f\n", "ratio run / direct", bestRun / bestDirect);
    return 0;
}
