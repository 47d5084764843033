/*
 * Runs the add-folder command. It reads the remembered folder from settings, offers it in a folder
 * picker and stores the new choice back. It then hands the folder's native path to the filler for
 * a scan limited to the JPEG name pattern.
 */
#include "filelist/add_folder_command.h"

#include <QCoreApplication>

#include "filelist/file_entry.h"
#include "filelist/folder_scan.h"
#include "filelist/list_filler.h"
#include "support/error_report.h"
#include "support/folder_picker.h"
#include "support/setting_keys.h"
#include "support/settings_store.h"

namespace pelomar {

void addAllFilesInFolderCommand(AddFolderContext context) {
    StepRunner steps(context.boxes, reportSource("Form1.PushButton3_Click"));

    QString chosen;
    steps.step(104, [&] {
        context.lastFolder = context.settings.read(kLastAddedFolderSetting, QString());
        chosen = context.picker.browseForFolder(
            QCoreApplication::translate("FileList", "Please select folder:"), context.lastFolder);
    });
    // An empty choice adds nothing, and lastFolder keeps the value just read from settings.
    if (chosen.isEmpty()) return;
    // Set before the settings write, so the window keeps the choice even if saving it fails.
    context.lastFolder = chosen;
    steps.step(334, [&] {
        QString error;
        failIf(!context.settings.write(kLastAddedFolderSetting, chosen, &error), error);
    });
    // Every entry found remembers the tree it came from.
    context.filler.addFolderTree(nativePathOf(chosen), kJpegNamePattern);
}

}  // namespace pelomar
