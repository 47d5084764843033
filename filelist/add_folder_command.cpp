#include "filelist/add_folder_command.h"

#include <QByteArrayList>
#include <QCoreApplication>
#include <vector>

#include "filelist/file_entry.h"
#include "filelist/file_list_view.h"
#include "filelist/folder_scan.h"
#include "support/error_report.h"
#include "support/folder_picker.h"
#include "support/setting_keys.h"
#include "support/settings_store.h"

namespace pelomar {

namespace {

constexpr size_t kRowsPerInsert = 500;

}  // namespace

void addAllFilesInFolderCommand(AddFolderContext context) {
    StepRunner steps(context.boxes, reportSource("Form1.PushButton3_Click"));

    QString chosen;
    steps.step(104, [&] {
        context.lastFolder = context.settings.read(kLastAddedFolderSetting, QString());
        chosen = context.picker.browseForFolder(
            QCoreApplication::translate("FileList", "Please select folder:"), context.lastFolder);
    });
    if (chosen.isEmpty()) return;
    context.lastFolder = chosen;
    steps.step(334, [&] {
        QString error;
        failIf(!context.settings.write(kLastAddedFolderSetting, chosen, &error), error);
    });
    context.setMousePointer(PointerShape::Busy);

    const QString pattern = kJpegNamePattern;
    // The scan's file-system calls run on the worker while this thread waits with its events
    // running; the pacer lets them run at every folder and file as the results come in, and
    // the list takes the found files in batches just before, so that it shows them as they
    // come.
    ScanPacer pacer(context.clock);
    pacer.setStopCondition(context.windowClosing);
    std::vector<FileEntry> found;
    const auto showFound = [&] {
        context.list.addEntries(found);
        found.clear();
    };
    pacer.setBeforeEvents(showFound);
    FolderTreeScan scan(pattern, context.boxes, pacer, &context.worker);
    if (context.beforeFolderRead) scan.setBeforeFolderRead(context.beforeFolderRead);

    // Every entry found remembers the tree it came from.
    const QByteArray treeRoot = nativePathOf(chosen);
    // A root such as "/" gains a doubled separator here; cleanNativePath takes it out again.
    QByteArrayList folders{treeRoot + '/'};
    steps.step(112, [&] { scan.expand(folders); });
    for (const QByteArray& entry : std::as_const(folders)) {
        if (scan.stopped()) break;
        QList<ListedFile> files;
        steps.step(118, [&] { files = scan.listFolderFiles(entry); });
        for (const ListedFile& file : std::as_const(files)) {
            if (!pacer.letEventsRunWhenDue()) break;
            // A name that starts with "~" is a temporary or lock file by custom, not a picture.
            if (file.name.startsWith('~')) continue;
            // The listing has opened the file and applied the found-file rule already.
            steps.step(126, [&] {
                if (file.path) found.push_back(makeFileEntry(*file.path, treeRoot));
                // Rows go in as they pile up, not all at the next events: inserting them takes
                // time too, which the events must not wait for.
                if (found.size() >= kRowsPerInsert) showFound();
            });
        }
    }
    // A closing window may have come between the scan's waits; then nothing more is added.
    if (!pacer.stopRequested()) showFound();
    context.setMousePointer(PointerShape::Default);
}

}  // namespace pelomar
