// The run's host for tests and benchmarks: entries from a list, answers from fields, and a
// record of what the run showed.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "batch/conversion_run.h"
#include "support/progress_bar_control.h"
#include "tests/core/fake_message_boxes.h"

namespace pelomar::testing {

class RecordingBar : public ProgressBarControl {
  public:
    void setText(const QString& text) override { texts.push_back(text); }
    void setValue(double value) override { values.push_back(value); }
    std::vector<QString> texts;
    std::vector<double> values;
};

class ListRunHost : public RunHost {
  public:
    int entryCount() const override { return static_cast<int>(entries.size()); }
    std::optional<QString> entryText(int index) const override {
        if (index < 0 || index >= entries.size()) return std::nullopt;
        return entries[index];
    }
    bool saveToChosenFolder() const override { return toChosenFolder; }
    bool saveBesideSource() const override { return besideSource; }
    QString outputFolder() const override { return folder; }
    void setBusyPointer(bool busy) override {
        pointer.push_back(busy);
        if (onPointer) onPointer(busy);
    }
    ProgressBarControl& progressBar() override { return bar; }
    MessageBoxes& messageBoxes() override { return boxes; }
    void runBusyChanged(bool busy) override {
        busyChanges.push_back(busy);
        if (onBusyChanged) onBusyChanged(busy);
    }
    void openFolder(const QString& opened) override { openedFolders << opened; }

    QStringList entries;
    bool toChosenFolder = true;
    bool besideSource = false;
    QString folder;
    std::vector<bool> pointer;
    std::vector<bool> busyChanges;
    QStringList openedFolders;
    std::function<void(bool)> onPointer;
    std::function<void(bool)> onBusyChanged;
    RecordingBar bar;
    FakeMessageBoxes boxes;
};

}  // namespace pelomar::testing
