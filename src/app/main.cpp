#include "app/application.h"
#include "app/connection_list.h"
#include "app/main_form.h"

using tessomar::app::TApplication;

int main(int argc, char** argv)
{
    TApplication app(argc, argv);
    tessomar::app::TForm1 form1(app.Messages(), tessomar::app::ServersFilePath(),
                                tessomar::app::DefaultDatabasePath());
    if (app.Terminated()) return 0;  // the user ended the program at an error during start-up
    form1.show();
    return app.exec();
}
