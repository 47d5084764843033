#include "batch/converter_messages.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "support/path_rules.h"

namespace pelomar {

namespace {

// The converter's lines that only warn; the line that states the failure is another one.
bool isWarningLine(const QString& line) {
    return line.startsWith(QStringLiteral("warning:"));
}

const QRegularExpression& earlyEndPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^data ended early: ([0-9]+) of ([0-9]+) rows decoded$"));
    return pattern;
}

QString noSpaceReason() {
    return QString::fromLocal8Bit(std::strerror(ENOSPC));
}

// The converter writes "cannot write PATH: reason" when its PNG cannot be written.
QString reasonForTemporaryWrite(const QString& line, const ConverterFileNames& names) {
    const QString prefix = QStringLiteral("cannot write ");
    if (!line.startsWith(prefix)) return {};
    const QString rest = line.mid(prefix.size());
    for (const QString& folder : {names.workFolder, names.runFolder}) {
        if (folder.isEmpty() || !rest.startsWith(folder + nativeSeparator())) continue;
        const qsizetype colon = rest.indexOf(QStringLiteral(": "), folder.size());
        if (colon < 0) return {};
        return temporaryFolderFailure(rest.mid(colon + 2), names.temporaryRoot);
    }
    return {};
}

}  // namespace

QString temporaryFolderFailure(const QString& systemReason, const QString& temporaryRoot) {
    if (systemReason.compare(noSpaceReason(), Qt::CaseInsensitive) == 0)
        return QCoreApplication::translate("Run", "no space left in the temporary folder %1")
            .arg(temporaryRoot);
    return QCoreApplication::translate("Run", "the temporary folder %1 refused the work: %2")
        .arg(temporaryRoot, systemReason);
}

QString converterFailureReason(const ConverterEnd& end, const ConverterFileNames& names) {
    if (end.crashed) return QCoreApplication::translate("Run", "converter crashed");
    const QString prefix = names.temporarySource + QStringLiteral(":");
    QString line;
    const QStringList lines = QString::fromUtf8(end.standardError).split(QLatin1Char('\n'));
    for (const QString& candidate : lines) {
        line = candidate.trimmed();
        if (line.startsWith(prefix)) line = line.mid(prefix.size()).trimmed();
        if (!line.isEmpty() && !isWarningLine(line)) break;
        line.clear();
    }
    if (!line.isEmpty()) {
        const QString temporary = reasonForTemporaryWrite(line, names);
        if (!temporary.isEmpty()) return temporary;
        // Any other mention of the temporary files means the user's file.
        for (const QString& name : {names.temporaryResult, names.temporarySource})
            if (!name.isEmpty()) line.replace(name, names.userName);
        for (const QString& folder : {names.workFolder, names.runFolder})
            if (!folder.isEmpty()) line.replace(folder + nativeSeparator(), QString());
        return line;
    }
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
            return QStringLiteral("data ended early: %1 of %2 rows decoded")
                .arg(match.captured(1), match.captured(2));
    }
    return std::nullopt;
}

bool saysFileFailed(const QByteArray& standardError, const QString& file) {
    const QString prefix = file + QLatin1Char(':');
    for (const QByteArray& line : standardError.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (!text.startsWith(prefix)) continue;
        const QString said = text.mid(prefix.size()).trimmed();
        if (!isWarningLine(said) && !earlyEndPattern().match(said).hasMatch()) return true;
    }
    return false;
}

}  // namespace pelomar
