/*
 * Turns the command line into a TImportArguments and holds the usage text. The arguments are first
 * split according to ImportOptionNames, then the server settings and the import settings are read
 * from that split, and the sources are checked last. A check that fails here throws EUsageError,
 * so the caller gets a whole result or none. The option names are literals repeated in the name
 * table, the parser and the usage text, and the three have to agree.
 */
#include "cli/import_options.h"

#include "importer/identifier.h"

namespace tessomar::cli {

namespace {

// Upper bounds handed to NumberOption for --batch-size and --jobs; the lower bound is 1 for both.
constexpr int kMaxBatchSize = 1000000;
constexpr int kMaxJobs = 64;

// Sorts the options by how the parser reads them back: Values through Value, Lists through List as
// they may be repeated, Flags through Has alone. A new option needs its name here before
// ParseImportArguments can ask for it.
TOptionNames ImportOptionNames()
{
    TOptionNames names;
    // The assignment has to come before the loop, as it replaces whatever Values holds.
    names.Values = kServerOptions;
    for (const auto option :
         {"--table", "--codepage", "--batch-size", "--jobs", "--order", "--filter"})
        names.Values.emplace_back(option);
    names.Lists = {"--binary", "--text"};
    names.Flags = {"--create", "--empty", "--blank-as-null", "--allow-missing-memo"};
    return names;
}

}  // namespace

TImportArguments ParseImportArguments(int argc, const char* const* argv)
{
    TImportArguments arguments;
    // Tested before the split: once help is asked for, a bad value on the same line, such as
    // --jobs 0, is not looked at.
    if (AsksForHelp(argc, argv)) {
        arguments.Help = true;
        return arguments;
    }
    const TRawArguments raw = SplitArguments(argc, argv, ImportOptionNames());
    ReadServerArguments(raw, arguments);

    // Checked only when the option is given, because an empty Table is what stands for naming each
    // table after its file.
    if (raw.Has("--table")) {
        arguments.Table = raw.Value("--table");
        if (!importer::IsValidTableName(arguments.Table))
            throw EUsageError("nome di tabella non valido: \"" + arguments.Table +
                              "\" (lettere, cifre e _, senza iniziare con una cifra; "
                              "schema.tabella è ammesso)");
    }
    arguments.Create = raw.Has("--create");
    arguments.Empty = raw.Has("--empty");
    arguments.BlankAsNull = raw.Has("--blank-as-null");
    arguments.AllowMissingMemo = raw.Has("--allow-missing-memo");
    arguments.Order = raw.Value("--order");
    if (raw.Has("--filter")) arguments.Filter = raw.Value("--filter");
    // From here to --jobs, the Has test keeps the default of TImportArguments when an option is
    // absent: no code page, kDefaultBatchSize records, one job.
    if (raw.Has("--codepage")) arguments.CodePage = CodePageOption(raw.Value("--codepage"));
    // The bounds passed, 1 to 1000000, fit an int, so the cast loses nothing of a number within
    // them.
    if (raw.Has("--batch-size"))
        arguments.BatchSize = static_cast<int>(
            NumberOption("--batch-size", raw.Value("--batch-size"), 1, kMaxBatchSize));
    if (raw.Has("--jobs"))
        arguments.Jobs = static_cast<int>(NumberOption("--jobs", raw.Value("--jobs"), 1, kMaxJobs));
    arguments.BinaryFields = raw.List("--binary");
    arguments.TextFields = raw.List("--text");

    // The options have been read by now, so a line with both an invalid table name and no source
    // reports the table name.
    if (raw.Positional.empty()) throw EUsageError("manca il file .dbf o la cartella da importare");
    // Counts the arguments as written, without looking on disk: a.dbf b.dbf with --table is
    // refused, while a single folder counts as one source and passes.
    if (!arguments.Table.empty() && raw.Positional.size() > 1)
        throw EUsageError(
            "--table vale per un solo file: con più file ogni tabella prende "
            "il nome del suo file");
    // A quoted shell variable that is unset arrives as an empty argument; it is refused here
    // rather than passed on as a path.
    for (const std::string& source : raw.Positional)
        if (source.empty()) throw EUsageError("il nome di un file da importare è vuoto");
    arguments.Sources = raw.Positional;
    return arguments;
}

std::string ImportUsage()
{
    // A raw literal, so HOST\ISTANZA and the quotes of the filter example stand unescaped; a
    // closing parenthesis followed directly by a double quote would end it early. The defaults
    // quoted in it (250000 records, one job) are plain text and have to be edited along with those
    // of TImportArguments.
    return R"(Uso: tessomar-import [--connection NOME | --dbtype TIPO --host HOST --port PORTA
                        --user UTENTE --database DB] [--table NOME] [--create] [--empty]
                       [--codepage CP] [--binary CAMPO] [--text CAMPO] [--blank-as-null]
                       [--allow-missing-memo] [--order INDICE] [--filter ESPRESSIONE]
                       [--batch-size N] [--jobs N] FILE.dbf... | CARTELLA...

Copia i record visibili di una tabella dBase (.dbf, con il suo file memo) in una
tabella di un database PostgreSQL, SQL Server o SQLite. Con più file, o con una
cartella (ne importa ogni file .dbf), ogni tabella va in una tabella che prende il nome
del suo file, in minuscolo.

