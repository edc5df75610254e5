#include "tables/spacegroup/sghall.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tables/spacegroup/sgcb.h"
#include "tables/spacegroup/sgmath.h"

namespace Kestrix {

const CentringType CentringTypes[nCentringTypes] = {
    {'P', 1, {{0, 0, 0}}},
    {'A', 2, {{0, 0, 0}, {0, 6, 6}}},
    {'B', 2, {{0, 0, 0}, {6, 0, 6}}},
    {'C', 2, {{0, 0, 0}, {6, 6, 0}}},
    {'I', 2, {{0, 0, 0}, {6, 6, 6}}},
    {'R', 3, {{0, 0, 0}, {8, 4, 4}, {4, 8, 8}}},
    {'Q', 3, {{0, 0, 0}, {4, 8, 4}, {8, 4, 8}}},
    {'H', 3, {{0, 0, 0}, {8, 4, 0}, {4, 8, 0}}},
    {'F', 4, {{0, 0, 0}, {0, 6, 6}, {6, 0, 6}, {6, 6, 0}}},
};

namespace {

struct TranslationSymbol {
    char letter;
    int v[3];
};
const TranslationSymbol TranslationSymbols[8] = {
    {'a', {6, 0, 0}}, {'b', {0, 6, 0}}, {'c', {0, 0, 6}}, {'n', {6, 6, 6}},
    {'u', {3, 0, 0}}, {'v', {0, 3, 0}}, {'w', {0, 0, 3}}, {'d', {3, 3, 3}},
};

struct RotationRow {
    int order;
    int mark;
    int R[9];
};
const RotationRow RotationTable[8] = {
    {1, 0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {2, 0, {-1, 0, 0, 0, -1, 0, 0, 0, 1}},
    {2, '\'', {0, -1, 0, -1, 0, 0, 0, 0, -1}},
    {2, '"', {0, 1, 0, 1, 0, 0, 0, 0, -1}},
    {3, 0, {0, -1, 0, 1, -1, 0, 0, 0, 1}},
    {3, '*', {0, 0, 1, 1, 0, 0, 0, 1, 0}},
    {4, 0, {0, -1, 0, 1, 0, 0, 0, 0, 1}},
    {6, 0, {1, -1, 0, 1, 0, 0, 0, 0, 1}},
};

// Cyclic permutation z->x->y->z and its inverse.
const int PermP[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
const int PermPInv[9] = {0, 1, 0, 0, 0, 1, 1, 0, 0};

bool IsBlank(char c)
{
    return c == '_' || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

int SkipBlanks(const char* s, int i)
{
    while (IsBlank(s[i])) ++i;
    return i;
}

bool IsOrder(char c) { return c == '1' || c == '2' || c == '3' || c == '4' || c == '6'; }

int AxisLetter(char c)
{
    const char l = char(std::tolower(static_cast<unsigned char>(c)));
    return (l == 'x' || l == 'y' || l == 'z') ? l : 0;
}

int AxisMark(char c)
{
    switch (c) {
    case '\'': case ',': case '.': return '\'';
    case '"': case ':': case ';': return '"';
    case '*': return '*';
    default: return 0;
    }
}

const TranslationSymbol* FindTranslationSymbol(char c)
{
    const char l = char(std::tolower(static_cast<unsigned char>(c)));
    for (const TranslationSymbol& t : TranslationSymbols) {
        if (t.letter == l) return &t;
    }
    return nullptr;
}

int Fail(const char* text, int index)
{
    RecordSgError(text);
    return -(index + 1);
}

void SetIdentityCB(RTMx& m)
{
    std::memset(&m, 0, sizeof m);
    m.R[0] = m.R[4] = m.R[8] = CRBF;
}

}  // namespace

int GetRMx(int negate, int order, int axis, int mark, int R[9])
{
    int k = 0;
    while (k < 8 && RotationTable[k].order != order) ++k;
    while (k < 8 && RotationTable[k].order == order && RotationTable[k].mark != mark) ++k;
    if (k == 8 || RotationTable[k].order != order) return -1;
    int m[9];
    for (int i = 0; i < 9; ++i) m[i] = negate ? -RotationTable[k].R[i] : RotationTable[k].R[i];
    int tmp[9];
    if (axis == 'x') {
        RotMxMultiply(PermP, m, tmp);
        RotMxMultiply(tmp, PermPInv, m);
    } else if (axis == 'y') {
        RotMxMultiply(PermPInv, m, tmp);
        RotMxMultiply(tmp, PermP, m);
    }
    std::memcpy(R, m, sizeof m);
    return 0;
}

int ReadOriginShift(const char* text, int stop, int t[3], int tbase)
{
    const int factor = tbase / STBF;
    int i = 0;
    int v[3];
    for (int k = 0; k < 3; ++k) {
        i = SkipBlanks(text, i);
        if (k > 0 && text[i] == ',') i = SkipBlanks(text, i + 1);
        if (text[i] == '\0' || text[i] == stop) return -(i + 1);
        // Range-checked: a number beyond int must not wrap into a small shift.
        char* end = nullptr;
        errno = 0;
        const long n = std::strtol(text + i, &end, 10);
        if (end == text + i || errno == ERANGE) return -(i + 1);
        const long long scaled = (long long)n * factor;
        if (n < INT_MIN || n > INT_MAX || scaled < INT_MIN || scaled > INT_MAX) return -(i + 1);
        v[k] = int(scaled);
        i = int(end - text);
    }
    std::memcpy(t, v, sizeof v);
    return i + 1;
}

int XYZ2RTMx(const char* text, int stop, RTMx& out, int rbase, int tbase)
{
    enum { SIGN = 1, MULDIV = 2, NUMBER = 4, LETTER = 8, END = 16 };
    enum { SET, MULTIPLY, DIVIDE };
    int rows[3][4];
    int nRows = 0;
    double coef[4] = {0, 0, 0, 0};   // x, y, z, translation
    double v = 0;
    double sign = 1;
    int mode = SET;
    int letter = 3;                  // 3: the term has no letter
    int allowed = SIGN | NUMBER | LETTER;
    for (int i = 0;; ++i) {
        const char c = text[i];
        const bool terminator = c == '\0' || c == stop;
        if (!terminator && (std::isspace(static_cast<unsigned char>(c)) || c == '_')) continue;
        if (terminator || c == ',' || c == ';') {
            if (!terminator && nRows == 2) return -(i + 1);
            if (!(allowed & END)) return -(i + 1);
            coef[letter] += v;
            for (int k = 0; k < 4; ++k) {
                if (RealToRational(coef[k], k < 3 ? rbase : tbase, rows[nRows][k]) != 0) return -(i + 1);
            }
            ++nRows;
            if (terminator) {
                if (nRows != 3) return -(i + 1);
                for (int r = 0; r < 3; ++r) {
                    for (int k = 0; k < 3; ++k) out.R[3 * r + k] = rows[r][k];
                    out.T[r] = rows[r][3];
                }
                return i + 1;
            }
            for (double& x : coef) x = 0;
            v = 0;
            sign = 1;
            mode = SET;
            letter = 3;
            allowed = SIGN | NUMBER | LETTER;
        } else if (c == '+' || c == '-') {
            if (!(allowed & SIGN)) return -(i + 1);
            coef[letter] += v;
            v = 0;
            letter = 3;
            mode = SET;
            sign = c == '-' ? -1 : 1;
            allowed = NUMBER | LETTER;
        } else if (c == '*') {
            if (!(allowed & MULDIV)) return -(i + 1);
            mode = MULTIPLY;
            allowed = NUMBER | LETTER;
        } else if (c == '/' || c == ':') {
            if (!(allowed & MULDIV)) return -(i + 1);
            mode = DIVIDE;
            allowed = NUMBER;
        } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            if (!(allowed & NUMBER)) return -(i + 1);
            char* end = nullptr;
            const double value = std::strtod(text + i, &end) * sign;
            if (end == text + i || !std::isfinite(value)) return -(i + 1);
            sign = 1;
            if (mode == SET) {
                v = value;
            } else if (mode == MULTIPLY) {
                v *= value;
            } else if (value != 0) {
                v /= value;
            } else if (v != 0) {
                return -(i + 1);
            }
            i = int(end - text) - 1;
            allowed = SIGN | MULDIV | LETTER | END;
        } else if (AxisLetter(c) != 0) {
            // A term is linear: one letter at most.
            if (!(allowed & LETTER) || letter != 3) return -(i + 1);
            letter = AxisLetter(c) - 'x';
            if (v == 0) {
                v = sign;
                sign = 1;
            }
            allowed = SIGN | MULDIV | END;
        } else {
            return -(i + 1);
        }
    }
}

int ParseHallTokens(const char* hallSymbol, SgOps& w, int options, RTMx cb[2], int* posCB)
{
    const char* s = hallSymbol != nullptr ? hallSymbol : "";
    const bool strict = (options & HallStrictBlanks) != 0;
    SetIdentityCB(cb[0]);
    SetIdentityCB(cb[1]);
    if (posCB != nullptr) *posCB = 0;
    int n = 0;
    int i = 0;
    bool latticeRead = false;

    if (!(options & HallNoLatticeSymbol)) {
        i = SkipBlanks(s, i);
        if (s[i] == '-') {
            if (ExpandInversion(w, nullptr) < 0) return -(i + 1);
            ++n;
            ++i;
        }
        if (s[i] == '\0') return Fail("Error: Lattice type not specified", i);
        const char l = char(std::toupper(static_cast<unsigned char>(s[i])));
        const CentringType* ct = nullptr;
        for (const CentringType& c : CentringTypes) {
            if (c.symbol == l && l != 'Q') ct = &c;
        }
        if (ct == nullptr) return Fail("Error: Illegal symbol for centring type of cell", i);
        for (int k = 0; k < ct->nTrV; ++k) {
            if (ExpandLTr(w, ct->TrV[k]) < 0) return -(i + 1);
        }
        ++i;
        latticeRead = true;
    }

    const int afterLattice = i;
    i = SkipBlanks(s, i);
    if (s[i] == '\0' || s[i] == '(') {
        if (strict) return Fail("Error: Matrix symbol expected", i);
        if (s[i] == '\0') return n;
    } else if (strict && latticeRead && i == afterLattice) {
        return Fail("Error: Space expected after lattice type symbol", i);
    }

    int m = 0;
    int firstOrder = 0;
    int firstAxis = 0;
    while (s[i] != '\0' && s[i] != '(') {
        int negate = 0, order = 0, screw = 0, axis = 0, mark = 0;
        int T[3] = {0, 0, 0};
        if (s[i] == '-') {
            negate = 1;
            ++i;
            if (IsBlank(s[i]) || s[i] == '\0') return Fail("Error: Incomplete matrix symbol", i);
        }
        if (!IsOrder(s[i])) return Fail("Error: Expected a symbol for rotational order", i);
        order = s[i] - '0';
        ++i;
        if (s[i] >= '1' && s[i] <= '5') {
            if (s[i] - '0' >= order) return Fail("Error: Improper screw translation", i);
            screw = s[i] - '0';
            ++i;
        }
        while (!IsBlank(s[i]) && s[i] != '\0') {
            const char c = s[i];
            const TranslationSymbol* ts = nullptr;
            if (AxisLetter(c) != 0) {
                if (axis != 0) return Fail("Error: Multiple axis symbols", i);
                if (order == 1 || (order == 3 && mark == '*')) return Fail("Error: Inconsistent matrix symbol", i);
                axis = AxisLetter(c);
            } else if (AxisMark(c) != 0) {
                if (mark != 0) return Fail("Error: Multiple axis symbols", i);
                const int mk = AxisMark(c);
                if (!(((mk == '\'' || mk == '"') && order == 2) || (mk == '*' && order == 3))) {
                    return Fail("Error: Inconsistent matrix symbol", i);
                }
                if (screw != 0) return Fail("Error: Screw translation for non-principal direction", i);
                mark = mk;
            } else if ((ts = FindTranslationSymbol(c)) != nullptr) {
                for (int k = 0; k < 3; ++k) T[k] = (T[k] + ts->v[k]) % STBF;
            } else if (c == '(') {
                if (strict) return Fail("Error: Space expected before change-of-basis operator", i);
                break;   // the symbol ends here
            } else {
                return Fail("Error: Malformed matrix symbol", i);
            }
            ++i;
        }

        if (axis == 0) {
            if (m == 0) {
                if (!(order == 1 || (order == 3 && mark == '*'))) axis = 'z';
            } else if (m == 1) {
                if (order == 2) {
                    if (firstOrder == 2 || firstOrder == 4) {
                        if (mark == 0) axis = 'x';
                    } else if (firstOrder == 3 || firstOrder == 6) {
                        if (mark == 0) mark = '\'';
                        axis = firstAxis;
                    }
                } else if (order == 3) {
                    if ((firstOrder == 2 || firstOrder == 4) && mark == 0) mark = '*';
                }
            } else if (m == 2) {
                if (order == 3 && mark == 0) mark = '*';
            }
            if (axis == 0 && (mark == '\'' || mark == '"')) axis = 'z';
            if (axis == 0 && order != 1 && mark != '*') return Fail("Error: Need explicit axis symbol", i);
        }

        RTMx mx;
        if (GetRMx(negate, order, axis, mark, mx.R) != 0) return Fail("Internal Error: GetRMx() failed", i);
        if (screw != 0) {
            const int k = axis == 'x' ? 0 : (axis == 'y' ? 1 : 2);
            T[k] += screw * STBF / order;
        }
        std::memcpy(mx.T, T, sizeof T);
        if (ExpandSgOps(w, &mx) < 0) return -(i + 1);

        if (m == 0) {
            firstOrder = order;
            firstAxis = axis;
        }
        ++m;
        if (negate || order != 1) ++n;
        i = SkipBlanks(s, i);
    }

    if (s[i] == '(') {
        const int start = i + 1;
        int t[3];
        int used = ReadOriginShift(s + start, ')', t, CTBF);
        if (used >= 1) {
            cb[0].T[0] = t[0];
            cb[0].T[1] = t[1];
            cb[0].T[2] = t[2];
            i = start + used - 1;
        } else {
            used = XYZ2RTMx(s + start, ')', cb[0], CRBF, CTBF);
            if (used < 0) return Fail("Error: Malformed change-of-basis operator", start + (-used - 1));
            i = start + used - 1;
        }
        i = SkipBlanks(s, i);
        if (s[i] != ')') return Fail("Error: Closing parenthesis expected after change-of-basis operator", i);
        if (InverseRTMx(cb[0], cb[1], CRBF) == 0) return Fail("Error: Change-of-basis operator is not invertible", i);
        ++i;
        if (posCB != nullptr) *posCB = -i;
    }

    i = SkipBlanks(s, i);
    if (s[i] != '\0') return Fail("Error: Unexpected extra character", i);
    return n;
}

int HallSymbol2SgOps(const char* hallSymbol, SgOps& sgo, int options)
{
    SgOps w;
    CopySgOps(w, sgo);
    RTMx cb[2];
    int posCB = 0;
    const int n = ParseHallTokens(hallSymbol, w, options, cb, &posCB);
    if (n < 0) return n;
    if (posCB == 0) {
        CopySgOps(sgo, w);
        return n;
    }
    InitSgOps(sgo);
    sgo.closureOff = w.closureOff;
    if (TransformSgOps(w, cb[0], cb[1], sgo) < 0) return posCB;
    return n;
}

}  // namespace Kestrix
