#pragma once

class QString;

namespace pelomar {

class FileListView;
class MessageBoxes;
class OpenFileDialog;

// "Add Image File(s)": the files chosen in the open dialog are appended to the list.
// Untitled boxes are shown with an empty title, which the window turns into its own title.
void addImageFilesCommand(FileListView& list, OpenFileDialog& dialog, MessageBoxes& boxes);

}  // namespace pelomar
