/*
 * Makes named buttons and labels and sets them out in rows and tab order. A parent passed in owns
 * the new widget, so the caller need not delete it.
 */
#include "app/widgets.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tessomar::app {

QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // In a dialog push buttons are auto-default, and Enter could press one unasked.
    button->setAutoDefault(false);
    return button;
}

QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    return label;
}

QLabel* NewBuddyLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy)
{
    QLabel* label = NewLabel(parent, name, caption);
    label->setBuddy(buddy);
    return label;
}

void AddButtonRow(QBoxLayout* layout, std::initializer_list<QWidget*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget* button : buttons) row->addWidget(button);
    layout->addLayout(row);
}

void SetTabChain(const std::vector<QWidget*>& controls)
{
    // Starting at 1 makes an empty or single-item list a no-op; three controls give the links 0-1
    // and 1-2.
    for (std::size_t i = 1; i < controls.size(); ++i)
        QWidget::setTabOrder(controls[i - 1], controls[i]);
}

}  // namespace tessomar::app
