#pragma once

#include <QString>
#include <initializer_list>
#include <vector>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace tessomar::app {

// Small constructors for the wizard's components, which all carry their component name
// as object name.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption);
QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption);
// A label that names a control and gives the keyboard to it by its mnemonic ("&Ordine").
QLabel* NewBuddyLabel(QWidget* parent, const char* name, const QString& caption, QWidget* buddy);
// Adds a row holding the given buttons at its right end (the navigation buttons sit in
// the bottom-right corner of their page).
void AddButtonRow(QBoxLayout* layout, std::initializer_list<QWidget*> buttons);
// Makes Tab go through the controls in the order given.
void SetTabChain(const std::vector<QWidget*>& controls);

}  // namespace tessomar::app
