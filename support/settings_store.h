// The per-user settings store: text values under one application and one section.
//
// Absent and empty differ: reading an absent key gives the caller's default turned into text,
// reading a key that holds the empty text gives the empty text. Every write goes to disk at once.
#pragma once

#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

class QSettings;

namespace pelomar {

inline constexpr char kSettingsApplication[] = "Kelvarin";
inline constexpr char kSettingsSection[] = "Pelomar";

class SettingsStore {
  public:
    // The store of the current user (the platform's native place).
    SettingsStore();
    // A store kept in the given folder (tests use a temporary one).
    explicit SettingsStore(const QString& folder);
    ~SettingsStore();

    // The default may be text, a number or a Boolean: 1 gives "1", false gives "False".
    QString read(const QString& key, const QVariant& defaultValue) const;
    // Returns false (with a description) when the value could not be stored.
    bool write(const QString& key, const QString& text, QString* error = nullptr);
    // The stored text, or empty when the key was never written.
    std::optional<QString> readIfPresent(const QString& key) const;

    // The file that holds the values.
    QString location() const;

  private:
    std::unique_ptr<QSettings> open() const;

    QString m_folder;  // empty for the store of the current user
    std::unique_ptr<QSettings> m_settings;
};

// "True"/"False" in any letter case, or a decimal number (zero is false); anything else is empty.
std::optional<bool> textToBoolean(const QString& text);
QString booleanToText(bool value);
// A default value as the store hands it back: text unchanged, numbers in decimal digits,
// Booleans as "True"/"False".
QString defaultToText(const QVariant& value);

}  // namespace pelomar
