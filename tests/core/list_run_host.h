// The run's host for tests and benchmarks: entries from a list, answers from fields, and a
// record of what the run showed.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "batch/conversion_run.h"
#include "filelist/file_entry.h"
#include "support/progress_bar_control.h"
#include "tests/core/fake_message_boxes.h"

namespace pelomar::testing {

// Keeps every text and value the run sends to the bar, in call order, so a test can check the
// whole sequence.
class RecordingBar : public ProgressBarControl {
  public:
    void setText(const QString& text) override { texts.push_back(text); }
    void setValue(double value) override { values.push_back(value); }
    std::vector<QString> texts;
    std::vector<double> values;
};

// The listed entries, in list order. Paths given as text become entries as a dialog would
// make them; entries made from path bytes keep them.
class ListedEntries {
  public:
    ListedEntries& operator<<(const QString& path) { return *this << makeFileEntry(path); }
    ListedEntries& operator<<(const FileEntry& entry) {
        items.push_back(entry);
        return *this;
    }
    // Replaces the whole list, turning each path into an entry through the text overload, in the
    // order given.
    ListedEntries& operator=(const QStringList& paths) {
        items.clear();
        for (const QString& path : paths) *this << path;
        return *this;
    }
    int size() const { return static_cast<int>(items.size()); }
    void clear() { items.clear(); }
    void removeLast() { items.pop_back(); }
    // row counts from 0 in list order, the same order listedEntries reports.
    void removeAt(int row) { items.erase(items.begin() + row); }
    const FileEntry& operator[](int row) const { return items[static_cast<std::size_t>(row)]; }

    // Public so a test can build or inspect the list directly.
    std::vector<FileEntry> items;
};

// Answers the run from public fields that the test sets, and records each call that shows
// something: the pointer, the busy state, the bar, the message boxes and the folders opened.
class ListRunHost : public RunHost {
  public:
    // Ids come out in list order, one per entry.
    std::vector<EntryId> listedEntries() const override {
        std::vector<EntryId> ids;
        for (const FileEntry& entry : entries.items) ids.push_back(entry.id);
        return ids;
    }
    // Searches in list order and returns the first entry with this id, or nullopt once it is no
    // longer listed.
    std::optional<FileEntry> listedEntry(EntryId id) const override {
        for (const FileEntry& entry : entries.items)
            if (entry.id == id) return entry;
        return std::nullopt;
    }
    // toChosenFolder is checked first. When both flags are false, the destination keeps whatever
    // OutputOptions starts with.
    OutputOptions outputOptions() const override {
        OutputOptions options;
        if (toChosenFolder)
            options.destination = OutputOptions::Destination::ChosenFolder;
        else if (besideSource)
            options.destination = OutputOptions::Destination::BesideSource;
        options.folder = folder;
        options.keepSubfolders = keepTree;
        options.keepFileDates = keepDates;
        options.existing = existing;
        return options;
    }
    // Records the change before the optional hook runs, so the hook already sees it in pointer.
    void setBusyPointer(bool busy) override {
        pointer.push_back(busy);
        if (onPointer) onPointer(busy);
    }
    ProgressBarControl& progressBar() override { return bar; }
    MessageBoxes& messageBoxes() override { return boxes; }
    // Records before calling the hook, as setBusyPointer does.
    void runBusyChanged(bool busy) override {
        busyChanges.push_back(busy);
        if (onBusyChanged) onBusyChanged(busy);
    }
    void openFolder(const QString& opened) override { openedFolders << opened; }

    ListedEntries entries;
    // A chosen folder is the default destination, and besideSource only counts when this is false.
    bool toChosenFolder = true;
    bool besideSource = false;
    QString folder;
    bool keepTree = false;
    bool keepDates = false;
    ExistingPng existing = ExistingPng::Replace;
    std::vector<bool> pointer;
    std::vector<bool> busyChanges;
    QStringList openedFolders;
    // Either hook may be left empty; it is called only when set.
    std::function<void(bool)> onPointer;
    std::function<void(bool)> onBusyChanged;
    RecordingBar bar;
    FakeMessageBoxes boxes;
};

}  // namespace pelomar::testing
