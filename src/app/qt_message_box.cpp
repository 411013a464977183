#include "app/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>

namespace tessomar::app {

namespace {

QMessageBox::Icon QtIcon(TMsgIcon icon)
{
    switch (icon) {
        case TMsgIcon::None:
            return QMessageBox::NoIcon;
        case TMsgIcon::Information:
            return QMessageBox::Information;
        case TMsgIcon::Warning:
            return QMessageBox::Warning;
        case TMsgIcon::Error:
            return QMessageBox::Critical;
        case TMsgIcon::Question:
            return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButton Run(TMsgIcon icon, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons)
{
    QMessageBox box(QtIcon(icon), title, text, buttons, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);  // messages may quote user text such as "<b>"
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

}  // namespace

void TQtMessageBox::ShowMessage(const QString& text)
{
    Run(TMsgIcon::None, title_, text, QMessageBox::Ok);
}

void TQtMessageBox::Show(TMsgIcon icon, const QString& title, const QString& text)
{
    Run(icon, title, text, QMessageBox::Ok);
}

bool TQtMessageBox::Confirm(TMsgIcon icon, const QString& title, const QString& text)
{
    return Run(icon, title, text, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

}  // namespace tessomar::app
