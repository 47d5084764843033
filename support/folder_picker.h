// The folder picker: one folder chosen in a modal dialog that opens at a start folder.
#pragma once

#include <QString>

namespace pelomar {

class FolderPicker {
  public:
    virtual ~FolderPicker() = default;
    // The chosen folder without a trailing separator (except for the root), or the empty text
    // when the user cancelled.
    virtual QString browseForFolder(const QString& prompt, const QString& startFolder) = 0;
};

}  // namespace pelomar
