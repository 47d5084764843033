#include "batch/entry_steps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cstring>

#include "batch/conversion_run.h"
#include "batch/converter_messages.h"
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

// What copying a source into the run's folder gave.
struct SourceCopy {
    // Why the copy is not there; empty when it is.
    std::optional<QString> failure;
    timespec modified{};
    qint64 bytes = 0;
};

// Checks the source and copies it into the run's folder, on the file worker.
std::optional<QString> copySource(const QByteArray& source, const QByteArray& copy,
                                  const QString& temporaryRoot,
                                  const std::shared_ptr<std::atomic<bool>>& cancel,
                                  const std::function<void()>& afterChunk, timespec* modified,
                                  qint64* bytes) {
    struct stat info {};
    if (::stat(source.constData(), &info) != 0) return runFailureReason(RunFailure::SourceMissing);
    // Non-blocking so that a pipe in the source's place is refused instead of waited for.
    const int fd = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    const bool readable = fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (fd >= 0) ::close(fd);
    if (!readable) return runFailureReason(RunFailure::SourceUnreadable);
    *modified = info.st_mtim;
    *bytes = static_cast<qint64>(info.st_size);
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
    return runFailureReason(RunFailure::SourceNotCopied, failure->reason);
}

SourceCopy copySourceIn(const QByteArray& source, const QByteArray& copy,
                        const QString& temporaryRoot,
                        const std::shared_ptr<std::atomic<bool>>& cancel,
                        const std::function<void()>& afterChunk) {
    SourceCopy outcome;
    outcome.failure = copySource(source, copy, temporaryRoot, cancel, afterChunk, &outcome.modified,
                                 &outcome.bytes);
    return outcome;
}

// What the file worker found for one entry whose converter has ended.
struct ConcludedFiles {
    // The result is a whole PNG.
    bool complete = false;
    // Something lies under the result's name.
    bool resultThere = false;
    std::optional<Staged> staged;
};

}  // namespace

// The file worker's part of concluding one entry.
struct ConcludeWork {
    QByteArray tempSource;
    QByteArray tempResult;
    // The converter said it finished this entry; or, for an entry of several with no line of
    // its own, whether it did is told by its result alone.
    bool finished = false;
    bool decidedByResult = false;
    QByteArray destination;
    StageOptions stage;
};

namespace {

ConcludedFiles concludeFiles(ResultPlacement& placement, const ConcludeWork& work) {
    ConcludedFiles found;
    found.complete =
        (work.finished || work.decidedByResult) && looksLikeCompletePng(work.tempResult);
    if (found.complete)
        // Out of the temporary folder at once, so that waiting results never fill it.
        found.staged = placement.stage(work.tempResult, work.destination, work.stage);
    else
        found.resultThere = ::access(work.tempResult.constData(), F_OK) == 0;
    // Also after a failure: a stale result must never be taken for the next entry's. An entry
    // to be tried again keeps its copy of the source.
    ::unlink(work.tempResult.constData());
    if (found.complete || !work.decidedByResult) ::unlink(work.tempSource.constData());
    return found;
}

}  // namespace

std::optional<RunEntry> EntrySteps::prepare(EntryId id, int index, int count, const QString& folder,
                                            bool barByStart, const QString& stem) {
    RunHost& host = m_run.host;
    StopAwareSteps steps(host.messageBoxes(), m_run.stopping);

    steps.step(kStepEntryPointer, [&] { host.setBusyPointer(true); });
    RunEntry entry;
    entry.index = index;
    entry.folder = folder;
    std::optional<FileEntry> listed;
    steps.step(kStepReadEntry, [&] { listed = host.listedEntry(id); });
    if (m_run.stopping) return std::nullopt;
    // Removed from the list before its turn: there is nothing to convert.
    if (!listed) {
        entry.passedOver = true;
        return entry;
    }
    entry.source = *listed;
    m_run.tally.attempted();

    // One at a time, the bar's value says which file is being worked on; with several at once
    // it counts the finished ones, and only the text follows the starts.
    entry.barValue = static_cast<double>(index + 1) / count * 100.0;
    if (barByStart) steps.step(kStepBarValue, [&] { host.progressBar().setValue(entry.barValue); });
    steps.step(kStepBarText, [&] {
        entry.barText = QCoreApplication::translate("Run", "Processing: ") +
                        shownTextOf(fileNamePart(entry.source.path));
        host.progressBar().setText(entry.barText);
    });

    QByteArray baseName;
    steps.step(kStepBaseName, [&] { baseName = baseNameOf(entry.source.path); });
    steps.step(kStepTemporarySource, [&] {
        if (!folder.isEmpty()) entry.tempSource = folder + nativeSeparator() + stem + ".jpg";
    });
    steps.step(kStepTemporaryResult, [&] {
        if (!folder.isEmpty()) entry.tempResult = folder + nativeSeparator() + stem + ".png";
    });
    // With neither option there is no destination: keeping the previous entry's would file
    // this result under another file's name.
    const OutputOptions& options = m_run.options;
    if (steps.test(kStepToChosenFolder, [&] {
            return options.destination == OutputOptions::Destination::ChosenFolder;
        })) {
        steps.step(kStepChosenDestination, [&] {
            entry.toChosenFolder = true;
            const QByteArray chosen = nativePathOf(options.folder);
            entry.destination = chosen + '/' + baseName + ".png";
            if (!entry.source.treeRoot.isEmpty() && options.keepSubfolders) {
                entry.destination =
                    keptTreeDestination(chosen, entry.source.treeRoot, entry.source.path);
                entry.treeBase = chosen;
            }
        });
    } else if (steps.test(kStepBesideSource, [&] {
                   return options.destination == OutputOptions::Destination::BesideSource;
               })) {
        steps.step(kStepBesideDestination, [&] {
            entry.destination = folderOf(entry.source.path) + '/' + baseName + ".png";
        });
    }
    steps.step(kStepCleanDestination,
               [&] { entry.destination = cleanNativePath(entry.destination); });
    if (m_run.stopping) return std::nullopt;
    return entry;
}

