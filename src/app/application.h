#pragma once

#include <QApplication>
#include <QTranslator>
#include <exception>
#include <memory>

#include "app/message_box.h"

namespace tessomar::app {

// The application object: its title, its message boxes, Qt's own texts in Italian whatever
// the system's language, and the general error handler that shows every error no handler
// of the wizard caught.
class TApplication : public QApplication {
    Q_OBJECT
public:
    static inline const QString kTitle = QStringLiteral("Orbel Tessomar");

    TApplication(int& argc, char** argv);
    ~TApplication() override;

    static TApplication* Instance();

    const QString& Title() const { return title_; }
    TMessageBox& Messages() const { return *messages_; }
    // Replaces the message boxes (tests answer them from a script); not owned.
    void SetMessages(TMessageBox* messages);

    // Shows the error box: the message, with a full stop added when it lacks one, and one
    // button, OK, that closes it. The program goes on as the failed handler left it; it
    // ends only when the user quits.
    void HandleException(std::exception_ptr error);

    // The last resort for errors escaping an event handler. Qt's own frames are built
    // without exception support and skip their clean-up when an error passes through
    // them, so the wizard's handlers run inside Guarded and never let one escape.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString title_;
    QTranslator qtItalian_;
    std::unique_ptr<TMessageBox> ownMessages_;
    TMessageBox* messages_;
};

// The text of an error as the error box shows it.
QString ErrorMessage(std::exception_ptr error);
// The message with a full stop added when it does not end with one.
QString WithFullStop(const QString& message);

// Runs a handler; whatever it throws goes to the general error handler.
template <class Fn>
void Guarded(Fn&& handler) noexcept
{
    try {
        handler();
    } catch (...) {
        TApplication::Instance()->HandleException(std::current_exception());
    }
}

}  // namespace tessomar::app
