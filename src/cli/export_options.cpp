/*
 * Turns the argument vector into a TExportArguments and supplies the usage text. Unless help is
 * asked for, the parser splits the arguments by the known option names, lets ReadServerArguments
 * take the server options, and then checks table, level, code page and output file in that order.
 * The first problem met is the one reported, as an EUsageError.
 */
#include "cli/export_options.h"

#include <algorithm>
#include <array>

#include "importer/identifier.h"

namespace tessomar::cli {

namespace {

// The usage text and the message for a wrong level repeat this list, so a new level has to be
// added there too, and the bounds 3 and 30 given to NumberOption must still enclose it.
constexpr std::array kLevels = {3, 4, 7, 25, 30};

TOptionNames ExportOptionNames()
{
    // SplitArguments learns the option names from this list, so a new option must be added here as
    // well as read in ParseExportArguments.
    TOptionNames names;
    names.Values = kServerOptions;
    for (const auto option : {"--table", "--level", "--codepage"})
        names.Values.emplace_back(option);
    return names;
}

}  // namespace

TExportArguments ParseExportArguments(int argc, const char* const* argv)
{
    TExportArguments arguments;
    // Help is answered before the arguments are split, so it works without a table or an output
    // file.
    if (AsksForHelp(argc, argv)) {
        arguments.Help = true;
        return arguments;
    }
    const TRawArguments raw = SplitArguments(argc, argv, ExportOptionNames());
    ReadServerArguments(raw, arguments);
    if (!raw.Has("--table")) throw EUsageError("manca --table");
    arguments.Table = raw.Value("--table");
    if (!importer::IsValidTableName(arguments.Table))
        throw EUsageError("nome di tabella non valido: \"" + arguments.Table + "\"");
    if (raw.Has("--level")) {
        // Two checks: NumberOption gets the range 3 to 30, and the search in kLevels then refuses
        // a number such as 5 that lies inside it. Without --level the default of 4 stays.
        arguments.Level = static_cast<int>(NumberOption("--level", raw.Value("--level"), 3, 30));
        if (std::find(kLevels.begin(), kLevels.end(), arguments.Level) == kLevels.end())
            throw EUsageError("livello non valido: " + raw.Value("--level") +
                              " (3, 4, 7, 25 o 30)");
    }
    if (raw.Has("--codepage")) arguments.CodePage = CodePageOption(raw.Value("--codepage"));
    // An empty argument still counts as one positional, which is why its content is tested
    // separately below.
    if (raw.Positional.size() != 1) throw EUsageError("serve un solo file .dbf di uscita");
    arguments.OutFile = raw.Positional.front();
    if (arguments.OutFile.empty()) throw EUsageError("il nome del file .dbf di uscita è vuoto");
    return arguments;
}

std::string ExportUsage()
{
    return R"(Uso: tessomar-export [--connection NOME | --dbtype TIPO --host HOST --port PORTA
                        --user UTENTE --database DB] --table NOME [--level LIVELLO]
                       [--codepage CP] USCITA.dbf

Scrive le righe di una tabella PostgreSQL o SQLite in una nuova tabella dBase (.dbf, con
il suo file memo), per i programmi che leggono ancora i file dBase. Ogni colonna diventa
un campo del tipo più vicino: testo C (M oltre 254 caratteri), numeri N con le loro
cifre, booleani L, date D, date e ore @ (livello 7) o T (livelli 25 e 30; ai livelli 3 e
4 testo), dati binari in un campo memo o blob. I nomi diventano nomi dBase validi
(maiuscole, al più 10 caratteri, 31 al livello 7).

  --connection NOME  la connessione con descrizione NOME dell'elenco servers.csv
  --dbtype TIPO      postgresql, postgresql-7, postgresql-8 o sqlite
  --host HOST        il server
  --port PORTA       la porta TCP (0 o assente: quella predefinita)
  --user UTENTE      l'utente del server
  --database DB      il database; con sqlite il percorso del file
  --table NOME       la tabella da esportare (NOME oppure SCHEMA.NOME)
  --level LIVELLO    3 (dBase III), 4 (dBase IV, predefinito), 7 (dBase 7),
                     25 (FoxPro), 30 (Visual FoxPro)
  --codepage CP      la code page dei testi della nuova tabella (predefinita 1252)
  --help             mostra questo aiuto
  --version          mostra la versione del programma

Il file di uscita non deve esistere; la tabella appare solo quando ogni riga è scritta.
La password viene da servers.csv (con --connection), dalla variabile d'ambiente
TESSOMAR_PASSWORD o è chiesta sul terminale.

Stato di uscita: 0 esportazione riuscita, 1 esportazione fallita, 2 uso errato.
)";
}

}  // namespace tessomar::cli
