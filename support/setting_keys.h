// The names under which the program keeps its settings. They are what users already have on
// disk, so they stay as they are, whatever the controls behind them are called now.
#pragma once

#include <QLatin1String>

namespace pelomar {

// The folder typed beside "Save results to this folder:".
inline constexpr QLatin1String kOutputFolderSetting("Text2");
// Whether results go to that folder ...
inline constexpr QLatin1String kSaveToFolderSetting("Option1");
// ... or beside each original file.
inline constexpr QLatin1String kSaveBesideSourceSetting("Option2");
// Whether results in that folder keep the folder trees their sources were found in.
inline constexpr QLatin1String kKeepSubfoldersSetting("KeepSubfolders");
// Whether each result gets its source's modification time.
inline constexpr QLatin1String kKeepFileDatesSetting("KeepFileDates");
// What a run does with a PNG already at a result's name: "Replace", "Skip" or "Number".
inline constexpr QLatin1String kExistingSetting("Existing");
// The folder last chosen with "Add All File(s) In Folder".
inline constexpr QLatin1String kLastAddedFolderSetting("LastFolder");
// The folder last chosen with the "..." button.
inline constexpr QLatin1String kLastOutputFolderSetting("LastFolderDot");
// The scrambled list of the sample pictures.
inline constexpr QLatin1String kSampleListSetting("Snapshot");
// How many converters a run keeps going at once.
inline constexpr QLatin1String kJobsSetting("Jobs");

}  // namespace pelomar
