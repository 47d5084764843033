#include "support/qt_dialogs.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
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

void QtFolderOpener::openFolder(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace pelomar
