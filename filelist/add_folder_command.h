#pragma once

#include <QString>

namespace pelomar {

class FolderPicker;
class ListFiller;
class MessageBoxes;
class SettingsStore;

struct AddFolderContext {
    ListFiller& filler;
    FolderPicker& picker;
    SettingsStore& settings;
    MessageBoxes& boxes;
    // The folder chosen last time; kept by the window for the life of the program.
    QString& lastFolder;
};

// "Add All File(s) In Folder": asks for a folder and has the filler append every JPEG file of
// its tree to the list. Returns once the scan has begun; the filler tells when it ends.
void addAllFilesInFolderCommand(AddFolderContext context);

}  // namespace pelomar
