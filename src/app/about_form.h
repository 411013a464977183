#pragma once

#include <QDialog>
#include <QUrl>

namespace tessomar::app {

// The About window (`TForm2`): picture, name, version, maker and author, and two links
// that open in the desktop's web browser. Created once, hidden, and shown modally.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    static inline const QUrl kMakerUrl{QStringLiteral("https://orbel.example.org/")};
    static inline const QUrl kProductUrl{QStringLiteral("https://orbel.example.org/tessomar/")};

    explicit TForm2(QWidget* parent = nullptr);

    void Label2Click();
    void Label6Click();
};

}  // namespace tessomar::app
