#pragma once

#include "app/message_box.h"

namespace tessomar::app {

// The message boxes of the running program, shown modally over the active window.
// Plain boxes carry the application title.
class TQtMessageBox : public TMessageBox {
public:
    explicit TQtMessageBox(QString applicationTitle) : title_(std::move(applicationTitle)) {}

    void ShowMessage(const QString& text) override;
    void Show(TMsgIcon icon, const QString& title, const QString& text) override;
    bool Confirm(TMsgIcon icon, const QString& title, const QString& text) override;
    void ConfirmLater(TMsgIcon icon, const QString& title, const QString& text,
                      std::function<void(bool)> answered) override;
    TAnswer Question(const QString& title, const QString& text) override;

private:
    QString title_;
};

}  // namespace tessomar::app
