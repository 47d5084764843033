// The skin: a Qt style sheet kept in a file of the program folder, put on the window.
#pragma once

#include <QString>

class QWidget;

namespace pelomar {

class SkinFramework {
  public:
    // Reads the skin file. Fails, with a description, when the file cannot be read or holds
    // something other than text.
    bool loadSkin(const QString& skinFile, QString* error);

    // Puts the loaded skin on the window and its controls.
    void applyToWindow(QWidget* window) const;

    bool isLoaded() const { return m_loaded; }
    QString styleSheet() const { return m_styleSheet; }

  private:
    QString m_styleSheet;
    bool m_loaded = false;
};

}  // namespace pelomar
