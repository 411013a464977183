#pragma once

// What the wizard's tests share: a scripted message box, a main() that runs a test class
// inside the real application object, and a private configuration and data home.

#include <QList>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "app/application.h"
#include "app/message_box.h"

namespace tessomar::app::test {

// Records every box the program shows and answers confirmations and questions from
// scripts (OK and "Sì" when a script is used up). A confirmation that does not wait is
// answered at once, or kept in Pending for the test to answer when HoldLater is set.
class TScriptedMessageBox : public TMessageBox {
public:
    struct TShown {
        TMsgIcon Icon;
        QString Title;
        QString Text;
    };

    void ShowMessage(const QString& text) override
    {
        Shown.push_back({TMsgIcon::miNone, {}, text});
    }
    void Show(TMsgIcon icon, const QString& title, const QString& text) override
    {
        Shown.push_back({icon, title, text});
    }
    bool Confirm(TMsgIcon icon, const QString& title, const QString& text) override
    {
        Shown.push_back({icon, title, text});
        return Answers.isEmpty() ? true : Answers.takeFirst();
    }
    void ConfirmLater(TMsgIcon icon, const QString& title, const QString& text,
                      std::function<void(bool)> answered) override
    {
        if (HoldLater) {
            Shown.push_back({icon, title, text});
            Pending.push_back(std::move(answered));
        } else {
            answered(Confirm(icon, title, text));
        }
    }
    TAnswer Question(const QString& title, const QString& text) override
    {
        Shown.push_back({TMsgIcon::miQuestion, title, text});
        return Questions.isEmpty() ? TAnswer::anYes : Questions.takeFirst();
    }

    // "text" for a plain box, "title: text" for a titled one.
    QStringList Texts() const
    {
        QStringList texts;
        for (const TShown& box : Shown)
            texts << (box.Title.isEmpty() ? box.Text : box.Title + ": " + box.Text);
        return texts;
    }

    QList<TShown> Shown;
    QList<bool> Answers;
    QList<TAnswer> Questions;
    bool HoldLater = false;
    QList<std::function<void(bool)>> Pending;
};

// A component of a window by its name; a missing one ends the test run.
template <class T>
T* Child(const QObject* window, const QString& name)
{
    T* child = window->findChild<T*>(name);
    if (!child) qFatal("no component %s", qPrintable(name));
    return child;
}

// Points the configuration and data directories at a temporary folder, so no test reads
// or writes the user's own files.
class TPrivateHome {
public:
    TPrivateHome()
    {
        qputenv("XDG_CONFIG_HOME", Dir.filePath("config").toUtf8());
        qputenv("XDG_DATA_HOME", Dir.filePath("data").toUtf8());
    }
    QString FilePath(const QString& name) const { return Dir.filePath(name); }

    QTemporaryDir Dir;
};

}  // namespace tessomar::app::test

#define TESSOMAR_APP_TEST_MAIN(TestClass)            \
    int main(int argc, char** argv)                  \
    {                                                \
        tessomar::app::TApplication app(argc, argv); \
        app.setAttribute(Qt::AA_Use96Dpi, true);     \
        TestClass test;                              \
        return QTest::qExec(&test, argc, argv);      \
    }
