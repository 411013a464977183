/*
 * Finds the name to show for a code page number, looking first in a fixed Italian table and then
 * in the converters' own list. Both lookups are linear and nothing is cached or changed, so calls
 * do not depend on one another.
 */
#include "app/code_page_names.h"

#include <algorithm>
#include <array>

namespace tessomar::app {

namespace {

struct TItalianName {
    core::TCodePage Number;
    const char* Name;
};

// The first entry with a number wins, so a second one for the same number would never show. Names
// may repeat: 867 and 895 share one. The order of the entries does not matter to the search.
constexpr std::array kItalianNames{
    TItalianName{437, "DOS latino USA"},
    TItalianName{620, "DOS polacco (Mazovia)"},
    TItalianName{737, "DOS greco"},
    TItalianName{850, "DOS latino 1"},
    TItalianName{852, "DOS latino 2"},
    TItalianName{857, "DOS turco"},
    TItalianName{860, "DOS portoghese"},
    TItalianName{861, "DOS islandese"},
    TItalianName{862, "DOS ebraico"},
    TItalianName{863, "DOS francese canadese"},
    TItalianName{865, "DOS nordico"},
    TItalianName{866, "DOS cirillico"},
    TItalianName{867, "DOS ceco (Kamenický)"},
    TItalianName{874, "Thailandese"},
    TItalianName{895, "DOS ceco (Kamenický)"},
    TItalianName{932, "Giapponese (Shift-JIS)"},
    TItalianName{936, "Cinese semplificato (GBK)"},
    TItalianName{949, "Coreano (UHC)"},
    TItalianName{950, "Cinese tradizionale (Big5)"},
    TItalianName{1250, "Windows Europa centrale"},
    TItalianName{1251, "Windows cirillico"},
    TItalianName{1252, "Windows Europa occidentale"},
    TItalianName{1253, "Windows greco"},
    TItalianName{1254, "Windows turco"},
    TItalianName{1255, "Windows ebraico"},
    TItalianName{1256, "Windows arabo"},
    TItalianName{1257, "Windows baltico"},
    TItalianName{1258, "Windows vietnamita"},
    TItalianName{10000, "Mac Roman"},
    TItalianName{10006, "Mac greco"},
    TItalianName{10007, "Mac cirillico"},
    TItalianName{10029, "Mac Europa centrale"},
    TItalianName{20866, "KOI8-R (russo)"},
    TItalianName{21866, "KOI8-U (ucraino)"},
    TItalianName{28591, "ISO 8859-1 latino 1"},
    TItalianName{28592, "ISO 8859-2 latino 2"},
    TItalianName{28595, "ISO 8859-5 cirillico"},
    TItalianName{28597, "ISO 8859-7 greco"},
    TItalianName{28599, "ISO 8859-9 turco"},
    TItalianName{28605, "ISO 8859-15 latino 9"},
    TItalianName{core::kUtf8CodePage, "Unicode (UTF-8)"},
};

}  // namespace

// For example, 866 gives "DOS cirillico" from the table. A number found in neither list gives a
// null QString, which callers can test with isEmpty().
QString ItalianCodePageName(core::TCodePage codePage)
{
    const auto* found = std::find_if(kItalianNames.begin(), kItalianNames.end(),
                                     [&](const TItalianName& n) { return n.Number == codePage; });
    // The names are decoded as UTF-8 because some hold letters beyond ASCII, such as the last one
    // in "Kamenický"; this file must therefore stay saved as UTF-8.
    if (found != kItalianNames.end()) return QString::fromUtf8(found->Name);
    for (const core::TCodePageInfo& info : core::SupportedCodePages())
        if (info.Number == codePage) return QString::fromUtf8(info.Name);
    return {};
}

}  // namespace tessomar::app
