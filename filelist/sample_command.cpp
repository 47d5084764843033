#include "filelist/sample_command.h"

#include <QCoreApplication>

#include "filelist/file_entry.h"
#include "filelist/file_list_view.h"
#include "filelist/sample_files.h"
#include "support/dialogs.h"
#include "support/error_report.h"
#include "support/file_queries.h"
#include "support/folder_opening.h"
#include "support/message_boxes.h"
#include "support/path_rules.h"

namespace pelomar {

void addSampleFiles(FileListView& list, const SettingsStore& settings, const QString& programFolder,
                    MessageBoxes& boxes, FolderOpener& opener) {
    // Samples are added one by one, each a file of its own (no tree). Whether one is listed
    // already is asked by its bytes, which name one file, where two different names could
    // show one text.
    for (const QString& path : recordedSamplePaths(settings)) {
        const FileEntry entry = makeFileEntry(path);
        if (pathExists(path) && !list.containsPath(entry.path)) {
            list.addEntry(entry);
        }
    }
    const bool open = boxes.askYesNo(
        QString(), QCoreApplication::translate(
                       "FileList",
                       "Would you like this software to open the folder where these sample files "
                       "are stored (so that you can view them before working with them)?"));
    if (open) {
        openFolderOrSay(opener, boxes, &list, samplesFolder(programFolder) + nativeSeparator());
    }
}

void loadSampleFilesCommand(FileListView& list, const SettingsStore& settings,
                            const QString& programFolder, MessageBoxes& boxes,
                            FolderOpener& opener) {
    StepRunner steps(boxes, reportSource("Form1.PushButton5_Click"));
    steps.step(100, [&] { addSampleFiles(list, settings, programFolder, boxes, opener); });
}

}  // namespace pelomar
