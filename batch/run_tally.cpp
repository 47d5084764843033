#include "batch/run_tally.h"

#include <QCoreApplication>
#include <QDir>
#include <algorithm>

namespace pelomar {

namespace {
constexpr int kListedFailures = 10;
}  // namespace

void RunTally::begin(int count) {
    *this = RunTally();
    m_total = count;
}

void RunTally::converted(const QString& folder, bool toChosenFolder) {
    ++m_converted;
    const QString clean = QDir::cleanPath(folder);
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
    return m_converted > 0 && m_allToOneFolder ? m_resultFolder : QString();
}

QString RunTally::finalMessage(bool stoppedByUser) const {
    QString message = QCoreApplication::translate("Run", "Done.");
    if (stoppedByUser) {
        message = QCoreApplication::translate("Run", "Stopped.\n\n%1 of %2 files were converted.")
                      .arg(m_converted)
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
            message += QCoreApplication::translate("Run", "\nand %1 more")
                           .arg(m_datesNotKept.size() - listed);
    }
    if (m_failures.isEmpty()) return message;
    message += QCoreApplication::translate("Run", "\n\n%1 of %2 files could not be converted:")
                   .arg(m_failures.size())
                   .arg(m_attempted);
    const int listed = std::min<int>(m_failures.size(), kListedFailures);
    for (int i = 0; i < listed; ++i)
        message +=
            QLatin1Char('\n') + m_failures[i].name + QStringLiteral(": ") + m_failures[i].reason;
    if (m_failures.size() > listed)
        message +=
            QCoreApplication::translate("Run", "\nand %1 more").arg(m_failures.size() - listed);
    return message;
}

}  // namespace pelomar
