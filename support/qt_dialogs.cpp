#include "support/qt_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace pelomar {

namespace {

// Message texts break lines with CR or CR LF, as the reports compose them; the box wants LF.
QString displayText(QString text) {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString boxTitle(const QString& title) {
    return title.isEmpty() ? QCoreApplication::applicationName() : title;
}

}  // namespace

void QtMessageBoxes::inform(const QString& title, const QString& text, Icon icon) {
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    boxTitle(title), displayText(text), QMessageBox::Ok, m_owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

bool QtMessageBoxes::askYesNo(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, boxTitle(title), displayText(text),
                    QMessageBox::Yes | QMessageBox::No, m_owner);
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

bool QtMessageBoxes::informOfferingFolder(const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, boxTitle(title), displayText(text), QMessageBox::Ok,
                    m_owner);
    box.setTextFormat(Qt::PlainText);
    QPushButton* open = box.addButton(QCoreApplication::translate("Dialogs", "Open Folder"),
                                      QMessageBox::ActionRole);
    box.exec();
    return box.clickedButton() == open;
}

QString QtFolderPicker::browseForFolder(const QString& prompt, const QString& startFolder) {
    const QString start = QFileInfo(startFolder).isDir() ? startFolder : QString();
    const QString chosen = QFileDialog::getExistingDirectory(
        m_owner, prompt, start, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (chosen.isEmpty()) {
        return {};
    }
    // A root keeps its separator; every other folder comes back without one.
    QString folder = QDir::toNativeSeparators(chosen);
    while (folder.size() > 1 && folder.endsWith(QDir::separator()) && !QDir(folder).isRoot()) {
        folder.chop(1);
    }
    return folder;
}

qsizetype pickedFilesLength(const QStringList& paths) {
    if (paths.isEmpty()) return 0;
    if (paths.size() == 1) return paths.front().size();
    const QString folder = QFileInfo(paths.front()).absolutePath();
    qsizetype length = folder.size();
    for (const QString& path : paths) {
        const QFileInfo picked(path);
        // Files can come from several folders (full paths typed in the name box, a
        // recent-files view): one from another folder than the first counts its full path.
        length += 1 + (picked.absolutePath() == folder ? picked.fileName().size()
                                                       : picked.absoluteFilePath().size());
    }
    return length;
}

OpenFileResult openFileResultFor(const QStringList& paths, qsizetype capacity) {
    OpenFileResult result;
    if (pickedFilesLength(paths) >= capacity) {
        result.tooManyFiles = true;
        return result;
    }
    for (const QString& path : paths) result.paths.append(QDir::toNativeSeparators(path));
    return result;
}

OpenFileResult QtOpenFileDialog::showOpen(const OpenFileRequest& request) {
    const QStringList paths =
        QFileDialog::getOpenFileNames(m_owner, request.title, QString(), request.filter);
    return openFileResultFor(paths, kCapacity);
}

void QtFolderOpener::openFolder(const QString& folder, QObject* context,
                                std::function<void()> failed) {
    // Qt's own way of opening a URL starts xdg-open and forgets it, so a folder that no program
    // took would go unnoticed: its exit status is the answer.
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (program.isEmpty()) {
        QTimer::singleShot(0, context, failed);
        return;
    }
    // No parent: destroying a QProcess ends its program, and xdg-open may stay with the file
    // manager it started until that is closed, also after this program has ended.
    auto* process = new QProcess;
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setProgram(program);
    // A file: URL, so no folder name can pass for an option.
    process->setArguments({QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded)});
    QObject::connect(process, &QProcess::finished, context,
                     [failed](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0) failed();
                     });
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [failed](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) failed();
                     });
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart) process->deleteLater();
                     });
    process->start();
}

}  // namespace pelomar
