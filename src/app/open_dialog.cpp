/*
 * Asks for one existing file, through the installed chooser or else Qt's dialog, and stores its
 * absolute path in FileName.
 */
#include "app/open_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace tessomar::app {

TOpenDialog::TOpenDialog(const char* name, QObject* parent) : QObject(parent)
{
    setObjectName(name);
}

QString TOpenDialog::NameFilters() const
{
    // Parts are read in pairs and a last caption without a pattern is dropped. "dBase|*.dbf"
    // becomes "dBase (*.dbf *.DBF)".
    const QStringList parts = Filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // File systems here tell letter case apart; dBase names come in both.
        QString patterns = parts[i + 1];
        if (patterns != "*.*" && patterns != patterns.toUpper())
            patterns += ' ' + patterns.toUpper();
        filters << QString("%1 (%2)").arg(parts[i], patterns);
    }
    return filters.join(";;");
}

bool TOpenDialog::Execute(QWidget* parent)
{
    std::optional<QString> chosen;
    if (Chooser) {
        chosen = Chooser(*this);
    } else {
        QFileDialog dialog(parent, Title, InitialDir, NameFilters());
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setDefaultSuffix(QString(DefaultExt).remove(0, DefaultExt.startsWith('.') ? 1 : 0));
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().first();
    }
    // A cancelled or empty choice leaves the earlier FileName untouched.
    if (!chosen || chosen->isEmpty()) return false;
    QString path = QFileInfo(*chosen).absoluteFilePath();
    // Accepts the extension with or without its dot: "clienti" becomes "clienti.dbf" from both
    // "dbf" and ".dbf".
    if (!DefaultExt.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += DefaultExt.startsWith('.') ? DefaultExt : '.' + DefaultExt;
    FileName = path;
    return true;
}

}  // namespace tessomar::app
