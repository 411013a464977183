#pragma once

#include <QString>
#include <initializer_list>

class QBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace tessomar::app {

// Small constructors for the wizard's components, which all carry their component name
// as object name.
QPushButton* NewButton(QWidget* parent, const char* name, const QString& caption);
QLabel* NewLabel(QWidget* parent, const char* name, const QString& caption);
// Adds a row holding the given buttons at its right end (the navigation buttons sit in
// the bottom-right corner of their page).
void AddButtonRow(QBoxLayout* layout, std::initializer_list<QWidget*> buttons);

}  // namespace tessomar::app
