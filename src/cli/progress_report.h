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

// "Importati 2500 su 2500 record in 3.1 s", with "(1 record cancellato nel file non
// importato)" after the counts when the file holds deleted records. `total` counts the
// records to import, not the deleted ones.
std::string SummaryLine(int copied, int total, double seconds, int deleted = 0);

class TProgressReport {
public:
    using TClock = std::chrono::steady_clock;

    // `total`: the records in the file, deleted ones included; the bar's end.
    TProgressReport(std::ostream& out, bool terminal, int total);

    // Redraws the bar when 100 ms have passed since the last drawing.
    void Update(int copied);
    // Draws the bar one last time with the exact count and ends its line.
    void Stop(int copied);
    // Writes the summary line of a copy that imported every record there was to import:
    // the file's other records were deleted ones.
    void Summary(int copied);

private:
    double Seconds() const;
    void Draw(int copied);

    std::ostream& out_;
    bool terminal_;
    int total_;
    TClock::time_point start_ = TClock::now();
    TClock::time_point drawn_{};
    bool stopped_ = false;
};

}  // namespace tessomar::cli
