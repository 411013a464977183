#include <QString>
#include <QStringList>
#include <QTimer>
#include <iostream>
#include <string>
#include <string_view>

#include "app/application.h"
#include "app/main_form.h"
#include "core/secret_memory.h"
#include "core/version.h"
#include "importer/connection_list.h"

using tessomar::app::TApplication;
namespace importer = tessomar::importer;

namespace {

constexpr int kExitUsage = 2;

constexpr const char* kUsage = R"(Uso: tessomar [FILE.dbf]

Apre la procedura guidata che copia una tabella dBase in una tabella di un database.
Con FILE.dbf si apre sulla pagina "Sorgente", con quella tabella già scelta.

  --help             mostra questo aiuto
  --version          mostra la versione del programma

Accetta anche le opzioni di Qt, come -platform o -style.
)";

// Whether the option is given before "--" ends the options.
bool Asks(int argc, char** argv, std::string_view option)
{
    for (int i = 1; i < argc && std::string_view(argv[i]) != "--"; ++i)
        if (argv[i] == option) return true;
    return false;
}

int UsageError(const std::string& message)
{
    std::cerr << "tessomar: " << message << "\n\n" << kUsage;
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    // Answered before the window system is reached: they need no display.
    if (Asks(argc, argv, "--help")) {
        std::cout << kUsage;
        return 0;
    }
    if (Asks(argc, argv, "--version")) {
        std::cout << tessomar::core::VersionText("tessomar") << '\n';
        return 0;
    }
    // Before the connection list is read: no core dump or debugger of the user's may find
    // its passwords.
    tessomar::core::ForbidCoreDumps();
    QGuiApplication::setDesktopFileName(QStringLiteral(TESSOMAR_APP_ID));
    TApplication app(argc, argv);
    // Qt has taken its own options out of argv: what is left is the table to open, if any.
    QStringList files;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.starts_with("-")) {
            return UsageError("opzione sconosciuta: " + std::string(argument));
        } else {
            files << QString::fromLocal8Bit(argv[i]);
        }
    }
    if (files.size() > 1) return UsageError("si apre una tabella alla volta");

    const auto serversFile = importer::ServersFilePath(importer::ExecutableDirectory());
    tessomar::app::TForm1 form1(app.Messages(), QString::fromStdString(serversFile.string()),
                                QString::fromStdString(importer::DefaultDatabasePath().string()));
    form1.show();
    // Once the window is up, so that what the table's opening tells has a window to sit on.
    if (!files.isEmpty())
        QTimer::singleShot(0, &form1, [&form1, &files] {
            tessomar::app::Guarded([&] { form1.OpenSourceFile(files.first()); });
        });
    return app.exec();
}
