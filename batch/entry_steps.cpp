// The steps of one entry, from the list to its destination. Step numbers are those that the
// run's error reports quote.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

#include "batch/converter_messages.h"
#include "batch/run_parts.h"
#include "support/file_actions.h"
#include "support/message_boxes.h"
#include "support/path_rules.h"
#include "support/progress_bar_control.h"

namespace pelomar {

namespace {

// The C library's settings for the converter: its large buffers in huge pages where the system
// offers them. A large or progressive JPEG otherwise spends most of its time on page faults as
// its buffers are first touched. Settings the user chose are kept.
QString converterTunables() {
    static const QString kHugePages = QStringLiteral("glibc.malloc.hugetlb=1");
    const QString chosen = qEnvironmentVariable("GLIBC_TUNABLES");
    if (chosen.isEmpty()) return kHugePages;
    if (chosen.contains(QLatin1String("glibc.malloc.hugetlb="))) return chosen;
    return chosen + QLatin1Char(':') + kHugePages;
}

// A converter that claims success may still have left something else behind: only a file that
// begins with the PNG signature and ends with the IEND chunk may replace a user's file.
bool looksLikeCompletePng(const QByteArray& path) {
    static const QByteArray kSignature("\x89PNG\r\n\x1a\n", 8);
    static const QByteArray kEnd("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
    QFile file(QFile::decodeName(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() < kSignature.size() + kEnd.size())
        return false;
    if (file.read(kSignature.size()) != kSignature) return false;
    return file.seek(file.size() - kEnd.size()) && file.read(kEnd.size()) == kEnd;
}

// Why the source cannot be copied into the run's folder, checked and copied on the file
// worker. Empty when the copy is there; then modified holds the source's modification time.
std::optional<QString> copySource(const QByteArray& source, const QByteArray& copy,
                                  const QString& temporaryRoot,
                                  const std::shared_ptr<std::atomic<bool>>& cancel,
                                  const std::function<void()>& afterChunk, timespec* modified) {
    struct stat info {};
    if (::stat(source.constData(), &info) != 0) return QStringLiteral("source file missing");
    // Non-blocking so that a pipe in the source's place is refused instead of waited for.
    const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    const bool readable = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (fd >= 0) ::close(fd);
    if (!readable) return QStringLiteral("source file cannot be read");
    *modified = info.st_mtim;
    // A copy cut short would be converted as a damaged picture and pass for a result.
    DirectCopyOptions options;
    // The copy has the source's size and time, which the converter records in the PNG.
    options.keepModificationTime = true;
    options.cancel = cancel.get();
    options.afterChunk = afterChunk;
    const auto failure = copyFileHere(source, copy, options);
    if (!failure) return std::nullopt;
    // A full temporary folder is named as such; the copy's other reasons are the source's.
    const bool full = failure->reason == QString::fromLocal8Bit(std::strerror(ENOSPC)) ||
                      failure->reason == QString::fromLocal8Bit(std::strerror(EDQUOT));
    if (failure->side == CopyFailure::Side::Destination && full)
        return temporaryFolderFailure(failure->reason, temporaryRoot);
    return QStringLiteral("source file could not be copied: ") + failure->reason;
}

}  // namespace

std::optional<ConversionRun::Entry> ConversionRun::EntrySteps::prepare(
    EntryId id, int index, int count, const QString& folder, bool barByStart, const QString& stem) {
    RunHost& host = m_run.m_host;
    StopAwareSteps steps(host.messageBoxes(), m_run.m_stopRequested);
    auto fail = [](Entry& entry, const QString& why) {
        if (!entry.reason) entry.reason = why;
    };

    steps.step(118, [&] { host.setBusyPointer(true); });
    Entry entry;
    entry.index = index;
    entry.folder = folder;
    std::optional<FileEntry> listed;
    steps.step(120, [&] { listed = host.listedEntry(id); });
    if (m_run.m_stopRequested) return std::nullopt;
    // Removed from the list before its turn: there is nothing to convert.
    if (!listed) {
        entry.passedOver = true;
        return entry;
    }
    entry.source = *listed;
    m_run.m_tally.attempted();

    // One at a time, the bar's value says which file is being worked on; with several at once
    // it counts the finished ones, and only the text follows the starts.
    entry.barValue = static_cast<double>(index + 1) / count * 100.0;
    if (barByStart) steps.step(122, [&] { host.progressBar().setValue(entry.barValue); });
    steps.step(124, [&] {
        entry.barText = QCoreApplication::translate("Run", "Processing: ") +
                        shownTextOf(fileNamePart(entry.source.path));
        host.progressBar().setText(entry.barText);
    });
    steps.step(126, [&] { m_run.letEventsRun(); });
    if (m_run.m_stopRequested) return std::nullopt;

    QByteArray baseName;
    steps.step(128, [&] { baseName = baseNameOf(entry.source.path); });
    steps.step(130, [&] {
        if (!folder.isEmpty()) entry.tempSource = folder + nativeSeparator() + stem + ".jpg";
    });
    steps.step(132, [&] {
        if (!folder.isEmpty()) entry.tempResult = folder + nativeSeparator() + stem + ".png";
    });
    // With neither option there is no destination: keeping the previous entry's would file
    // this result under another file's name.
    const OutputOptions& options = m_run.m_options;
    if (steps.test(
            134, [&] { return options.destination == OutputOptions::Destination::ChosenFolder; })) {
        steps.step(136, [&] {
            entry.toChosenFolder = true;
            const QByteArray folder = nativePathOf(options.folder);
            entry.destination = folder + '/' + baseName + ".png";
            if (!entry.source.treeRoot.isEmpty() && options.keepSubfolders) {
                entry.destination =
                    keptTreeDestination(folder, entry.source.treeRoot, entry.source.path);
                entry.treeBase = folder;
            }
        });
    } else if (steps.test(138, [&] {
                   return options.destination == OutputOptions::Destination::BesideSource;
               })) {
        steps.step(140, [&] {
            entry.destination = folderOf(entry.source.path) + '/' + baseName + ".png";
        });
    }
    steps.step(142, [&] { entry.destination = cleanNativePath(entry.destination); });

    // With the choice to skip, a result of an earlier run that stands for this source as it is
    // now spares converting it at all.
    if (m_run.m_options.existing == ExistingPng::Skip && !entry.destination.isEmpty()) {
        const auto done =
            m_run.onFileWorker<bool>([placement = m_run.m_placement, source = entry.source.path,
                                      destination = entry.destination, treeBase = entry.treeBase] {
                return placement->alreadyDone(source, destination, treeBase);
            });
        if (m_run.m_stopRequested) return std::nullopt;
        if (done.value_or(false)) {
            entry.alreadyDone = true;
            return entry;
        }
    }
    steps.step(144, [&] {
        if (m_run.m_converterPath.isEmpty() || entry.tempSource.isEmpty()) {
            fail(entry, QStringLiteral("converter could not be written"));
            return;
        }
        const std::optional<QString> why = copyIn(entry);
        if (why && !m_run.m_stopRequested) fail(entry, *why);
    });
    if (m_run.m_stopRequested) return std::nullopt;
    return entry;
}

CommandLine ConversionRun::EntrySteps::converterCommand(const std::vector<const Entry*>& entries,
                                                        bool several) const {
    CommandLine command;
    command.program = m_run.m_converterPath;
    command.arguments = {QStringLiteral("-out"), QStringLiteral("png")};
    // Several converters at once already keep every core busy; one more compression thread
    // each would only make them take turns.
    if (several) command.arguments << QStringLiteral("--threads") << QStringLiteral("1");
    // Several files to one converter: one after the other, in the order given.
    if (entries.size() > 1) command.arguments << QStringLiteral("-j") << QStringLiteral("1");
    // Each PNG records the user's file as its source, not the run's temporary copy of it.
    for (const Entry* entry : entries)
        command.arguments << QStringLiteral("--origin") << QFile::decodeName(entry->source.path)
                          << entry->tempSource;
    command.keepOpenDescriptor = m_run.m_converterInMemory.descriptor();
    command.environment.append({QStringLiteral("GLIBC_TUNABLES"), converterTunables()});
    return command;
}

std::optional<bool> ConversionRun::EntrySteps::holdsCompletePng(const QString& file) {
    return m_run.onFileWorker<bool>(
        [path = QFile::encodeName(file)] { return looksLikeCompletePng(path); });
}

void ConversionRun::EntrySteps::removeTemporary(const QString& file) {
    if (file.isEmpty()) return;
    m_run.onFileWorker<bool>([path = file] {
        deleteFileQuiet(path);
        return true;
    });
}

void ConversionRun::EntrySteps::conclude(Entry& entry, std::int32_t exitCode,
                                         const WaitOutcome& outcome, bool hold) {
    StopAwareSteps steps(m_run.m_host.messageBoxes(), m_run.m_stopRequested);
    auto fail = [&](const QString& why) {
        if (!entry.reason) entry.reason = why;
    };
    // Status 3: no file failed, but one or more ended early; only the files whose own line
    // says so.
    entry.endedEarly = earlyEndOf(outcome.standardError, entry.tempSource);
    constexpr std::int32_t kEndedEarlyStatus = 3;
    const bool finished =
        outcome.started && !outcome.crashed &&
        (exitCode == 0 || (exitCode == kEndedEarlyStatus && entry.endedEarly.has_value()));
    const bool produced = finished && holdsCompletePng(entry.tempResult).value_or(false);
    if (steps.test(172, [&] { return produced; })) {
        // Out of the temporary folder at once, so that waiting results never fill it.
        const std::optional<timespec> keptTime =
            m_run.m_options.keepFileDates ? entry.sourceTime : std::nullopt;
        const auto staging = m_run.onFileWorker<Staged>(
            [placement = m_run.m_placement, parts = m_run.m_partFiles, cancel = m_run.m_cancel,
             afterChunk = m_run.m_env.afterCopyChunk, result = QFile::encodeName(entry.tempResult),
             destination = entry.destination, treeBase = entry.treeBase, keptTime,
             setFileTime = m_run.m_env.setFileTime] {
                StageOptions options;
                options.treeBase = treeBase;
                options.setFileTime = setFileTime;
                options.cancel = cancel.get();
                options.afterCopyChunk = afterChunk;
                options.modificationTime = keptTime;
                options.partFile = [parts](const QByteArray& file, bool onDisk) {
                    parts->note(file, onDisk);
                };
                return placement->stage(result, destination, options);
            });
        if (staging && staging->failure) fail(*staging->failure);
        if (staging && !staging->failure) {
            entry.staged = staging->file;
            entry.dateNotKept = staging->dateNotKept;
        }
        if (!hold && !entry.reason && !entry.staged.isEmpty()) place(entry);
    } else if (!outcome.started) {
        fail(QStringLiteral("converter could not be started: ") +
             qt_error_string(outcome.startErrorNumber));
    } else if (finished && QFileInfo::exists(entry.tempResult)) {
        fail(QStringLiteral("converter wrote no valid PNG"));
    } else {
        ConverterEnd end;
        end.crashed = outcome.crashed;
        end.exitCode = exitCode;
        end.standardError = outcome.standardError;
        ConverterFileNames names;
        names.temporarySource = entry.tempSource;
        names.temporaryResult = entry.tempResult;
        names.workFolder = entry.folder;
        names.runFolder = m_run.m_workFolder;
        names.temporaryRoot = m_run.m_temporaryRoot;
        names.userName = shownTextOf(fileNamePart(entry.source.path));
        fail(converterFailureReason(end, names));
    }
    // Also after a failure: a stale result must never be taken for the next entry's.
    steps.step(176, [&] { removeTemporary(entry.tempResult); });
    steps.step(178, [&] { removeTemporary(entry.tempSource); });
}

void ConversionRun::EntrySteps::place(Entry& entry) {
    StepRunner steps(m_run.m_host.messageBoxes(), runReportSource());
    steps.step(174, [&] {
        const auto why = m_run.onFileWorker<std::optional<QString>>(
            [placement = m_run.m_placement, parts = m_run.m_partFiles, staged = entry.staged,
             source = entry.source.path, destination = entry.destination,
             whole = !entry.endedEarly.has_value()] {
                auto failure = placement->place(staged, source, destination, nullptr, whole);
                parts->note(staged, false);
                return failure;
            });
        if (!why) return;  // stopped: the run's clean-up removes what waits
        entry.staged.clear();
        if (*why) {
            if (!entry.reason) entry.reason = **why;
            return;
        }
        // In place, as whatever was decoded is worth keeping, but not a converted file.
        if (entry.endedEarly) {
            if (!entry.reason) entry.reason = *entry.endedEarly;
            return;
        }
        countConverted(entry);
        if (entry.dateNotKept) {
            const QString name = shownTextOf(fileNamePart(entry.source.path));
            m_run.m_tally.dateNotKept(name.isEmpty() ? entry.source.text : name,
                                      *entry.dateNotKept);
        }
    });
}

void ConversionRun::EntrySteps::countConverted(const Entry& entry) {
    // A kept tree's results all lie under the chosen folder: that is the one to open.
    const QByteArray folder =
        entry.treeBase.isEmpty() ? folderOf(entry.destination) : entry.treeBase;
    m_run.m_tally.converted(QFile::decodeName(folder), entry.toChosenFolder);
}

void ConversionRun::EntrySteps::record(const Entry& entry) {
    if (entry.passedOver || !entry.reason || m_run.m_stopRequested) return;
    const QString name = shownTextOf(fileNamePart(entry.source.path));
    m_run.m_tally.failed(name.isEmpty() ? entry.source.text : name, *entry.reason);
}

std::optional<QString> ConversionRun::EntrySteps::copyIn(Entry& entry) {
    using Copying = std::pair<std::optional<QString>, timespec>;
    const auto copying = m_run.onFileWorker<Copying>(
        [source = entry.source.path, copy = QFile::encodeName(entry.tempSource),
         root = m_run.m_temporaryRoot, cancel = m_run.m_cancel,
         afterChunk = m_run.m_env.afterCopyChunk] {
            Copying outcome{};
            outcome.first = copySource(source, copy, root, cancel, afterChunk, &outcome.second);
            return outcome;
        });
    if (!copying) return QStringLiteral("stopped");
    if (!copying->first) entry.sourceTime = copying->second;
    return copying->first;
}

}  // namespace pelomar
