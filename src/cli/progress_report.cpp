/*
 * Formats and writes the progress of a copy. TProgressReport keeps the start time, the last
 * drawing and whether the bar has ended; Update, Say and Stop use that state to decide whether to
 * draw, and the free functions build the text. On a terminal the bar's line stays open until Stop
 * ends it.
 */
#include "cli/progress_report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

#include "importer/summary.h"

namespace tessomar::cli {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

// m:ss, or h:mm:ss from an hour on.
std::string Duration(double seconds)
{
    // Rounded before it is split, so 59.6 gives 1:00 and not 0:60; 3725 gives 1:02:05.
    const long whole = std::lround(std::max(0.0, seconds));
    char text[32];
    if (whole >= kSecondsPerHour)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / kSecondsPerHour,
                      whole % kSecondsPerHour / kSecondsPerMinute, whole % kSecondsPerMinute);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / kSecondsPerMinute,
                      whole % kSecondsPerMinute);
    return text;
}

}  // namespace

std::string ProgressBarLine(int copied, int total, double seconds, int width)
{
    // An empty table counts as done. The clamp keeps filled within width, as a negative count of
    // dots would become a huge string length.
    const double done = total > 0 ? std::clamp(static_cast<double>(copied) / total, 0.0, 1.0) : 1.0;
    const int filled = static_cast<int>(done * width);
    std::string line = "[" + std::string(filled, '#') + std::string(width - filled, '.') + "] ";
    char text[128];
    std::snprintf(text, sizeof text, "%3d%% %d su %d record", static_cast<int>(done * 100), copied,
                  total);
    line += text;
    // Both must be positive: the time left divides by the rate. 1250 of 2500 in 1.5 s is 833
    // record/s, and the 1.5 s left round to 0:02.
    if (seconds > 0 && copied > 0) {
        const double rate = copied / seconds;
        std::snprintf(text, sizeof text, ", %.0f record/s, mancano %s", rate,
                      Duration(std::max(0, total - copied) / rate).c_str());
        line += text;
    }
    return line;
}

std::string SummaryLine(const TCopyTally& tally, double seconds)
{
    char time[32];
    std::snprintf(time, sizeof time, " in %.1f s", seconds);
    return "Importati " + std::to_string(tally.Copied) + " su " + std::to_string(tally.Copied) +
           " record" + (tally.Filter.empty() ? "" : " con il filtro " + tally.Filter) +
           importer::SkippedRecordsNote(tally.FilteredOut, tally.Deleted) + time;
}

TProgressReport::TProgressReport(std::ostream& out, bool terminal, int total)
    : out_(out), terminal_(terminal), total_(total)
{
    if (terminal_) Draw(0);
}

double TProgressReport::Seconds() const
{
    return std::chrono::duration<double>(TClock::now() - start_).count();
}

void TProgressReport::Draw(int copied)
{
    // \r goes back to the start of the line, ESC [K clears what a longer line left.
    out_ << '\r' << ProgressBarLine(copied, total_, Seconds()) << "\x1b[K" << std::flush;
    drawn_ = TClock::now();
    // Kept for Say, which has no count of its own to redraw the bar with.
    drawnCount_ = copied;
}

void TProgressReport::Say(const std::string& line)
{
    // Once stopped, the bar's line is finished and must be neither erased nor drawn again.
    const bool bar = terminal_ && !stopped_;
    if (bar) out_ << "\r\x1b[K";
    out_ << line << '\n';
    if (bar) Draw(drawnCount_);
}

void TProgressReport::Update(int copied)
{
    if (terminal_ && TClock::now() - drawn_ >= kRedrawInterval) Draw(copied);
}

void TProgressReport::Stop(int copied)
{
    // A second call does nothing, so Summary may follow an explicit Stop.
    if (!terminal_ || stopped_) return;
    Draw(copied);
    out_ << '\n';
    stopped_ = true;
}

void TProgressReport::Summary(const TCopyTally& tally)
{
    // Ends the bar's line first, so that the summary starts on its own.
    Stop(tally.Copied);
    out_ << SummaryLine(tally, Seconds()) << std::endl;
}

}  // namespace tessomar::cli
