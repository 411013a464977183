#pragma once

// How far a copy has come, told on stderr: on a terminal a bar redrawn in place, at most
// every 100 ms, with the rate and the time left; elsewhere a single summary line at the end.

#include <chrono>
#include <iosfwd>
#include <string>

namespace tessomar::cli {

// "[#####.....]  50% 1250 su 2500 record, 830 record/s, mancano 0:02" for a bar of
// `width` characters after `seconds` of copying. `total` counts the records in the file,
// deleted ones included, so the copy may end below it.
std::string ProgressBarLine(int copied, int total, double seconds, int width = 30);

// What a copy that imported every record there was to import did with the file's records.
struct TCopyTally {
    int Copied = 0;
    int Deleted = 0;      // marked deleted in the file
    int FilteredOut = 0;  // not deleted, refused by the filter
    std::string Filter;   // the filter's text; empty: none
};

// "Importati 2500 su 2500 record in 3.1 s"; with a filter "Importati 12 su 12 record con il
// filtro X", and after the counts "(5 record esclusi dal filtro, 1 record cancellato nel
// file non importato)" for those the file holds.
std::string SummaryLine(const TCopyTally& tally, double seconds);

class TProgressReport {
public:
    using TClock = std::chrono::steady_clock;

    // `total`: the records in the file, deleted ones included; the bar's end.
    TProgressReport(std::ostream& out, bool terminal, int total);

    // Redraws the bar when 100 ms have passed since the last drawing.
    void Update(int copied);
    // Writes a whole line (its newline added); on a terminal above the bar, drawn again
    // below it, so that the two never share a line.
    void Say(const std::string& line);
    // Draws the bar one last time with the exact count and ends its line.
    void Stop(int copied);
    // Writes the summary line of a copy that imported every record there was to import.
    void Summary(const TCopyTally& tally);

private:
    double Seconds() const;
    void Draw(int copied);

    std::ostream& out_;
    bool terminal_;
    int total_;
    TClock::time_point start_ = TClock::now();
    TClock::time_point drawn_{};
    int drawnCount_ = 0;
    bool stopped_ = false;
};

}  // namespace tessomar::cli
