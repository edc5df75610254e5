/*
 * Reads a Hall symbol from left to right and adds what each part stands for to a group record: an
 * optional inversion and the centring letter, then the matrix symbols, then an optional change of
 * basis in parentheses. HallSymbol2SgOps runs ParseHallTokens on a working copy and, when a change
 * of basis was read, rebuilds the group through TransformSgOps. One index is passed by reference
 * through the parsing steps, and a failing step returns -(index + 1), so that index 0 is still
 * negative. Axes left out of a symbol depend on the first matrix symbol, so the order of the
 * symbols matters.
 */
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

// The value 8 is two thirds and 4 is one third of an edge. Only the first nTrV vectors of an entry
// count; the others are zero-filled. 'Q' is the reverse setting of 'R' and is refused by
// ParseLatticeSymbol.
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
// A 6 is half and a 3 a quarter of a cell edge. The letters must stay in lower case, because
// FindTranslationSymbol lowers its input before comparing.
const TranslationSymbol TranslationSymbols[8] = {
    {'a', {6, 0, 0}}, {'b', {0, 6, 0}}, {'c', {0, 0, 6}}, {'n', {6, 6, 6}},
    {'u', {3, 0, 0}}, {'v', {0, 3, 0}}, {'w', {0, 0, 3}}, {'d', {3, 3, 3}},
};

struct RotationRow {
    int order;
    int mark;
    int R[9];
};
// The matrices are written for z as the principal axis, and GetRMx turns them to x or y. Rows of
// one order must stay next to each other, since the search gives up at the first row of another
// order.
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

// An underscore counts as a blank, so "P_2ac_2n" reads like "P 2ac 2n". The terminating zero does
// not, which stops SkipBlanks at the end of the string.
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
    // Comma and full stop stand in for the single quote, colon and semicolon for the double quote,
    // so callers see one form of each mark.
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
    // Finds the first row of the order, then the mark among its rows. An unknown mark runs on into
    // the next order or off the table, and both give -1.
    int k = 0;
    while (k < 8 && RotationTable[k].order != order) ++k;
    while (k < 8 && RotationTable[k].order == order && RotationTable[k].mark != mark) ++k;
    if (k == 8 || RotationTable[k].order != order) return -1;
    int m[9];
    for (int i = 0; i < 9; ++i) m[i] = negate ? -RotationTable[k].R[i] : RotationTable[k].R[i];
    int tmp[9];
    // P.m.Pinv carries the z axis to x, and Pinv.m.P carries it to y: the twofold diag(-1,-1,1)
    // becomes diag(1,-1,-1) for 'x'. The elements are -1, 0 or 1, so the products cannot overflow
    // and their status is ignored.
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
    // With tbase 72 the factor is 6, so "0 0 5" gives 0, 0, 30. Reading stops at index 5 and the
    // result is 6.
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
        // n first: a long times the factor may overflow even a long long.
        if (n < INT_MIN || n > INT_MAX) return -(i + 1);
        const long long scaled = (long long)n * factor;
        if (scaled < INT_MIN || scaled > INT_MAX) return -(i + 1);
        v[k] = int(scaled);
        i = int(end - text);
    }
    std::memcpy(t, v, sizeof v);
    return i + 1;
}

