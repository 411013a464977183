/*
 * Converts text between the listed code pages and UTF-8, using lookup tables for single-byte pages
 * and iconv for the others. A row of kCodePages decides which path a page takes. The tables are
 * built under a lock and shared by the whole process, while each converter owns its iconv
 * descriptors and resets them at the start of a call. The free functions at the end fetch a
 * converter kept per thread, whose constructor accepts only pages that passed the availability
 * probe.
 */
#include "core/code_page.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <map>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tessomar::core {

namespace {

// One byte of a single-byte code page that glibc lacks or maps differently.
struct Patch {
    std::uint8_t Byte;
    char32_t CodePoint;
};

// Mazovia (620): the DOS US page with Polish letters in place of some accented ones.
constexpr Patch kMazovia[] = {
    {0x86, 0x0105}, {0x8D, 0x0107}, {0x8F, 0x0104}, {0x90, 0x0118}, {0x91, 0x0119}, {0x92, 0x0142},
    {0x95, 0x0106}, {0x98, 0x015A}, {0x9C, 0x0141}, {0x9E, 0x015B}, {0xA0, 0x0179}, {0xA1, 0x017B},
    {0xA3, 0x00D3}, {0xA4, 0x0144}, {0xA5, 0x0143}, {0xA6, 0x017A}, {0xA7, 0x017C},
};

// Kamenický (895, also numbered 867): the DOS US page with Czech and Slovak letters in
// 0x80-0xAF.
constexpr Patch kKamenicky[] = {
    {0x80, 0x010C}, {0x81, 0x00FC}, {0x82, 0x00E9}, {0x83, 0x010F}, {0x84, 0x00E4}, {0x85, 0x010E},
    {0x86, 0x0164}, {0x87, 0x010D}, {0x88, 0x011B}, {0x89, 0x011A}, {0x8A, 0x0139}, {0x8B, 0x00CD},
    {0x8C, 0x013E}, {0x8D, 0x013A}, {0x8E, 0x00C4}, {0x8F, 0x00C1}, {0x90, 0x00C9}, {0x91, 0x017E},
    {0x92, 0x017D}, {0x93, 0x00F4}, {0x94, 0x00F6}, {0x95, 0x00D3}, {0x96, 0x016F}, {0x97, 0x00DA},
    {0x98, 0x00FD}, {0x99, 0x00D6}, {0x9A, 0x00DC}, {0x9B, 0x0160}, {0x9C, 0x013D}, {0x9D, 0x00DD},
    {0x9E, 0x0158}, {0x9F, 0x0165}, {0xA0, 0x00E1}, {0xA1, 0x00ED}, {0xA2, 0x00F3}, {0xA3, 0x00FA},
    {0xA4, 0x0148}, {0xA5, 0x0147}, {0xA6, 0x016E}, {0xA7, 0x00D4}, {0xA8, 0x0161}, {0xA9, 0x0159},
    {0xAA, 0x0155}, {0xAB, 0x0154}, {0xAC, 0x00BC}, {0xAD, 0x00A7}, {0xAE, 0x00AB}, {0xAF, 0x00BB},
};

// Mac Greek (10006): ASCII below 0x80, this upper half above.
constexpr Patch kMacGreek[] = {
    {0x80, 0x00C4}, {0x81, 0x00B9}, {0x82, 0x00B2}, {0x83, 0x00C9}, {0x84, 0x00B3}, {0x85, 0x00D6},
    {0x86, 0x00DC}, {0x87, 0x0385}, {0x88, 0x00E0}, {0x89, 0x00E2}, {0x8A, 0x00E4}, {0x8B, 0x0384},
    {0x8C, 0x00A8}, {0x8D, 0x00E7}, {0x8E, 0x00E9}, {0x8F, 0x00E8}, {0x90, 0x00EA}, {0x91, 0x00EB},
    {0x92, 0x00A3}, {0x93, 0x2122}, {0x94, 0x00EE}, {0x95, 0x00EF}, {0x96, 0x2022}, {0x97, 0x00BD},
    {0x98, 0x2030}, {0x99, 0x00F4}, {0x9A, 0x00F6}, {0x9B, 0x00A6}, {0x9C, 0x20AC}, {0x9D, 0x00F9},
    {0x9E, 0x00FB}, {0x9F, 0x00FC}, {0xA0, 0x2020}, {0xA1, 0x0393}, {0xA2, 0x0394}, {0xA3, 0x0398},
    {0xA4, 0x039B}, {0xA5, 0x039E}, {0xA6, 0x03A0}, {0xA7, 0x00DF}, {0xA8, 0x00AE}, {0xA9, 0x00A9},
    {0xAA, 0x03A3}, {0xAB, 0x03AA}, {0xAC, 0x00A7}, {0xAD, 0x2260}, {0xAE, 0x00B0}, {0xAF, 0x00B7},
    {0xB0, 0x0391}, {0xB1, 0x00B1}, {0xB2, 0x2264}, {0xB3, 0x2265}, {0xB4, 0x00A5}, {0xB5, 0x0392},
    {0xB6, 0x0395}, {0xB7, 0x0396}, {0xB8, 0x0397}, {0xB9, 0x0399}, {0xBA, 0x039A}, {0xBB, 0x039C},
    {0xBC, 0x03A6}, {0xBD, 0x03AB}, {0xBE, 0x03A8}, {0xBF, 0x03A9}, {0xC0, 0x03AC}, {0xC1, 0x039D},
    {0xC2, 0x00AC}, {0xC3, 0x039F}, {0xC4, 0x03A1}, {0xC5, 0x2248}, {0xC6, 0x03A4}, {0xC7, 0x00AB},
    {0xC8, 0x00BB}, {0xC9, 0x2026}, {0xCA, 0x00A0}, {0xCB, 0x03A5}, {0xCC, 0x03A7}, {0xCD, 0x0386},
    {0xCE, 0x0388}, {0xCF, 0x0153}, {0xD0, 0x2013}, {0xD1, 0x2015}, {0xD2, 0x201C}, {0xD3, 0x201D},
    {0xD4, 0x2018}, {0xD5, 0x2019}, {0xD6, 0x00F7}, {0xD7, 0x0389}, {0xD8, 0x038A}, {0xD9, 0x038C},
    {0xDA, 0x038E}, {0xDB, 0x03AD}, {0xDC, 0x03AE}, {0xDD, 0x03AF}, {0xDE, 0x03CC}, {0xDF, 0x038F},
    {0xE0, 0x03CD}, {0xE1, 0x03B1}, {0xE2, 0x03B2}, {0xE3, 0x03C8}, {0xE4, 0x03B4}, {0xE5, 0x03B5},
    {0xE6, 0x03C6}, {0xE7, 0x03B3}, {0xE8, 0x03B7}, {0xE9, 0x03B9}, {0xEA, 0x03BE}, {0xEB, 0x03BA},
    {0xEC, 0x03BB}, {0xED, 0x03BC}, {0xEE, 0x03BD}, {0xEF, 0x03BF}, {0xF0, 0x03C0}, {0xF1, 0x03CE},
    {0xF2, 0x03C1}, {0xF3, 0x03C3}, {0xF4, 0x03C4}, {0xF5, 0x03B8}, {0xF6, 0x03C9}, {0xF7, 0x03C2},
    {0xF8, 0x03C7}, {0xF9, 0x03C5}, {0xFA, 0x03B6}, {0xFB, 0x03CA}, {0xFC, 0x03CB}, {0xFD, 0x0390},
    {0xFE, 0x03B0}, {0xFF, 0x00AD},
};

// One row of the page list. A row with MultiByte set needs an iconv name, because only BuildTable
// copes with a null one. Patches are likewise read only by BuildTable, so they have no effect on a
// multi-byte row.
struct CodePageDef {
    TCodePageInfo Info;
    // The iconv name; null for a page made of ASCII and its patches alone.
    const char* IconvName;
    bool MultiByte;
    std::span<const Patch> Patches;
};

// Keep the rows sorted by number, because SupportedCodePages hands them out in this order. Numbers
// must also be unique: FindDef stops at the first match and TableFor caches by number. Two numbers
// may share one set of patches, as 867 and 895 do; each then gets its own table.
constexpr CodePageDef kCodePages[] = {
    {{437, "DOS Latin US"}, "CP437", false, {}},
    {{620, "DOS Polish (Mazovia)"}, "CP437", false, kMazovia},
    {{737, "DOS Greek"}, "CP737", false, {}},
    {{850, "DOS Latin 1"}, "CP850", false, {}},
    {{852, "DOS Latin 2"}, "CP852", false, {}},
    {{857, "DOS Turkish"}, "CP857", false, {}},
    {{860, "DOS Portuguese"}, "CP860", false, {}},
    {{861, "DOS Icelandic"}, "CP861", false, {}},
    {{862, "DOS Hebrew"}, "CP862", false, {}},
    {{863, "DOS Canadian French"}, "CP863", false, {}},
    {{865, "DOS Nordic"}, "CP865", false, {}},
    {{866, "DOS Cyrillic"}, "CP866", false, {}},
    {{867, "DOS Czech (Kamenicky)"}, "CP437", false, kKamenicky},
    {{874, "Thai"}, "CP874", false, {}},
    {{895, "DOS Czech (Kamenicky)"}, "CP437", false, kKamenicky},
    {{932, "Japanese (Shift-JIS)"}, "WINDOWS-31J", true, {}},
    {{936, "Chinese Simplified (GBK)"}, "GBK", true, {}},
    {{949, "Korean (UHC)"}, "UHC", true, {}},
    {{950, "Chinese Traditional (Big5)"}, "BIG5", true, {}},
    {{1250, "Windows Central European"}, "CP1250", false, {}},
    {{1251, "Windows Cyrillic"}, "CP1251", false, {}},
    {{1252, "Windows Western"}, "CP1252", false, {}},
    {{1253, "Windows Greek"}, "CP1253", false, {}},
    {{1254, "Windows Turkish"}, "CP1254", false, {}},
    {{1255, "Windows Hebrew"}, "CP1255", false, {}},
    {{1256, "Windows Arabic"}, "CP1256", false, {}},
    {{1257, "Windows Baltic"}, "CP1257", false, {}},
    {{1258, "Windows Vietnamese"}, "CP1258", false, {}},
    {{10000, "Mac Roman"}, "MACINTOSH", false, {}},
    {{10006, "Mac Greek"}, nullptr, false, kMacGreek},
    {{10007, "Mac Cyrillic"}, "MAC-CYRILLIC", false, {}},
    {{10029, "Mac Central European"}, "MAC-CENTRALEUROPE", false, {}},
    {{20866, "KOI8-R"}, "KOI8-R", false, {}},
    {{21866, "KOI8-U"}, "KOI8-U", false, {}},
    {{28591, "ISO 8859-1 Latin 1"}, "ISO-8859-1", false, {}},
    {{28592, "ISO 8859-2 Latin 2"}, "ISO-8859-2", false, {}},
    {{28595, "ISO 8859-5 Cyrillic"}, "ISO-8859-5", false, {}},
    {{28597, "ISO 8859-7 Greek"}, "ISO-8859-7", false, {}},
    {{28599, "ISO 8859-9 Turkish"}, "ISO-8859-9", false, {}},
    {{28605, "ISO 8859-15 Latin 9"}, "ISO-8859-15", false, {}},
    {{kUtf8CodePage, "UTF-8"}, "UTF-8", true, {}},
};

constexpr std::size_t kIconvFailed = static_cast<std::size_t>(-1);

// An open iconv conversion descriptor.
class Iconv {
public:
    // A failed open does not throw; it leaves the invalid descriptor, so callers that need to know
    // must ask IsOpen.
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }
    ~Iconv()
    {
        if (IsOpen()) iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time.
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool IsOpen() const { return cd_ != Invalid(); }

    // Converts what fits; errno tells why it stopped when the result is kIconvFailed.
    std::size_t Convert(const char** in, std::size_t* inLeft, char** out, std::size_t* outLeft)
    {
        // The cast only satisfies iconv's signature; the input bytes are not written to. Both
        // pointers and both counts move past what was consumed and produced, even when the call
        // stops early, so a caller can resume from them.
        return iconv(cd_, const_cast<char**>(in), inLeft, out, outLeft);
    }
    // Writes what a stateful decoder still holds back.
    void Flush(char** out, std::size_t* outLeft) { iconv(cd_, nullptr, nullptr, out, outLeft); }
    // Returns the descriptor to its initial state and discards whatever it held, without any
    // output.
    void Reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

// Lies above 0x10FFFF, so it can never equal a decoded character.
constexpr char32_t kNoCharacter = 0xFFFFFFFF;

// Decodes the well-formed UTF-8 character at `text[pos]` and advances `pos` past it; a
// malformed sequence gives kNoCharacter and advances by one byte.
char32_t NextCodePoint(std::string_view text, std::size_t& pos)
{
    // The caller must make sure that pos is inside the text.
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    char32_t c = 0;
    // The smallest value that needs this many bytes; anything lower is an overlong form and is
    // refused below.
    char32_t minimum = 0;
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those from 0xF5 up only values
    // past 0x10FFFF. They match no branch, as do stray continuation bytes, and leave length at
    // zero.
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if (lead >= 0xC2 && lead < 0xE0) {
        // For C3 A9 the lead leaves c = 3, and the loop below makes it 3 << 6 | 0x29 = 0xE9.
        length = 2, c = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3, c = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4, c = lead & 0x07, minimum = 0x10000;
    }
    // The length check also keeps the loop below from reading past the end of a text that stops
    // inside a character.
    if (length == 0 || text.size() - pos < length) {
        ++pos;
        return kNoCharacter;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[pos + i]);
        if ((next & 0xC0) != 0x80) {
            // Only the lead is skipped, so the byte that broke the sequence is looked at again: E2
            // 41 42 gives one error, then A and B.
            ++pos;
            return kNoCharacter;
        }
        c = (c << 6) | (next & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 gives 0, below 0x800), values past the Unicode range (F4 90
    // 80 80 gives 0x110000) and the surrogates.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
        ++pos;
        return kNoCharacter;
    }
    pos += length;
    return c;
}

// Both directions of one single-byte page. Utf8 is indexed by the byte, while Encode holds one
// entry per distinct code point and is searched by bisection.
struct SingleByteTable {
    std::array<std::string, 256> Utf8;
    bool AsciiBelow0x80 = true;  // bytes below 0x80 are themselves: copied in runs
    std::vector<std::pair<char32_t, std::uint8_t>> Encode;  // sorted by code point
};

// Byte by byte through iconv, then the patches; undefined bytes keep their own value.
std::unique_ptr<SingleByteTable> BuildTable(const CodePageDef& def)
{
    std::array<char32_t, 256> decode;
    std::array<bool, 256> defined{};
    // Every byte starts as its own value, which is what remains for those that neither iconv nor a
    // patch defines.
    for (unsigned b = 0; b < 256; ++b) decode[b] = b;
    // Without iconv nothing else would mark the ASCII half as defined.
    for (unsigned b = 0; b < 0x80 && def.IconvName == nullptr; ++b) defined[b] = true;
    if (def.IconvName != nullptr) {
        Iconv cd("UTF-32LE", def.IconvName);
        // Null tells IsAvailable that this system's iconv does not know the page.
        if (!cd.IsOpen()) return nullptr;
        // Bytes are converted singly so that an undefined one cannot affect its neighbours.
        for (unsigned b = 0; b < 256; ++b) {
            const char byte = static_cast<char>(b);
            const char* in = &byte;
            std::size_t inLeft = 1;
            std::array<unsigned char, 16> buffer{};
            char* out = reinterpret_cast<char*>(buffer.data());
            std::size_t outLeft = buffer.size();
            // Clears what the previous byte may have left in the decoder, as a failed conversion
            // skips the flush.
            cd.Reset();
            if (cd.Convert(&in, &inLeft, &out, &outLeft) == kIconvFailed) continue;
            // Some decoders hold a letter back in case a combining mark follows. Without the flush
            // such a letter would produce no output and be taken for undefined.
            cd.Flush(&out, &outLeft);
            // Four bytes are exactly one UTF-32 character; naming the byte order in the target
            // encoding keeps a byte order mark out of the count.
            if (buffer.size() - outLeft != 4) continue;
            decode[b] = buffer[0] | buffer[1] << 8 | buffer[2] << 16 | char32_t{buffer[3]} << 24;
            defined[b] = true;
        }
    }
    // Patches come after iconv so that they override its mapping and can define bytes it rejects.
    for (const Patch& patch : def.Patches) {
        decode[patch.Byte] = patch.CodePoint;
        defined[patch.Byte] = true;
    }

    // The map sorts by code point, and emplace keeps the first entry: when two defined bytes
    // decode to the same character, the lower byte is the one written back. All defined bytes go
    // in before any undefined one, so an undefined byte cannot take a character from them.
    std::map<char32_t, std::uint8_t> encode;
    for (unsigned b = 0; b < 256; ++b) {
        if (defined[b]) encode.emplace(decode[b], static_cast<std::uint8_t>(b));
    }
    // An undefined byte whose own value a defined byte already decodes to (0xD5 in 857 is
    // free, 0xE5 is U+00D5) moves to the private use area, so that it still comes back.
    for (unsigned b = 0; b < 256; ++b) {
        if (defined[b]) continue;
        // In page 857 byte 0xD5 thus becomes U+F7D5, and the entry added next turns that back into
        // 0xD5.
        if (encode.contains(decode[b])) decode[b] = kPrivateUseBase + b;
        encode.emplace(decode[b], static_cast<std::uint8_t>(b));
    }
    auto table = std::make_unique<SingleByteTable>();
    for (unsigned b = 0; b < 256; ++b) AppendCodePoint(decode[b], table->Utf8[b]);
    // A single byte below 0x80 that decodes to something else clears the flag, and AppendUtf8 then
    // looks up every byte.
    for (unsigned b = 0; b < 0x80; ++b) table->AsciiBelow0x80 &= decode[b] == b;
    // Iterating the map yields ascending code points, the order the binary search in AppendEncoded
    // depends on.
    table->Encode.assign(encode.begin(), encode.end());
    return table;
}

const CodePageDef* FindDef(TCodePage codePage)
{
    for (const CodePageDef& def : kCodePages) {
        if (def.Info.Number == codePage) return &def;
    }
    return nullptr;
}

// Built once per process on first use and never changed afterwards.
const SingleByteTable* TableFor(const CodePageDef& def)
{
    static std::mutex mutex;
    static std::map<TCodePage, std::unique_ptr<SingleByteTable>> tables;
    // Held during the build too, so two threads cannot build the same table. The returned pointer
    // remains valid after the lock is released because entries are never erased or replaced.
    std::lock_guard lock(mutex);
    auto [it, inserted] = tables.try_emplace(def.Info.Number);
    // A null result is cached like a table, so a page iconv could not open is not tried again in
    // this process.
    if (inserted) it->second = BuildTable(def);
    return it->second.get();
}

bool IsAvailable(const CodePageDef& def)
{
    // For a single-byte page the probe is the table build itself, so listing the supported pages
    // also fills the table cache.
    if (!def.MultiByte) return TableFor(def) != nullptr;
    // Both directions are needed, as a converter opens one descriptor for each.
    return Iconv("UTF-8", def.IconvName).IsOpen() && Iconv(def.IconvName, "UTF-8").IsOpen();
}

}  // namespace

// Expects a code point no higher than 0x10FFFF and does not check it. The first byte carries the
// high bits and the length mark, each later byte six more bits.
void AppendCodePoint(char32_t c, std::string& out)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC gives E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::span<const TCodePageInfo> SupportedCodePages()
{
    // The first call probes every page and bears the whole cost. The list then stays for the life
    // of the process, so the returned span does not expire.
    static const std::vector<TCodePageInfo> supported = [] {
        std::vector<TCodePageInfo> list;
        for (const CodePageDef& def : kCodePages) {
            if (IsAvailable(def)) list.push_back(def.Info);
        }
        return list;
    }();
    return supported;
}

bool IsCodePageSupported(TCodePage codePage)
{
    // Asks the probed list rather than kCodePages, so a page that is listed but unknown to iconv
    // counts as unsupported.
    const auto list = SupportedCodePages();
    return std::any_of(list.begin(), list.end(),
                       [codePage](const TCodePageInfo& info) { return info.Number == codePage; });
}

// Either Table is set or both descriptors are, never a mix. Table belongs to the cache in TableFor
// and is not freed here.
struct TCodePageConverter::Impl {
    const SingleByteTable* Table = nullptr;
    std::unique_ptr<Iconv> Decoder;  // code page to UTF-8
    std::unique_ptr<Iconv> Encoder;  // UTF-8 to code page
};

TCodePageConverter::TCodePageConverter(TCodePage codePage)
    : codePage_(codePage), impl_(std::make_unique<Impl>())
{
    // The support check comes first because FindDef alone would also return a page that iconv
    // cannot open.
    const CodePageDef* def = IsCodePageSupported(codePage) ? FindDef(codePage) : nullptr;
    if (def == nullptr) {
        throw std::invalid_argument("Unsupported code page: " + std::to_string(codePage));
    }
    if (def->MultiByte) {
        impl_->Decoder = std::make_unique<Iconv>("UTF-8", def->IconvName);
        impl_->Encoder = std::make_unique<Iconv>(def->IconvName, "UTF-8");
    } else {
        impl_->Table = TableFor(*def);
    }
}

// Defined here, where Impl is complete, as its unique_ptr requires.
TCodePageConverter::~TCodePageConverter() = default;

bool TCodePageConverter::IsSingleByte() const { return impl_->Table != nullptr; }

void TCodePageConverter::AppendUtf8(std::string_view bytes, std::string& out)
{
    if (const SingleByteTable* table = impl_->Table) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            const std::size_t run = i;
            // Plain ASCII is gathered and appended in one piece. For "ab", 0xE9, "c" this copies
            // two bytes, looks one up, then copies one. When the flag is off the run stays empty
            // and the lookup handles each byte.
            while (table->AsciiBelow0x80 && i < bytes.size() &&
                   static_cast<unsigned char>(bytes[i]) < 0x80) {
                ++i;
            }
            out.append(bytes.data() + run, i - run);
            // The test is false when the run reached the end of the text.
            if (i < bytes.size()) out += table->Utf8[static_cast<unsigned char>(bytes[i++])];
        }
        return;
    }
    Iconv& cd = *impl_->Decoder;
    // An earlier call may have ended in the middle of a character, and its state must not leak
    // into this text.
    cd.Reset();
    const char* in = bytes.data();
    std::size_t inLeft = bytes.size();
    // Limits only the output of one round. When it fills up, the loop goes on from where in and
    // inLeft were left.
    std::array<char, 1024> buffer;
    bool more = true;
    while (more) {
        char* out_ptr = buffer.data();
        std::size_t outLeft = buffer.size();
        const std::size_t result = cd.Convert(&in, &inLeft, &out_ptr, &outLeft);
        // Saved at once, because Flush calls iconv again and may change errno.
        const int error = errno;
        // A held-back character has to come out before the replacement character that follows it.
        // When the buffer is merely full, the state is kept for the next round instead.
        if (result != kIconvFailed || error != E2BIG) cd.Flush(&out_ptr, &outLeft);
        out.append(buffer.data(), out_ptr);
        if (result != kIconvFailed) {
            more = false;
        } else if (error == EILSEQ) {
            // A byte that starts no character of the code page.
            AppendCodePoint(kReplacementCharacter, out);
            // Only one byte is skipped, since the next may start a valid character.
            ++in, --inLeft;
        } else if (error != E2BIG) {
            // A character cut short by the end of the text.
            AppendCodePoint(kReplacementCharacter, out);
            // One replacement stands for the whole incomplete tail, however many bytes it has.
            more = false;
        }
    }
}

