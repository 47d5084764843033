#include "batch/conversion_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <cmath>
#include <filesystem>
#include <system_error>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <cerrno>

#include "batch/converter_resource.h"
#include "support/error_report.h"
#include "support/message_boxes.h"
#include "support/path_routines.h"
#include "support/progress_bar_control.h"

namespace pelomar {

namespace {

const QString kSourceText = QStringLiteral("in Tessaline2021/08/31.Form1.PushButton2_Click ");
constexpr int kListedFailures = 10;

std::filesystem::path fsPath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// What a newly created file gets: the converter may have made its result private to us.
std::filesystem::perms newFilePermissions() {
#ifdef _WIN32
    return std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
#else
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return static_cast<std::filesystem::perms>(0666 & ~mask);
#endif
}

// A converter that claims success may still have left something else behind: only a file that
// begins with the PNG signature and ends with the IEND chunk may replace a user's file.
bool looksLikeCompletePng(const QString& path) {
    static const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray kEnd("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kSignature.size() + kEnd.size())
        return false;
    if (file.read(kSignature.size()) != kSignature) return false;
    return file.seek(file.size() - kEnd.size()) && file.read(kEnd.size()) == kEnd;
}

// The converter's lines that only warn; the line that states the failure is another one.
bool isWarningLine(const QString& line) {
    return line.startsWith(QStringLiteral("warning:"));
}

}  // namespace

ConversionRun::ConversionRun(RunHost& host, RunEnvironment environment)
    : m_host(host), m_env(std::move(environment)) {
    // A source larger than the file-size limit must fail its entry with a reason, not end the
    // program in the middle of a copy.
    ignoreFileSizeSignal();
}

ConversionRun::~ConversionRun() {
    if (m_process) m_process->kill();
    removeWorkFolder();
}

QString ConversionRun::temporaryRoot() {
    const QString temp = qEnvironmentVariable("TEMP");
    return QDir::toNativeSeparators(temp.isEmpty() ? QDir::tempPath() : temp);
}

void ConversionRun::processEvents() {
    if (m_env.processEvents)
        m_env.processEvents();
    else if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void ConversionRun::requestStop() {
    m_stopRequested = true;
    if (m_process) m_process->kill();
    // The program may end as soon as this returns, before the copy notices the stop.
    if (!m_partFile.isEmpty()) QFile::remove(m_partFile);
    removeWorkFolder();
}

bool ConversionRun::createWorkFolder(QString* error) {
    if (!m_runFolder.create(temporaryRoot(), error)) return false;
    m_workFolder = m_runFolder.path();
    return true;
}

void ConversionRun::removeWorkFolder() {
    m_converterInMemory.release();
    m_converterPath.clear();
    if (m_workFolder.isEmpty()) return;
    m_runFolder.remove();
    m_workFolder.clear();
}

void ConversionRun::start() {
    StepRunner steps(m_host.messageBoxes(), kSourceText);
    // Nothing is reported or shown once the window has asked the run to stop.
    auto step = [&](int number, const std::function<void()>& action) {
        if (m_stopRequested) return false;
        return steps.step(number, action);
    };
    auto inform = [&](const QString& text) {
        m_host.messageBoxes().inform(QString(), text, MessageBoxes::Icon::None);
    };

    if (steps.test(100, [&] { return m_isConverting; })) return;
    steps.step(102, [&] {
        m_isConverting = true;
        m_stopRequested = false;
        m_attempted = 0;
        m_failures.clear();
        m_written.clear();
    });

    if (steps.test(108, [&] { return m_host.entryCount() < 1; })) {
        steps.step(198, [&] { inform(QStringLiteral("No files added.")); });
    } else if (steps.test(110,
                          [&] { return !m_host.saveToChosenFolder() && !m_host.saveBesideSource(); })) {
        // Stored settings can leave both options clear; no result would have anywhere to go.
        steps.step(192, [&] {
            inform(QStringLiteral(
                "Choose where the PNG files go: into a folder or beside each source."));
        });
    } else if (steps.test(110, [&] {
                   return !folderExists(m_host.outputFolder()) && !m_host.saveBesideSource();
               })) {
        steps.step(196, [&] {
            inform(QStringLiteral("Folder does not exist. Please select another folder."));
        });
    } else {
        step(110, [&] { m_host.setBusyPointer(true); });
        QByteArray converter;
        step(112, [&] {
            if (m_env.converter) converter = m_env.converter->converterBytes();
            failIf(converter.isEmpty(), QStringLiteral("The converter program is missing from "
                                                       "the program's resources."));
        });
        step(114, [&] {
            // Without the converter's bytes step 112 has already said so.
            if (converter.isEmpty()) return;
            QString error;
            failIf(!createWorkFolder(&error), error);
            // From memory first: a temporary folder mounted noexec cannot start a program.
            if (m_converterInMemory.load(converter)) {
                m_converterPath = m_converterInMemory.path();
                return;
            }
            const QString path = m_workFolder + nativeSeparator() + converterFileName();
            const bool written = writeBytesIfMissing(converter, path, &error);
            if (m_stopRequested) return;
            failIf(!written, error);
            failIf(!QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
                   QStringLiteral("Cannot make the converter runnable: ") + path);
            m_converterPath = path;
        });
        int count = 0;
        step(116, [&] { count = m_host.entryCount(); });
        for (int i = 1; i <= count && !m_stopRequested; ++i) convertEntry(i, count);

        // The window has gone: requestStop() has already cleaned up.
        if (m_stopRequested) {
            m_isConverting = false;
            return;
        }
        step(182, [&] { removeWorkFolder(); });
        step(184, [&] { m_host.setBusyPointer(false); });
        step(186, [&] { m_host.progressBar().setValue(0); });
        step(188, [&] { m_host.progressBar().setText(QStringLiteral("Progress Bar")); });
        step(194, [&] { inform(finalMessage()); });
    }
    steps.step(200, [&] { m_isConverting = false; });
}

void ConversionRun::convertEntry(int index, int count) {
    StepRunner steps(m_host.messageBoxes(), kSourceText);
    auto step = [&](int number, const std::function<void()>& action) {
        if (m_stopRequested) return false;
        return steps.step(number, action);
    };
    auto test = [&](int number, const std::function<bool()>& condition) {
        if (m_stopRequested) return false;
        return steps.test(number, condition);
    };
    std::optional<QString> reason;
    auto fail = [&](const QString& why) {
        if (!reason) reason = why;
    };

    step(118, [&] { m_host.setBusyPointer(true); });
    std::optional<QString> entry;
    step(120, [&] { entry = m_host.entryText(index); });
    // The list was shortened during the run: there is nothing left to convert at this place.
    if (!entry || m_stopRequested) return;
    const QString source = *entry;
    ++m_attempted;

    const double value = static_cast<double>(index) / count * 100.0;
    QString text;
    step(122, [&] { m_host.progressBar().setValue(value); });
    step(124, [&] {
        text = QStringLiteral("Processing: ") + fileNamePart(source);
        m_host.progressBar().setText(text);
    });
    step(126, [&] { processEvents(); });
    if (m_stopRequested) return;

    QString baseName, tempSource, tempResult, destination;
    step(128, [&] { baseName = stripExtension(fileNamePart(source)); });
    step(130, [&] {
        if (!m_workFolder.isEmpty()) tempSource = m_workFolder + nativeSeparator() + "temp.jpg";
    });
    step(132, [&] {
        if (!m_workFolder.isEmpty()) tempResult = m_workFolder + nativeSeparator() + "temp.png";
    });
    // With neither option there is no destination: keeping the previous entry's would file
    // this result under another file's name.
    if (test(134, [&] { return m_host.saveToChosenFolder(); })) {
        step(136, [&] {
            destination = m_host.outputFolder() + nativeSeparator() + baseName + QStringLiteral(".png");
        });
    } else if (test(138, [&] { return m_host.saveBesideSource(); })) {
        step(140, [&] {
            destination = folderPart(source) + nativeSeparator() + baseName + QStringLiteral(".png");
        });
    }
    step(142, [&] { destination = cleanPath(destination); });

    step(144, [&] {
        if (m_converterPath.isEmpty() || tempSource.isEmpty()) {
            fail(QStringLiteral("converter could not be written"));
        } else if (!pathExists(source)) {
            fail(QStringLiteral("source file missing"));
        } else if (!fileIsAccessible(source)) {
            fail(QStringLiteral("source file cannot be read"));
        } else {
            // A copy cut short would be converted as a damaged picture and pass for a result.
            QString why;
            if (!copyFileChecked(source, tempSource, &why, copyOptions(false)))
                fail(QStringLiteral("source file could not be copied: ") + why);
        }
    });
    if (m_stopRequested) return;
    if (test(166, [&] { return !reason && QFileInfo(tempSource).isFile(); })) {
        CommandLine command;
        step(168, [&] {
            command.program = m_converterPath;
            command.arguments = {QStringLiteral("-out"), QStringLiteral("png"), tempSource};
            command.keepOpenDescriptor = m_converterInMemory.descriptor();
        });
        std::int32_t exitCode = 0;
        WaitOutcome outcome;
        step(170, [&] {
            WaitOptions options;
            options.starter = m_env.starter;
            options.pollIntervalMs = m_env.pollIntervalMs;
            options.processEvents = m_env.processEvents;
            options.stopRequested = [this] { return m_stopRequested; };
            options.processChanged = [this](RunningProcess* process) { m_process = process; };
            // The bar's value as a whole number, halves to even as the control reads it back.
            const auto startValue = static_cast<std::int32_t>(std::nearbyint(value));
            exitCode = runProcessAndWait(command, 0, &m_host.progressBar(), text, startValue, count,
                                         options, &outcome);
        });
        if (m_stopRequested) return;
        const bool finished = outcome.started && !outcome.crashed && exitCode == 0;
        const bool produced = finished && looksLikeCompletePng(tempResult);
        if (test(172, [&] { return produced; })) {
            step(174, [&] {
                if (auto why = placeResult(source, destination, tempResult)) fail(*why);
            });
        } else if (!outcome.started) {
            fail(QStringLiteral("converter could not be started: ") +
                 qt_error_string(outcome.startErrorNumber));
        } else if (finished && QFileInfo::exists(tempResult)) {
            fail(QStringLiteral("converter wrote no valid PNG"));
        } else {
            fail(describeConverterFailure(exitCode, outcome, tempSource));
        }
        // Also after a failure: a stale result must never be taken for the next entry's.
        step(176, [&] {
            if (QFileInfo::exists(tempResult)) deleteFileQuiet(tempResult);
        });
        step(178, [&] { deleteFileQuiet(tempSource); });
    } else if (!reason) {
        fail(QStringLiteral("source file could not be copied"));
    }
    step(180, [] {});

    if (reason && !m_stopRequested) {
        const QString name = fileNamePart(source);
        m_failures.append({name.isEmpty() ? source : name, *reason});
    }
}

std::optional<QString> ConversionRun::placeResult(const QString& source, const QString& destination,
                                                  const QString& result) {
    const QString folder = folderPart(destination);
    if (destination.isEmpty() || !folderExists(folder))
        return QStringLiteral("output folder missing");

    // A later entry from another source never replaces what this run already wrote.
    QString target = destination;
    const QString baseName = stripExtension(fileNamePart(destination));
    for (int n = 2; m_written.contains(target) && m_written.value(target) != source; ++n)
        target = folder + baseName + QStringLiteral(" (%1).png").arg(n);

    // A source named like its own result (a JPEG called holiday.png) would be replaced by it.
    if (isSameFile(source, target)) return QStringLiteral("destination is the source file");

    // The rename below would replace a read-only file as easily as any other. A file without
    // its owner's write permission counts as read-only even for a user who could write it.
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isDir() &&
        (!existing.isWritable() || !(existing.permissions() & QFile::WriteOwner)))
        return QStringLiteral("destination is read-only");

    if (auto why = publishFile(result, target)) return why;
    m_written.insert(target, source);
    return std::nullopt;
}

// Puts the finished result at target so that target is either its old self or the whole
// result, never a part: a rename when both lie on one file system, else a copy beside target
// that reaches the disk and is then renamed over it. The rename replaces an existing target.
std::optional<QString> ConversionRun::publishFile(const QString& result, const QString& target) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::permissions(fsPath(result), newFilePermissions(), error);
    fs::rename(fsPath(result), fsPath(target), error);
    if (!error) return std::nullopt;
    const QString cannotWrite = QStringLiteral("destination cannot be written: ");
    if (error != std::errc::cross_device_link)
        return cannotWrite + QString::fromStdString(error.message());