int XYZ2RTMx(const char* text, int stop, RTMx& out, int rbase, int tbase)
{
    // A small state machine: allowed holds the kinds of character that may come next, v the value
    // of the current term, and letter the coefficient it will be added to. In "x+1/4" the x sets v
    // to 1, the plus files it under x, and 1 then /4 make 0.25, filed as the translation. In bases
    // 12 and 72 the row is 12, 0, 0 and 18.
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
        // Blanks may stand between tokens, yet "1 2" is refused because a number may not follow a
        // number directly.
        if (!terminator && (std::isspace(static_cast<unsigned char>(c)) || c == '_')) continue;
        if (terminator || c == ',' || c == ';') {
            if (!terminator && nRows == 2) return -(i + 1);
            // An empty row or a dangling "x+" fails here, since END is allowed only after a number
            // or a letter.
            if (!(allowed & END)) return -(i + 1);
            coef[letter] += v;
            for (int k = 0; k < 4; ++k) {
                // A coefficient must be a multiple of 1/base within a small tolerance: a shift of
                // 1/5 would be 14.4 in base 72 and is refused.
                if (RealToRational(coef[k], k < 3 ? rbase : tbase, rows[nRows][k]) != 0) return -(i + 1);
            }
            ++nRows;
            if (terminator) {
                if (nRows != 3) return -(i + 1);
                // out is filled only after three complete rows, so a failure leaves it untouched.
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
            // A sign ends the current term, so its value is filed before the state is reset. SIGN
            // is then not allowed, which refuses "--x".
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
            // The sign is now part of the value; keeping it would apply it again to a later
            // factor.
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
            // A letter with no number before it takes the pending sign as its coefficient: "-x"
            // gives v = -1.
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

namespace {

// The parts of one matrix symbol of a Hall symbol ("-3*", "2x", "61", "4bw").
struct MatrixSymbol {
    int negate = 0;
    int order = 0;
    // Kept apart from T because the axis it runs along may be known only after
    // ResolveImplicitAxis.
    int screw = 0;
    int axis = 0;
    int mark = 0;
    int T[3] = {0, 0, 0};
};

// Steps of ParseHallTokens: each returns 0, or the (negative) result the
// parser gives up with, and moves i past what it read.

// The optional "-" and the centring letter, whose translations it expands.
int ParseLatticeSymbol(const char* s, int& i, SgOps& w, int& n)
{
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
    return 0;
}

// One matrix symbol, up to the blank (or, when blanks are not strict, the
// "(") after it.
int ReadMatrixSymbol(const char* s, int& i, bool strict, MatrixSymbol& sym)
{
    if (s[i] == '-') {
        sym.negate = 1;
        ++i;
        if (IsBlank(s[i]) || s[i] == '\0') return Fail("Error: Incomplete matrix symbol", i);
    }
    if (!IsOrder(s[i])) return Fail("Error: Expected a symbol for rotational order", i);
    sym.order = s[i] - '0';
    ++i;
    // A screw digit must be smaller than the order: "61" is order 6 with screw 1, while "33" is
    // refused. A 6 is not taken here and ends as a malformed symbol.
    if (s[i] >= '1' && s[i] <= '5') {
        if (s[i] - '0' >= sym.order) return Fail("Error: Improper screw translation", i);
        sym.screw = s[i] - '0';
        ++i;
    }
    while (!IsBlank(s[i]) && s[i] != '\0') {
        const char c = s[i];
        const TranslationSymbol* ts = nullptr;
        if (AxisLetter(c) != 0) {
            if (sym.axis != 0) return Fail("Error: Multiple axis symbols", i);
            if (sym.order == 1 || (sym.order == 3 && sym.mark == '*')) {
                return Fail("Error: Inconsistent matrix symbol", i);
            }
            sym.axis = AxisLetter(c);
        } else if (AxisMark(c) != 0) {
            if (sym.mark != 0) return Fail("Error: Multiple axis symbols", i);
            const int mk = AxisMark(c);
            if (!(((mk == '\'' || mk == '"') && sym.order == 2) || (mk == '*' && sym.order == 3))) {
                return Fail("Error: Inconsistent matrix symbol", i);
            }
            if (sym.screw != 0) return Fail("Error: Screw translation for non-principal direction", i);
            sym.mark = mk;
        } else if ((ts = FindTranslationSymbol(c)) != nullptr) {
            // Letters add up modulo one cell: "ac" gives (6,0,0) + (0,0,6) = (6,0,6), and "aa"
            // cancels to zero.
            for (int k = 0; k < 3; ++k) sym.T[k] = (sym.T[k] + ts->v[k]) % STBF;
        } else if (c == '(') {
            if (strict) return Fail("Error: Space expected before change-of-basis operator", i);
            break;   // the symbol ends here
        } else {
            return Fail("Error: Malformed matrix symbol", i);
        }
        ++i;
    }
    return 0;
}

// The axis (and mark) a symbol leaves out, from its place among the matrix
// symbols and the first of them.
int ResolveImplicitAxis(MatrixSymbol& sym, int place, int firstOrder, int firstAxis, int i)
{
    if (sym.axis != 0) return 0;
    // The first symbol defaults to z, except for order 1 and 3*, which take no axis letter.
    if (place == 0) {
        if (!(sym.order == 1 || (sym.order == 3 && sym.mark == '*'))) sym.axis = 'z';
    } else if (place == 1) {
        // A twofold in second place lies along x after 2 or 4. After 3 or 6 it is a diagonal one
        // tied to the first axis: in "P 61 2" the 2 becomes 2' with axis z, the operation
        // -y,-x,-z.
        if (sym.order == 2) {
            if (firstOrder == 2 || firstOrder == 4) {
                if (sym.mark == 0) sym.axis = 'x';
            } else if (firstOrder == 3 || firstOrder == 6) {
                if (sym.mark == 0) sym.mark = '\'';
                sym.axis = firstAxis;
            }
        } else if (sym.order == 3) {
            // A threefold after 2 or 4 runs along the cell diagonal, as in cubic groups.
            if ((firstOrder == 2 || firstOrder == 4) && sym.mark == 0) sym.mark = '*';
        }
    } else if (place == 2) {
        if (sym.order == 3 && sym.mark == 0) sym.mark = '*';
    }
    // Also serves a 2 that follows 3*, where firstAxis is 0 and the axis is therefore still open.
    if (sym.axis == 0 && (sym.mark == '\'' || sym.mark == '"')) sym.axis = 'z';
    if (sym.axis == 0 && sym.order != 1 && sym.mark != '*') return Fail("Error: Need explicit axis symbol", i);
    return 0;
}

// Adds the operation of a complete symbol, with its screw part, to the group.
int ExpandMatrixSymbol(const MatrixSymbol& sym, SgOps& w, int i)
{
    RTMx mx;
    if (GetRMx(sym.negate, sym.order, sym.axis, sym.mark, mx.R) != 0) {
        return Fail("Internal Error: GetRMx() failed", i);
    }
    int T[3] = {sym.T[0], sym.T[1], sym.T[2]};
    // A screw moves by screw/order of the cell along the axis: "61" adds 12 / 6 = 2 twelfths, "42"
    // adds 6. The orders 2, 3, 4 and 6 divide 12, so the division is exact.
    if (sym.screw != 0) {
        const int k = sym.axis == 'x' ? 0 : (sym.axis == 'y' ? 1 : 2);
        T[k] += sym.screw * STBF / sym.order;
    }
    std::memcpy(mx.T, T, sizeof T);
    if (ExpandSgOps(w, &mx) < 0) return -(i + 1);
    return 0;
}

// The change-of-basis operator in parentheses (s[i] is the "("): an origin
// shift or a full x,y,z operator; stores it and its inverse in cb.
int ParseChangeOfBasis(const char* s, int& i, RTMx cb[2], int* posCB)
{
    const int start = i + 1;
    int t[3];
    // Three plain integers are tried first. The shift reader fails on text such as "x+1/4,y,z",
    // and that failure selects the operator reader.
    int used = ReadOriginShift(s + start, ')', t, CTBF);
    if (used >= 1) {
        cb[0].T[0] = t[0];
        cb[0].T[1] = t[1];
        cb[0].T[2] = t[2];
        i = start + used - 1;
    } else {
        used = XYZ2RTMx(s + start, ')', cb[0], CRBF, CTBF);
        // used counts from start, so it is turned back into an index of the whole symbol.
        if (used < 0) return Fail("Error: Malformed change-of-basis operator", start + (-used - 1));
        i = start + used - 1;
    }
    i = SkipBlanks(s, i);
    // Either reader may also stop at the end of the string, so the parenthesis still has to be
    // checked.
    if (s[i] != ')') return Fail("Error: Closing parenthesis expected after change-of-basis operator", i);
    // Zero also comes back when an inverse exists but is not whole in base 12: "5x,y,z" would need
    // 12 / 5.
    if (InverseRTMx(cb[0], cb[1], CRBF) == 0) return Fail("Error: Change-of-basis operator is not invertible", i);
    ++i;
    // This equals the failure result for the index of ")", so HallSymbol2SgOps can return it
    // unchanged when the transformation fails.
    if (posCB != nullptr) *posCB = -i;
    return 0;
}

}  // namespace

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
        const int status = ParseLatticeSymbol(s, i, w, n);
        if (status < 0) return status;
        latticeRead = true;
    }

    const int afterLattice = i;
    i = SkipBlanks(s, i);
    if (s[i] == '\0' || s[i] == '(') {
        // Strict mode wants at least one matrix symbol, as in "P 1"; otherwise a lone "P" is
        // complete.
        if (strict) return Fail("Error: Matrix symbol expected", i);
        if (s[i] == '\0') return n;
    } else if (strict && latticeRead && i == afterLattice) {
        return Fail("Error: Space expected after lattice type symbol", i);
    }

    int place = 0;
    int firstOrder = 0;
    int firstAxis = 0;
    while (s[i] != '\0' && s[i] != '(') {
        MatrixSymbol sym;
        int status = ReadMatrixSymbol(s, i, strict, sym);
        if (status == 0) status = ResolveImplicitAxis(sym, place, firstOrder, firstAxis, i);
        if (status == 0) status = ExpandMatrixSymbol(sym, w, i);
        if (status < 0) return status;
        // Later symbols refer to the first one's resolved axis, so this must come after
        // ResolveImplicitAxis.
        if (place == 0) {
            firstOrder = sym.order;
            firstAxis = sym.axis;
        }
        ++place;
        // A plain 1 is not counted as a generator. "-P 2ac 2n" gives 3: the inversion and two
        // matrices.
        if (sym.negate || sym.order != 1) ++n;
        i = SkipBlanks(s, i);
    }

    if (s[i] == '(') {
        const int status = ParseChangeOfBasis(s, i, cb, posCB);
        if (status < 0) return status;
    }

    i = SkipBlanks(s, i);
    if (s[i] != '\0') return Fail("Error: Unexpected extra character", i);
    return n;
}

int HallSymbol2SgOps(const char* hallSymbol, SgOps& sgo, int options)
{
    SgOps w;
    // The copy starts with the operations sgo already holds, so these too pass through a change of
    // basis.
    CopySgOps(w, sgo);
    RTMx cb[2];
    int posCB = 0;
    const int n = ParseHallTokens(hallSymbol, w, options, cb, &posCB);
    if (n < 0) return n;
    if (posCB == 0) {
        CopySgOps(sgo, w);
        return n;
    }
    // The old content is given up here, so a failed transformation leaves sgo partly built, unlike
    // a parse error. closureOff is put back so that the target is closed in the same way as the
    // source.
    InitSgOps(sgo);
    sgo.closureOff = w.closureOff;
    if (TransformSgOps(w, cb[0], cb[1], sgo) < 0) return posCB;
    return n;
}

}  // namespace Kestrix
