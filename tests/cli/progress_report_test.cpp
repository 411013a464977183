/*
 * Checks the progress texts at two levels. ProgressBarLine and SummaryLine receive the elapsed
 * seconds, so their whole output is compared; TProgressReport writes to a string stream and gets
 * no seconds from the test, so only the parts that don't depend on time are matched.
 */
#include "cli/progress_report.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tessomar::cli {
namespace {

TEST(ProgressReportTest, BarShowsShareRateAndTimeLeft)
{
    // Shares round down: 999 of 1000 shows 99% and 9 of 10 cells, so a full bar means the end.
    // Time left is the remainder over the rate: 100 records in 10 s give 10 record/s, and 999900 /
    // 10 = 99990 s is 27:46:30. With nothing copied there is no rate to show, and a total of 0
    // counts as complete.
    const struct {
        int Copied, Total;
        double Seconds;
        const char* Line;
    } cases[] = {
        {0, 2500, 0.0, "[..........]   0% 0 su 2500 record"},
        {1250, 2500, 2.0, "[#####.....]  50% 1250 su 2500 record, 625 record/s, mancano 0:02"},
        {999, 1000, 1.0, "[#########.]  99% 999 su 1000 record, 999 record/s, mancano 0:00"},
        {100, 1000000, 10.0,
         "[..........]   0% 100 su 1000000 record, 10 record/s, mancano 27:46:30"},
        // Deleted records are counted in the total but never copied.
        {3, 4, 1.0, "[#######...]  75% 3 su 4 record, 3 record/s, mancano 0:00"},
        {0, 0, 0.5, "[##########] 100% 0 su 0 record"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressBarLine(c.Copied, c.Total, c.Seconds, 10), c.Line);
}

TEST(ProgressReportTest, WithoutTerminalOnlyTheSummaryIsWritten)
{
    std::ostringstream quiet;
    TProgressReport plain(quiet, false, 3);
    plain.Update(1);
    plain.Stop(2);
    EXPECT_EQ(quiet.str(), "");
    plain.Summary({3, 0, 0, {}});
    // rfind from position 0 tests for a prefix; the seconds after it vary.
    EXPECT_EQ(quiet.str().rfind("Importati 3 su 3 record in ", 0), 0u);

    std::ostringstream terminal;
    TProgressReport bar(terminal, true, 3);
    bar.Update(1);  // within 100 ms of the first drawing: not redrawn
    bar.Summary({3, 0, 0, {}});
    const std::string text = terminal.str();
    EXPECT_EQ(text.find("1 su 3"), std::string::npos);
    // No Update reached 3, so Summary itself draws the full bar before its own line.
    EXPECT_NE(text.find("\r[##############################] 100% 3 su 3 record"),
              std::string::npos);
    EXPECT_NE(text.find("\nImportati 3 su 3 record in "), std::string::npos);
}

// A line told during the copy never shares a line with the bar.
TEST(ProgressReportTest, LinesToldDuringTheCopyStandAboveTheBar)
{
    std::ostringstream terminal;
    TProgressReport bar(terminal, true, 3);
    bar.Say("tessomar-import: waiting");
    const std::string text = terminal.str();
    // The carriage return and erase sequence clear the bar, the message takes its line, and the
    // bar is drawn again below.
    EXPECT_NE(text.find("\r\x1b[Ktessomar-import: waiting\n\r[...."), std::string::npos) << text;

    std::ostringstream plain;
    TProgressReport quiet(plain, false, 3);
    quiet.Say("tessomar-import: waiting");
    EXPECT_EQ(plain.str(), "tessomar-import: waiting\n");
}

TEST(ProgressReportTest, SummaryTellsWhatStayedBehind)
{
    // The tally holds copied, deleted and filtered-out records, then the filter. Only the copied
    // ones make up the total shown, and counts of zero are left out.
    const struct {
        TCopyTally Tally;
        const char* Line;
    } cases[] = {
        {{2500, 0, 0, ""}, "Importati 2500 su 2500 record in 1.5 s"},
        {{3, 1, 0, ""},
         "Importati 3 su 3 record (1 record cancellato nel file non importato) in 1.5 s"},
        {{12, 2, 5, "QTA > 1"},
         "Importati 12 su 12 record con il filtro QTA > 1 (5 record esclusi dal filtro, 2 record "
         "cancellati nel file non importati) in 1.5 s"},
        {{0, 0, 1, "QTA > 1"},
         "Importati 0 su 0 record con il filtro QTA > 1 (1 record escluso dal filtro) in 1.5 s"},
    };
    for (const auto& c : cases) EXPECT_EQ(SummaryLine(c.Tally, 1.5), c.Line);
}

}  // namespace
}  // namespace tessomar::cli
