#include "app/application.h"
#include "app/main_form.h"
#include "core/secret_memory.h"
#include "importer/connection_list.h"

using tessomar::app::TApplication;
namespace importer = tessomar::importer;

int main(int argc, char** argv)
{
    // Before the connection list is read: no core dump or debugger of the user's may find
    // its passwords.
    tessomar::core::ForbidCoreDumps();
    TApplication app(argc, argv);
    const auto serversFile = importer::ServersFilePath(importer::ExecutableDirectory());
    tessomar::app::TForm1 form1(app.Messages(), QString::fromStdString(serversFile.string()),
                                QString::fromStdString(importer::DefaultDatabasePath().string()));
    form1.show();
    return app.exec();
}