  --connection NOME  la connessione con descrizione NOME dell'elenco servers.csv
                     (lo stesso della procedura guidata)
  --dbtype TIPO      mssql, postgresql, postgresql-7, postgresql-8 o sqlite
  --host HOST        il server (per SQL Server anche HOST\ISTANZA)
  --port PORTA       la porta TCP (0 o assente: quella predefinita)
  --user UTENTE      l'utente del server
  --database DB      il database; con sqlite il percorso del file
  --table NOME       la tabella di destinazione (NOME oppure SCHEMA.NOME), per un solo
                     file; senza, il nome del file in minuscolo
  --create           crea la tabella se non esiste
  --empty            svuota la tabella prima di copiare i record
  --codepage CP      la code page dei testi della sorgente (ad esempio 1252 o 866);
                     senza, quella indicata dal file
  --binary CAMPO     il campo memo CAMPO va in una colonna binaria (ripetibile)
  --text CAMPO       il campo memo CAMPO va in una colonna di testo (ripetibile); senza
                     queste opzioni un campo memo va in una colonna binaria quando una
                     tabella nuova lo riceve e qualche suo memo contiene il byte NUL
  --blank-as-null    un testo vuoto va come NULL invece che come ''
  --allow-missing-memo
                     importa anche una tabella il cui file memo manca (i memo vuoti)
  --order INDICE     i record vanno nell'ordine delle chiavi di INDICE: un tag
                     dell'indice di produzione (.mdx) o un file .ndx accanto alla tabella
  --filter ESPRESSIONE
                     solo i record per cui vale l'espressione dBase, ad esempio
                     'CITTA = "Roma" .AND. QTA > 100' (controllata prima di contattare
                     il server)
  --batch-size N     i record inviati al più in una transazione (predefinito 250000;
                     una transazione si chiude anche dopo un secondo)
  --jobs N           con più tabelle, quante importarne insieme (predefinito 1), ognuna
                     con la sua connessione
  --help             mostra questo aiuto
  --version          mostra la versione del programma

La password viene da servers.csv (con --connection), dalla variabile d'ambiente
TESSOMAR_PASSWORD o è chiesta sul terminale; mai dalla riga di comando.
Il file servers.csv è quello indicato da TESSOMAR_SERVERS_FILE, se impostata.

Stato di uscita: 0 importazione riuscita, 1 importazione fallita (con più tabelle:
almeno una), 2 uso errato.
)";
}

}  // namespace tessomar::cli
