#pragma once

#include <QWidget>

class QPushButton;

namespace tessomar::app {

class TMessageBox;

// The "Server" page (`TabSheet1`): the list of favourite connections and its test.
class TServerPage : public QWidget {
    Q_OBJECT
public:
    explicit TServerPage(TMessageBox& messages, QWidget* parent = nullptr);

    QPushButton* BitBtn1() const { return bitBtn1_; }
    QPushButton* BitBtn8() const { return bitBtn8_; }

    // Opens the connection list kept in `fileName`.
    void OpenList(const QString& fileName, const QString& defaultDatabase);
    // Closes the list, writing it back when a record was posted or deleted.
    void CloseList();
    // True when the list holds at least one connection.
    bool HasConnections() const;

private:
    TMessageBox& messages_;
    QPushButton* bitBtn8_;
    QPushButton* bitBtn1_;
};

}  // namespace tessomar::app
