// What a converter said, turned into the reason the user reads. The converter only ever sees
// the run's temporary copies, so its lines name files and folders the user never had; every
// reason here names the user's own file instead, and says so when the temporary folder is full
// or refused the work.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace pelomar {

// The names behind one file of a converter's work.
struct ConverterFileNames {
    // The temporary copy the converter was given, and the PNG it writes beside it.
    QString temporarySource;
    QString temporaryResult;
    // The folder the converter worked in, and the run's private folder around it.
    QString workFolder;
    QString runFolder;
    // The temporary folder as the user knows it (TEMP, or the system's).
    QString temporaryRoot;
    // The user's file name, as the list shows it.
    QString userName;
};

// A converter's end, as far as the reason depends on it.
struct ConverterEnd {
    bool crashed = false;
    int exitCode = 0;
    QByteArray standardError;
};

// The reason for a failed conversion: the first line that is not a mere warning, about this
// file or about none of the files. A line with the converter's reason code gives the user's
// words for that code; any other line is shown as the converter wrote it, with every temporary
// name replaced by the user's.
QString converterFailureReason(const ConverterEnd& end, const ConverterFileNames& names);

// The reason for a failure to write into the temporary folder, given the system's error text.
QString temporaryFolderFailure(const QString& systemReason, const QString& temporaryRoot);

// Why a file failed, when the run itself finds it rather than the converter.
enum class RunFailure {
    SourceMissing,
    SourceUnreadable,
    SourceNotCopied,  // with the system's reason
    ConverterNotWritten,
    ConverterNotStarted,  // with the system's reason
    NoValidPng,
    OutputFolderMissing,
    ResultUnreadable,        // with the system's reason
    DestinationNotWritable,  // with the system's reason
    DestinationIsSource,
    DestinationReadOnly,
};
// The user's words for failure, followed by detail (the system's own text) where it takes one.
QString runFailureReason(RunFailure failure, const QString& detail = {});

// The note for a PNG whose data ended early: "data ended early: R of H rows decoded".
QString earlyEndReason(qint64 rows, qint64 height);

// The lines of one file among several given to one converter: those that begin with its name,
// and those that name no file of the batch at all.
QByteArray linesAbout(const QByteArray& standardError, const QString& file,
                      const QStringList& batch);
// The converter's line "FILE: data ended early: R of H rows decoded" for file, which it writes
// beside a PNG whose missing rows it filled: "data ended early: R of H rows decoded". Empty
// when file has no such line.
std::optional<QString> earlyEndOf(const QByteArray& standardError, const QString& file);
// The converter said this file failed (a line of its own that is more than a warning or the
// note that its data ended early).
bool saysFileFailed(const QByteArray& standardError, const QString& file);

}  // namespace pelomar
