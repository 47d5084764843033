// The window's title during a run: how much of the run is done and how long the rest should
// take, estimated from the pace so far.
#pragma once

#include <QString>
#include <optional>

namespace pelomar {

class RunTimeLeft {
  public:
    // A run begins at nowMs (any monotonic clock in milliseconds).
    void begin(qint64 nowMs);
    // The run has done this fraction (0..1) of its work at nowMs.
    void progressed(double fraction, qint64 nowMs);
    double fraction() const { return m_fraction; }
    // Whole seconds still to go at nowMs, rounded up; empty until the pace can be told (nothing
    // done yet, or less than a second gone). It falls steadily between two reports of progress.
    std::optional<qint64> secondsLeft(qint64 nowMs) const;

    // "37 % · 12 s left — Pelomar"; without an estimate "37 % — Pelomar".
    static QString title(double fraction, std::optional<qint64> secondsLeft,
                         const QString& usualTitle);
    // "12 s", "4 min", "2 h 5 min".
    static QString duration(qint64 seconds);

  private:
    qint64 m_beganMs = 0;
    qint64 m_lastReportMs = 0;
    double m_fraction = 0;
};

}  // namespace pelomar
