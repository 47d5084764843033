#include "app/run_time_left.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace pelomar {

namespace {
// Below this much time gone, one file more or less swings the estimate wildly.
constexpr qint64 kSteadyAfterMs = 1000;
}  // namespace

void RunTimeLeft::begin(qint64 nowMs) {
    m_beganMs = nowMs;
    m_lastReportMs = nowMs;
    m_fraction = 0;
}

void RunTimeLeft::progressed(double fraction, qint64 nowMs) {
    m_fraction = std::clamp(fraction, 0.0, 1.0);
    m_lastReportMs = nowMs;
}

std::optional<qint64> RunTimeLeft::secondsLeft(qint64 nowMs) const {
    const qint64 tookMs = m_lastReportMs - m_beganMs;
    if (m_fraction <= 0 || tookMs < kSteadyAfterMs) return std::nullopt;
    // The whole run at the pace of the part done, less what has gone since it began.
    const double wholeMs = static_cast<double>(tookMs) / m_fraction;
    const double leftMs = std::max(0.0, wholeMs - static_cast<double>(nowMs - m_beganMs));
    return static_cast<qint64>(std::ceil(leftMs / 1000.0));
}

QString RunTimeLeft::duration(qint64 seconds) {
    if (seconds < 60) return QCoreApplication::translate("MainWindow", "%1 s").arg(seconds);
    const qint64 minutes = (seconds + 59) / 60;
    if (minutes < 60) return QCoreApplication::translate("MainWindow", "%1 min").arg(minutes);
    return QCoreApplication::translate("MainWindow", "%1 h %2 min")
        .arg(minutes / 60)
        .arg(minutes % 60);
}

QString RunTimeLeft::title(double fraction, std::optional<qint64> secondsLeft,
                           const QString& usualTitle) {
    const int percent = static_cast<int>(std::floor(std::clamp(fraction, 0.0, 1.0) * 100.0));
    if (!secondsLeft) {
        return QCoreApplication::translate("MainWindow", "%1 % — %2").arg(percent).arg(usualTitle);
    }
    return QCoreApplication::translate("MainWindow", "%1 % · %2 left — %3")
        .arg(percent)
        .arg(duration(*secondsLeft), usualTitle);
}

}  // namespace pelomar
