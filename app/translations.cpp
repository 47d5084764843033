#include "app/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pelomar {

bool installTranslations(QCoreApplication& app, const QLocale& locale, const QString& folder) {
    auto* own = new QTranslator(&app);
    // Tries each of the locale's languages in turn (de_AT, then de, ...); English needs none.
    if (!own->load(locale, QStringLiteral("pelomar"), QStringLiteral("_"), folder) ||
        !QCoreApplication::installTranslator(own)) {
        delete own;
        return false;
    }
    // Qt's own texts (the buttons of its dialogs) for the language just found, when installed.
    auto* qt = new QTranslator(&app);
    if (qt->load(QLocale(own->language()), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return true;
}

}  // namespace pelomar
