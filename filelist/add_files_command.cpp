#include "filelist/add_files_command.h"

#include <QCoreApplication>
#include <QStringList>
#include <utility>

#include "filelist/file_list_view.h"
#include "filelist/folder_scan.h"
#include "support/dialogs.h"
#include "support/error_report.h"
#include "support/message_boxes.h"

namespace pelomar {

void addImageFilesCommand(FileListView& list, OpenFileDialog& dialog, MessageBoxes& boxes) {
    StepRunner steps(boxes, reportSource("Form1.PushButton1_Click"));
    const OpenFileRequest request{
        QCoreApplication::translate("FileList",
                                    "Add File(s) - Hold Ctrl or Shift to select multiple files"),
        // Qt's dialog matches these in any letter case; the last filter shows every file.
        QCoreApplication::translate("FileList", "JPG Files (%1)").arg(kJpegNamePattern) +
            QStringLiteral(";;") + QCoreApplication::translate("FileList", "All Files (*)")};

    OpenFileResult result;
    steps.step(108, [&] { result = dialog.showOpen(request); });
    if (result.tooManyFiles) {
        boxes.inform(QString(),
                     QCoreApplication::translate(
                         "FileList",
                         "You've selected too many files to add.\r\rPlease try adding "
                         "via the \"Add All\" button."),
                     MessageBoxes::Icon::None);
        return;
    }
    // A report names line 118 for a lone file and 132 for each of several, as it always has.
    const int addStep = result.paths.size() == 1 ? 118 : 132;
    for (const QString& path : std::as_const(result.paths)) {
        steps.step(addStep, [&] { list.addEntry(path); });
    }
}

}  // namespace pelomar
