#include "filelist/sample_command.h"

#include <QCoreApplication>
#include <QStringList>

#include "filelist/list_filler.h"
#include "filelist/sample_files.h"
#include "support/dialogs.h"
#include "support/error_report.h"
#include "support/message_boxes.h"
#include "support/path_routines.h"

namespace pelomar {

namespace {

const char kReportSource[] = "Form1.PushButton5_Click";

void offerSamplesFolder(const QString& programFolder, MessageBoxes& boxes, FolderOpener& opener) {
    const bool open = boxes.askYesNo(
        QString(), QCoreApplication::translate(
                       "FileList",
                       "Would you like this software to open the folder where these sample files "
                       "are stored (so that you can view them before working with them)?"));
    if (open) opener.openFolder(samplesFolder(programFolder) + nativeSeparator());
}

}  // namespace

void loadSampleFilesCommand(ListFiller& filler, const SettingsStore& settings,
                            const QString& programFolder, MessageBoxes& boxes,
                            FolderOpener& opener) {
    StepRunner steps(boxes, reportSource(kReportSource));
    QStringList samples;
    steps.step(100, [&] { samples = recordedSamplePaths(settings); });
    // Samples are added one by one, each a file of its own (no tree).
    filler.addExistingFiles(samples, [programFolder, &boxes, &opener] {
        StepRunner later(boxes, reportSource(kReportSource));
        later.step(100, [&] { offerSamplesFolder(programFolder, boxes, opener); });
    });
}

}  // namespace pelomar
