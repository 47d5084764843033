#include "batch/conversion_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>
#include <vector>

#include "batch/converter_resource.h"
#include "support/error_report.h"
#include "support/message_boxes.h"
#include "support/path_routines.h"
#include "support/progress_bar_control.h"

namespace pelomar {

namespace {

const QString kSourceText = reportSource("Form1.PushButton2_Click");

// The steps of one entry: once the run has been asked to stop, nothing more runs or is reported.
class StopAwareSteps {
  public:
    StopAwareSteps(MessageBoxes& boxes, const bool& stopRequested)
        : m_steps(boxes, kSourceText), m_stopRequested(stopRequested) {}
    bool step(int number, const std::function<void()>& action) {
        return !m_stopRequested && m_steps.step(number, action);
    }
    bool test(int number, const std::function<bool()>& condition) {
        return !m_stopRequested && m_steps.test(number, condition);
    }

  private:
    StepRunner m_steps;
    const bool& m_stopRequested;
};
constexpr int kListedFailures = 10;

std::filesystem::path fsPath(const QString& path) {
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

// What a newly created file gets: the converter may have made its result private to us.
std::filesystem::perms newFilePermissions() {
    static const mode_t mask = [] {
        const mode_t current = ::umask(0);
        ::umask(current);
        return current;
    }();
    return static_cast<std::filesystem::perms>(0666 & ~mask);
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

// The converter's lines that only warn; the line that states the failure is another one.
bool isWarningLine(const QString& line) {
    return line.startsWith(QStringLiteral("warning:"));
}

}  // namespace

int jobsFromSetting(const std::optional<QString>& stored, int defaultJobs) {
    if (!stored || stored->isEmpty() || stored->size() > 9) return defaultJobs;
    for (const QChar c : *stored)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return defaultJobs;
    const int jobs = stored->toInt();
    return jobs >= 1 && jobs <= kMaxJobs ? jobs : defaultJobs;
}

ConversionRun::ConversionRun(RunHost& host, RunEnvironment environment)
    : m_host(host), m_env(std::move(environment)) {
    // A source larger than the file-size limit must fail its entry with a reason, not end the
    // program in the middle of a copy.
    ignoreFileSizeSignal();
}

ConversionRun::~ConversionRun() {
    killRunning();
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

void ConversionRun::killRunning() {
    for (RunningProcess* process : std::as_const(m_running)) process->kill();
}

void ConversionRun::requestStop() {
    m_stopRequested = true;
    m_stoppedByUser = false;
    killRunning();
    // The program may end as soon as this returns, before the copy notices the stop.
    if (!m_partFile.isEmpty()) QFile::remove(m_partFile);
    removeWorkFolder();
}

void ConversionRun::stop() {
    if (!m_isConverting || m_stopRequested || m_finishing) return;
    m_stopRequested = true;
    m_stoppedByUser = true;
    // The run's own loop removes the part file and the run folder once control is back there.
    killRunning();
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
    StopAwareSteps whileNotStopped(m_host.messageBoxes(), m_stopRequested);
    // After the stop button the run still cleans up and says how far it got; after the window
    // closed it does neither.
    auto windowGone = [&] { return m_stopRequested && !m_stoppedByUser; };
    auto closingStep = [&](int number, const std::function<void()>& action) {
        if (windowGone()) return false;
        return steps.step(number, action);
    };
    auto inform = [&](const QString& text) {
        m_host.messageBoxes().inform(QString(), text, MessageBoxes::Icon::None);
    };

    if (steps.test(100, [&] { return m_isConverting; })) return;
    steps.step(102, [&] {
        m_isConverting = true;
        m_stopRequested = false;
        m_stoppedByUser = false;
        m_attempted = 0;
        m_converted = 0;
        m_entryTotal = 0;
        m_allToOneFolder = true;
        m_resultFolder.clear();
        m_failures.clear();
        m_written.clear();
    });

    if (steps.test(108, [&] { return m_host.entryCount() < 1; })) {
        steps.step(198, [&] { inform(QStringLiteral("No files added.")); });
    } else if (steps.test(110, [&] {
                   return !m_host.saveToChosenFolder() && !m_host.saveBesideSource();
               })) {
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
        m_host.runBusyChanged(true);
        whileNotStopped.step(110, [&] { m_host.setBusyPointer(true); });
        QByteArray converter;
        whileNotStopped.step(112, [&] {
            if (m_env.converter) converter = m_env.converter->converterBytes();
            failIf(converter.isEmpty(), QStringLiteral("The converter program is missing from "
                                                       "the program's resources."));
        });
        whileNotStopped.step(114, [&] {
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
        whileNotStopped.step(116, [&] { count = m_host.entryCount(); });
        m_entryTotal = count;
        const int jobs = m_env.jobs ? std::clamp(m_env.jobs(), 1, kMaxJobs) : 1;
        if (jobs > 1 && count > 1)
            convertInParallel(count, std::min(jobs, count));
        else
            convertOneAtATime(count);

        // The window has gone: requestStop() has already cleaned up.
        if (windowGone()) {
            m_isConverting = false;
            return;
        }
        if (m_stoppedByUser && !m_partFile.isEmpty()) QFile::remove(m_partFile);
        closingStep(182, [&] { removeWorkFolder(); });
        closingStep(184, [&] { m_host.setBusyPointer(false); });
        closingStep(186, [&] { m_host.progressBar().setValue(0); });
        closingStep(188, [&] { m_host.progressBar().setText(QStringLiteral("Progress Bar")); });
        // From here on a stop has nothing left to end: the message below is the only one.
        m_finishing = true;
        m_host.runBusyChanged(false);
        steps.step(194, [&] {
            if (m_stoppedByUser) {
                inform(finalMessage());
            } else if (m_converted > 0 && m_allToOneFolder && !m_resultFolder.isEmpty()) {
                if (m_host.messageBoxes().informOfferingFolder(QString(), finalMessage()))
                    m_host.openFolder(m_resultFolder);
            } else {
                inform(finalMessage());
            }
        });
    }
    steps.step(200, [&] {
        m_isConverting = false;
        m_finishing = false;
    });
}

void ConversionRun::convertOneAtATime(int count) {
    for (int i = 0; i < count && !m_stopRequested; ++i) {
        std::optional<Entry> entry = prepareEntry(i, count, m_workFolder, true);
        if (!entry || m_stopRequested) continue;
        StopAwareSteps steps(m_host.messageBoxes(), m_stopRequested);
        std::int32_t exitCode = 0;
        WaitOutcome outcome;
        if (!entry->reason && QFileInfo(entry->tempSource).isFile()) {
            CommandLine command;
            steps.step(168, [&] { command = converterCommand({&*entry}, false); });
            steps.step(170, [&] {
                WaitOptions options;
                options.starter = m_env.starter;
                options.pollIntervalMs = m_env.pollIntervalMs;
                options.processEvents = m_env.processEvents;
                options.stopRequested = [this] { return m_stopRequested; };
                options.processChanged = [this](RunningProcess* process) {
                    m_running.clear();
                    if (process) m_running.append(process);
                };
                // The bar's value as a whole number, halves to even as the control reads it.
                const auto startValue = static_cast<std::int32_t>(std::nearbyint(entry->barValue));
                exitCode = runProcessAndWait(command, &m_host.progressBar(), entry->barText,
                                             startValue, count, options, &outcome);
            });
            if (m_stopRequested) return;
            concludeEntry(*entry, exitCode, outcome, false);
        } else if (!entry->reason) {
            entry->reason = QStringLiteral("source file could not be copied");
        }
        recordOutcome(*entry);
    }
}

namespace {

// Small sources go to one converter several at a time: starting a process costs more than
// converting a small picture, and on some machines process starts barely run side by side.
// A batch stops growing once its sources reach this many bytes or files.
constexpr qint64 kBatchBytes = 1 << 20;
constexpr int kMaxBatchFiles = 32;

// The converter's lines about one of several files: those that begin with its name, and those
// that name no file of the batch at all.
QByteArray linesAbout(const QByteArray& standardError, const QString& file,
                      const QStringList& batch) {
    QByteArray lines;
    for (const QByteArray& line : standardError.split('\n')) {
        const QString text = QString::fromUtf8(line);
        const auto namesFile = [&](const QString& name) {
            return text.startsWith(name + QLatin1Char(':'));
        };
        if (namesFile(file) || std::none_of(batch.begin(), batch.end(), namesFile))
            lines += line + '\n';
    }
    return lines;
}

}  // namespace

// The run with several converters at once. Each converter has a slot folder of its own, so the
// temporary names never meet; finished entries are placed strictly in list order.
class ConversionRun::ParallelRun {
  public:
    ParallelRun(ConversionRun& run, int count, int jobs)
        : m_run(run),
          m_count(count),
          m_jobs(jobs),
          m_steps(run.m_host.messageBoxes(), kSourceText) {}
    void convert();

  private:
    // A slot's converter and the entries it was given, in list order.
    struct Slot {
        QString folder;
        std::vector<std::unique_ptr<Entry>> entries;
        std::size_t given = 0;
        std::unique_ptr<RunningProcess> process;
    };

    bool stopping() const { return m_run.m_stopRequested; }
    void openSlots();
    // Copies the next entries into the slot: one, or several small ones while every slot still
    // keeps work until the end of the list.
    void gatherEntries(Slot& slot);
    // Starts the slot's converter on its first `files` entries; false when it could not start,
    // and then those entries are finished with the reason.
    bool startConverter(Slot& slot, std::size_t files);
    void waitForConverters();
    void converterEnded(Slot& slot);
    void finish(std::unique_ptr<Entry> entry);
    void placeInOrder();
    void endConverters();

    ConversionRun& m_run;
    const int m_count;
    const int m_jobs;
    StepRunner m_steps;
    QStringList m_freeSlots;
    std::vector<std::unique_ptr<Slot>> m_busy;
    // Finished entries by list position, waiting for the entries before them to be placed.
    std::map<int, std::unique_ptr<Entry>> m_finished;
    int m_nextToStart = 0;
    int m_nextToPlace = 0;
    int m_finishedCount = 0;
};

void ConversionRun::convertInParallel(int count, int jobs) {
    ParallelRun(*this, count, jobs).convert();
}

void ConversionRun::ParallelRun::convert() {
    openSlots();
    // Wakes the sleep in the event loop at least once every poll interval.
    QTimer heartbeat;
    heartbeat.start(m_run.m_env.pollIntervalMs);
    while (!stopping() && m_nextToPlace < m_count) {
        while (!stopping() && !m_freeSlots.isEmpty() && m_nextToStart < m_count) {
            auto slot = std::make_unique<Slot>();
            slot->folder = m_freeSlots.takeFirst();
            gatherEntries(*slot);
            if (!stopping() && !slot->entries.empty() &&
                startConverter(*slot, slot->entries.size()))
                m_busy.push_back(std::move(slot));
            else
                m_freeSlots.append(slot->folder);
        }
        if (stopping() || m_nextToPlace >= m_count) break;
        waitForConverters();
    }
    endConverters();
}

void ConversionRun::ParallelRun::openSlots() {
    const QString& workFolder = m_run.m_workFolder;
    for (int slot = 0; slot < m_jobs && !workFolder.isEmpty(); ++slot) {
        const QString folder = workFolder + nativeSeparator() + QStringLiteral("slot-%1").arg(slot);
        if (QDir().mkdir(folder)) m_freeSlots.append(folder);
    }
    if (m_freeSlots.isEmpty()) m_freeSlots.append(workFolder);
}

void ConversionRun::ParallelRun::gatherEntries(Slot& slot) {
    const int share = (m_count - m_nextToStart + m_jobs - 1) / m_jobs;
    const int most = std::clamp(share, 1, kMaxBatchFiles);
    qint64 bytes = 0;
    while (!stopping() && m_nextToStart < m_count && static_cast<int>(slot.entries.size()) < most &&
           bytes < kBatchBytes) {
        const int index = m_nextToStart++;
        const QString stem = slot.entries.empty()
                                 ? QStringLiteral("temp")
                                 : QStringLiteral("temp-%1").arg(slot.entries.size() + 1);
        std::optional<Entry> prepared =
            m_run.prepareEntry(index, m_count, slot.folder, false, stem);
        if (stopping()) return;
        auto entry = std::make_unique<Entry>(prepared ? std::move(*prepared) : Entry{});
        entry->index = index;
        entry->folder = slot.folder;
        const QFileInfo copy(entry->tempSource);
        if (prepared && !entry->reason && copy.isFile()) {
            bytes += copy.size();
            slot.entries.push_back(std::move(entry));
            continue;
        }
        if (prepared && !entry->reason)
            entry->reason = QStringLiteral("source file could not be copied");
        finish(std::move(entry));
    }
}

bool ConversionRun::ParallelRun::startConverter(Slot& slot, std::size_t files) {
    std::vector<const Entry*> given;
    for (std::size_t k = 0; k < files; ++k) given.push_back(slot.entries[k].get());
    CommandLine command;
    // The last files of the run have cores to themselves once the others end.
    const bool others = m_count - 1 - given.back()->index >= m_jobs - 1;
    m_steps.step(168, [&] { command = m_run.converterCommand(given, others); });
    QString failure;
    m_steps.step(170, [&] {
        QtProcessStarter qtStarter;
        ProcessStarter& starter = m_run.m_env.starter ? *m_run.m_env.starter : qtStarter;
        int errorNumber = 0;
        slot.process = starter.start(command, &errorNumber);
        if (!slot.process)
            failure =
                QStringLiteral("converter could not be started: ") + qt_error_string(errorNumber);
    });
    if (slot.process) {
        slot.given = files;
        m_run.m_running.append(slot.process.get());
        return true;
    }
    for (std::size_t k = 0; k < files; ++k) {
        std::unique_ptr<Entry> entry = std::move(slot.entries.front());
        slot.entries.erase(slot.entries.begin());
        if (!entry->reason) entry->reason = failure;
        finish(std::move(entry));
    }
    return false;
}

void ConversionRun::ParallelRun::waitForConverters() {
    // With the program's own event loop, the run sleeps until something happens: a converter's
    // end wakes it as a click does, and the heartbeat at least every poll interval. A stand-in
    // for the events cannot wake it, so then the converter started first is waited on for a few
    // milliseconds, and the others are only asked.
    const bool sleepInEvents = !m_run.m_env.processEvents && QCoreApplication::instance();
    if (sleepInEvents)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    else
        m_run.processEvents();
    bool anyEnded = false;
    for (std::size_t i = 0; i < m_busy.size() && !stopping();) {
        Slot& slot = *m_busy[i];
        const int wait =
            (i == 0 && !anyEnded && !sleepInEvents) ? std::min(m_run.m_env.pollIntervalMs, 5) : 0;
        if (!slot.process->waitForEnd(wait)) {
            ++i;
            continue;
        }
        anyEnded = true;
        converterEnded(slot);
        // What a batch left unconverted goes on, one file per converter.
        while (!stopping() && !slot.entries.empty() && !startConverter(slot, 1)) {
        }
        if (slot.process) {
            ++i;
            continue;
        }
        m_freeSlots.append(slot.folder);
        m_busy.erase(m_busy.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Each entry the converter was given is concluded, except that an entry of several that has
// neither a result nor a failure of its own (the converter crashed or gave up before it) stays
// in the slot to be converted again on its own, so that it fares exactly as in a run one at a
// time.
void ConversionRun::ParallelRun::converterEnded(Slot& slot) {
    m_run.m_running.removeOne(slot.process.get());
    WaitOutcome outcome;
    outcome.started = true;
    outcome.crashed = slot.process->crashed();
    outcome.standardError = slot.process->standardError();
    const std::int32_t exitCode = slot.process->exitCode();
    slot.process.reset();
    const std::size_t given = std::exchange(slot.given, 0);
    if (given == 1) {
        std::unique_ptr<Entry> entry = std::move(slot.entries.front());
        slot.entries.erase(slot.entries.begin());
        m_run.concludeEntry(*entry, exitCode, outcome, true);
        finish(std::move(entry));
        return;
    }
    QStringList batch;
    for (std::size_t k = 0; k < given; ++k) batch << slot.entries[k]->tempSource;
    std::vector<std::unique_ptr<Entry>> again;
    for (std::size_t k = 0; k < given && !stopping(); ++k) {
        std::unique_ptr<Entry> entry = std::move(slot.entries[k]);
        WaitOutcome own = outcome;
        own.crashed = false;
        own.standardError = linesAbout(outcome.standardError, entry->tempSource, batch);
        const QString prefix = entry->tempSource + QLatin1Char(':');
        bool failedOwn = false;
        for (const QByteArray& line : own.standardError.split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (text.startsWith(prefix) && !isWarningLine(text.mid(prefix.size()).trimmed()))
                failedOwn = true;
        }
        if (failedOwn) {
            m_run.concludeEntry(*entry, exitCode != 0 ? exitCode : 1, own, true);
        } else if (looksLikeCompletePng(entry->tempResult)) {
            m_run.concludeEntry(*entry, 0, own, true);
        } else {
            deleteFileQuiet(entry->tempResult);
            again.push_back(std::move(entry));
            continue;
        }
        finish(std::move(entry));
    }
    slot.entries.erase(slot.entries.begin(),
                       slot.entries.begin() + static_cast<std::ptrdiff_t>(given));
    slot.entries.insert(slot.entries.begin(), std::make_move_iterator(again.begin()),
                        std::make_move_iterator(again.end()));
}

void ConversionRun::ParallelRun::finish(std::unique_ptr<Entry> entry) {
    ++m_finishedCount;
    if (!stopping())
        m_run.m_host.progressBar().setValue(static_cast<double>(m_finishedCount) / m_count * 100.0);
    m_finished.emplace(entry->index, std::move(entry));
    placeInOrder();
}

void ConversionRun::ParallelRun::placeInOrder() {
    for (auto it = m_finished.find(m_nextToPlace); it != m_finished.end();
         it = m_finished.find(m_nextToPlace)) {
        if (stopping()) return;
        Entry& entry = *it->second;
        if (!entry.source.isEmpty() || entry.reason) {
            if (!entry.heldResult.isEmpty()) {
                m_run.placeEntry(entry);
                deleteFileQuiet(entry.heldResult);
            }
            m_run.recordOutcome(entry);
        }
        m_finished.erase(it);
        ++m_nextToPlace;
    }
}

// A stop or a closing window: every converter still running is ended before the run folder
// goes; results not yet in place go with it.
void ConversionRun::ParallelRun::endConverters() {
    for (auto& slot : m_busy) {
        if (!slot->process) continue;
        m_run.m_running.removeOne(slot->process.get());
        slot->process->kill();
    }
}

std::optional<ConversionRun::Entry> ConversionRun::prepareEntry(int index, int count,
                                                                const QString& folder,
                                                                bool barByStart,
                                                                const QString& stem) {
    StopAwareSteps steps(m_host.messageBoxes(), m_stopRequested);
    auto fail = [](Entry& entry, const QString& why) {
        if (!entry.reason) entry.reason = why;
    };

    steps.step(118, [&] { m_host.setBusyPointer(true); });
    std::optional<QString> text;
    steps.step(120, [&] { text = m_host.entryText(index); });
    // The list was shortened during the run: there is nothing left to convert at this place.
    if (!text || m_stopRequested) return std::nullopt;
    Entry entry;
    entry.index = index;
    entry.source = *text;
    entry.folder = folder;
    ++m_attempted;

    // One at a time, the bar's value says which file is being worked on; with several at once
    // it counts the finished ones, and only the text follows the starts.
    entry.barValue = static_cast<double>(index + 1) / count * 100.0;
    if (barByStart) steps.step(122, [&] { m_host.progressBar().setValue(entry.barValue); });
    steps.step(124, [&] {
        entry.barText = QStringLiteral("Processing: ") + fileNamePart(entry.source);
        m_host.progressBar().setText(entry.barText);
    });
    steps.step(126, [&] { processEvents(); });
    if (m_stopRequested) return std::nullopt;

    QString baseName;
    steps.step(128, [&] { baseName = stripExtension(fileNamePart(entry.source)); });
    steps.step(130, [&] {
        if (!folder.isEmpty()) entry.tempSource = folder + nativeSeparator() + stem + ".jpg";
    });
    steps.step(132, [&] {
        if (!folder.isEmpty()) entry.tempResult = folder + nativeSeparator() + stem + ".png";
    });
    // With neither option there is no destination: keeping the previous entry's would file
    // this result under another file's name.
    if (steps.test(134, [&] { return m_host.saveToChosenFolder(); })) {
        steps.step(136, [&] {
            entry.toChosenFolder = true;
            entry.destination =
                m_host.outputFolder() + nativeSeparator() + baseName + QStringLiteral(".png");
        });
    } else if (steps.test(138, [&] { return m_host.saveBesideSource(); })) {
        steps.step(140, [&] {
            entry.destination =
                folderPart(entry.source) + nativeSeparator() + baseName + QStringLiteral(".png");
        });
    }
    steps.step(142, [&] { entry.destination = cleanPath(entry.destination); });

    steps.step(144, [&] {
        if (m_converterPath.isEmpty() || entry.tempSource.isEmpty()) {
            fail(entry, QStringLiteral("converter could not be written"));
        } else if (!pathExists(entry.source)) {
            fail(entry, QStringLiteral("source file missing"));
        } else if (!fileIsAccessible(entry.source)) {
            fail(entry, QStringLiteral("source file cannot be read"));
        } else {
            // A copy cut short would be converted as a damaged picture and pass for a result.
            QString why;
            if (!copyFileChecked(entry.source, entry.tempSource, &why, copyOptions(false)))
                fail(entry, QStringLiteral("source file could not be copied: ") + why);
        }
    });
    if (m_stopRequested) return std::nullopt;
    return entry;
}

CommandLine ConversionRun::converterCommand(const std::vector<const Entry*>& entries,
                                            bool several) const {
    CommandLine command;
    command.program = m_converterPath;
    command.arguments = {QStringLiteral("-out"), QStringLiteral("png")};
    // Several converters at once already keep every core busy; one more compression thread
    // each would only make them take turns.
    if (several) command.arguments << QStringLiteral("--threads") << QStringLiteral("1");
    // Several files to one converter: one after the other, in the order given.
    if (entries.size() > 1) command.arguments << QStringLiteral("-j") << QStringLiteral("1");
    for (const Entry* entry : entries) command.arguments << entry->tempSource;
    command.keepOpenDescriptor = m_converterInMemory.descriptor();
    command.environment.append({QStringLiteral("GLIBC_TUNABLES"), converterTunables()});
    return command;
}

void ConversionRun::concludeEntry(Entry& entry, std::int32_t exitCode, const WaitOutcome& outcome,
                                  bool hold) {
    StopAwareSteps steps(m_host.messageBoxes(), m_stopRequested);
    auto fail = [&](const QString& why) {
        if (!entry.reason) entry.reason = why;
    };
    const bool finished = outcome.started && !outcome.crashed && exitCode == 0;
    const bool produced = finished && looksLikeCompletePng(entry.tempResult);
    if (steps.test(172, [&] { return produced; })) {
        if (hold) {
            // Its name is decided once every entry before it is in place.
            entry.heldResult =
                m_workFolder + nativeSeparator() + QStringLiteral("result-%1.png").arg(entry.index);
            if (!QFile::rename(entry.tempResult, entry.heldResult)) {
                entry.heldResult.clear();
                fail(QStringLiteral("result cannot be read: it could not be kept"));
            }
        } else {
            steps.step(174, [&] {
                if (auto why = placeResult(entry.source, entry.destination, entry.tempResult))
                    fail(*why);
                else
                    ++m_converted, noteResultFolder(entry);
            });
        }
    } else if (!outcome.started) {
        fail(QStringLiteral("converter could not be started: ") +
             qt_error_string(outcome.startErrorNumber));
    } else if (finished && QFileInfo::exists(entry.tempResult)) {
        fail(QStringLiteral("converter wrote no valid PNG"));
    } else {
        fail(describeConverterFailure(exitCode, outcome, entry.tempSource, entry.folder));
    }
    // Also after a failure: a stale result must never be taken for the next entry's.
    steps.step(176, [&] {
        if (QFileInfo::exists(entry.tempResult)) deleteFileQuiet(entry.tempResult);
    });
    steps.step(178, [&] { deleteFileQuiet(entry.tempSource); });
}

void ConversionRun::placeEntry(Entry& entry) {
    StepRunner steps(m_host.messageBoxes(), kSourceText);
    steps.step(174, [&] {
        if (auto why = placeResult(entry.source, entry.destination, entry.heldResult))
            entry.reason = why;
        else
            ++m_converted, noteResultFolder(entry);
    });
}

void ConversionRun::noteResultFolder(const Entry& entry) {
    const QString folder = QDir::cleanPath(folderPart(entry.destination));
    if (!entry.toChosenFolder || (!m_resultFolder.isEmpty() && m_resultFolder != folder))
        m_allToOneFolder = false;
    if (m_resultFolder.isEmpty()) m_resultFolder = folder;
}

void ConversionRun::recordOutcome(const Entry& entry) {
    if (entry.reason && !m_stopRequested) {
        const QString name = fileNamePart(entry.source);
        m_failures.append({name.isEmpty() ? entry.source : name, *entry.reason});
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
                                                const QString& tempSource,
                                                const QString& folder) const {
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
    if (!folder.isEmpty()) line.replace(folder + nativeSeparator(), QString());
    if (!m_workFolder.isEmpty()) line.replace(m_workFolder + nativeSeparator(), QString());
    if (!line.isEmpty()) return line;
    if (exitCode != 0) return QStringLiteral("converter failed with exit code %1").arg(exitCode);
    return QStringLiteral("converter wrote no result");
}

QString ConversionRun::finalMessage() const {
    QString message = QStringLiteral("Done.");
    if (m_stoppedByUser) {
        message = QStringLiteral("Stopped.\n\n%1 of %2 files were converted.")
                      .arg(m_converted)
                      .arg(m_entryTotal);
    }
    return message + failureSummary();
}

QString ConversionRun::failureSummary() const {
    QString message;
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
