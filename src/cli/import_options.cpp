#include "cli/import_options.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <string_view>

#include "importer/identifier.h"
#include "sql/dialect.h"

namespace tessomar::cli {

namespace {

constexpr int kMaxPort = 65535;
constexpr int kMaxBatchSize = 1000000;
constexpr int kMaxJobs = 64;
constexpr std::string_view kSQLite = "sqlite";

// A whole decimal number within [low, high], or nothing.
std::optional<long> DecimalNumber(std::string_view text, long low, long high)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

long NumberOption(std::string_view option, const std::string& text, long low, long high)
{
    const auto value = DecimalNumber(text, low, high);
    if (!value)
        throw EUsageError("valore non valido per " + std::string(option) + ": \"" + text +
                          "\" (atteso un numero da " + std::to_string(low) + " a " +
                          std::to_string(high) + ")");
    return *value;
}

core::TCodePage CodePageOption(const std::string& text)
{
    const auto value = DecimalNumber(text, 1, 0xFFFFFFFFL);
    if (!value || !core::IsCodePageSupported(static_cast<core::TCodePage>(*value)))
        throw EUsageError("codifica non supportata: \"" + text +
                          "\" (un numero di code page, ad esempio 1252 o 866)");
    return static_cast<core::TCodePage>(*value);
}

const std::vector<std::string_view> kValueOptions = {
    "--connection", "--dbtype", "--host",     "--port",       "--user",
    "--database",   "--table",  "--codepage", "--batch-size", "--jobs"};
// Options that may be given more than once, each time with a value.
const std::vector<std::string_view> kListOptions = {"--binary", "--text"};
const std::vector<std::string_view> kFlagOptions = {"--create", "--empty", "--blank-as-null",
                                                    "--allow-missing-memo", "--help"};

bool Contains(const std::vector<std::string_view>& list, std::string_view item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The options as given, each at most once but the list options, and the positional
// arguments.
struct TRawArguments {
    std::map<std::string, std::string, std::less<>> Options;
    std::map<std::string, std::vector<std::string>, std::less<>> Lists;
    std::vector<std::string> Positional;

    bool Has(std::string_view option) const { return Options.find(option) != Options.end(); }
    std::string Value(std::string_view option) const
    {
        const auto found = Options.find(option);
        return found == Options.end() ? std::string() : found->second;
    }
};

TRawArguments SplitArguments(int argc, const char* const* argv)
{
    TRawArguments raw;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (optionsEnded || !argument.starts_with("--")) {
            raw.Positional.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = argument.find('=');
        const std::string name(argument.substr(0, equals));
        std::optional<std::string> value;
        if (equals != std::string_view::npos) value = std::string(argument.substr(equals + 1));
        if (name == "--password")
            throw EUsageError(
                "la password non si passa sulla riga di comando: usare la variabile "
                "d'ambiente TESSOMAR_PASSWORD o rispondere alla richiesta sul "
                "terminale");
        if (Contains(kFlagOptions, name)) {
            if (value) throw EUsageError("l'opzione " + name + " non vuole un valore");
            value = "";
        } else if (Contains(kValueOptions, name) || Contains(kListOptions, name)) {
            if (!value) {
                if (i + 1 >= argc) throw EUsageError("manca il valore dell'opzione " + name);
                value = argv[++i];
            }
        } else {
            throw EUsageError("opzione sconosciuta: " + name);
        }
        if (Contains(kListOptions, name)) {
            raw.Lists[name].push_back(*value);
            continue;
        }
        if (!raw.Options.emplace(name, *value).second)
            throw EUsageError("opzione ripetuta: " + name);
    }
    return raw;
}

void CheckDestination(const TRawArguments& raw, TImportArguments& arguments)
{
    static const std::vector<std::string_view> kServerOptions = {"--dbtype", "--host", "--port",
                                                                 "--user", "--database"};
    if (raw.Has("--connection")) {
        for (const auto option : kServerOptions)
            if (raw.Has(option))
                throw EUsageError("--connection e " + std::string(option) + " non vanno insieme");
        arguments.Connection = raw.Value("--connection");
        return;
    }
    if (!raw.Has("--dbtype")) throw EUsageError("manca --connection oppure --dbtype");
    arguments.DbType = raw.Value("--dbtype");
    if (!sql::DialectOfProtocol(arguments.DbType))
        throw EUsageError("tipo di database sconosciuto: \"" + arguments.DbType +
                          "\" (mssql, postgresql, postgresql-7, postgresql-8 o sqlite)");
    if (!raw.Has("--database")) throw EUsageError("manca --database");
    arguments.Database = raw.Value("--database");
    if (arguments.DbType == kSQLite) {
        for (const auto option : {"--host", "--port", "--user"})
            if (raw.Has(option))
                throw EUsageError(std::string(option) + " non serve con --dbtype sqlite");
        return;
    }
    for (const auto option : {"--host", "--user"})
        if (!raw.Has(option)) throw EUsageError(std::string("manca ") + option);
    arguments.Host = raw.Value("--host");
    arguments.User = raw.Value("--user");
    if (raw.Has("--port"))
        arguments.Port = static_cast<int>(NumberOption("--port", raw.Value("--port"), 0, kMaxPort));
}

}  // namespace

TImportArguments ParseImportArguments(int argc, const char* const* argv)
{
    TImportArguments arguments;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") break;
        if (std::string_view(argv[i]) == "--help") {
            arguments.Help = true;
            return arguments;
        }
    }
    const TRawArguments raw = SplitArguments(argc, argv);
    CheckDestination(raw, arguments);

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
    if (raw.Has("--codepage")) arguments.CodePage = CodePageOption(raw.Value("--codepage"));
    if (raw.Has("--batch-size"))
        arguments.BatchSize = static_cast<int>(
            NumberOption("--batch-size", raw.Value("--batch-size"), 1, kMaxBatchSize));
    if (raw.Has("--jobs"))
        arguments.Jobs = static_cast<int>(NumberOption("--jobs", raw.Value("--jobs"), 1, kMaxJobs));
    if (const auto found = raw.Lists.find("--binary"); found != raw.Lists.end())
        arguments.BinaryFields = found->second;
    if (const auto found = raw.Lists.find("--text"); found != raw.Lists.end())
        arguments.TextFields = found->second;

