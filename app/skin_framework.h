// The skin: a Qt style sheet kept in a file of the program folder, put on the window.
#pragma once

#include <QString>

class QWidget;

namespace pelomar {

class SkinFramework {
public:
    // Reads the skin file. Fails, with a description, when the file cannot be read or holds
    // something other than text.
    bool loadSkin(const QString& skinFile, const QString& iniFileName, QString* error);

    int options() const { return m_options; }
    void setOptions(int options) { m_options = options; }
    // Skin the window frame as well as the client area.
    void setApplyFrameSkin(bool on) { m_applyFrameSkin = on; }
    // Skin the standard controls inside the window.
    void setApplyControlSkin(bool on) { m_applyControlSkin = on; }
    bool applyFrameSkin() const { return m_applyFrameSkin; }
    bool applyControlSkin() const { return m_applyControlSkin; }

    // Puts the loaded skin on the window and its controls.
    void applyToWindow(QWidget* window) const;

    bool isLoaded() const { return m_loaded; }
    QString styleSheet() const { return m_styleSheet; }

private:
    QString m_styleSheet;
    bool m_loaded = false;
    int m_options = 0;
    bool m_applyFrameSkin = false;
    bool m_applyControlSkin = false;
};

}  // namespace pelomar
