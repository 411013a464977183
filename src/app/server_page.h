#pragma once

#include <QWidget>
#include <memory>

class QGroupBox;
class QPushButton;

namespace tessomar::dataset {
class TDataSet;
}
namespace tessomar::sdf {
class TDelimitedDataSet;
}
namespace tessomar::sql {
class TZConnection;
}

namespace tessomar::app {

class TDataSetModel;
class TDBComboBox;
class TDBEdit;
class TDBGrid;
class TDBNavigator;
class TMessageBox;

// The "Server" page (`TabSheet1`): the list of favourite connections (`dbsrv`) with its
// grid, edits and navigator, and the connection test. Whenever another record becomes
// current, and whenever the current one is saved, its settings are copied into the
// connection `ZConnection1`. A record saved or deleted is written to the list's file at
// once.
class TServerPage : public QWidget {
    Q_OBJECT
public:
    TServerPage(TMessageBox& messages, sql::TZConnection& connection, QWidget* parent = nullptr);
    ~TServerPage() override;

    QPushButton* BitBtn1() const { return bitBtn1_; }
    QPushButton* BitBtn8() const { return bitBtn8_; }
    sdf::TDelimitedDataSet& dbsrv() const { return *dbsrv_; }

    // Opens the connection list kept in `fileName`; a missing or blank file first gets
    // the column names and one SQLite connection to `defaultDatabase`.
    void OpenList(const QString& fileName, const QString& defaultDatabase);
    // Closes the list, writing it back when a record was posted or deleted.
    void CloseList();
    // Offers to save the edits of the record being worked on ("Sì" saves them, "No" drops
    // them) or to stay ("Annulla"): false when the user chose to stay. True at once when
    // no record is being edited.
    bool OfferToSave();
    // The control the keyboard starts from on this page.
    QWidget* FirstControl() const;
    // True when the list holds at least one connection.
    bool HasConnections() const;
    // The current connection's name in the list and its database.
    QString ConnectionName() const;
    QString DatabaseName() const;

    void dbsrvAfterScroll(dataset::TDataSet& dataset);
    void dbsrvAfterInsert(dataset::TDataSet& dataset);
    // Refuses a connection without a type, which no import could use.
    void dbsrvBeforePost(dataset::TDataSet& dataset);
    void dbsrvAfterPost(dataset::TDataSet& dataset);
    void dbsrvAfterDelete(dataset::TDataSet& dataset);
    void BitBtn8Click();

signals:
    // The test failed on an error of the connection list itself.
    void ConnectionTestFailed();

private:
    QGroupBox* BuildGroupBox();
    // Writes the list to its file now (atomically, owner-only).
    void SaveList();
    // dbsrvAfterScroll, a failure told as the connection's settings being unusable.
    void ApplyConnection(dataset::TDataSet& dataset);

    TMessageBox& messages_;
    sql::TZConnection& zConnection1_;
    std::unique_ptr<sdf::TDelimitedDataSet> dbsrv_;
    std::unique_ptr<TDataSetModel> gridModel_;
    QGroupBox* groupBox1_ = nullptr;
    TDBGrid* dbGrid2_ = nullptr;
    TDBEdit* dbEdit1_ = nullptr;
    TDBComboBox* dbComboBox1_ = nullptr;
    TDBNavigator* dbNavigator1_ = nullptr;
    QPushButton* bitBtn8_ = nullptr;
    QPushButton* bitBtn1_ = nullptr;
};

}  // namespace tessomar::app