    if (raw.Positional.empty()) throw EUsageError("manca il file .dbf o la cartella da importare");
    if (!arguments.Table.empty() && raw.Positional.size() > 1)
        throw EUsageError(
            "--table vale per un solo file: con più file ogni tabella prende "
            "il nome del suo file");
    arguments.Sources = raw.Positional;
    return arguments;
}

std::string ImportUsage()
{
    return R"(Uso: tessomar-import [--connection NOME | --dbtype TIPO --host HOST --port PORTA
                        --user UTENTE --database DB] [--table NOME] [--create] [--empty]
                       [--codepage CP] [--binary CAMPO] [--text CAMPO] [--blank-as-null]
                       [--allow-missing-memo]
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
  --batch-size N     i record inviati al più in una transazione (predefinito 250000;
                     una transazione si chiude anche dopo un secondo)
  --jobs N           con più tabelle, quante importarne insieme (predefinito 1), ognuna
                     con la sua connessione
  --help             mostra questo aiuto

La password viene da servers.csv (con --connection), dalla variabile d'ambiente
TESSOMAR_PASSWORD o è chiesta sul terminale; mai dalla riga di comando.
Il file servers.csv è quello indicato da TESSOMAR_SERVERS_FILE, se impostata.

Stato di uscita: 0 importazione riuscita, 1 importazione fallita (con più tabelle:
almeno una), 2 uso errato.
)";
}

}  // namespace tessomar::cli
