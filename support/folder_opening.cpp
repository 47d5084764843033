/*
 * Opens a folder through the opener and, only when it reports failure, warns the user with a box
 * naming that folder.
 */
#include "support/folder_opening.h"

#include <QCoreApplication>

#include "support/dialogs.h"
#include "support/message_boxes.h"

namespace pelomar {

void openFolderOrSay(FolderOpener& opener, MessageBoxes& boxes, QObject* context,
                     const QString& folder) {
    // boxes is captured by reference and folder by value, because the failure call can arrive
    // after this function has returned.
    opener.openFolder(folder, context, [&boxes, folder] {
        boxes.inform(
            QString(),
            QCoreApplication::translate("Dialogs",
                                        "No program could open the folder \"%1\". Open it in your "
                                        "file manager.")
                .arg(folder),
            MessageBoxes::Icon::Warning);
    });
}

}  // namespace pelomar
