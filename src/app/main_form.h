#pragma once

#include <QMainWindow>
#include <memory>

#include "app/import_steps.h"

class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace tessomar::sql {
class TZConnection;
}

namespace tessomar::app {

class TDestinationPage;
class TForm2;
class TImportPage;
class TMessageBox;
class TServerPage;
class TSourcePage;
class TStatusPanel;

// The main window (`TForm1`): the four wizard pages, the gates between them, the menu and
// the status line. Each page's work lives in its page class; this window only moves
// between them, takes the keyboard to each page (Enter presses the page's forward button)
// and stops a running import when asked to ("Annulla", Esc, or closing the window).
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // The pages in their order.
    enum TPageIndex { piServer, piSource, piDestination, piImport };

    // `serversFile` is the connection list's file; `defaultDatabase` the SQLite file of the
    // connection a new list starts with.
    TForm1(TMessageBox& messages, QString serversFile, QString defaultDatabase,
           QWidget* parent = nullptr);
    ~TForm1() override;

    QTabWidget* PageControl1() const { return pageControl1_; }
    TServerPage* TabSheet1() const { return tabSheet1_; }
    TSourcePage* TabSheet2() const { return tabSheet2_; }
    TDestinationPage* TabSheet3() const { return tabSheet3_; }
    TImportPage* TabSheet4() const { return tabSheet4_; }
    TStatusPanel* MsgPanel() const { return msgPanel_; }
    QPlainTextEdit* Memo1() const { return memo1_; }
    TForm2* Form2() const { return form2_; }
    sql::TZConnection& ZConnection1() const { return *zConnection1_; }

    // The import work of the last pages; by default the window's own import from the
    // table chosen on "Sorgente". Not owned; null: leaving "Destinazione" only checks that
    // a table name was given.
    void SetImportSteps(TImportSteps* steps) { importSteps_ = steps; }
    // Shows "Sorgente" with the table `fileName` chosen, as the wizard started with a file
    // does; a relative name is taken from the current folder.
    void OpenSourceFile(const QString& fileName);

    void BitBtn1Click();
    void BitBtn2Click();
    void BitBtn3Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn9Click();
    void TabSheet2Show();
    void TabSheet3Show();
    void TabSheet4Show();
    void MenuItem3Click();
    void MenuItem4Click();
    // "Annulla" while an import runs: stops it once the batch being sent is committed.
    void BitBtn10Click();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void BuildMenu();
    void ConnectHandlers();
    // Shows a page; arriving at another page than the current one runs its gate, as a
    // tab click does.
    void ShowPage(int page);
    // Shows a page without running its gate.
    void SwitchTo(int page);
    // The one place the gates run: TabSheet2Show, TabSheet3Show, TabSheet4Show. Arriving
    // on another page than "Server" first offers to save edits left there.
    void RunGate(int page);
    // Offers to save the edits left on "Server"; false, back on "Server", when the user
    // stays there or the edits cannot be saved.
    bool LeaveServerPage();
    // Asks, without stopping the copy meanwhile, whether to stop the import and quit.
    void AskToQuitDuringImport();
    // Puts the keyboard on the page's first control, or its forward button when it is
    // ready to be pressed.
    void FocusPage(int page);
    // The button that takes the page forward: "Avanti", or "Importa" on the last page.
    QPushButton* ForwardButton(int page) const;
    // Runs the copy with the pages disabled; true when it ran to its end.
    bool RunImport();
    // Lists on "Destinazione" the columns the import would create.
    void ShowDestinationColumns();
    // What the pages say the import is to do.
    TWizardRequest ImportRequest() const;
    // The gate of "Destinazione": false, after sending the user back to "Sorgente", when
    // no table with records has been chosen or its filter cannot be used.
    bool SourceChosen();
    void CloseConnectionList();

    TMessageBox& messages_;
    QString serversFile_;
    QString defaultDatabase_;
    std::unique_ptr<sql::TZConnection> zConnection1_;
    QTabWidget* pageControl1_;
    TServerPage* tabSheet1_;
    TSourcePage* tabSheet2_;
    TDestinationPage* tabSheet3_;
    TImportPage* tabSheet4_;
    QPlainTextEdit* memo1_;
    TStatusPanel* msgPanel_;
    TForm2* form2_ = nullptr;
    std::unique_ptr<TImportSteps> ownImportSteps_;
    TImportSteps* importSteps_ = nullptr;
    bool importing_ = false;
    // The user asked to close the window while an import ran: it closes when the copy stops.
    bool closeAfterImport_ = false;
    // The question whether to stop the import and quit is open.
    bool quitAsked_ = false;
};

}  // namespace tessomar::app
