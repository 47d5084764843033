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
    QPushButton* open = box.addButton(QStringLiteral("Open Folder"), QMessageBox::ActionRole);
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

OpenFileResult openFileResultFor(const QStringList& paths, qsizetype capacity) {
    OpenFileResult result;
    if (paths.isEmpty()) {
        return result;
    }
    if (paths.size() == 1) {
        result.fileName = QDir::toNativeSeparators(paths.front());
    } else {
        const QString folder = QFileInfo(paths.front()).absolutePath();
        QString joined = QDir::toNativeSeparators(folder);
        for (const QString& path : paths) {
            const QFileInfo picked(path);
            joined += QChar(u'\0');
            // Files can come from several folders (full paths typed in the name box, a
            // recent-files view): one from another folder than the first keeps its full path.
            joined += picked.absolutePath() == folder
                          ? picked.fileName()
                          : QDir::toNativeSeparators(picked.absoluteFilePath());
        }
        result.fileName = joined;
    }
    if (result.fileName.size() >= capacity) {
        result.fileName.clear();
        result.bufferTooSmall = true;
    }
    return result;
}

OpenFileResult QtOpenFileDialog::showOpen(const OpenFileRequest& request) {
    // "Description|pattern|" becomes Qt's "Description (pattern)" form; the description
    // already names the pattern.
    const QStringList parts = request.filter.split(QLatin1Char('|'));
    const QString filter = parts.value(0);
    const QStringList paths =
        QFileDialog::getOpenFileNames(m_owner, request.title, request.fileName, filter);
    return openFileResultFor(paths, kBufferCapacity);
}

void QtFolderOpener::openFolder(const QString& folder) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

}  // namespace pelomar
