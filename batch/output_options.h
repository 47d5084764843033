// Where a run's results go and how they land, as the window's options stood when the run began.
// A run takes them once at its start, so options changed meanwhile apply to the next run and
// never split one run between two folders or two layouts.
#pragma once

#include <QString>
#include <optional>

namespace pelomar {

// What becomes of a result whose name a file from an earlier run already holds.
enum class ExistingPng {
    // The earlier file is replaced.
    Replace,
    // The earlier file stays and the result is dropped; the source counts as converted.
    Skip,
    // The result takes the next free number, " (2)", beside it.
    Number,
};

// The stored text of the "Existing" setting: "Replace", "Skip" or "Number". Anything else, or
// nothing, reads as Replace.
ExistingPng existingPngFromSetting(const std::optional<QString>& stored);
QString settingTextOf(ExistingPng existing);

struct OutputOptions {
    enum class Destination {
        // Neither option is chosen (stored settings can leave both clear).
        Nowhere,
        ChosenFolder,
        BesideSource,
    };
    Destination destination = Destination::Nowhere;
    // The chosen folder, as the window's box held it.
    QString folder;
    // With results going to the chosen folder: an entry found in a folder tree lands under that
    // folder's own name and its path below it, as a recursive copy would place it.
    bool keepSubfolders = false;
    // Each result gets its source's modification time.
    bool keepFileDates = false;
    ExistingPng existing = ExistingPng::Replace;
};

}  // namespace pelomar
