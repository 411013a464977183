#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/errors.h"
#include "core/text.h"
#include "dbf/byte_order.h"
#include "dbf/dbf_file.h"
#include "dbf/dbf_format.h"
#include "dbf/field_text.h"
#include "dbf/lang_driver.h"

// Creating a table: the header and descriptors written from field definitions.
namespace tessomar::dbf {

using namespace core;
using namespace byte_order;
namespace fmt = dbf_format;

namespace {

void PutName(std::uint8_t* descriptor, const std::string& name, std::size_t limit)
{
    std::memcpy(descriptor, name.data(), std::min(name.size(), limit));
}

}  // namespace

void TDbfFile::FinishCreate(const TDbfFieldDefs& fieldDefs, std::int32_t memoSize)
{
    SetRecordCount(0);

    // Language id and code pages.
    if (IsFoxPro()) {
        if (languageId_ == 0) {
            languageId_ = ConstructLangId(0, kUserDefaultLocale, true);
        }
    } else if (languageId_ == 0) {
        languageId_ = DbfGlobals().DefaultCreateLangId();
    }
    const TLangDriver& driver = LangDriver(languageId_);
    fileCodePage_ = driver.codePage;
    useCodePage_ = driver.codePage;

    const bool dbase7 = version_ == xBaseVII;
    const std::int32_t fixedSize = dbase7 ? fmt::kDbase7FixedHeaderSize : fmt::kFixedHeaderSize;
    const std::int32_t descriptorSize = dbase7 ? fmt::kDbase7DescriptorSize : fmt::kDescriptorSize;
    std::vector<std::uint8_t> header(static_cast<std::size_t>(fixedSize), 0);
    if (dbase7) {
        header[fmt::kVersionOffset] = fmt::kVersionDbase7;
        const std::string name = ConstructLangName(driver.codePage, driver.locale, false);
        PutName(header.data() + fmt::kLanguageNameOffset, name, fmt::kLanguageNameMax);
    } else {
        header[fmt::kVersionOffset] =
            version_ == xVisualFoxPro ? fmt::kVersionVfp : fmt::kVersionDbaseIII;
        header[fmt::kLanguageIdOffset] = version_ == xBaseIII ? 0 : languageId_;
    }

    fieldDefs_.Clear();
    fieldDefs_.SetVersion(version_);
    codec_.SetNullField(nullptr);
    bool hasBlob = false;
    std::int32_t nullCount = 0;
    std::int64_t offset = 1;
    auto appendDescriptor = [&](const TDbfFieldDef& def, std::uint8_t flags) {
        std::vector<std::uint8_t> descriptor(static_cast<std::size_t>(descriptorSize), 0);
        std::int32_t length = def.Size();
        std::int32_t decimals = def.Precision();
        if (IsFoxPro() && def.NativeFieldType() == 'C') {
            decimals = length / 256;
            length %= 256;
        }
        if (dbase7) {
            PutName(descriptor.data(), def.FieldName(), fmt::kDbase7NameWritten);
            descriptor[fmt::kDbase7TypeOffset] = static_cast<std::uint8_t>(def.NativeFieldType());
            descriptor[fmt::kDbase7LengthOffset] = static_cast<std::uint8_t>(length);
            descriptor[fmt::kDbase7DecimalsOffset] = static_cast<std::uint8_t>(decimals);
            PutLE32(descriptor.data() + fmt::kDbase7AutoIncNextOffset, def.AutoIncNext());
        } else {
            PutName(descriptor.data(), def.FieldName(), fmt::kNameWritten);
            descriptor[fmt::kTypeOffset] = static_cast<std::uint8_t>(def.NativeFieldType());
            descriptor[fmt::kLengthOffset] = static_cast<std::uint8_t>(length);
            descriptor[fmt::kDecimalsOffset] = static_cast<std::uint8_t>(decimals);
            if (IsFoxPro()) {
                PutLE32(descriptor.data() + fmt::kFieldOffsetOffset,
                        static_cast<std::uint32_t>(offset));
            }
            if (version_ == xUnknown || IsFoxPro()) {
                std::uint8_t& versionByte = header[fmt::kVersionOffset];
                const bool vfpLetter = std::string_view("+0OQTVY").find(def.NativeFieldType()) !=
                                       std::string_view::npos;
                if ((versionByte == fmt::kVersionFoxBase || versionByte == fmt::kVersionDbaseIII) &&
                    (vfpLetter || nullCount > 0)) {
                    versionByte = fmt::kVersionVfp;
                    version_ = xVisualFoxPro;
                }
                PutLE32(descriptor.data() + fmt::kVfpAutoIncNextOffset, def.AutoIncNext());
                descriptor[fmt::kVfpAutoIncStepOffset] =
                    static_cast<std::uint8_t>(def.AutoIncStep());
                if (def.AutoIncStep() != 0) {
                    flags |= fmt::kVfpAutoInc;
                    if (versionByte == fmt::kVersionVfp) {
                        versionByte = fmt::kVersionVfpAutoInc;
                    }
                }
                if (def.IsSystemField()) {
                    flags |= fmt::kVfpSystemColumn;
                }
                descriptor[fmt::kVfpFlagsOffset] = flags;
            }
        }
        header.insert(header.end(), descriptor.begin(), descriptor.end());
        offset += def.Size();
    };

    for (int i = 0; i < fieldDefs.Count(); ++i) {
        TDbfFieldDef& def = fieldDefs_.AddFieldDef();
        def = fieldDefs[i];
        def.SetFieldIndex(i);
        if (copyDateTimeAsString_ && def.FieldType() == ftDateTime) {
            def.SetFieldType(ftString);
            def.SetSize(fmt::kDateTimeAsTextSize);
        }
        def.SetFieldName(AsciiUpperCase(def.FieldName()));
        hasBlob = hasBlob || def.IsBlob();
        def.SetOffset(static_cast<std::int32_t>(offset));
        def.SetStoredSize(def.Size());
        def.SetAutoIncNext(0);
        // Null-flag positions in the order a reader assigns them.
        const bool varLength = def.NativeFieldType() == 'Q' || def.NativeFieldType() == 'V';
        const bool nullable = def.NullPosition() >= 0;
        def.SetVarLengthPosition(-1);
        def.SetNullPosition(-1);
        if (IsFoxPro()) {
            if (varLength) {
                def.SetVarLengthPosition(nullCount++);
            }
            if (nullable) {
                def.SetNullPosition(nullCount++);
            }
        }
        // Nullable fields are marked so that reading the table back finds their flags.
        appendDescriptor(def, nullable && IsFoxPro() ? fmt::kVfpNullable : 0);
    }
    if (version_ == xVisualFoxPro && nullCount > 0) {
        TDbfFieldDef& flags = fieldDefs_.AddFieldDef();
        flags.SetFieldName(fmt::kNullFlagsName);
        flags.SetSize((nullCount - 1) / 8 + 1);
        flags.SetNativeFieldType('0');
        flags.SetStoredSize(flags.Size());
        flags.SetOffset(static_cast<std::int32_t>(offset));
        flags.SetIsSystemField(true);
        appendDescriptor(flags, fmt::kVfpNullFlagsFlags);
        codec_.SetNullField(&flags);
    }
    header.push_back(fmt::kHeaderTerminator);
    if (version_ == xVisualFoxPro) {
        header.resize(header.size() + fmt::kVfpBacklinkSize, 0);
    }

    if (hasBlob) {
        std::uint8_t& versionByte = header[fmt::kVersionOffset];
        if (version_ == xBaseIII) {
            versionByte |= fmt::kDbaseHasMemo;
        } else if (version_ == xFoxPro) {
            if (versionByte == fmt::kVersionFoxBase || versionByte == fmt::kVersionDbaseIII) {
                versionByte = fmt::kVersionFoxProMemo;
            }
        } else if (version_ == xVisualFoxPro) {
            header[fmt::kTableFlagsOffset] |= fmt::kVfpTableHasMemo;
        } else {
            versionByte |= fmt::kDbaseIVHasMemo;
        }
    }
    if (offset > fmt::kMaxLength16 || header.size() > static_cast<std::size_t>(fmt::kMaxLength16)) {
        throw EDbfError("Record or header longer than 65535 bytes: the fields do not fit.");
    }
    PutLE16(header.data() + fmt::kRecordLengthOffset, static_cast<std::uint16_t>(offset));
    PutLE16(header.data() + fmt::kHeaderLengthOffset, static_cast<std::uint16_t>(header.size()));

    SetHeaderSize(static_cast<std::int32_t>(header.size()));
    std::memcpy(Header(), header.data(), header.size());
    SetRecordSize(static_cast<std::int32_t>(offset));
    WriteHeader();

    if (hasBlob && !memoFile_) {
        OpenMemoFile(memoSize);
    }
}

}  // namespace tessomar::dbf
