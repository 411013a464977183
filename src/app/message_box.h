#pragma once

#include <QString>
#include <functional>

namespace tessomar::app {

enum class TMsgIcon { miNone, miInformation, miWarning, miError, miQuestion };

// The answers to a question offering "Sì", "No" and "Annulla".
enum class TAnswer { anYes, anNo, anCancel };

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
    // The same without waiting for the answer: the caller goes on (a copy keeps running,
    // the window is redrawn) and `answered` is told true for OK once the user chose. It
    // is never told when the box goes with its window unanswered.
    virtual void ConfirmLater(TMsgIcon icon, const QString& title, const QString& text,
                              std::function<void(bool)> answered) = 0;
    // A titled question with "Sì", "No" and "Annulla" (also Esc).
    virtual TAnswer Question(const QString& title, const QString& text) = 0;

    void Information(const QString& title, const QString& text)
    {
        Show(TMsgIcon::miInformation, title, text);
    }
    void Error(const QString& title, const QString& text) { Show(TMsgIcon::miError, title, text); }
};

}  // namespace tessomar::app
