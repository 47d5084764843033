/*
 * Turns a running batch into window-title text and desktop progress. runStarted resets the
 * RunTimeLeft estimator, starts a one-second title refresh and has the worker read each file's
 * pixel count from its JPEG header. progressed and entryEnded feed the estimator as the run goes,
 * and showProgress pushes a new share only when it has risen. runEnded may send a desktop notice,
 * and runFinished stops the timer and restores the plain title.
 */
#include "app/run_progress_display.h"

#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "app/application_title.h"
#include "app/desktop_announcer.h"
#include "support/file_worker.h"
#include "support/jpeg_header.h"

namespace pelomar {

RunProgressDisplay::RunProgressDisplay(QWidget& window, DesktopAnnouncer* desktop,
                                       std::function<qint64()> clock, FileWorker& worker)
    : m_window(window),
      m_desktop(desktop),
      m_clock(std::move(clock)),
      m_worker(worker),
      m_titleTimer(new QTimer(this)) {
    m_titleTimer->setInterval(1000);
    connect(m_titleTimer, &QTimer::timeout, this, [this] { showTitle(); });
}

void RunProgressDisplay::runStarted(std::vector<std::pair<EntryId, QByteArray>> files) {
    m_runShown = true;
    // Each run gets a new number, so header results from an earlier run that arrive late are
    // ignored.
    ++m_runNumber;
    m_timeLeft.begin(m_clock());
    showTitle();
    m_titleTimer->start();
    // Only the headers are read, but a slow share makes even that slow: never on this thread.
    m_worker.then(
        [files = std::move(files)] {
            QHash<EntryId, qint64> pixels;
            for (const auto& [id, path] : files)
                pixels.insert(id, jpegPixelCount(path).value_or(0));
            return pixels;
        },
        [this, run = m_runNumber](const QHash<EntryId, qint64>& pixels) {
            // Results are dropped after runFinished or once a newer run has started.
            if (!m_runShown || run != m_runNumber) return;
            const double before = m_timeLeft.fraction();
            m_timeLeft.sizesKnown(pixels, m_clock());
            showProgress(before);
        });
}

void RunProgressDisplay::progressed(double percent) {
    // The bar falls back to empty as the run ends; the title and the taskbar only ever rise.
    if (!m_runShown) return;
    const double before = m_timeLeft.fraction();
    // The bar's percent becomes a fraction from 0 to 1: 150 is clamped to 1, a negative value to
    // 0.
    m_timeLeft.filesProgressed(std::clamp(percent / 100.0, 0.0, 1.0), m_clock());
    showProgress(before);
}

void RunProgressDisplay::entryEnded(EntryId id) {
    if (!m_runShown) return;
    const double before = m_timeLeft.fraction();
    m_timeLeft.entryEnded(id, m_clock());
    showProgress(before);
}

void RunProgressDisplay::runEnded(bool stopped, int converted, int failed) {
    // A user looking at the window sees the final message; one who went elsewhere is told.
    if (m_desktop && !m_window.isActiveWindow())
        m_desktop->notifyRunEnded(stopped, converted, failed);
}

void RunProgressDisplay::runFinished() {
    m_runShown = false;
    m_titleTimer->stop();
    m_window.setWindowTitle(QString::fromLatin1(kProductTitle));
    if (m_desktop) m_desktop->clearProgress();
}

void RunProgressDisplay::showProgress(double before) {
    if (m_timeLeft.fraction() <= before) return;
    showTitle();
    if (m_desktop) m_desktop->showProgress(m_timeLeft.fraction());
}

void RunProgressDisplay::showTitle() {
    const qint64 now = m_clock();
    m_window.setWindowTitle(RunTimeLeft::title(m_timeLeft.fraction(), m_timeLeft.secondsLeft(now),
                                               QString::fromLatin1(kProductTitle)));
}

}  // namespace pelomar
