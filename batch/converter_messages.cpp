/*
 * Turns what a converter wrote on standard error into the reason the user reads, naming the user's
 * file rather than the run's temporary copies. converterFailureReason takes the first line that is
 * not a warning, strips the temporary source's "NAME:" prefix and any "[code]" tag, then tries, in
 * order, a write failure inside the run's folders, the table of known codes, and finally the line
 * itself with temporary names replaced. Both tables only mark their texts for translation; each
 * lookup translates them in the "Run" context. linesAbout, earlyEndOf and saysFileFailed pick one
 * file's lines out of a converter given several files. earlyEndOf and saysFileFailed share one
 * early-end pattern, so a note that data ended early never counts as a failure.
 */
#include "batch/converter_messages.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "support/path_rules.h"

namespace pelomar {

namespace {

// The converter's lines that only warn; the line that states the failure is another one.
bool isWarningLine(const QString& line) {
    // Case-sensitive. Callers first remove the "FILE:" prefix and trim, so "warning:" must open
    // what remains.
    return line.startsWith(QStringLiteral("warning:"));
}

// Built once on first use. The pattern is anchored at both ends, so callers pass the text after
// "FILE:" already trimmed.
const QRegularExpression& earlyEndPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^data ended early: ([0-9]+) of ([0-9]+) rows decoded$"));
    return pattern;
}

// The converter's reason codes (it writes them when given --reason-codes) and the reason the
// user reads for each. For the codes marked detailed, what follows the first ": " of the
// converter's reason is the JPEG library's or the system's own message (which call the sandbox
// refused), worth keeping as it stands.
struct CodedReason {
    const char* code;
    const char* text;
    bool detailed;
};
// Looked up by exact code, first match wins; a code missing here makes reasonForCode return an
// empty string, and the caller falls back to the converter's own words.
constexpr CodedReason kCodedReasons[] = {
    {"empty", QT_TRANSLATE_NOOP("Run", "empty file"), false},
    {"not-jpeg", QT_TRANSLATE_NOOP("Run", "not a JPEG file"), false},
    {"truncated", QT_TRANSLATE_NOOP("Run", "the file ends too early"), false},
    {"damaged", QT_TRANSLATE_NOOP("Run", "damaged JPEG data"), true},
    {"unsupported", QT_TRANSLATE_NOOP("Run", "unsupported kind of JPEG"), true},
    {"too-large", QT_TRANSLATE_NOOP("Run", "the picture is too large to convert"), false},
    {"out-of-memory", QT_TRANSLATE_NOOP("Run", "not enough memory to convert it"), false},
    {"read-failed", QT_TRANSLATE_NOOP("Run", "cannot read it"), true},
    {"write-failed", QT_TRANSLATE_NOOP("Run", "cannot write the PNG"), false},
    {"refused", QT_TRANSLATE_NOOP("Run", "refused by the sandbox"), true},
    {"no-destination", QT_TRANSLATE_NOOP("Run", "its PNG has nowhere to go"), false},
    {"no-sandbox", QT_TRANSLATE_NOOP("Run", "cannot enter the sandbox"), true},
};

// The run's own reasons; those marked detailed are followed by the system's text.
struct RunReason {
    RunFailure failure;
    const char* text;
    bool detailed;
};
// A RunFailure value with no row here makes runFailureReason return an empty string.
constexpr RunReason kRunReasons[] = {
    {RunFailure::SourceMissing, QT_TRANSLATE_NOOP("Run", "source file missing"), false},
    {RunFailure::SourceUnreadable, QT_TRANSLATE_NOOP("Run", "source file cannot be read"), false},
    {RunFailure::SourceNotCopied, QT_TRANSLATE_NOOP("Run", "source file could not be copied"),
     true},
    {RunFailure::ConverterNotWritten, QT_TRANSLATE_NOOP("Run", "converter could not be written"),
     false},
    {RunFailure::ConverterNotStarted, QT_TRANSLATE_NOOP("Run", "converter could not be started"),
     true},
    {RunFailure::NoValidPng, QT_TRANSLATE_NOOP("Run", "converter wrote no valid PNG"), false},
    {RunFailure::OutputFolderMissing, QT_TRANSLATE_NOOP("Run", "output folder missing"), false},
    {RunFailure::ResultUnreadable, QT_TRANSLATE_NOOP("Run", "result cannot be read"), true},
    {RunFailure::DestinationNotWritable, QT_TRANSLATE_NOOP("Run", "destination cannot be written"),
     true},
    {RunFailure::DestinationIsSource, QT_TRANSLATE_NOOP("Run", "destination is the source file"),
     false},
    {RunFailure::DestinationReadOnly, QT_TRANSLATE_NOOP("Run", "destination is read-only"), false},
};

// A reason as the converter writes it with --reason-codes: "[not-jpeg] not a JPEG file".
struct TaggedReason {
    QString code;
    QString text;
};

TaggedReason splitCode(const QString& reason) {
    // The code may hold only lowercase letters and hyphens. "[not-jpeg] not a JPEG file" gives
    // code "not-jpeg" and text "not a JPEG file"; an untagged line gives an empty code and the
    // whole line as text.
    static const QRegularExpression pattern(QStringLiteral("^\\[([a-z-]+)\\] (.*)$"));
    const QRegularExpressionMatch match = pattern.match(reason);
    if (!match.hasMatch()) return {QString(), reason};
    return {match.captured(1), match.captured(2)};
}

// The user's words for a reason's code, with the converter's detail where it gives one; empty
// for a code this program does not know.
QString reasonForCode(const TaggedReason& reason) {
    for (const CodedReason& known : kCodedReasons) {
        if (reason.code != QLatin1String(known.code)) continue;
        const QString text = QCoreApplication::translate("Run", known.text);
        // Only the first ": " counts. "[read-failed] cannot read a.jpg: Permission denied" gives
        // "cannot read it: Permission denied". A detailed code with no ": " gives the plain text.
        const qsizetype colon = reason.text.indexOf(QStringLiteral(": "));
        if (!known.detailed || colon < 0) return text;
        return QCoreApplication::translate("Run", "%1: %2").arg(text, reason.text.mid(colon + 2));
    }
    return {};
}

QString noSpaceReason() {
    // This is the system's own wording for a full disk, in the local encoding, so it can be
    // compared with the reason the converter or a copy reports.
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

// The converter writes "cannot write PATH: reason" when its PNG cannot be written.
QString reasonForTemporaryWrite(const QString& line, const ConverterFileNames& names) {
    const QString prefix = QStringLiteral("cannot write ");
    if (!line.startsWith(prefix)) return {};
    const QString rest = line.mid(prefix.size());
    // The work folder is tried before the run folder. An empty folder is skipped, as its bare
    // separator would match any absolute path. "cannot write /run/w1/a.png: No space left on
    // device" passes "No space left on device" on.
    for (const QString& folder : {names.workFolder, names.runFolder}) {
        if (folder.isEmpty() || !rest.startsWith(folder + nativeSeparator())) continue;
        const qsizetype colon = rest.indexOf(QStringLiteral(": "), folder.size());
        // Without ": " the line is not treated as a temporary write, and the caller goes on to the
        // code table.
        if (colon < 0) return {};
        return temporaryFolderFailure(rest.mid(colon + 2), names.temporaryRoot);
    }
    return {};
}

}  // namespace

QString temporaryFolderFailure(const QString& systemReason, const QString& temporaryRoot) {
    // Only the ENOSPC text, in any letter case, gives the "no space" wording. Any other text, a
    // quota error included, is quoted after "refused the work".
    if (systemReason.compare(noSpaceReason(), Qt::CaseInsensitive) == 0)
        return QCoreApplication::translate("Run", "no space left in the temporary folder %1")
            .arg(temporaryRoot);
    return QCoreApplication::translate("Run", "the temporary folder %1 refused the work: %2")
        .arg(temporaryRoot, systemReason);
}

QString runFailureReason(RunFailure failure, const QString& detail) {
    for (const RunReason& known : kRunReasons) {
        if (known.failure != failure) continue;
        const QString text = QCoreApplication::translate("Run", known.text);
        // Detail is dropped for reasons not marked detailed. A detailed reason with empty detail
        // still ends in ": ".
        if (!known.detailed) return text;
        return QCoreApplication::translate("Run", "%1: %2").arg(text, detail);
    }
    return {};
}

QString earlyEndReason(qint64 rows, qint64 height) {
    // A JPEG is at most 65535 rows high; the count only picks the plural form.
    const int count = height > INT_MAX ? INT_MAX : static_cast<int>(height);
    return QCoreApplication::translate("Run", "data ended early: %1 of %n rows decoded", nullptr,
                                       count)
        .arg(rows);
}

QString converterFailureReason(const ConverterEnd& end, const ConverterFileNames& names) {
    // A crash is reported before standard error is read at all.
    if (end.crashed) return QCoreApplication::translate("Run", "converter crashed");
    const QString prefix = names.temporarySource + QStringLiteral(":");
    QString line;
    const QStringList lines = QString::fromUtf8(end.standardError).split(QLatin1Char('\n'));
    for (const QString& candidate : lines) {
        // trimmed() also drops a '\r', so lines ending in CRLF compare the same.
        line = candidate.trimmed();
        if (line.startsWith(prefix)) line = line.mid(prefix.size()).trimmed();
        if (!line.isEmpty() && !isWarningLine(line)) break;
        // Clearing here leaves line empty when no line qualifies and the loop runs out without a
        // break.
        line.clear();
    }
    if (!line.isEmpty()) {
        const TaggedReason tagged = splitCode(line);
        line = tagged.text;
        // Checked before the code table, so a failed write into the run's folders is reported as
        // the temporary folder's problem, whatever code the line carries.
        const QString temporary = reasonForTemporaryWrite(line, names);
        if (!temporary.isEmpty()) return temporary;
        if (const QString known = reasonForCode(tagged); !known.isEmpty()) return known;
        // Any other mention of the temporary files means the user's file.
        for (const QString& name : {names.temporaryResult, names.temporarySource})
            if (!name.isEmpty()) line.replace(name, names.userName);
        for (const QString& folder : {names.workFolder, names.runFolder})
            if (!folder.isEmpty()) line.replace(folder + nativeSeparator(), QString());
        return line;
    }
    // With no usable line, a nonzero exit code is named; exit 0 gives "wrote no result".
    if (end.exitCode != 0)
        return QCoreApplication::translate("Run", "converter failed with exit code %1")
            .arg(end.exitCode);
    return QCoreApplication::translate("Run", "converter wrote no result");
}

QByteArray linesAbout(const QByteArray& standardError, const QString& file,
                      const QStringList& batch) {
    QByteArray lines;
    for (const QByteArray& line : standardError.split('\n')) {
        const QString text = QString::fromUtf8(line);
        const auto namesFile = [&](const QString& name) {
            return text.startsWith(name + QLatin1Char(':'));
        };
        // A line is kept when it names this file or names no file of the batch. With an empty
        // batch every line is kept. Input ending in '\n' yields a final empty segment, kept as one
        // more "\n".
        if (namesFile(file) || std::none_of(batch.begin(), batch.end(), namesFile))
            lines += line + '\n';
    }
    return lines;
}

std::optional<QString> earlyEndOf(const QByteArray& standardError, const QString& file) {
    const QString prefix = file + QLatin1Char(':');
    for (const QByteArray& line : standardError.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (!text.startsWith(prefix)) continue;
        const QRegularExpressionMatch match =
            earlyEndPattern().match(text.mid(prefix.size()).trimmed());
        if (match.hasMatch())
            return earlyEndReason(match.captured(1).toLongLong(), match.captured(2).toLongLong());
    }
    return std::nullopt;
}

bool saysFileFailed(const QByteArray& standardError, const QString& file) {
    const QString prefix = file + QLatin1Char(':');
    for (const QByteArray& line : standardError.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (!text.startsWith(prefix)) continue;
        const QString said = text.mid(prefix.size()).trimmed();
        // Any line of this file's own that is neither a warning nor the early-end note means
        // failure, even one with nothing after the prefix.
        if (!isWarningLine(said) && !earlyEndPattern().match(said).hasMatch()) return true;
    }
    return false;
}

}  // namespace pelomar
