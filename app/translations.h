#pragma once

#include <QLocale>
#include <QString>

class QCoreApplication;

namespace pelomar {

// Where the program's own translations are kept: built into the program.
inline constexpr char kTranslationsFolder[] = ":/i18n";

// Installs the program's translation for the first of the locale's languages that has one, and
// Qt's own for the same language when the system has it. A language without a translation, or a
// translation file that is missing or unreadable, leaves the texts in English and says nothing.
// Returns whether the program's translation was installed.
bool installTranslations(QCoreApplication& app, const QLocale& locale,
                         const QString& folder = QString::fromLatin1(kTranslationsFolder));

}  // namespace pelomar
