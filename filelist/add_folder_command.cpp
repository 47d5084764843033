#include "filelist/add_folder_command.h"

#include <QStringList>

#include "app/settings_store.h"
#include "filelist/file_list_view.h"
#include "filelist/folder_scan.h"
#include "support/error_report.h"
#include "support/folder_picker.h"
#include "support/path_routines.h"

namespace pelomar {

namespace {

constexpr char kSource[] = "in Tessaline2021/08/31.Form1.PushButton3_Click ";
constexpr int kPointerBusy = 11;
constexpr int kPointerDefault = 0;

}  // namespace

void addAllFilesInFolderCommand(AddFolderContext context) {
    StepRunner steps(context.boxes, QString::fromLatin1(kSource));

    QString extension;
    steps.step(100, [&] { extension = QStringLiteral("jpg"); });
    QString chosen;
    steps.step(104, [&] {
        context.lastFolder = context.settings.read(QStringLiteral("LastFolder"), QString());
        chosen = context.picker.BrowseForFolder(QStringLiteral("Please select folder:"),
                                                context.lastFolder);
    });
    if (!steps.test(106, [&] { return !chosen.isEmpty(); })) return;
    steps.step(333, [&] { context.lastFolder = chosen; });
    steps.step(334, [&] {
        QString error;
        failIf(!context.settings.write(QStringLiteral("LastFolder"), chosen, &error), error);
    });
    steps.step(108, [&] { context.setMousePointer(kPointerBusy); });

    QStringList folders;
    // A root such as "/" gains a doubled separator here, which CleanPath removes from each file.
    steps.step(110, [&] { folders = QStringList{chosen + nativeSeparator()}; });
    steps.step(112, [&] { GetSubDirectories2016(folders, true, context.boxes); });
    const QString pattern = QStringLiteral("*.") + extension;
    steps.step(114, [] {});
    for (const QString& entry : std::as_const(folders)) {
        QString folder;
        steps.step(116, [&] { folder = entry.chopped(1); });
        QStringList names;
        steps.step(118, [&] { names = ListFolderFiles(folder, pattern); });
        steps.step(120, [] {});
        for (const QString& name : std::as_const(names)) {
            if (!steps.test(122, [&] { return !name.startsWith(QLatin1Char('~')); })) continue;
            steps.step(124, [] {});
            steps.step(126, [&] {
                if (const std::optional<QString> path = acceptFoundFile(folder, name)) {
                    context.list.AddListEntry(*path);
                }
            });
            steps.step(128, [] {});
        }
    }
    steps.step(130, [&] { context.setMousePointer(kPointerDefault); });
}

}  // namespace pelomar
