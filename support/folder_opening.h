// Opening a folder in the file manager for the user, who is told when no program opened it.
#pragma once

#include <QString>

class QObject;

namespace pelomar {

class FolderOpener;
class MessageBoxes;

// The message box naming the folder comes later, once the opener knows; not at all when
// context is gone by then.
void openFolderOrSay(FolderOpener& opener, MessageBoxes& boxes, QObject* context,
                     const QString& folder);

}  // namespace pelomar
