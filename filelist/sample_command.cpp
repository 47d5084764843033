#include "filelist/sample_command.h"

#include <QCoreApplication>
#include <QStringList>

#include "filelist/file_list_view.h"
#include "filelist/list_filler.h"
#include "filelist/sample_files.h"
#include "support/dialogs.h"
#include "support/error_report.h"
#include "support/file_queries.h"
#include "support/folder_opening.h"
#include "support/message_boxes.h"
#include "support/path_rules.h"

namespace pelomar {

namespace {

const char kReportSource[] = "Form1.PushButton5_Click";

// A folder that no program opens is named in a message, while the list is still there.
void offerSamplesFolder(const QString& programFolder, MessageBoxes& boxes, FolderOpener& opener,
                        QObject* context) {
    const bool open = boxes.askYesNo(
        QString(), QCoreApplication::translate(
                       "FileList",
                       "Would you like this software to open the folder where these sample files "
                       "are stored (so that you can view them before working with them)?"));
    if (open) {
        openFolderOrSay(opener, boxes, context, samplesFolder(programFolder) + nativeSeparator());
    }
}

}  // namespace

void loadSampleFilesCommand(ListFiller& filler, const SettingsStore& settings,
                            const QString& programFolder, MessageBoxes& boxes,
                            FolderOpener& opener) {
    StepRunner steps(boxes, reportSource(kReportSource));
    QStringList samples;
    steps.step(100, [&] { samples = recordedSamplePaths(settings); });
    // Samples are added one by one, each a file of its own (no tree).
    QObject* context = &filler.list();
    filler.addExistingFiles(samples, [programFolder, &boxes, &opener, context] {
        StepRunner later(boxes, reportSource(kReportSource));
        later.step(100, [&] { offerSamplesFolder(programFolder, boxes, opener, context); });
    });
}

}  // namespace pelomar
