#include "app/qt_message_box.h"

#include <QApplication>
#include <QMessageBox>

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
    Run(TMsgIcon::miNone, title_, text, QMessageBox::Ok);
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
