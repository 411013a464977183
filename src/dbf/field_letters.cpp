/*
 * Ties the one-character field letters of a table to value encodings and dataset types, depending
 * on the dialect. When a table is read, FindLetter looks up the row for a letter in a constant
 * table; when one is defined, LetterForType picks a letter for a dataset type with its own switch
 * and does not consult that table. A change to one direction therefore has to be checked against
 * the other. IsCharacterEncoding sorts the encodings into character-stored and binary ones.
 * Nothing here changes at run time.
 */
#include "dbf/field_letters.h"

#include <array>

#include "dbf/dbf_format.h"

namespace tessomar::dbf::field_letters {

using namespace core;

namespace {

constexpr std::int32_t kBinarySize = 8;
constexpr std::int32_t kIntegerSize = 4;

// Every letter a table may use; a letter with different meanings per dialect has one row
// per meaning.
constexpr std::array kLetters = {
    TFieldLetter{'C', kAllDialects, veText, ftString, srCharacters, 0, 0, false},
    // Written by some tools with a length and decimals of their own.
    TFieldLetter{dbf_format::kCharacter91, kAllDialects, veText, ftString, srAsStored, 0, 0, false},
    TFieldLetter{'V', kVisualFoxPro, veVarLength, ftString, srCharacters, 0, 0, true},
    TFieldLetter{'Q', kVisualFoxPro, veVarLength, ftVarBytes, srCharacters, 0, 0, true},
    TFieldLetter{'N', kAllDialects, veDigits, ftFloat, srDigits, 0, 0, false},
    TFieldLetter{'F', kAllDialects, veDigits, ftFloat, srDigits, 0, 0, false},
    TFieldLetter{'L', kAllDialects, veLogical, ftBoolean, srFixed, 1, 0, false},
    TFieldLetter{'D', kAllDialects, veDate, ftDate, srFixed, dbf_format::kDateSize, 0, false},
    TFieldLetter{'M', kAllDialects, veMemoBlock, ftMemo, srMemoBlock, 0, 0, false},
    TFieldLetter{'G', kAllDialects, veMemoBlock, ftDBaseOle, srMemoBlock, 0, 0, false},
    TFieldLetter{'B', kDbaseDialects, veMemoBlock, ftBlob, srFixed, dbf_format::kTextMemoSize, 0,
                 false},
    TFieldLetter{'B', kFoxProDialects, veDouble, ftFloat, srFixed, kBinarySize, 0, false},
    TFieldLetter{'P', kFoxProDialects, veMemoBlock, ftBlob, srMemoBlock, 0, 0, false},
    TFieldLetter{'W', kVisualFoxPro, veMemoBlock, ftBlob, srMemoBlock, 0, 0, false},
    TFieldLetter{'I', kDbaseDialects, veSortableInteger, ftInteger, srFixed, kIntegerSize, 0,
                 false},
    TFieldLetter{'I', kFoxProDialects, veInteger, ftInteger, srFixed, kIntegerSize, 0, false},
    TFieldLetter{'+', kDbase7, veSortableInteger, ftAutoInc, srFixed, kIntegerSize, 0, true},
    TFieldLetter{'O', kAllDialects, veSortableDouble, ftFloat, srFixed, kBinarySize, 0, true},
    TFieldLetter{'@', kAllDialects, veTimeStamp, ftDateTime, srFixed, kBinarySize, 0, false},
    TFieldLetter{'T', kFoxProDialects, veJulianDateTime, ftDateTime, srFixed, kBinarySize, 0, true},
    TFieldLetter{'T', kDbaseDialects, veJulianDateTime, ftDateTime, srFixed,
                 dbf_format::kDateTimeTextSize, 0, true},
    TFieldLetter{'Y', kAllDialects, veCurrency, ftBCD, srFixed, kBinarySize,
                 dbf_format::kCurrencyPrecision, true},
    TFieldLetter{'0', kAllDialects, veRawBytes, ftBytes, srAsStored, 0, 0, true},
};

}  // namespace

// The result points into the constant table, so it stays valid for the whole run and must not be
// freed. It is null when the letter is unknown to the dialect.
const TFieldLetter* FindLetter(char letter, TXBaseVersion version)
{
    for (const TFieldLetter& entry : kLetters) {
        // The first match wins, so rows that share a letter, such as the two for 'I', must have
        // dialect masks that do not overlap; otherwise the later row is unreachable for the shared
        // dialect.
        if (entry.Letter == letter && (entry.Dialects & DialectBit(version)) != 0) return &entry;
    }
    return nullptr;
}

// Returns 0 when the dialect has no field for the type, which callers must test before using the
// letter. It is no exact inverse of FindLetter: ftLargeint gives 'N', whose row reads back as
// ftFloat.
char LetterForType(TFieldType type, TXBaseVersion version)
{
    const bool foxPro = (kFoxProDialects & DialectBit(version)) != 0;
    switch (type) {
        case ftString:
        case ftFixedChar:
        case ftWideString:
            return 'C';
        case ftSmallint:
        case ftWord:
        case ftFloat:
        case ftLargeint:
            return 'N';
        case ftInteger:
            // The other dialects store integers as digits in an 'N' field.
            return version == xBaseVII || version == xVisualFoxPro ? 'I' : 'N';
        case ftBoolean:
            return 'L';
        case ftCurrency:
        case ftBCD:
            return foxPro ? 'Y' : 0;
        case ftDate:
            return 'D';
        case ftDateTime:
            // Dialects with neither date-time letter fall back to the plain date field.
            return version == xBaseVII ? '@' : foxPro ? 'T' : 'D';
        case ftVarBytes:
            return version == xVisualFoxPro ? 'Q' : 0;
        // For xVisualFoxPro this is the same letter as for ftInteger, so the letter alone does not
        // tell the two apart.
        case ftAutoInc:
            // Only these two dialects have an autoincrement field.
            return version == xVisualFoxPro ? 'I' : version == xBaseVII ? '+' : 0;
        case ftBlob:
            switch (version) {
                case xBaseV:
                case xBaseVII:
                    return 'B';
                case xFoxPro:
                    return 'P';
                case xVisualFoxPro:
                    return 'W';
                default:
                    return 'M';
            }
        case ftMemo:
            return 'M';
        case ftGraphic:
            return 'B';
        case ftDBaseOle:
            return 'G';
        default:
            return 0;
    }
}

// Judges by the encoding, not the letter: 'B' is character-stored where its row says veMemoBlock
// and binary where it says veDouble. An encoding added later counts as binary until it is listed
// here.
bool IsCharacterEncoding(TValueEncoding encoding)
{
    switch (encoding) {
        case veText:
        case veVarLength:
        case veDigits:
        case veLogical:
        case veDate:
        case veMemoBlock:
            return true;
        default:
            return false;
    }
}

}  // namespace tessomar::dbf::field_letters
