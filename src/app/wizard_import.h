#pragma once

#include "app/import_steps.h"
#include "sql/zquery.h"

namespace tessomar::app {

class TForm1;
class TMessageBox;

// The import behind the wizard's last pages: checks the names, builds the CREATE TABLE
// statement into `ZQuery1` and the summary, and copies the records of the table chosen on
// "Sorgente" through the connection `ZConnection1`, showing the progress on the status
// line. The window must outlive it.
class TWizardImport : public TImportSteps {
public:
    TWizardImport(TForm1& form, TMessageBox& messages);

    sql::TZQuery& ZQuery1() { return zQuery1_; }

    bool CheckNames(const QString& tableName) override;
    QStringList Prepare(const QString& tableName) override;
    // `Button3Click`: the copy. On a failure the status line shows how many records are
    // in the table, the preview comes back, and the error (the server's message) is raised.
    void Copy() override;

private:
    void ShowProgress(int copied);
    void Copy(const QString& tableName);

    TForm1& form_;
    TMessageBox& messages_;
    sql::TZQuery zQuery1_;
};

}  // namespace tessomar::app
