// A memo file from arbitrary bytes: it opens, and every block number read from it gives a
// memo without fault and no longer than the file.
//
// Input: one byte choosing the form (dBase III or dBase IV .dbt, FoxPro or Visual FoxPro
// .fpt), one byte k (taken modulo 9), k 32-bit little-endian block numbers, then the file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/xbase_version.h"
#include "dbf/memo_file.h"
#include "dbf/stream.h"

using namespace tessomar;
using namespace tessomar::dbf;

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
            std::fprintf(stderr, "memo of block %d: %lld bytes from a %lld-byte file\n", block,
                         static_cast<long long>(dest.Size()), static_cast<long long>(fileSize));
            std::abort();
        }
    }
    memo->Close();
    return 0;
}
