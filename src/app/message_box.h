#pragma once

#include <QString>

namespace tessomar::app {

enum class TMsgIcon { miNone, miInformation, miWarning, miError, miQuestion };

// Every dialog box the wizard shows goes through this interface, so the program shows
// real message boxes and the tests answer them from a script.
class TMessageBox {
public:
    virtual ~TMessageBox() = default;

    // A plain box: the text and one OK button.
    virtual void ShowMessage(const QString& text) = 0;
    // A titled box with an icon and one OK button.
    virtual void Show(TMsgIcon icon, const QString& title, const QString& text) = 0;
    // A titled box with OK and Cancel; true when the user chose OK.
    virtual bool Confirm(TMsgIcon icon, const QString& title, const QString& text) = 0;

    void Information(const QString& title, const QString& text)
    {
        Show(TMsgIcon::miInformation, title, text);
    }
    void Error(const QString& title, const QString& text) { Show(TMsgIcon::miError, title, text); }
};

}  // namespace tessomar::app
