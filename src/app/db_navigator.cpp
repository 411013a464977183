/*
 * Builds a row of tool buttons and runs the matching dataset operation on a click. The button's
 * position ties everything together: the looks, the enum value passed to BtnClick and the enabled
 * flags all use the same index. Once bound, the navigator observes the dataset and works out the
 * enabled flags again on the events that can change them.
 */
#include "app/db_navigator.h"

#include <QHBoxLayout>
#include <QToolButton>

#include "app/application.h"
#include "app/message_box.h"
#include "dataset/dataset.h"

namespace tessomar::app {

namespace {

struct TButtonLook {
    const char* Name;
    const char* Glyph;
    const char* Hint;
};

// Indexed by TNavigateBtn, so the entries must stay in the order of that enum.
constexpr std::array<TButtonLook, TDBNavigator::kButtonCount> kLooks{{
    {"nbFirst", "|\u25C0", "Primo"},
    {"nbPrior", "\u25C0", "Precedente"},
    {"nbNext", "\u25B6", "Successivo"},
    {"nbLast", "\u25B6|", "Ultimo"},
    {"nbInsert", "+", "Inserisci"},
    {"nbDelete", "\u2212", "Elimina"},
    {"nbEdit", "\u270E", "Modifica"},
    {"nbPost", "\u2714", "Salva"},
    {"nbCancel", "\u2716", "Annulla"},
    {"nbRefresh", "\u21BB", "Aggiorna"},
}};

}  // namespace

TDBNavigator::TDBNavigator(const char* name, TMessageBox& messages, QWidget* parent)
    : QWidget(parent), messages_(messages)
{
    setObjectName(name);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int i = 0; i < kButtonCount; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(kLooks[i].Name);
        button->setText(QString::fromUtf8(kLooks[i].Glyph));
        button->setToolTip(kLooks[i].Hint);
        // The loop index is captured by value, so each button keeps its own operation.
        connect(button, &QToolButton::clicked, this,
                [this, i] { Guarded([this, i] { BtnClick(static_cast<TNavigateBtn>(i)); }); });
        layout->addWidget(button);
        buttons_[i] = button;
    }
    UpdateButtons();
}

TDBNavigator::~TDBNavigator() { Unbind(); }

void TDBNavigator::Bind(dataset::TDataSet& dataset)
{
    // Leaves the earlier dataset first, so that only one dataset at a time notifies the navigator.
    Unbind();
    dataset_ = &dataset;
    dataset_->AddObserver(this);
    UpdateButtons();
}

void TDBNavigator::Unbind()
{
    if (dataset_) dataset_->RemoveObserver(this);
    dataset_ = nullptr;
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    if (!dataset_) return;
    switch (button) {
        case nbFirst:
            dataset_->First();
            break;
        case nbPrior:
            dataset_->Prior();
            break;
        case nbNext:
            dataset_->Next();
            break;
        case nbLast:
            dataset_->Last();
            break;
        case nbInsert:
            dataset_->Insert();
            break;
        case nbDelete:
            // Anything but a confirmation leaves the record as it is.
            if (messages_.Confirm(TMsgIcon::miQuestion, "Conferma", "Eliminare il record?"))
                dataset_->Delete();
            break;
        case nbEdit:
            dataset_->Edit();
            break;
        case nbPost:
            dataset_->Post();
            break;
        case nbCancel:
            dataset_->Cancel();
            break;
        case nbRefresh:
            dataset_->Refresh();
            break;
    }
}

void TDBNavigator::DataEvent(dataset::TDataEvent event, const dataset::TField*)
{
    // No button depends on a field's value, so these two events, frequent while typing, are passed
    // over.
    if (event != dataset::deFieldChange && event != dataset::deUpdateRecord) UpdateButtons();
}

void TDBNavigator::UpdateButtons()
{
    // Every later flag starts from this one, so an unbound navigator asks no dataset and disables
    // all its buttons.
    const bool active = dataset_ && dataset_->Active();
    const bool browsing = active && dataset_->State() == dataset::dsBrowse;
    const bool editing = active && !browsing;
    const bool canModify = active && dataset_->CanModify();
    const bool hasRecord = active && !dataset_->IsEmpty();
    // Same order as TNavigateBtn. For example, while a record of a modifiable dataset is being
    // edited, insert, delete, post and cancel are on, and the moves, edit and refresh are off. In
    // an empty one being browsed, insert and refresh are on, while delete, edit, post and cancel
    // are off.
    const std::array<bool, kButtonCount> enabled{
        browsing && !dataset_->Bof(),        // first
        browsing && !dataset_->Bof(),        // prior
        browsing && !dataset_->Eof(),        // next
        browsing && !dataset_->Eof(),        // last
        canModify,                           // insert
        canModify && hasRecord,              // delete
        canModify && browsing && hasRecord,  // edit
        canModify && editing,                // post
        canModify && editing,                // cancel
        browsing,                            // refresh
    };
    for (int i = 0; i < kButtonCount; ++i) buttons_[i]->setEnabled(enabled[i]);
}

}  // namespace tessomar::app
