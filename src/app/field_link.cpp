#include "app/field_link.h"

#include "dataset/dataset.h"

namespace tessomar::app {

TFieldLink::~TFieldLink() { Unbind(); }

void TFieldLink::Bind(dataset::TDataSet& dataset, std::string fieldName)
{
    Unbind();
    dataset_ = &dataset;
    fieldName_ = std::move(fieldName);
    dataset_->AddObserver(this);
    changed_();
}

void TFieldLink::Unbind()
{
    if (dataset_) dataset_->RemoveObserver(this);
    dataset_ = nullptr;
}

dataset::TField* TFieldLink::Field() const
{
    if (!dataset_ || !dataset_->Active()) return nullptr;
    return dataset_->FindField(fieldName_);
}

QString TFieldLink::Text() const
{
    const dataset::TField* field = Field();
    if (!field || dataset_->IsEmpty()) return {};
    return QString::fromStdString(field->AsString());
}

void TFieldLink::Write(const QString& text)
{
    dataset_->Edit();
    // The edit may have inserted a record whose handlers changed the view; write into
    // the field as it stands now. A missing column fails with the data layer's error.
    dataset_->FieldByName(fieldName_).SetAsString(text.toStdString());
}

void TFieldLink::DataEvent(dataset::TDataEvent event, const dataset::TField* field)
{
    switch (event) {
        case dataset::deActiveChanged:
        case dataset::deScroll:
        case dataset::deDataSetChange:
            changed_();
            break;
        case dataset::deFieldChange:
            if (field == Field()) changed_();
            break;
        case dataset::deStateChange:
        case dataset::deUpdateRecord:
            break;
    }
}

}  // namespace tessomar::app