void EntrySteps::fetchSource(std::unique_ptr<RunEntry> entry, EntryDone done) {
    struct Fetched {
        bool alreadyDone = false;
        std::optional<SourceCopy> copy;
    };
    // With the choice to skip, a result of an earlier run that stands for this source as it is
    // now spares converting it at all.
    const bool lookForEarlier =
        m_run.options.existing == ExistingPng::Skip && !entry->destination.isEmpty();
    const bool canCopy = !m_run.converterPath.isEmpty() && !entry->tempSource.isEmpty();
    RunEntry& fetched = *entry;
    m_run.onFiles(
        [placement = m_run.placement, lookForEarlier, canCopy, source = fetched.source.path,
         destination = fetched.destination, treeBase = fetched.treeBase,
         copy = QFile::encodeName(fetched.tempSource), root = m_run.temporaryRoot,
         cancel = m_run.cancel, afterChunk = m_run.env.afterCopyChunk] {
            Fetched outcome;
            if (lookForEarlier && placement->alreadyDone(source, destination, treeBase)) {
                outcome.alreadyDone = true;
                return outcome;
            }
            if (canCopy) outcome.copy = copySourceIn(source, copy, root, cancel, afterChunk);
            return outcome;
        },
        [this, entry = std::shared_ptr<RunEntry>(std::move(entry)),
         done = std::move(done)](Fetched outcome) mutable {
            StopAwareSteps steps(m_run.host.messageBoxes(), m_run.stopping);
            steps.step(kStepCopySource, [&] {
                if (outcome.alreadyDone) {
                    entry->alreadyDone = true;
                } else if (!outcome.copy) {
                    if (!entry->reason)
                        entry->reason = runFailureReason(RunFailure::ConverterNotWritten);
                } else if (outcome.copy->failure) {
                    if (!entry->reason) entry->reason = *outcome.copy->failure;
                } else {
                    entry->sourceTime = outcome.copy->modified;
                    entry->sourceBytes = outcome.copy->bytes;
                }
            });
            done(std::make_unique<RunEntry>(std::move(*entry)));
        });
}

void EntrySteps::copyIn(std::unique_ptr<RunEntry> entry, EntryDone done) {
    RunEntry& copied = *entry;
    m_run.onFiles(
        [source = copied.source.path, copy = QFile::encodeName(copied.tempSource),
         root = m_run.temporaryRoot, cancel = m_run.cancel, afterChunk = m_run.env.afterCopyChunk] {
            return copySourceIn(source, copy, root, cancel, afterChunk);
        },
        [entry = std::shared_ptr<RunEntry>(std::move(entry)),
         done = std::move(done)](SourceCopy outcome) mutable {
            if (outcome.failure) {
                entry->reason = *outcome.failure;
            } else {
                entry->sourceTime = outcome.modified;
                entry->sourceBytes = outcome.bytes;
            }
            done(std::make_unique<RunEntry>(std::move(*entry)));
        });
}