void TCodePageConverter::AppendEncoded(std::string_view utf8, std::string& out, std::size_t limit)
{
    // The limit counts only what this call adds, not what out already held.
    const std::size_t start = out.size();
    // Bytes still allowed. The min keeps the unsigned subtraction from wrapping: with a limit of
    // 10 and 4 bytes written it gives 6, and never less than 0.
    const auto room = [&] { return limit - std::min(limit, out.size() - start); };
    if (const SingleByteTable* table = impl_->Table) {
        std::size_t pos = 0;
        // Each character becomes exactly one byte here, so any room at all is enough for the next
        // one.
        while (pos < utf8.size() && room() > 0) {
            const char32_t c = NextCodePoint(utf8, pos);
            // Malformed input arrives as kNoCharacter, which sorts after every entry, so it is not
            // found and becomes kUnmappableByte like a character the page lacks.
            const auto it =
                std::lower_bound(table->Encode.begin(), table->Encode.end(), c,
                                 [](const auto& entry, char32_t key) { return entry.first < key; });
            const bool found = it != table->Encode.end() && it->first == c;
            out += found ? static_cast<char>(it->second) : kUnmappableByte;
        }
        return;
    }
    Iconv& cd = *impl_->Encoder;
    cd.Reset();
    const char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    std::array<char, 1024> buffer;
    while (inLeft > 0 && room() > 0) {
        // Offering iconv no more than the remaining room makes it stop at a whole character by
        // itself.
        const std::size_t space = std::min(buffer.size(), room());
        char* out_ptr = buffer.data();
        std::size_t outLeft = space;
        const std::size_t result = cd.Convert(&in, &inLeft, &out_ptr, &outLeft);
        const int error = errno;
        out.append(buffer.data(), out_ptr);
        // Success means that the whole input was consumed.
        if (result != kIconvFailed) break;
        if (error == E2BIG) {
            // The next character does not fit in what the limit leaves.
            if (space < buffer.size()) break;
        } else if (room() > 0) {
            // Not representable here, or not UTF-8 at all: one replacement per character.
            out += kUnmappableByte;
            // NextCodePoint serves only to measure the skip: a valid four-byte character is passed
            // over whole and yields one '?', while a malformed sequence advances by one byte.
            std::size_t pos = 0;
            NextCodePoint(std::string_view(in, inLeft), pos);
            in += pos, inLeft -= pos;
        }
    }
}

namespace {

// Being thread-local, the converters need no lock although they carry iconv state. The reference
// stays valid until the thread ends.
TCodePageConverter& CachedConverter(TCodePage codePage)
{
    thread_local std::map<TCodePage, std::unique_ptr<TCodePageConverter>> converters;
    auto& converter = converters[codePage];
    // If the constructor throws for an unsupported page, the map keeps an empty entry, and the
    // next call tries and throws again.
    if (!converter) converter = std::make_unique<TCodePageConverter>(codePage);
    return *converter;
}

}  // namespace

std::string ToUtf8(TCodePage codePage, std::string_view bytes)
{
    std::string out;
    // Exact for pure ASCII; other text can outgrow it, and the string then reallocates.
    out.reserve(bytes.size());
    CachedConverter(codePage).AppendUtf8(bytes, out);
    return out;
}

std::string FromUtf8(TCodePage codePage, std::string_view utf8, std::size_t limit)
{
    std::string out;
    CachedConverter(codePage).AppendEncoded(utf8, out, limit);
    return out;
}

}  // namespace tessomar::core
