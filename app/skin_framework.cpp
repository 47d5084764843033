/*
 * Reads a skin file as UTF-8 text into the style sheet this object holds, and puts that sheet on a
 * window once a load has succeeded. A failed load leaves the earlier sheet and the loaded flag as
 * they were.
 */
#include "app/skin_framework.h"

#include <QFile>
#include <QStringDecoder>
#include <QWidget>

namespace pelomar {

bool SkinFramework::loadSkin(const QString& skinFile, QString* error) {
    QFile file(skinFile);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Cannot read the skin file %1: %2")
                         .arg(skinFile, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    // A NUL byte is valid UTF-8, so it is checked for apart from the decoder's errors.
    if (decoder.hasError() || bytes.contains('\0')) {
        if (error) *error = QStringLiteral("The skin file %1 is not a text file").arg(skinFile);
        return false;
    }
    m_styleSheet = text;
    m_loaded = true;
    return true;
}

void SkinFramework::applyToWindow(QWidget* window) const {
    if (window && m_loaded) {
        window->setStyleSheet(m_styleSheet);
    }
}

}  // namespace pelomar
