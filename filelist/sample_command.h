#pragma once

#include <QString>

namespace pelomar {

class FolderOpener;
class ListFiller;
class MessageBoxes;
class SettingsStore;

// "Load Sample/Example Files": has the filler append the recorded sample pictures that still
// exist and are not listed yet, then offers to open their folder. Untitled boxes are shown with
// an empty title. Returns at once; the question comes once the samples are in.
void loadSampleFilesCommand(ListFiller& filler, const SettingsStore& settings,
                            const QString& programFolder, MessageBoxes& boxes,
                            FolderOpener& opener);

}  // namespace pelomar
