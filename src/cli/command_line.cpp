/*
 * Turns argv into options, lists and positional arguments, then judges their values.
 * SplitArguments() settles the form against the names a tool knows; ReadServerArguments(),
 * NumberOption() and CodePageOption() work on the text it collected and report bad input as
 * EUsageError. AsksForHelp() and AsksForVersion() scan argv on their own, so they can answer even
 * for a line that SplitArguments() would refuse.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <charconv>

#include "sql/dialect.h"

namespace tessomar::cli {

namespace {

constexpr int kMaxPort = 65535;
constexpr std::string_view kSQLite = "sqlite";

// A whole decimal number within [low, high], or nothing.
std::optional<long> DecimalNumber(std::string_view text, long low, long high)
{
    long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters: "80x" parses as 80 but stops at the x. Leading
    // blanks and a plus sign fail in from_chars itself, as does a number too large for long.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low ||
        value > high)
        return std::nullopt;
    return value;
}

bool Contains(const std::vector<std::string_view>& list, std::string_view item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Whether the option is given before "--" ends the options.
bool HasFlag(int argc, const char* const* argv, std::string_view flag)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--") return false;
        // Only the bare option matches; "--help=1" is passed over here and SplitArguments()
        // refuses it for its value.
        if (std::string_view(argv[i]) == flag) return true;
    }
    return false;
}

}  // namespace

// ReadServerArguments() walks this list to find what clashes with --connection, so a name added
// here is also refused beside it.
const std::vector<std::string_view> kServerOptions = {"--connection", "--dbtype", "--host",
                                                      "--port",       "--user",   "--database"};

// An absent option and one given empty both yield an empty string; Has() tells them apart.
std::string TRawArguments::Value(std::string_view option) const
{
    const auto found = Options.find(option);
    return found == Options.end() ? std::string() : found->second;
}

// Has() looks in Options alone, so an empty result here is the sign that a list option was not
// given.
std::vector<std::string> TRawArguments::List(std::string_view option) const
{
    const auto found = Lists.find(option);
    return found == Lists.end() ? std::vector<std::string>() : found->second;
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
    // Text that is not a number and a number without a converter get the same message.
    if (!value || !core::IsCodePageSupported(static_cast<core::TCodePage>(*value)))
        throw EUsageError("codifica non supportata: \"" + text +
                          "\" (un numero di code page, ad esempio 1252 o 866)");
    return static_cast<core::TCodePage>(*value);
}

bool AsksForHelp(int argc, const char* const* argv) { return HasFlag(argc, argv, "--help"); }

bool AsksForVersion(int argc, const char* const* argv) { return HasFlag(argc, argv, "--version"); }

TRawArguments SplitArguments(int argc, const char* const* argv, const TOptionNames& names)
{
    TRawArguments raw;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A single dash does not make an option: "-5" is positional. After "--" everything is,
        // even a second "--".
        if (optionsEnded || !argument.starts_with("--")) {
            raw.Positional.emplace_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        const auto equals = argument.find('=');
        // Splits at the first equals sign, so "--name=a=b" gives the value "a=b". Without one,
        // substr() takes the whole argument.
        const std::string name(argument.substr(0, equals));
        std::optional<std::string> value;
        // "--name=" yields an empty value that counts as given, so the next argument is not
        // consumed for it.
        if (equals != std::string_view::npos) value = std::string(argument.substr(equals + 1));
        // Checked ahead of the name lists, so a tool cannot enable it by listing it; the message
        // does not repeat the value.
        if (name == "--password")
            throw EUsageError(
                "la password non si passa sulla riga di comando: usare la variabile "
                "d'ambiente TESSOMAR_PASSWORD o rispondere alla richiesta sul "
                "terminale");
        if (Contains(names.Flags, name) || name == "--help") {
            if (value) throw EUsageError("l'opzione " + name + " non vuole un valore");
            // A flag is stored with an empty value, which is enough for Has() to find it.
            value = "";
        } else if (Contains(names.Values, name) || Contains(names.Lists, name)) {
            if (!value) {
                if (i + 1 >= argc) throw EUsageError("manca il valore dell'opzione " + name);
                // Takes the next argument whatever it looks like, leading dashes included, and
                // moves i past it so that the loop does not read it again.
                value = argv[++i];
            }
        } else {
            throw EUsageError("opzione sconosciuta: " + name);
        }
        if (Contains(names.Lists, name)) {
            raw.Lists[name].push_back(*value);
            continue;
        }
        // emplace() does not replace an existing entry, so its false result marks a repeat,
        // whichever of the two spellings each one used.
        if (!raw.Options.emplace(name, *value).second)
            throw EUsageError("opzione ripetuta: " + name);
    }
    return raw;
}

// Three cases in order: a named connection, SQLite, then a database server. Fields that do not
// belong to the case keep what the caller put in them.
void ReadServerArguments(const TRawArguments& raw, TServerArguments& server)
{
    if (raw.Has("--connection")) {
        for (const auto option : kServerOptions)
            if (option != "--connection" && raw.Has(option))
                throw EUsageError("--connection e " + std::string(option) + " non vanno insieme");
        server.Connection = raw.Value("--connection");
        return;
    }
    if (!raw.Has("--dbtype")) throw EUsageError("manca --connection oppure --dbtype");
    server.DbType = raw.Value("--dbtype");
    if (!sql::DialectOfProtocol(server.DbType))
        throw EUsageError("tipo di database sconosciuto: \"" + server.DbType +
                          "\" (mssql, postgresql, postgresql-7, postgresql-8 o sqlite)");
    if (!raw.Has("--database")) throw EUsageError("manca --database");
    server.Database = raw.Value("--database");
    if (server.DbType == kSQLite) {
        for (const auto option : {"--host", "--port", "--user"})
            if (raw.Has(option))
                throw EUsageError(std::string(option) + " non serve con --dbtype sqlite");
        return;
    }
    for (const auto option : {"--host", "--user"})
        if (!raw.Has(option)) throw EUsageError(std::string("manca ") + option);
    server.Host = raw.Value("--host");
    server.User = raw.Value("--user");
    // The port is optional: left out, server.Port stays as it was. An explicit 0 is accepted and
    // 65536 is refused.
    if (raw.Has("--port"))
        server.Port = static_cast<int>(NumberOption("--port", raw.Value("--port"), 0, kMaxPort));
}

}  // namespace tessomar::cli
