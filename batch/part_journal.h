// The list of part files that a run puts beside its destinations, kept in its run folder so
// that the next start of the program can remove those that a killed run left behind.
//
// Each record is a part file's absolute path, its bytes followed by a NUL, written in one call
// before the file is made. Records are never taken out again: the list also names part files
// that have since taken their final names or gone. A program killed in the middle of a write
// leaves its last record without the NUL, and such a record is not read.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <mutex>

namespace pelomar {

// Its name inside the run folder.
inline constexpr char kPartJournalName[] = "parts";

class PartJournal {
  public:
    PartJournal() = default;
    ~PartJournal();
    PartJournal(const PartJournal&) = delete;
    PartJournal& operator=(const PartJournal&) = delete;

    // Makes the journal, empty, in the run folder and keeps it open for add().
    bool create(const QString& runFolder, QString* error);
    // Adds file, made absolute against the working folder when it is not. False when the
    // record could not be written whole (a full temporary folder); then nothing of it is kept.
    // Several threads may add at once.
    bool add(const QByteArray& file) const;

  private:
    int m_descriptor = -1;
    // A record cut short is taken back out, which must not cut another thread's.
    mutable std::mutex m_mutex;
};

// Calls visit with each whole record of the journal open as descriptor, in the order written.
// A record longer than any path is skipped.
void readPartJournal(int descriptor, const std::function<void(const QByteArray&)>& visit);

// Removes the files that the journal in the run folder open as runFolder names, and only those
// that are still part files of this user: an absolute path whose name has the shape of a part
// file (isPartFileName) and leads to a regular file, not a link, owned by this user. The name
// is looked at and removed relative to its opened folder. Anything else is left alone.
// Returns how many files were removed.
int removeJournaledPartFiles(int runFolder);

}  // namespace pelomar
