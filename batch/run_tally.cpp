/*
 * Keeps a run's counts and its two lists of named problems, and turns them into the message that
 * ends the run. begin clears everything; attempted, converted, failed and dateNotKept add to it as
 * each entry finishes; oneResultFolder and finalMessage read it once the run is over.
 */
#include "batch/run_tally.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>

namespace pelomar {

namespace {
// Each list names at most this many files and sums up the rest, so 13 failures show 10 names and
// then "and 3 more".
constexpr int kListedFailures = 10;
}  // namespace

void RunTally::begin(int count) {
    *this = RunTally();
    m_total = count;
}

void RunTally::converted(const QString& folder, bool toChosenFolder) {
    ++m_converted;
    const QString clean = QDir::cleanPath(folder);
    // The one-folder flag drops for good once a result lands outside the chosen folder, or in a
    // folder that differs from the first one after cleaning; "/out/" and "/out" clean to the same
    // path and keep it.
    if (!toChosenFolder || (!m_resultFolder.isEmpty() && m_resultFolder != clean))
        m_allToOneFolder = false;
    if (m_resultFolder.isEmpty()) m_resultFolder = clean;
}

void RunTally::failed(const QString& name, const QString& reason) {
    m_failures.append({name, reason});
}

void RunTally::dateNotKept(const QString& name, const QString& reason) {
    m_datesNotKept.append({name, reason});
}

QString RunTally::oneResultFolder() const {
    // With nothing converted the answer is empty, even though the flag is still true.
    return m_converted > 0 && m_allToOneFolder ? m_resultFolder : QString();
}

QString RunTally::finalMessage(bool stoppedByUser) const {
    QString message = QCoreApplication::translate("Run", "Done.");
    // After a stop this text replaces "Done." instead of adding to it.
    if (stoppedByUser) {
        // The count that decides the grammar (the verb, and in some languages the noun) is
        // the converted one, so it is %n.
        message = QCoreApplication::translate("Run", "Stopped.\n\n%n of %1 files were converted.",
                                              nullptr, m_converted)
                      .arg(m_total);
    }
    if (!m_datesNotKept.isEmpty()) {
        message += QCoreApplication::translate(
            "Run", "\n\nConverted, but the file date could not be kept:");
        const int listed = std::min<int>(m_datesNotKept.size(), kListedFailures);
        for (int i = 0; i < listed; ++i)
            message += QLatin1Char('\n') + m_datesNotKept[i].name + QStringLiteral(": ") +
                       m_datesNotKept[i].reason;
        if (m_datesNotKept.size() > listed)
            message += QCoreApplication::translate(
                "Run", "\nand %n more", nullptr, static_cast<int>(m_datesNotKept.size()) - listed);
    }
    // Without failures, the message ends here.
    if (m_failures.isEmpty()) return message;
    message += QCoreApplication::translate(
                   "Run", "\n\n%n of %1 files could not be converted:", nullptr, failureCount())
                   .arg(m_attempted);
    const int listed = std::min<int>(m_failures.size(), kListedFailures);
    for (int i = 0; i < listed; ++i)
        message +=
            QLatin1Char('\n') + m_failures[i].name + QStringLiteral(": ") + m_failures[i].reason;
    if (m_failures.size() > listed)
        message +=
            QCoreApplication::translate("Run", "\nand %n more", nullptr, failureCount() - listed);
    return message;
}

}  // namespace pelomar
