#include "filelist/add_files_command.h"

#include <QStringList>

#include "filelist/file_list_view.h"
#include "support/dialogs.h"
#include "support/error_report.h"
#include "support/message_boxes.h"
#include "support/path_routines.h"

namespace pelomar {

namespace {

// OFN_READONLY | OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_LONGNAMES
constexpr unsigned kDialogFlags = 2621953;

}  // namespace

void addImageFilesCommand(FileListView& list, OpenFileDialog& dialog, MessageBoxes& boxes) {
    StepRunner steps(boxes, reportSource("Form1.PushButton1_Click"));
    OpenFileRequest request;
    steps.step(100, [&] { request.fileName.clear(); });
    steps.step(102, [&] { request.flags = kDialogFlags; });
    steps.step(104, [&] {
        request.title = QStringLiteral("Add File(s) - Hold Ctrl or Shift to select multiple files");
    });
    steps.step(106, [&] { request.filter = QStringLiteral("JPG Files (*.jpg)|*.jpg|"); });

    OpenFileResult result;
    steps.step(108, [&] { result = dialog.showOpen(request); });
    if (result.bufferTooSmall) {
        boxes.inform(QString(),
                     QStringLiteral("You've selected too many files to add.\r\rPlease try adding "
                                    "via the \"Add All\" button."),
                     MessageBoxes::Icon::None);
        return;
    }
    if (!steps.test(110, [&] { return !result.fileName.isEmpty(); })) return;

    QStringList parts;
    steps.step(112, [&] { parts = result.fileName.split(QChar(u'\0')); });
    const qsizetype lastPart = parts.size() - 1;
    if (steps.test(114, [&] { return lastPart == 0; })) {
        QString path;
        steps.step(116, [&] { path = parts.value(0); });
        steps.step(118, [&] { list.addEntry(path); });
        return;
    }
    if (!steps.test(120, [&] { return lastPart > 0; })) return;
    qsizetype first = 0;
    qsizetype last = 0;
    steps.step(122, [&] { first = 1; });
    steps.step(124, [&] { last = lastPart; });
    steps.step(126, [] {});
    for (qsizetype index = first; index <= last; ++index) {
        QString path;
        steps.step(128, [&] {
            const QString name = parts.value(index);
            // A bare name never holds a separator; one that does is the full path of a file
            // picked in another folder.
            path =
                name.contains(nativeSeparator()) ? name : parts.value(0) + nativeSeparator() + name;
        });
        steps.step(130, [&] { path = cleanPath(path); });
        steps.step(132, [&] { list.addEntry(path); });
        steps.step(134, [] {});
    }
}

}  // namespace pelomar
