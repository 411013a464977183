#pragma once

#include <QWidget>
#include <array>

#include "dataset/data_observer.h"

class QToolButton;

namespace tessomar::dataset {
class TDataSet;
}

namespace tessomar::app {

class TMessageBox;

// The record navigator: first, prior, next, last, insert, delete, edit, post, cancel and
// refresh for a dataset, each button enabled when its operation applies. Deleting asks
// for confirmation first. The dataset must outlive the navigator or be unbound first.
class TDBNavigator : public QWidget, public dataset::TDataObserver {
    Q_OBJECT
public:
    enum TNavigateBtn {
        nbFirst,
        nbPrior,
        nbNext,
        nbLast,
        nbInsert,
        nbDelete,
        nbEdit,
        nbPost,
        nbCancel,
        nbRefresh
    };
    static constexpr int kButtonCount = nbRefresh + 1;

    TDBNavigator(const char* name, TMessageBox& messages, QWidget* parent = nullptr);
    ~TDBNavigator() override;

    void Bind(dataset::TDataSet& dataset);
    void Unbind();
    QToolButton* Button(TNavigateBtn button) const { return buttons_[button]; }
    // Runs a button's operation, as a click does.
    void BtnClick(TNavigateBtn button);

    void DataEvent(dataset::TDataEvent event, const dataset::TField* field) override;

private:
    void UpdateButtons();

    TMessageBox& messages_;
    dataset::TDataSet* dataset_ = nullptr;
    std::array<QToolButton*, kButtonCount> buttons_{};
};

}  // namespace tessomar::app
