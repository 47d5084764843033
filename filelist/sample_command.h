#pragma once

#include <QString>

namespace pelomar {

class FileListView;
class FolderOpener;
class MessageBoxes;
class SettingsStore;

// Appends the recorded sample pictures that still exist and are not listed yet, then offers to
// open their folder. Untitled boxes are shown with an empty title.
void addSampleFiles(FileListView& list, const SettingsStore& settings, const QString& programFolder,
                    MessageBoxes& boxes, FolderOpener& opener);

// "Load Sample/Example Files".
void loadSampleFilesCommand(FileListView& list, const SettingsStore& settings,
                            const QString& programFolder, MessageBoxes& boxes,
                            FolderOpener& opener);

}  // namespace pelomar
