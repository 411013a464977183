#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace tessomar::app {

// The file-open dialog component (`OpenDialog1`): its settings, and after a successful
// choice the chosen file's full path in FileName. The desktop's dialog shows it unless a
// chooser was installed, which tests use to answer it from a script.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    // Answers the dialog in place of the user: the chosen path, or nothing to cancel.
    using TChooser = std::function<std::optional<QString>(const TOpenDialog&)>;

    TOpenDialog(const char* name, QObject* parent = nullptr);

    QString Title;
    // Pairs of "caption|pattern" joined by "|"; the first pair is preselected.
    QString Filter;
    // Added, without its dot, to a chosen name that has no extension.
    QString DefaultExt;
    QString InitialDir;
    QString FileName;
    TChooser Chooser;

    // Runs the dialog over `parent`; false when the user cancelled.
    bool Execute(QWidget* parent);

    // The filter in the form the desktop's dialog takes ("dBase (*.dbf);;…").
    QString NameFilters() const;
};

}  // namespace tessomar::app
