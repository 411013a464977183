/*
 * Pins the exact Italian text that describes an import to the user, before it runs and in the note
 * on records left out. A plan goes through SummaryLines, which gives one line per step in order
 * (connect, open, create, empty, copy) and then the choices about the source. SkippedRecordsNote
 * works apart from the plan, on two counts and an optional number formatter. The comparisons are
 * on whole strings, so a change of wording or order must be made here too.
 */
#include "importer/summary.h"

#include <gtest/gtest.h>

namespace tessomar::importer {

TEST(SummaryTest, LinesFollowTheChoices)
{
    // The apostrophe in the name is deliberate: names are quoted in single quotes, so one inside
    // is doubled, as in 'Ufficio d''Aosta'.
    TImportPlan plan{"Ufficio d'Aosta",
                     "contabilita",
                     "/dati/clienti.dbf",
                     "clienti",
                     true,
                     true,
                     {},
                     "",
                     "",
                     "",
                     ""};
    EXPECT_EQ(SummaryLines(plan),
              (std::vector<std::string>{
                  "Connessione al server 'Ufficio d''Aosta'",
                  "Apertura del database 'contabilita'",
                  "Creazione della tabella di destinazione 'clienti' nel caso non esista già",
                  "Svuotamento tabella destinazione 'clienti' se esiste già e contiene records",
                  "Copia records dal file '/dati/clienti.dbf' alla tabella 'clienti'",
              }));
    plan.CreateTable = false;
    plan.EmptyTable = false;
    // Five lines less the create and empty steps leaves connect, open and copy; the empty filter
    // adds none.
    EXPECT_EQ(SummaryLines(plan).size(), 3u);
    plan.Filter = "CITTA = \"Aosta\" .AND. SALDO > 0";
    EXPECT_EQ(SummaryLines(plan).back(),
              "Solo i record per cui vale il filtro 'CITTA = \"Aosta\" .AND. SALDO > 0'");
    // The server description goes in parentheses as it stands, its own quotes not doubled.
    plan.Server = "postgresql, host 'db1', porta 5432, utente 'anna'";
    EXPECT_EQ(SummaryLines(plan)[0],
              "Connessione al server 'Ufficio d''Aosta' (postgresql, host 'db1', porta 5432, "
              "utente 'anna')");
}

// What the user chose beyond the steps is told after them: the order, the filter, a code
// page chosen by hand, and memos that go empty.
TEST(SummaryTest, ChoicesOfTheSourceFollowTheCopy)
{
    const TImportPlan plan{"Locale",
                           "db",
                           "/dati/CLIENTI.DBF",
                           "clienti",
                           false,
                           false,
                           "SALDO > 0",
                           "",
                           "CLIENTI_NOME.NDX",
                           "CP 866 - DOS cirillico",
                           "/dati/CLIENTI.DBT"};
    const std::vector<std::string> lines = SummaryLines(plan);
    // Skips the connect and open lines; with both table flags false, the copy line comes third.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{
                  "Copia records dal file '/dati/CLIENTI.DBF' alla tabella 'clienti'",
                  "Records nell'ordine dell'indice 'CLIENTI_NOME.NDX'",
                  "Solo i record per cui vale il filtro 'SALDO > 0'",
                  "Testo letto nella codifica scelta a mano: CP 866 - DOS cirillico",
                  "Campi memo importati vuoti: manca il file dei memo '/dati/CLIENTI.DBT'",
              }));
}

// The records left out are told after the count, in the way the caller writes counts.
TEST(SummaryTest, SkippedRecordsNoteWritesCountsAsAsked)
{
    // Nothing skipped gives no text at all, and otherwise the note brings its own leading space,
    // so it can be appended directly to a count.
    EXPECT_EQ(SkippedRecordsNote(0, 0), "");
    EXPECT_EQ(SkippedRecordsNote(1, 0), " (1 record escluso dal filtro)");
    EXPECT_EQ(SkippedRecordsNote(1980140, 2),
              " (1980140 record esclusi dal filtro, 2 record cancellati nel file non importati)");
    // Answers "?" for an unexpected count, so a wrong number reaching the formatter would show in
    // the text.
    const auto grouped = [](int count) { return count == 1980140 ? "1.980.140" : "?"; };
    EXPECT_EQ(SkippedRecordsNote(1980140, 0, grouped), " (1.980.140 record esclusi dal filtro)");
}

}  // namespace tessomar::importer
