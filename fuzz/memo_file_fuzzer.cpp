// A memo file from arbitrary bytes: it opens, every block number read from it gives a memo
// without fault and no longer than the file, and a memo written into it (in place at the
// first block number, over a previous memo as long as the second says, or appended) reads
// back as written.
//
// Input: one byte choosing the form (dBase III or dBase IV .dbt, FoxPro or Visual FoxPro
// .fpt), one byte k (taken modulo 9), k 32-bit little-endian block numbers, then the file.
// The memo written is as long as the third block number says, modulo 1024.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/xbase_version.h"
#include "dbf/memo_file.h"
#include "dbf/memo_format.h"
#include "dbf/stream.h"

using namespace tessomar;
using namespace tessomar::dbf;

namespace {

void Fail(const char* what, std::int32_t block, std::int64_t size)
{
    std::fprintf(stderr, "%s (block %d, %lld bytes)\n", what, block, static_cast<long long>(size));
    std::abort();
}

// The next free block the header in memory states.
std::int64_t NextFreeBlock(const TMemoFile& memo, bool foxPro)
{
    const std::uint8_t* b = memo.Header();
    return foxPro ? std::int64_t{b[0]} << 24 | b[1] << 16 | b[2] << 8 | b[3]
                  : std::int64_t{b[3]} << 24 | b[2] << 16 | b[1] << 8 | b[0];
}

// Writes a memo and reads it back. Blocks far beyond the end are left alone: a memory
// stream would have to grow to reach them.
void WriteAndReadBack(TMemoFile& memo, const TMemoryStream& stream,
                      const std::vector<std::int32_t>& blocks)
{
    const bool foxPro =
        memo.DbfVersion() == core::xFoxPro || memo.DbfVersion() == core::xVisualFoxPro;
    const std::int64_t blockSize = memo.RecordSize();
    const std::int64_t reach = stream.Size() + 65536;
    std::int32_t block = blocks[0];
    const std::int32_t previous = blocks.size() > 1 ? blocks[1] : 0;
    if (std::int64_t{block} * blockSize > reach ||
        NextFreeBlock(memo, foxPro) * blockSize > reach) {
        return;
    }
    TMemoryStream source;
    const std::int32_t length = blocks.size() > 2 ? blocks[2] & 1023 : 100;
    for (std::int32_t i = 0; i < length; ++i) {
        const auto byte = static_cast<std::uint8_t>('a' + i % 26);
        source.Write(&byte, 1);
    }
    memo.WriteMemo(block, previous, source);
    // A block smaller than a block header cannot hold a memo of the stated-length forms.
    const bool storable =
        memo.DbfVersion() == core::xBaseIII || blockSize >= memo_format::kBlockHeaderSize;
    if (memo.WriteError() || !storable) return;
    if ((block == 0) != (length == 0)) Fail("written memo got the wrong block", block, length);
    TMemoryStream back;
    memo.ReadMemo(block, back);
    if (back.Data() != source.Data()) Fail("memo did not read back as written", block, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    static constexpr core::TXBaseVersion kForms[] = {core::xBaseIII, core::xBaseIV, core::xFoxPro,
                                                     core::xVisualFoxPro};
    const core::TXBaseVersion version = kForms[data[0] % 4];
    std::size_t blockCount = data[1] % 9;
    data += 2;
    size -= 2;
    std::vector<std::int32_t> blocks;
    for (; blockCount > 0 && size >= 4; --blockCount, data += 4, size -= 4) {
        blocks.push_back(
            static_cast<std::int32_t>(std::uint32_t{data[0]} | std::uint32_t{data[1]} << 8 |
                                      std::uint32_t{data[2]} << 16 | std::uint32_t{data[3]} << 24));
    }

    TMemoryStream stream;
    if (size > 0) stream.Write(data, static_cast<std::int64_t>(size));
    stream.Seek(0);
    std::unique_ptr<TMemoFile> memo;
    if (version == core::xFoxPro || version == core::xVisualFoxPro) {
        memo = std::make_unique<TFoxProMemoFile>();
    } else {
        memo = std::make_unique<TDbaseMemoFile>();
    }
    memo->SetMode(pfMemoryOpen);
    memo->SetStream(&stream);
    memo->SetDbfVersion(version);
    memo->Open();

    // Opening may have written a settled header: the file is what the stream now holds.
    const std::int64_t fileSize = stream.Size();
    TMemoryStream dest;
    for (const std::int32_t block : blocks) {
        memo->ReadMemo(block, dest);
        if (dest.Size() > fileSize || dest.Position() != dest.Size()) {
            Fail("memo longer than the file", block, dest.Size());
        }
    }
    if (!blocks.empty()) WriteAndReadBack(*memo, stream, blocks);
    memo->Close();
    return 0;
}
