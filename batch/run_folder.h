// The private folder a conversion run works in, and the clean-up of those that a killed or
// crashed program left behind.
//
// Each run folder holds a file "lock" on which its run keeps an exclusive lock for as long as
// the folder is in use. The system drops the lock when the process ends, however it ends, so a
// folder whose lock can be taken has no owner any more.
#pragma once

#include <QString>

namespace pelomar {

// Name of a run folder: this prefix and six letters or digits.
inline constexpr char kRunFolderPrefix[] = "pelomar-run-";
bool isRunFolderName(const QString& name);

class RunFolder {
  public:
    RunFolder() = default;
    // Lets the lock go; the folder itself stays unless remove() was called.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Makes a new folder in root that only this user may enter, and locks it for this process.
    bool create(const QString& root, QString* error);
    // Empty when there is none.
    QString path() const { return m_path; }
    // Removes the folder with everything in it, then lets the lock go.
    void remove();

  private:
    void unlock();

    QString m_path;
    int m_lock = -1;
};

// Removes this user's run folders in root whose owner is gone, and before each the part files
// that its journal names (removeJournaledPartFiles). Anything else is left alone:
// folders of live runs, other users' folders, other names, symbolic links (never followed).
// A folder without a lock file (one being made this moment, or one from a program that did not
// lock its folders) is removed only when nothing in it changed for an hour.
// Returns how many folders were removed.
int removeAbandonedRunFolders(const QString& root);
// The same on a thread of its own, for the program's start: a journal may name a part file on
// a share that no longer answers, and that must not keep the window from opening. The thread
// is left to end on its own; where none can be started, nothing is removed this time.
void startRemovingAbandonedRunFolders(const QString& root);

// The folder that holds the runs' private folders: "TEMP" when set and not empty, else the
// system's temporary folder.
QString runTemporaryRoot();

}  // namespace pelomar
