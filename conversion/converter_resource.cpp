/*
 * Reads the converter program out of the Qt resource under a name that depends on the platform; if
 * the resource cannot be opened, the result is an empty byte array, which callers take to mean no
 * converter.
 */
#include "conversion/converter_resource.h"

#include <QFile>

namespace pelomar {

QString converterFileName() {
#ifdef _WIN32
    return QStringLiteral("pelomar-convert.exe");
#else
    return QStringLiteral("pelomar-convert");
#endif
}

QString ResourceConverterSource::resourcePath() {
    return QStringLiteral(":/converter/") + converterFileName();
}

QByteArray ResourceConverterSource::converterBytes() {
    QFile file(resourcePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

}  // namespace pelomar
