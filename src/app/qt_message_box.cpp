/*
 * Shows the wizard's messages and questions as Qt message boxes. Run waits for the answer in a
 * nested event loop and returns the button, while ConfirmLater opens a box that lives on after the
 * call and answers through a callback.
 */
#include "app/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>

namespace tessomar::app {

namespace {

QMessageBox::Icon QtIcon(TMsgIcon icon)
{
    switch (icon) {
        case TMsgIcon::miNone:
            return QMessageBox::NoIcon;
        case TMsgIcon::miInformation:
            return QMessageBox::Information;
        case TMsgIcon::miWarning:
            return QMessageBox::Warning;
        case TMsgIcon::miError:
            return QMessageBox::Critical;
        case TMsgIcon::miQuestion:
            return QMessageBox::Question;
    }
    // Reached only by a value outside the enumeration.
    return QMessageBox::NoIcon;
}

// A box over the active window; its buttons in Italian through Qt's own translations.
QMessageBox* NewBox(TMsgIcon icon, const QString& title, const QString& text,
                    QMessageBox::StandardButtons buttons)
{
    auto* box = new QMessageBox(QtIcon(icon), title, text, buttons, QApplication::activeWindow());
    box->setTextFormat(Qt::PlainText);  // messages may quote user text such as "<b>"
    return box;
}

QMessageBox::StandardButton Run(TMsgIcon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons)
{
    // With no active window the box has no parent, so this pointer is what frees it.
    const std::unique_ptr<QMessageBox> box(NewBox(icon, title, text, buttons));
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

}  // namespace

void TQtMessageBox::ShowMessage(const QString& text)
{
    Run(TMsgIcon::miNone, title_, text, QMessageBox::Ok);
}

void TQtMessageBox::Show(TMsgIcon icon, const QString& title, const QString& text)
{
    Run(icon, title, text, QMessageBox::Ok);
}

bool TQtMessageBox::Confirm(TMsgIcon icon, const QString& title, const QString& text)
{
    // Esc counts as Cancel, so it gives false.
    return Run(icon, title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TQtMessageBox::ConfirmLater(TMsgIcon icon, const QString& title, const QString& text,
                                 std::function<void(bool)> answered)
{
    QMessageBox* box = NewBox(icon, title, text, QMessageBox::Ok | QMessageBox::Cancel);
    // The box outlives this call and nothing here keeps it, so it deletes itself once closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The box is also the context: if its window deletes it unanswered, the connection goes with
    // it and the callback is not run.
    QObject::connect(box, &QMessageBox::finished, box, [box, answered = std::move(answered)] {
        // Judged by the button pressed; anything but OK is told as false.
        answered(box->standardButton(box->clickedButton()) == QMessageBox::Ok);
    });
    // Returns at once, blocking input to the parent window but not the code that called.
    box->open();
}

TAnswer TQtMessageBox::Question(const QString& title, const QString& text)
{
    switch (Run(TMsgIcon::miQuestion, title, text,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
        case QMessageBox::Yes:
            return TAnswer::anYes;
        case QMessageBox::No:
            return TAnswer::anNo;
        // Takes in Cancel and Esc, so closing the box never counts as a "No".
        default:
            return TAnswer::anCancel;
    }
}

}  // namespace tessomar::app
