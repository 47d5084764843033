/*
 * Estimates how much of a run is done and how long is left. Until the header sizes arrive, the
 * share done is the progress bar's fraction; after sizesKnown it is the pixels of ended files over
 * the run's estimated total, with unreadable files weighed at the average. reported keeps the
 * shown share from ever falling and records when it last rose, and secondsLeft extrapolates from
 * that moment. duration and title format the result for the window title.
 */
#include "app/run_time_left.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <utility>

namespace pelomar {

namespace {
// Below this much time gone, one file more or less swings the estimate wildly.
constexpr qint64 kSteadyAfterMs = 1000;
}  // namespace

void RunTimeLeft::begin(qint64 nowMs) {
    *this = RunTimeLeft();
    m_beganMs = nowMs;
    m_lastReportMs = nowMs;
}

void RunTimeLeft::filesProgressed(double fraction, qint64 nowMs) {
    m_filesFraction = std::clamp(fraction, 0.0, 1.0);
    reported(nowMs);
}

void RunTimeLeft::sizesKnown(const QHash<EntryId, qint64>& pixels, qint64 nowMs) {
    m_pixels = pixels;
    m_files = static_cast<int>(pixels.size());
    qint64 known = 0;
    int knownFiles = 0;
    for (const qint64 count : pixels) {
        if (count <= 0) continue;
        known += count;
        ++knownFiles;
    }
    // Without a single size there is nothing to weigh files by.
    if (knownFiles == 0) return;
    m_averagePixels = known / knownFiles;
    // For example, sizes 100, 300 and 0 give an average of 200 and a whole of 100 + 300 + 200 =
    // 600.
    m_wholePixels = known + m_averagePixels * (m_files - knownFiles);
    m_sizesKnown = true;
    // Files that ended before the sizes were read count now.
    m_donePixels = 0;
    for (const EntryId id : std::as_const(m_ended)) {
        const qint64 count = m_pixels.value(id, 0);
        m_donePixels += count > 0 ? count : m_averagePixels;
    }
    reported(nowMs);
}

void RunTimeLeft::entryEnded(EntryId id, qint64 nowMs) {
    // An entry reported twice adds its pixels only once.
    if (m_ended.contains(id)) return;
    m_ended.insert(id);
    // Before the sizes are known the id is only remembered, and sizesKnown counts it later.
    if (m_sizesKnown && m_pixels.contains(id)) {
        const qint64 count = m_pixels.value(id);
        m_donePixels += count > 0 ? count : m_averagePixels;
    }
    reported(nowMs);
}

double RunTimeLeft::done() const {
    if (!m_sizesKnown) return m_filesFraction;
    return std::clamp(static_cast<double>(m_donePixels) / static_cast<double>(m_wholePixels), 0.0,
                      1.0);
}

void RunTimeLeft::reported(qint64 nowMs) {
    const double now = done();
    // A smaller share, such as a pixel share lower than the file share it replaces, is not shown,
    // so the title never falls.
    if (now <= m_shown) return;
    m_shown = now;
    m_lastReportMs = nowMs;
}

std::optional<qint64> RunTimeLeft::secondsLeft(qint64 nowMs) const {
    const qint64 tookMs = m_lastReportMs - m_beganMs;
    if (m_shown <= 0 || tookMs < kSteadyAfterMs) return std::nullopt;
    // The whole run at the pace of the part done, less what has gone since it began.
    const double wholeMs = static_cast<double>(tookMs) / m_shown;
    const double leftMs = std::max(0.0, wholeMs - static_cast<double>(nowMs - m_beganMs));
    return static_cast<qint64>(std::ceil(leftMs / 1000.0));
}

QString RunTimeLeft::duration(qint64 seconds) {
    if (seconds < 60) return QCoreApplication::translate("MainWindow", "%1 s").arg(seconds);
    // Minutes are rounded up: 61 s gives 2 min, and 3600 s gives 60 minutes and so "1 h 0 min".
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60) return QCoreApplication::translate("MainWindow", "%1 min").arg(minutes);
    return QCoreApplication::translate("MainWindow", "%1 h %2 min")
        .arg(minutes / 60)
        .arg(minutes % 60);
}

QString RunTimeLeft::title(double fraction, std::optional<qint64> secondsLeft,
                           const QString& usualTitle) {
    // The percent is floored, so 99.9 % shows as 99 until the run is fully done.
    const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
    if (!secondsLeft) {
        return QCoreApplication::translate("MainWindow", "%1 % — %2").arg(percent).arg(usualTitle);
    }
    return QCoreApplication::translate("MainWindow", "%1 % · %2 left — %3")
        .arg(percent)
        .arg(duration(*secondsLeft), usualTitle);
}

}  // namespace pelomar
