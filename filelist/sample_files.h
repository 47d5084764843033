// The sample pictures beside the program: recorded once into the setting "Snapshot" (scrambled)
// and read back when the user asks for them.
#pragma once

#include <QString>
#include <QStringList>

namespace pelomar {

class SettingsStore;

inline constexpr char kSampleKey[] = "tarnwick";

// Both work on the bytes of the text's UTF-8 form; the scrambled text holds one Latin-1
// character per byte (1 to 255, never 0). No length limit.
QString scrambleText(const QString& text, const QString& key);
QString unscrambleText(const QString& text, const QString& key);

// The program folder followed by "/Samples".
QString samplesFolder(const QString& programFolder);

// The full paths of the accessible files in the samples folder, in listing order, joined by
// "|"; empty when there are none (or no samples folder).
QString sampleListText(const QString& programFolder);

// Stores the scrambled sample list as "Snapshot". False (with a description) when the store
// could not be written.
bool recordSampleFiles(SettingsStore& store, const QString& programFolder,
                       QString* error = nullptr);

// True once a non-empty sample list is stored; until then every start records it again.
bool isSampleListRecorded(const SettingsStore& store);

// The paths of a stored (scrambled) sample list, in order, exactly as recorded. An empty text
// gives none.
QStringList samplePathsFromSnapshot(const QString& scrambled);

// The recorded sample paths; none while "Snapshot" was never written.
QStringList recordedSamplePaths(const SettingsStore& store);

}  // namespace pelomar
