// The window's title during a run: how much of the run is done and how long the rest should
// take. The work of a file is its number of pixels, so the estimate is the pace in pixels so
// far; until the listed files' sizes are known it is the pace in files.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <optional>

#include "filelist/file_entry.h"

namespace pelomar {

class RunTimeLeft {
  public:
    // A run begins at nowMs (any monotonic clock in milliseconds).
    void begin(qint64 nowMs);
    // The run has dealt with this fraction (0..1) of its files at nowMs.
    void filesProgressed(double fraction, qint64 nowMs);
    // The pixels of each file of the run, as far as their headers told them. A file missing
    // here counts as the average of the others.
    void sizesKnown(const QHash<EntryId, qint64>& pixels, qint64 nowMs);
    // The run has dealt with this file (converted, failed or left alone) at nowMs.
    void entryEnded(EntryId id, qint64 nowMs);

    // How much is done (0..1): by pixels once the sizes are known, by files before. It never
    // falls during a run.
    double fraction() const { return m_shown; }
    // Whole seconds still to go at nowMs, rounded up; empty until the pace can be told (nothing
    // done yet, or less than a second gone). It falls steadily between two reports of progress.
    std::optional<qint64> secondsLeft(qint64 nowMs) const;

    // "37 % · 12 s left — Pelomar"; without an estimate "37 % — Pelomar".
    static QString title(double fraction, std::optional<qint64> secondsLeft,
                         const QString& usualTitle);
    // "12 s", "4 min", "2 h 5 min".
    static QString duration(qint64 seconds);

  private:
    double done() const;
    void reported(qint64 nowMs);

    qint64 m_beganMs = 0;
    qint64 m_lastReportMs = 0;
    double m_filesFraction = 0;
    bool m_sizesKnown = false;
    QHash<EntryId, qint64> m_pixels;
    qint64 m_wholePixels = 0;
    qint64 m_averagePixels = 0;
    int m_files = 0;
    QSet<EntryId> m_ended;
    qint64 m_donePixels = 0;
    double m_shown = 0;
};

}  // namespace pelomar
