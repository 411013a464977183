/*
 * Leads the user through the four wizard pages and runs the import they describe. ShowPage and tab
 * clicks pass through RunGate, which may send the user back to an earlier page, while SwitchTo
 * changes the page and runs no gate. The pages hold the user's choices, and ImportRequest collects
 * them afresh each time the import steps need them. BitBtn5Click checks and prepares the import,
 * then BitBtn7Click copies through RunImport. The copy runs inside that click handler, so
 * importing_, closeAfterImport_ and quitAsked_ settle what happens when the window is asked to
 * close meanwhile.
 */
#include "app/main_form.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/about_form.h"
#include "app/application.h"
#include "app/count_text.h"
#include "app/destination_page.h"
#include "app/import_page.h"
#include "app/import_steps.h"
#include "app/message_box.h"
#include "app/server_page.h"
#include "app/source_page.h"
#include "app/status_panel.h"
#include "app/wizard_import.h"
#include "sql/zconnection.h"

namespace tessomar::app {

namespace {

constexpr int kWidth = 688;
// Height of the area below the menu bar; the constructor adds the menu bar's own height to it.
constexpr int kClientHeight = 501;

// Connects a signal to a handler of the wizard; what the handler throws goes to the
// general error handler.
template <class Sender, class Signal, class Handler>
void OnSignal(Sender* sender, Signal signal, QObject* context, Handler handler)
{
    // The handler takes no arguments, so what the signal carries, such as the checked state of
    // clicked, is dropped. Guarded keeps exceptions from passing through Qt's event dispatch.
    QObject::connect(sender, signal, context, [handler] { Guarded(handler); });
}

}  // namespace

// Members are built in the order the header declares them, so zConnection1_ exists before the
// server page receives a reference to it. The widgets start without a parent and get one when they
// enter the tabs and the layout below.
TForm1::TForm1(TMessageBox& messages, QString serversFile, QString defaultDatabase, QWidget* parent)
    : QMainWindow(parent),
      messages_(messages),
      serversFile_(std::move(serversFile)),
      defaultDatabase_(std::move(defaultDatabase)),
      zConnection1_(std::make_unique<sql::TZConnection>()),
      pageControl1_(new QTabWidget),
      tabSheet1_(new TServerPage(messages, *zConnection1_)),
      tabSheet2_(new TSourcePage(messages)),
      tabSheet3_(new TDestinationPage),
      tabSheet4_(new TImportPage),
      memo1_(new QPlainTextEdit),
      msgPanel_(new TStatusPanel)
{
    setObjectName("TForm1");
    setWindowTitle("Tessomar");
    BuildMenu();

    pageControl1_->setObjectName("PageControl1");
    pageControl1_->addTab(tabSheet1_, "Server");
    pageControl1_->addTab(tabSheet2_, "Sorgente");
    pageControl1_->addTab(tabSheet3_, "Destinazione");
    pageControl1_->addTab(tabSheet4_, "Importazione");
    memo1_->setObjectName("Memo1");
    memo1_->hide();

    auto* client = new QWidget;
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch of 1 gives spare height to the pages; memo1_ takes no room while it is hidden.
    layout->addWidget(pageControl1_, 1);
    layout->addWidget(memo1_);
    layout->addWidget(msgPanel_);
    setCentralWidget(client);
    resize(kWidth, kClientHeight + menuBar()->sizeHint().height());

    // Needs the pages and panels above, since it is handed references to their boxes. It is
    // declared after zConnection1_, so it is destroyed first, while its connection still exists.
    ownImportSteps_ = std::make_unique<TWizardImport>(
        *zConnection1_, tabSheet2_->sdfdataset1(),
        TImportViews{*msgPanel_, *tabSheet3_->Memo2(), *memo1_, *tabSheet4_->Memo3()}, messages);
    // The pointer used everywhere else; SetImportSteps may replace it, while ownImportSteps_ keeps
    // owning the default.
    importSteps_ = ownImportSteps_.get();
    // Must follow the addTab calls: adding the first tab makes it current and emits
    // currentChanged, which would run a gate on a half-built window.
    ConnectHandlers();
    // A connection list that fails to open is reported and the window still comes up; thrown
    // further, the error would abort the construction.
    Guarded([this] { FormCreate(); });
    form2_ = new TForm2(this);
}

// The base class deletes the pages only after the members, zConnection1_ among them, are gone, so
// the list is closed here while both exist. After a normal close this is the second call,
// following the one in closeEvent.
TForm1::~TForm1() { CloseConnectionList(); }

void TForm1::BuildMenu()
{
    auto* menuItem1 = menuBar()->addMenu("&File");
    menuItem1->setObjectName("MenuItem1");
    auto* menuItem4 = menuItem1->addAction("&Esci");
    menuItem4->setObjectName("MenuItem4");
    menuItem4->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    OnSignal(menuItem4, &QAction::triggered, this, [this] { MenuItem4Click(); });

    auto* menuItem2 = menuBar()->addMenu("&?");
    menuItem2->setObjectName("MenuItem2");
    auto* menuItem3 = menuItem2->addAction("&Informazioni");
    menuItem3->setObjectName("MenuItem3");
    OnSignal(menuItem3, &QAction::triggered, this, [this] { MenuItem3Click(); });
}

void TForm1::ConnectHandlers()
{
    OnSignal(tabSheet1_->BitBtn1(), &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    OnSignal(tabSheet2_->BitBtn2(), &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    OnSignal(tabSheet2_->BitBtn3(), &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    OnSignal(tabSheet3_->BitBtn4(), &QPushButton::clicked, this, [this] { BitBtn4Click(); });
    OnSignal(tabSheet3_->BitBtn5(), &QPushButton::clicked, this, [this] { BitBtn5Click(); });
    OnSignal(tabSheet4_->BitBtn6(), &QPushButton::clicked, this, [this] { BitBtn6Click(); });
    OnSignal(tabSheet4_->BitBtn7(), &QPushButton::clicked, this, [this] { BitBtn7Click(); });
    OnSignal(tabSheet4_->BitBtn9(), &QPushButton::clicked, this, [this] { BitBtn9Click(); });
    OnSignal(msgPanel_->BitBtn10(), &QPushButton::clicked, this, [this] { BitBtn10Click(); });
    connect(tabSheet1_, &TServerPage::ConnectionTestFailed, tabSheet3_->Edit1(), &QLineEdit::clear);
    connect(tabSheet2_, &TSourcePage::RecordCountChanged, this, [this](int count) {
        // A range of 0 to 0 would make the bar a busy indicator.
        msgPanel_->ProgressBar1()->setRange(0, std::max(count, 1));
        msgPanel_->ProgressBar1()->setValue(0);
    });
    // A tab the user clicks runs the gate of its page.
    connect(pageControl1_, &QTabWidget::currentChanged, this,
            [this](int index) { Guarded([this, index] { RunGate(index); }); });
}

void TForm1::FormCreate()
{
    // The first tab is already current, so ShowPage returns at once and runs no gate.
    ShowPage(piServer);
    tabSheet1_->OpenList(serversFile_, defaultDatabase_);
    FocusPage(piServer);
}

void TForm1::SwitchTo(int page)
{
    // Switching here is no tab click: the page's gate is the caller's to run.
    const QSignalBlocker quiet(pageControl1_);
    // Only the tab widget's own signals are held back; its inner tab bar and page stack still
    // change together.
    pageControl1_->setCurrentIndex(page);
}

void TForm1::ShowPage(int page)
{
    // Asking for the current page runs no gate and moves no focus.
    if (pageControl1_->currentIndex() == page) return;
    // The page changes before its gate runs, as with a tab click, so a gate that refuses must
    // itself switch back.
    SwitchTo(page);
    RunGate(page);
}

void TForm1::RunGate(int page)
{
    // Asked on the way to each page but "Server", whichever page the user comes from. On false the
    // user is already back on "Server", so the target's own gate is skipped.
    if (page != piServer && !LeaveServerPage()) return;
    switch (page) {
        case piSource:
            TabSheet2Show();
            break;
        case piDestination:
            TabSheet3Show();
            break;
        case piImport:
            TabSheet4Show();
            break;
        default:
            break;
    }
    // The gate may have moved the user, so the current index is read again. Example: a click on
    // "Destinazione" (2) with no source chosen ends on "Sorgente" (1), and that page gets the
    // focus.
    FocusPage(pageControl1_->currentIndex());
}

bool TForm1::LeaveServerPage()
{
    bool left = false;
    try {
        left = tabSheet1_->OfferToSave();
    } catch (...) {
        // Edits that cannot be saved wait on their page to be mended.
        SwitchTo(piServer);
        // Rethrown so that RunGate stops before the page's gate and the caller's Guarded reports
        // the error.
        throw;
    }
    if (!left) {
        SwitchTo(piServer);
        FocusPage(piServer);
    }
    return left;
}

// Shared by FocusPage and the Enter key, so both agree on which button goes forward.
QPushButton* TForm1::ForwardButton(int page) const
{
    switch (page) {
        case piServer:
            return tabSheet1_->BitBtn1();
        case piSource:
            return tabSheet2_->BitBtn3();
        case piDestination:
            return tabSheet3_->BitBtn5();
        default:
            return tabSheet4_->BitBtn7();
    }
}

void TForm1::FocusPage(int page)
{
    QWidget* first = nullptr;
    switch (page) {
        case piServer:
            first = tabSheet1_->FirstControl();
            break;
        case piSource:
            first = tabSheet2_->FirstControl();
            break;
        case piDestination:
            first = tabSheet3_->Edit1();
            break;
        default:
            first = tabSheet4_->BitBtn9();
            break;
    }
    QPushButton* forward = ForwardButton(page);
    // On the last page the forward button is the ready import; elsewhere the page's first
    // control, since Enter goes forward from there anyway.
    (page == piImport && forward->isEnabled() ? forward : first)->setFocus();
}

// A snapshot of the pages at the moment of the call; later edits do not reach a request already
// made.
TWizardRequest TForm1::ImportRequest() const
{
    TWizardRequest request;
    request.ConnectionName = tabSheet1_->ConnectionName();
    request.Database = tabSheet1_->DatabaseName();
    request.Import.SourceFile = tabSheet2_->FileName().toStdString();
    request.Import.CodePage = tabSheet2_->CodePage();
    request.Import.Order = tabSheet2_->Order();
    request.Import.Filter = tabSheet2_->Filter();
    request.Import.Table = tabSheet3_->TableName().toStdString();
    request.Import.Create = tabSheet3_->CreateTable();
    request.Import.Empty = tabSheet3_->EmptyFirst();
    request.Import.BlankAsNull = tabSheet3_->BlankAsNull();
    request.Import.BinaryFields = tabSheet3_->BinaryFields();
    request.Import.TextFields = tabSheet3_->TextFields();
    request.HandChosenCodePage = tabSheet2_->HandChosenCodePage();
    request.MissingMemoFile = tabSheet2_->MissingMemoFile();
    return request;
}

// Checking before the move keeps the user on "Server" when the list is empty. A tab click does
// reach "Sorgente", where TabSheet2Show gives the same message.
void TForm1::BitBtn1Click()
{
    if (tabSheet1_->HasConnections()) {
        ShowPage(piSource);
    } else {
        messages_.ShowMessage("Nessuna connessione a database.");
    }
}

void TForm1::OpenSourceFile(const QString& fileName)
{
    ShowPage(piSource);
    tabSheet2_->ChooseFile(QFileInfo(fileName).absoluteFilePath());
    // The gate set the focus before the file was chosen, so the page's first control is asked for
    // again.
    FocusPage(piSource);
}

void TForm1::BitBtn2Click() { ShowPage(piServer); }

void TForm1::BitBtn3Click() { ShowPage(piDestination); }

void TForm1::BitBtn4Click() { ShowPage(piSource); }

// Runs from the button on "Destinazione" and, through TabSheet4Show, from a click on the
// "Importazione" tab. The source was checked beforehand either way: by the gate of "Destinazione"
// or by TabSheet4Show. In the button case the ShowPage calls below do nothing; after a tab click
// they lead back.
void TForm1::BitBtn5Click()
{
    // BitBtn7Click enables this button after a finished import; preparing another one takes it
    // back.
    tabSheet4_->BitBtn9()->setEnabled(false);
    const TWizardRequest request = ImportRequest();
    if (request.Import.Table.empty()) {
        messages_.Error("Errore", "Non hai specificato il nome della tabella di destinazione.");
        ShowPage(piDestination);
        return;
    }
    if (importSteps_ && !importSteps_->CheckNames(request)) {
        ShowPage(piDestination);
        return;
    }
    // "Indietro" comes back with "Importa", also after an earlier import disabled both.
    tabSheet4_->BitBtn7()->setEnabled(true);
    tabSheet4_->BitBtn6()->setEnabled(true);
    // Prepare runs before the switch, so when it throws after a button press the user stays on
    // "Destinazione".
    if (importSteps_) tabSheet4_->Memo3()->setPlainText(importSteps_->Prepare(request).join(u'\n'));
    // This is the preparation the arrival on "Importazione" runs: no gate to run again.
    SwitchTo(piImport);
    FocusPage(piImport);
}

void TForm1::BitBtn6Click() { ShowPage(piDestination); }

void TForm1::BitBtn7Click()
{
    // Closing waited for the copy to stop; it goes on now, however the copy ended.
    struct TCloseWhenAsked {
        TForm1& Form;
        ~TCloseWhenAsked()
        {
            // RunImport has returned or thrown by now and its own guard has cleared importing_, so
            // closeEvent no longer refuses.
            if (Form.closeAfterImport_) Form.close();
        }
    } closeWhenAsked{*this};
    // After a stopped copy the buttons and the chosen source stay as they are, ready for another
    // try.
    if (!RunImport()) return;
    tabSheet4_->BitBtn7()->setEnabled(false);
    tabSheet4_->BitBtn6()->setEnabled(false);
    // Until a table is chosen again, the gates of "Destinazione" and "Importazione" send the user
    // to "Sorgente".
    tabSheet2_->SetSourceChosen(false);
    tabSheet4_->BitBtn9()->setEnabled(true);
    // The import button is disabled by now, so the focus falls on BitBtn9.
    FocusPage(piImport);
}

bool TForm1::RunImport()
{
    // The pages come back also when the copy fails or is stopped, so the user can correct
    // and retry.
    struct TImporting {
        TForm1& Form;
        TImporting(TForm1& form) : Form(form)
        {
            Form.importing_ = true;
            Form.pageControl1_->setEnabled(false);
            Form.msgPanel_->BitBtn10()->show();
            // The button that started the import has just been disabled with its page, so the
            // keyboard needs a new place.
            Form.msgPanel_->BitBtn10()->setFocus();
        }
        ~TImporting()
        {
            Form.msgPanel_->BitBtn10()->hide();
            Form.pageControl1_->setEnabled(true);
            Form.importing_ = false;
        }
    } importing{*this};
    QString status;
    try {
        // The request is read with the pages already disabled, so the user cannot change it under
        // the copy. Without import steps nothing is copied and the empty status becomes
        // "Completato" below.
        if (importSteps_) status = importSteps_->Copy(ImportRequest());
    } catch (const importer::EImportStopped& stopped) {
        const QString told =
            QString("Importazione annullata: %1 record importati restano nella tabella")
                .arg(CountText(stopped.Committed()));
        msgPanel_->SetCaption(told);
        tabSheet4_->Memo3()->appendPlainText(told + ".");
        // A stop the user asked for is no error: it is told in the status line and the summary,
        // and no exception goes on.
        return false;
    } catch (...) {
        // The summary keeps what happened, after the error box is gone.
        tabSheet4_->Memo3()->appendPlainText(
            "Importazione non riuscita: " +
            WithFullStop(ErrorMessage(std::current_exception()).simplified()));
        // The summary got the message with its line breaks folded into spaces; the exception
        // itself goes on to the Guarded around the click.
        throw;
    }
    msgPanel_->SetCaption(status.isEmpty() ? QString("Completato") : status);
    return true;
}

// Only asks for the stop and returns. Copy ends later by throwing EImportStopped, which RunImport
// turns into the final caption.
void TForm1::BitBtn10Click()
{
    if (!importing_ || !importSteps_) return;
    importSteps_->Stop();
    msgPanel_->SetCaption("Annullamento dopo il blocco di record in corso…");
}

// Starts the wizard over for another table and leaves the choices on "Server" alone. "Server" has
// no gate, so nothing is checked on the way.
void TForm1::BitBtn9Click()
{
    tabSheet4_->BitBtn9()->setEnabled(false);
    ShowPage(piServer);
    tabSheet2_->Reset();
    tabSheet3_->Clear();
    tabSheet4_->Memo3()->clear();
}

bool TForm1::SourceChosen()
{
    if (!tabSheet2_->SourceChosen()) {
        // The page comes first, so the message appears over the place where the user must act.
        ShowPage(piSource);
        messages_.Error("Errore", "Non hai specificato nessun file da importare.");
        return false;
    }
    // A filter typed but not applied yet (the user went on without leaving the field).
    tabSheet2_->ApplyFilter();
    // An empty error text means the filter just applied can be used.
    if (tabSheet2_->FilterError().isEmpty()) return true;
    ShowPage(piSource);
    messages_.Error("Errore", "Il filtro non si può usare: correggilo o cancellalo.\n\n" +
                                  tabSheet2_->FilterError());
    return false;
}

// Only warns: the user may stay and choose a file with no connection listed.
void TForm1::TabSheet2Show()
{
    if (!tabSheet1_->HasConnections()) messages_.ShowMessage("Nessuna connessione a database.");
}

void TForm1::TabSheet3Show()
{
    if (SourceChosen()) ShowDestinationColumns();
}

void TForm1::ShowDestinationColumns()
{
    // The columns the source gives, its memo fields as the data suggests: earlier choices
    // of the user give way to a new look at the data.
    TWizardRequest request = ImportRequest();
    // Cleared in this copy of the request only; the page changes when ShowColumns receives the new
    // rows.
    request.Import.BinaryFields.clear();
    request.Import.TextFields.clear();
    tabSheet3_->ShowColumns(importSteps_ ? importSteps_->Columns(request) : QList<TColumnRow>{});
}

// Sends a tab click through the same checks and preparation as the button on "Destinazione".
void TForm1::TabSheet4Show()
{
    if (SourceChosen()) BitBtn5Click();
}

void TForm1::MenuItem3Click() { form2_->exec(); }

void TForm1::MenuItem4Click() { close(); }

void TForm1::closeEvent(QCloseEvent* event)
{
    if (importing_) {
        // The copy runs inside the import's handler: the window closes once it has stopped.
        event->ignore();
        // Asks once: further attempts to close are ignored while the question is open or after the
        // user agreed to stop.
        if (!closeAfterImport_ && !quitAsked_) AskToQuitDuringImport();
        return;
    }
    // Starts as false so that an exception from OfferToSave, which Guarded takes, keeps the window
    // open with its edits.
    bool leave = false;
    Guarded([&] { leave = tabSheet1_->OfferToSave(); });
    if (!leave) {
        event->ignore();
        return;
    }
    CloseConnectionList();
    QMainWindow::closeEvent(event);
}

void TForm1::AskToQuitDuringImport()
{
    // Set before the box opens, since ConfirmLater returns at once and the window can be closed
    // again meanwhile.
    quitAsked_ = true;
    // The copy goes on while the question waits: the status line keeps counting.
    messages_.ConfirmLater(TMsgIcon::miQuestion, "Conferma",
                           "Un'importazione è in corso. Fermarla e uscire? I record già "
                           "importati restano nella tabella.",
                           [form = QPointer<TForm1>(this)](bool stop) {
                               // The window may be gone by the time the answer comes; the QPointer
                               // is null then.
                               if (!form) return;
                               // Cleared on both answers, so that after a "no" a later attempt to
                               // close asks again.
                               form->quitAsked_ = false;
                               if (!stop) return;
                               if (!form->importing_) {
                                   form->close();  // the copy ended meanwhile
                                   return;
                               }
                               // Set before the stop is asked for; the guard in BitBtn7Click reads
                               // it when the copy ends, even if the copy finishes before the stop
                               // takes effect.
                               form->closeAfterImport_ = true;
                               form->BitBtn10Click();
                           });
}

void TForm1::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // May be null when nothing has the focus; both casts below then give null and Enter goes
    // forward.
    QWidget* focus = focusWidget();
    // Enter in a multi-line box is the box's own; on a push button it presses that button.
    // A check box is ticked with Space: Enter there goes forward as anywhere else.
    if (!enter || importing_ || qobject_cast<QPlainTextEdit*>(focus)) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(focus);
        button && !button->isCheckable() && button->isEnabled()) {
        // Returns after the click, so Enter on a back button does not also press the forward one.
        button->click();
        return;
    }
    if (QPushButton* forward = ForwardButton(pageControl1_->currentIndex()); forward->isEnabled())
        forward->click();
}

void TForm1::CloseConnectionList()
{
    // Also called from the destructor, where an escaping exception would end the program.
    Guarded([this] { tabSheet1_->CloseList(); });
}

}  // namespace tessomar::app
