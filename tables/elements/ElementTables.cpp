#include "tables/elements/ElementTables.h"

#include <cmath>

namespace Kestrix {

namespace {

// ASCII only: labels come from files and must not depend on the C locale.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

const char* Key(const AtomInfo& row) { return row.symbol; }
const char* Key(const FormFactor5& row) { return row.label; }
const char* Key(const AtomRadius& row) { return row.label; }
const char* Key(const NeutronScatteringLength& row) { return row.label; }
const char* Key(const ResonantTable& row) { return row.label; }

// The row whose key shares the longest counted prefix with the normalised
// label (a full match wins at once; earlier rows win ties), or null.
template <class Row>
const Row* FindBestPrefix(const Row* table, const char* norm)
{
    if (norm[0] == '\0') {
        return nullptr;
    }
    const Row* best = nullptr;
    int bestCount = 0;
    for (const Row* row = table; Key(*row) != nullptr; ++row) {
        const char* key = Key(*row);
        int k = 0;
        while (key[k] != '\0' && norm[k] != '\0' && Upper(key[k]) == norm[k]) {
            ++k;
        }
        if (key[k] == '\0' && norm[k] == '\0') {
            return row;
        }
        int count = k;
        // One letter never selects a two-letter symbol (C is not Ca).
        if (count == 1 && IsLetter(key[1])) {
            count = 0;
        }
        // A charge digit matched without its sign selects nothing (FE2- is not Fe2+).
        if (count > 0 && IsDigit(key[count - 1])) {
            count = 0;
        }
        if (count > bestCount) {
            best = row;
            bestCount = count;
        }
    }
    return best;
}

// A best prefix may be another element whose symbol begins the label's
// (neutron "Np" -> N): such a row would give plainly wrong scattering, so a
// row is kept only when it names the same element as the label.
template <class Row>
const Row* OfSameElement(const Row* row, const char* label)
{
    if (row == nullptr) {
        return nullptr;
    }
    const AtomInfo* wanted = FindAtomInfo(label);
    const AtomInfo* found = FindAtomInfo(Key(*row));
    if (wanted == nullptr || found == nullptr || wanted->Z != found->Z) {
        return nullptr;
    }
    return row;
}

bool IsZeroRow(const FormFactor5& row)
{
    for (int i = 0; i < 5; ++i) {
        if (row.a[i] != 0.0f || row.b[i] != 0.0f) {
            return false;
        }
    }
    return row.c == 0.0f;
}

bool IsUndefined(float f1) { return f1 < -9000.0f; }

} // namespace

void NormalizeElementLabel(const char* label, char* out, int size)
{
    if (out == nullptr || size <= 0) {
        return;
    }
    int n = 0;
    if (label != nullptr) {
        const char* p = label;
        while (IsBlank(*p)) {
            ++p;
        }
        char held = '\0';
        for (; *p != '\0' && n < size - 1; ++p) {
            const char c = *p;
            if (IsBlank(c)) {
                break;
            }
            if (IsDigit(c)) {
                if (held != '\0') {
                    break;
                }
                held = c;
                continue;
            }
            if (c == '+' || c == '-') {
                if (size - 1 - n >= 2) {
                    out[n++] = held != '\0' ? held : '1';
                }
                out[n++] = c;
                break;
            }
            if (held != '\0') {
                break;
            }
            out[n++] = Upper(c);
        }
    }
    out[n] = '\0';
}

const AtomInfo* FindAtomInfo(const char* label)
{
    char norm[3];
    NormalizeElementLabel(label, norm, sizeof norm);
    return FindBestPrefix(gAtomInfoTable, norm);
}

const FormFactor5* FindFormFactor5(const char* label)
{
    char norm[6];
    NormalizeElementLabel(label, norm, sizeof norm);
    const FormFactor5* row = FindBestPrefix(gFormFactor5Table, norm);
    // The elements without a fit (Es..Lr) have all-zero rows: no form factor,
    // whether matched whole ("Es") or by prefix ("Es3+").
    if (row != nullptr && IsZeroRow(*row)) {
        return nullptr;
    }
    return OfSameElement(row, label);
}

const AtomRadius* FindAtomRadius(const char* label)
{
    char norm[5];
    NormalizeElementLabel(label, norm, sizeof norm);
    return OfSameElement(FindBestPrefix(gAtomRadiusTable, norm), label);
}

const NeutronScatteringLength* FindNeutronScatteringLength(const char* label)
{
    char norm[3];
    NormalizeElementLabel(label, norm, sizeof norm);
    return OfSameElement(FindBestPrefix(gNeutronScatteringLengthTable, norm), label);
}

const ResonantTable* FindResonantTable(const char* label)
{
    char norm[5];
    NormalizeElementLabel(label, norm, sizeof norm);
    // Deuterium has the electrons of hydrogen.
    if (norm[0] == 'D' && norm[1] == '\0') {
        norm[0] = 'H';
    }
    return OfSameElement(FindBestPrefix(gResonantTable, norm), label);
}

const TubeWavelength* FindTubeWavelength(const char* name)
{
    if (name == nullptr) {
        return nullptr;
    }
    for (const TubeWavelength* row = gTubeWavelengthTable; row->name != nullptr; ++row) {
        int i = 0;
        while (row->name[i] != '\0' && name[i] != '\0' && Upper(row->name[i]) == Upper(name[i])) {
            ++i;
        }
        if (row->name[i] == '\0' && name[i] == '\0') {
            return row;
        }
    }
    return nullptr;
}

void InterpolateResonantTerms(const char* label, float energy, float* fPrime, float* fSecond)
{
    float fp = kResonantUndefined;
    float fs = kResonantUndefined;
    const ResonantTable* table = FindResonantTable(label);
    const AtomInfo* atom = table != nullptr ? FindAtomInfo(label) : nullptr;
    if (table != nullptr && atom != nullptr && !std::isnan(energy)) {
        const ResonantTerm* lo = table->terms;
        const ResonantTerm* hi = lo + 1;
        while (hi->energy > 0.1f && hi->energy < energy) {
            ++lo;
            ++hi;
        }
        // hi at the end row: the energy lies above the last tabulated one.
        if (hi->energy > 0.0f) {
            float f1 = kResonantUndefined;
            float f2 = 0.0f;
            if (energy == hi->energy) {
                f1 = hi->f1;
                f2 = hi->f2;
            } else if (energy == lo->energy) {
                f1 = lo->f1;
                f2 = lo->f2;
            } else if (!IsUndefined(lo->f1) && !IsUndefined(hi->f1)) {
                // Never blend the -9999 marker into a value: that gives an f'
                // of thousands of electrons just below the first defined row.
                const double t = (double(energy) - lo->energy) / (double(hi->energy) - lo->energy);
                f1 = static_cast<float>(lo->f1 + t * (double(hi->f1) - lo->f1));
                f2 = static_cast<float>(lo->f2 + t * (double(hi->f2) - lo->f2));
            }
            if (!IsUndefined(f1)) {
                fp = f1 - static_cast<float>(atom->Z);
                fs = f2;
            }
        }
    }
    if (fPrime != nullptr) {
        *fPrime = fp;
    }
    if (fSecond != nullptr) {
        *fSecond = fs;
    }
}

} // namespace Kestrix
