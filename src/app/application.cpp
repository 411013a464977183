/*
 * Sets up the Qt application with its Italian texts and message boxes, and turns exceptions into
 * an error box. An error reaches HandleException from notify or from Guarded; ErrorMessage
 * extracts its text, WithFullStop ends it, and the current message box shows it.
 */
#include "app/application.h"

#include <QLibraryInfo>
#include <QLocale>

#include "app/qt_message_box.h"

namespace tessomar::app {

TApplication::TApplication(int& argc, char** argv)
    : QApplication(argc, argv),
      title_(kTitle),
      ownMessages_(std::make_unique<TQtMessageBox>(title_)),
      messages_(ownMessages_.get())
{
    // The wizard speaks Italian: the standard dialogs' buttons and texts too. Without the
    // translations installed they stay in English.
    if (qtItalian_.load(QLocale(QLocale::Italian), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtItalian_);
}

TApplication::~TApplication() = default;

TApplication* TApplication::Instance()
{
    return qobject_cast<TApplication*>(QCoreApplication::instance());
}

void TApplication::SetMessages(TMessageBox* messages)
{
    // Null goes back to the application's own boxes, so messages_ always has a target.
    messages_ = messages ? messages : ownMessages_.get();
}

void TApplication::HandleException(std::exception_ptr error)
{
    messages_->Show(TMsgIcon::miError, title_, WithFullStop(ErrorMessage(error)));
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        HandleException(std::current_exception());
        // False tells Qt that the receiver did not handle the event.
        return false;
    }
}

QString ErrorMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Errore sconosciuto");
    }
}

QString WithFullStop(const QString& message)
{
    // Only a full stop counts: "Errore!" becomes "Errore!." and an empty message becomes ".".
    return message.endsWith(u'.') ? message : message + u'.';
}

}  // namespace tessomar::app
