#include "support/settings_store.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>

namespace pelomar {

namespace {

// Values are grouped under the program's section.
QString keyPath(const QString& key) {
    return QLatin1String(kSettingsSection) + QLatin1Char('/') + key;
}

QString describe(QSettings::Status status, const QString& location) {
    switch (status) {
        case QSettings::AccessError:
            return QCoreApplication::translate(
                       "Settings", "The settings could not be saved to %1 (access denied)")
                .arg(location);
        case QSettings::FormatError:
            return QCoreApplication::translate("Settings", "The settings file %1 is damaged")
                .arg(location);
        case QSettings::NoError:
            break;
    }
    return QString();
}

}  // namespace

SettingsStore::SettingsStore() : m_settings(open()) {}

SettingsStore::SettingsStore(const QString& folder) : m_folder(folder), m_settings(open()) {}

std::unique_ptr<QSettings> SettingsStore::open() const {
    if (m_folder.isEmpty())
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QString::fromLatin1(kSettingsApplication),
                                           QString::fromLatin1(kSettingsSection));
    return std::make_unique<QSettings>(
        m_folder + QLatin1Char('/') + QLatin1String(kSettingsApplication) + QLatin1Char('/') +
            QLatin1String(kSettingsSection) + QStringLiteral(".conf"),
        QSettings::IniFormat);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::read(const QString& key, const QVariant& defaultValue) const {
    const QString path = keyPath(key);
    if (!m_settings->contains(path)) return defaultToText(defaultValue);
    return m_settings->value(path).toString();
}

bool SettingsStore::write(const QString& key, const QString& text, QString* error) {
    m_settings->setValue(keyPath(key), text);
    m_settings->sync();
    const QSettings::Status status = m_settings->status();
    if (status == QSettings::NoError) return true;
    if (error) *error = describe(status, location());
    // QSettings keeps reporting its first error for good; a fresh one starts from what is on
    // disk, so the next write can succeed once the place is writable again. The old one must
    // be gone first: while it lives, a new one for the same file shares its error.
    m_settings.reset();
    m_settings = open();
    return false;
}

std::optional<QString> SettingsStore::readIfPresent(const QString& key) const {
    const QString path = keyPath(key);
    if (!m_settings->contains(path)) return std::nullopt;
    return m_settings->value(path).toString();
}

QString SettingsStore::location() const {
    return m_settings->fileName();
}

std::optional<bool> textToBoolean(const QString& text) {
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) return false;

    // Plain decimal numbers only ("1", "-1", " 2.5"): no exponents, no hex, no "inf". Whether
    // one is zero shows in its digits, so no size of number can overflow the answer.
    static const QRegularExpression decimal(
        QStringLiteral(R"(^\s*[+-]?([0-9]+\.?[0-9]*|\.[0-9]+)\s*$)"));
    const QRegularExpressionMatch match = decimal.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QString digits = match.captured(1);
    return std::any_of(digits.begin(), digits.end(),
                       [](QChar c) { return c.isDigit() && c != QLatin1Char('0'); });
}

QString booleanToText(bool value) {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString defaultToText(const QVariant& value) {
    if (value.typeId() == QMetaType::Bool) return booleanToText(value.toBool());
    return value.toString();
}

}  // namespace pelomar
