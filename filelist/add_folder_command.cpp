#include "filelist/add_folder_command.h"

#include <QStringList>

#include "filelist/file_list_view.h"
#include "filelist/folder_scan.h"
#include "support/error_report.h"
#include "support/folder_picker.h"
#include "support/path_routines.h"
#include "support/setting_keys.h"
#include "support/settings_store.h"

namespace pelomar {

namespace {

constexpr qsizetype kRowsPerInsert = 500;

}  // namespace

void addAllFilesInFolderCommand(AddFolderContext context) {
    StepRunner steps(context.boxes, reportSource("Form1.PushButton3_Click"));

    QString chosen;
    steps.step(104, [&] {
        context.lastFolder = context.settings.read(kLastAddedFolderSetting, QString());
        chosen = context.picker.browseForFolder(QStringLiteral("Please select folder:"),
                                                context.lastFolder);
    });
    if (chosen.isEmpty()) return;
    context.lastFolder = chosen;
    steps.step(334, [&] {
        QString error;
        failIf(!context.settings.write(kLastAddedFolderSetting, chosen, &error), error);
    });
    context.setMousePointer(PointerShape::Busy);

    const QString pattern = QStringLiteral("*.jpg");
    // The window's events run while the scan works, on a time basis; the list takes the
    // found files in batches just before, so that it shows them as they come.
    ScanPacer pacer(context.clock);
    pacer.setStopCondition(context.windowClosing);
    QStringList found;
    const auto showFound = [&] {
        context.list.addEntries(found);
        found.clear();
    };
    pacer.setBeforeEvents(showFound);
    FolderTreeScan scan(pattern, context.boxes, pacer);

    // A root such as "/" gains a doubled separator here, which cleanPath removes from each file.
    QStringList folders{chosen + nativeSeparator()};
    steps.step(112, [&] { scan.expand(folders); });
    for (const QString& entry : std::as_const(folders)) {
        if (pacer.stopRequested()) break;
        const QString folder = entry.chopped(1);
        QStringList names;
        steps.step(118, [&] { names = scan.listFolderFiles(entry); });
        for (const QString& name : std::as_const(names)) {
            if (!pacer.letEventsRunWhenDue()) break;
            // A name that starts with "~" is a temporary or lock file by custom, not a picture.
            if (name.startsWith(QLatin1Char('~'))) continue;
            // The listing has just opened the file; acceptListedFile does not open it again.
            steps.step(126, [&] {
                if (std::optional<QString> path = acceptListedFile(folder, name))
                    found.append(std::move(*path));
                // Rows go in as they pile up, not all at the next events: inserting them takes
                // time too, which the events must not wait for.
                if (found.size() >= kRowsPerInsert) showFound();
            });
        }
    }
    showFound();
    context.setMousePointer(PointerShape::Default);
}

}  // namespace pelomar