CommandLine EntrySteps::converterCommand(const std::vector<const RunEntry*>& entries,
                                         bool several) const {
    CommandLine command;
    command.program = m_run.converterPath;
    // Reasons with their codes, which the window puts into the user's language.
    command.arguments = {QStringLiteral("-out"), QStringLiteral("png"),
                         QStringLiteral("--reason-codes")};
    // Several converters at once already keep every core busy; one more compression thread
    // each would only make them take turns.
    if (several) command.arguments << QStringLiteral("--threads") << QStringLiteral("1");
    // Several files to one converter: one after the other, in the order given.
    if (entries.size() > 1) command.arguments << QStringLiteral("-j") << QStringLiteral("1");
    // Each PNG records the user's file as its source, not the run's temporary copy of it.
    for (const RunEntry* entry : entries)
        command.arguments << QStringLiteral("--origin") << QFile::decodeName(entry->source.path)
                          << entry->tempSource;
    command.keepOpenDescriptor = m_run.converterDescriptor;
    command.environment.append({QStringLiteral("GLIBC_TUNABLES"), converterTunables()});
    return command;
}

QString EntrySteps::failureReason(const RunEntry& entry, std::int32_t exitCode,
                                  const ProcessOutcome& outcome) const {
    ConverterEnd end;
    end.crashed = outcome.crashed;
    end.exitCode = exitCode;
    end.standardError = outcome.standardError;
    ConverterFileNames names;
    names.temporarySource = entry.tempSource;
    names.temporaryResult = entry.tempResult;
    names.workFolder = entry.folder;
    names.runFolder = m_run.workFolder;
    names.temporaryRoot = m_run.temporaryRoot;
    names.userName = shownTextOf(fileNamePart(entry.source.path));
    return converterFailureReason(end, names);
}

namespace {

// What an entry's own lines say of it: with several entries, the lines that name it.
struct Judged {
    std::int32_t exitCode = 0;
    ProcessOutcome outcome;
    bool finished = false;
    bool decidedByResult = false;
};

Judged judge(RunEntry& entry, const ConverterRun& converter, const QStringList& batch) {
    Judged own;
    own.exitCode = converter.exitCode;
    own.outcome = converter.outcome;
    if (converter.several) {
        own.outcome.crashed = false;
        own.outcome.standardError =
            linesAbout(converter.outcome.standardError, entry.tempSource, batch);
        if (saysFileFailed(own.outcome.standardError, entry.tempSource)) {
            if (own.exitCode == 0) own.exitCode = 1;
        } else {
            own.exitCode = 0;
            own.decidedByResult = true;
        }
    }
    // Status 3: no file failed, but one or more ended early; only the files whose own line
    // says so.
    entry.endedEarly = earlyEndOf(own.outcome.standardError, entry.tempSource);
    constexpr std::int32_t kEndedEarlyStatus = 3;
    own.finished =
        !own.decidedByResult && own.outcome.started && !own.outcome.crashed &&
        (own.exitCode == 0 || (own.exitCode == kEndedEarlyStatus && entry.endedEarly.has_value()));
    return own;
}

}  // namespace

ConcludeWork EntrySteps::concludeWork(const RunEntry& entry, bool finished,
                                      bool decidedByResult) const {
    ConcludeWork files;
    files.tempSource = QFile::encodeName(entry.tempSource);
    files.tempResult = QFile::encodeName(entry.tempResult);
    files.finished = finished;
    files.decidedByResult = decidedByResult;
    files.destination = entry.destination;
    files.stage.treeBase = entry.treeBase;
    files.stage.setFileTime = m_run.env.setFileTime;
    files.stage.afterCopyChunk = m_run.env.afterCopyChunk;
    if (m_run.options.keepFileDates) files.stage.modificationTime = entry.sourceTime;
    return files;
}

