// A run as the window's title and the desktop show it: how much is done, the time left, the
// taskbar's progress and, for a user who went elsewhere, the notice of its end.
#pragma once

#include <QByteArray>
#include <QObject>
#include <functional>
#include <utility>
#include <vector>

#include "app/run_time_left.h"
#include "filelist/file_entry.h"

class QTimer;
class QWidget;

namespace pelomar {

class DesktopAnnouncer;
class FileWorker;

class RunProgressDisplay : public QObject {
  public:
    // window: whose title shows the run; desktop: null for none; clock: milliseconds on a
    // monotonic clock; worker: where the files' headers are read.
    RunProgressDisplay(QWidget& window, DesktopAnnouncer* desktop, std::function<qint64()> clock,
                       FileWorker& worker);

    // A run of these files (id and path) has begun. Their sizes are read from their headers on
    // the worker; until they arrive the share done is reckoned in files.
    void runStarted(std::vector<std::pair<EntryId, QByteArray>> files);
    // The progress bar stands at percent.
    void progressed(double percent);
    // The run has dealt with this entry.
    void entryEnded(EntryId id);
    // The run has ended, before its final message.
    void runEnded(bool stopped, int converted, int failed);
    // The run's final message is gone: the title and the taskbar are themselves again.
    void runFinished();

  private:
    void showProgress(double before);
    void showTitle();

    QWidget& m_window;
    DesktopAnnouncer* m_desktop;
    std::function<qint64()> m_clock;
    FileWorker& m_worker;
    RunTimeLeft m_timeLeft;
    // Tells sizes read for an earlier run from those of the current one.
    quint64 m_runNumber = 0;
    bool m_runShown = false;
    // Between two files the time left still falls, once a second.
    QTimer* m_titleTimer = nullptr;
};

}  // namespace pelomar