    const auto failure = copyWholeFile(result, target, copyOptions(true));
    if (!failure) return std::nullopt;
    switch (failure->side) {
        case CopyFailure::Side::Source:
            return QStringLiteral("result cannot be read: ") + failure->reason;
        case CopyFailure::Side::Destination:
            return cannotWrite + failure->reason;
        case CopyFailure::Side::Stopped:
            break;
    }
    return QStringLiteral("stopped");
}

CopyOptions ConversionRun::copyOptions(bool syncToDisk) {
    CopyOptions options;
    options.syncToDisk = syncToDisk;
    options.letEventsRun = [this] { processEvents(); };
    options.stopRequested = [this] { return m_stopRequested; };
    options.partFileChosen = [this](const QString& part) { m_partFile = part; };
    options.afterChunk = m_env.afterCopyChunk;
    return options;
}

QString ConversionRun::describeConverterFailure(int exitCode, const WaitOutcome& outcome,
                                                const QString& tempSource) const {
    if (!outcome.started) return QStringLiteral("converter could not be started");
    if (outcome.crashed) return QStringLiteral("converter crashed");
    // The converter names the file it was given, which is our temporary copy, not the user's.
    const QString prefix = tempSource + QStringLiteral(":");
    QString line;
    const QStringList lines = QString::fromUtf8(outcome.standardError).split(QLatin1Char('\n'));
    for (const QString& candidate : lines) {
        line = candidate.trimmed();
        if (line.startsWith(prefix)) line = line.mid(prefix.size()).trimmed();
        if (!line.isEmpty() && !isWarningLine(line)) break;
        line.clear();
    }
    // The private folder means nothing to the user; the file names inside it say enough.
    if (!m_workFolder.isEmpty()) line.replace(m_workFolder + nativeSeparator(), QString());
    if (!line.isEmpty()) return line;
    if (exitCode != 0) return QStringLiteral("converter failed with exit code %1").arg(exitCode);
    return QStringLiteral("converter wrote no result");
}

QString ConversionRun::finalMessage() const {
    QString message = QStringLiteral("Done.");
    if (m_failures.isEmpty()) return message;
    message += QStringLiteral("\n\n%1 of %2 files could not be converted:")
                   .arg(m_failures.size())
                   .arg(m_attempted);
    const int listed = std::min<int>(m_failures.size(), kListedFailures);
    for (int i = 0; i < listed; ++i)
        message +=
            QLatin1Char('\n') + m_failures[i].name + QStringLiteral(": ") + m_failures[i].reason;
    if (m_failures.size() > listed)
        message += QStringLiteral("\nand %1 more").arg(m_failures.size() - listed);
    return message;
}

}  // namespace pelomar