void EntrySteps::conclude(std::vector<std::unique_ptr<RunEntry>> entries,
                          const ConverterRun& converter,
                          std::function<void(std::vector<std::unique_ptr<RunEntry>>)> done) {
    QStringList batch;
    for (const auto& entry : entries) batch << entry->tempSource;
    std::vector<Judged> judged;
    std::vector<ConcludeWork> work;
    for (auto& entry : entries) {
        judged.push_back(judge(*entry, converter, batch));
        work.push_back(concludeWork(*entry, judged.back().finished, judged.back().decidedByResult));
    }
    m_run.onFiles(
        [placement = m_run.placement, parts = m_run.partFiles, cancel = m_run.cancel,
         work = std::move(work)]() mutable {
            std::vector<ConcludedFiles> found;
            for (ConcludeWork& files : work) {
                files.stage.cancel = cancel.get();
                files.stage.partFile = [parts](const QByteArray& file, bool onDisk) {
                    parts->note(file, onDisk);
                };
                found.push_back(concludeFiles(*placement, files));
            }
            return found;
        },
        [this,
         entries = std::make_shared<std::vector<std::unique_ptr<RunEntry>>>(std::move(entries)),
         judged = std::move(judged),
         done = std::move(done)](std::vector<ConcludedFiles> found) mutable {
            StopAwareSteps steps(m_run.host.messageBoxes(), m_run.stopping);
            for (std::size_t k = 0; k < entries->size(); ++k) {
                RunEntry& entry = *(*entries)[k];
                const Judged& own = judged[k];
                const ConcludedFiles& files = found[k];
                if (steps.test(kStepConcluded, [&] { return files.complete; })) {
                    if (files.staged->failure) {
                        fail(entry, *files.staged->failure);
                    } else {
                        entry.staged = files.staged->file;
                        entry.dateNotKept = files.staged->dateNotKept;
                    }
                } else if (own.decidedByResult) {
                    entry.again = true;
                } else {
                    fail(entry, converterFailure(entry, own.exitCode, own.outcome,
                                                 own.finished && files.resultThere));
                }
            }
            done(std::move(*entries));
        });
}

QString EntrySteps::converterFailure(const RunEntry& entry, std::int32_t exitCode,
                                     const ProcessOutcome& outcome, bool wroteSomething) const {
    if (!outcome.started)
        return runFailureReason(RunFailure::ConverterNotStarted,
                                qt_error_string(outcome.startErrorNumber));
    if (wroteSomething) return runFailureReason(RunFailure::NoValidPng);
    return failureReason(entry, exitCode, outcome);
}

void EntrySteps::fail(RunEntry& entry, const QString& why) {
    if (!entry.reason) entry.reason = why;
}

void EntrySteps::place(std::unique_ptr<RunEntry> entry, EntryDone done) {
    RunEntry& placed = *entry;
    const quint64 id = ++m_run.placingCount;
    auto inPlace = std::make_shared<std::atomic<bool>>(false);
    m_run.placing[id] = {inPlace, convertedFolderOf(placed), placed.toChosenFolder};
    m_run.onFiles(
        [placement = m_run.placement, parts = m_run.partFiles, staged = placed.staged,
         source = placed.source.path, destination = placed.destination,
         whole = !placed.endedEarly.has_value(), inPlace] {
            auto failure = placement->place(staged, source, destination, nullptr, whole);
            parts->note(staged, false);
            if (!failure && whole) inPlace->store(true);
            return failure;
        },
        [this, id, entry = std::shared_ptr<RunEntry>(std::move(entry)),
         done = std::move(done)](std::optional<QString> why) mutable {
            m_run.placing.erase(id);
            StepRunner steps(m_run.host.messageBoxes(), runReportSource());
            steps.step(kStepPlace, [&] {
                entry->staged.clear();
                if (why) {
                    if (!entry->reason) entry->reason = *why;
                    return;
                }
                // In place, as whatever was decoded is worth keeping, but not a converted file.
                if (entry->endedEarly) {
                    if (!entry->reason) entry->reason = *entry->endedEarly;
                    return;
                }
                countConverted(*entry);
                if (entry->dateNotKept) {
                    const QString name = shownTextOf(fileNamePart(entry->source.path));
                    m_run.tally.dateNotKept(name.isEmpty() ? entry->source.text : name,
                                            *entry->dateNotKept);
                }
            });
            done(std::make_unique<RunEntry>(std::move(*entry)));
        });
}

QString EntrySteps::convertedFolderOf(const RunEntry& entry) {
    // A kept tree's results all lie under the chosen folder: that is the one to open.
    return QFile::decodeName(entry.treeBase.isEmpty() ? folderOf(entry.destination)
                                                      : entry.treeBase);
}

void EntrySteps::countConverted(const RunEntry& entry) {
    m_run.tally.converted(convertedFolderOf(entry), entry.toChosenFolder);
}

void EntrySteps::record(const RunEntry& entry) {
    if (entry.passedOver || !entry.reason || m_run.stopping) return;
    const QString name = shownTextOf(fileNamePart(entry.source.path));
    m_run.tally.failed(name.isEmpty() ? entry.source.text : name, *entry.reason);
}

void EntrySteps::removeTemporaries(const QStringList& files) {
    QList<QByteArray> paths;
    for (const QString& file : files)
        if (!file.isEmpty()) paths << QFile::encodeName(file);
    if (paths.isEmpty()) return;
    m_run.onFiles(
        [paths] {
            for (const QByteArray& path : paths) ::unlink(path.constData());
        },
        [] {});
}

}  // namespace pelomar
