/*
 * Writes a symmetry operation as coordinate text such as "x+1/4,-y,z". RTMx2XYZ assembles the
 * three rows in a local buffer, taking each number from FormatFraction, and copies the text out
 * only once it is complete. Both return the buffer they filled, or null on failure.
 */
#include "tables/spacegroup/sgxyz.h"

#include <cstdio>
#include <cstring>

#include "tables/spacegroup/sgmath.h"

namespace Kestrix {

namespace {

// Per thread, as the error text: groups may be printed on two threads at once.
thread_local char gFractionBuffer[40];
// Results returned without a caller's buffer live here until the next such call on the same
// thread, so two of them cannot be used side by side.
thread_local char gXYZBuffer[80];

// Appends text to buf (capacity size); false when it does not fit.
bool Append(char* buf, int size, int& len, const char* text)
{
    const int n = int(std::strlen(text));
    // The extra 1 is the terminator; on failure the text so far stays intact.
    if (len + n + 1 > size) return false;
    std::memcpy(buf + len, text, size_t(n) + 1);
    len += n;
    return true;
}

}  // namespace

const char* FormatFraction(int numerator, int denominator, int decimal, char* buffer, int size)
{
    // A null buffer selects the per-thread one, and the size passed in is then ignored.
    if (buffer == nullptr) {
        buffer = gFractionBuffer;
        size = int(sizeof gFractionBuffer);
    }
    if (denominator == 0 || size <= 0) return nullptr;
    char text[64];
    if (decimal) {
        std::snprintf(text, sizeof text, "%g", double(numerator) / double(denominator));
    } else {
        int n, d;
        // The reduced denominator is positive, so any minus sign leads the text, where RTMx2XYZ
        // looks for it: -3 over 12 gives "-1/4".
        ReduceFraction(numerator, denominator, n, d);
        if (d == 1) {
            std::snprintf(text, sizeof text, "%d", n);
        } else {
            std::snprintf(text, sizeof text, "%d/%d", n, d);
        }
    }
    if (int(std::strlen(text)) + 1 > size) {
        RecordSgError("Internal Error: FormatFraction(): Buffer too small");
        return nullptr;
    }
    std::memcpy(buffer, text, std::strlen(text) + 1);
    return buffer;
}

const char* RTMx2XYZ(const RTMx& m, int rbase, int tbase, int decimal, int transFirst, int lowerCase,
                     const char* separator, char* buffer, int size)
{
    if (buffer == nullptr) {
        buffer = gXYZBuffer;
        size = int(sizeof gXYZBuffer);
    }
    if (separator == nullptr) separator = ",";
    const char* const letters = lowerCase ? "xyz" : "XYZ";
    char out[256];
    int len = 0;
    out[0] = '\0';
    bool ok = true;
    for (int i = 0; i < 3 && ok; ++i) {
        if (i > 0) ok = Append(out, int(sizeof out), len, separator);
        const int rowStart = len;
        char num[40];
        auto appendTranslation = [&]() {
            if (m.T[i] == 0) return;
            const char* t = FormatFraction(m.T[i], tbase, decimal, num, int(sizeof num));
            if (t == nullptr) {
                ok = false;
                return;
            }
            // A plus is needed only after an earlier term of the same row: T = 3 with base 12
            // gives "x+1/4", or "1/4+x" when the translation comes first.
            if (t[0] != '-' && len > rowStart) ok = ok && Append(out, int(sizeof out), len, "+");
            ok = ok && Append(out, int(sizeof out), len, t);
        };
        if (transFirst) appendTranslation();
        for (int j = 0; j < 3 && ok; ++j) {
            const int r = m.R[3 * i + j];
            if (r == 0) continue;
            const char* t = FormatFraction(r, rbase, decimal, num, int(sizeof num));
            if (t == nullptr) {
                ok = false;
                break;
            }
            // The sign is written separately so that the size alone is compared with "1" below. A
            // coefficient of -1 thus gives "-x", and 6 with base 12 gives "1/2*x".
            if (t[0] == '-') {
                ok = Append(out, int(sizeof out), len, "-");
                ++t;
            } else if (len > rowStart) {
                ok = Append(out, int(sizeof out), len, "+");
            }
            if (ok && std::strcmp(t, "1") != 0) {
                ok = Append(out, int(sizeof out), len, t) && Append(out, int(sizeof out), len, "*");
            }
            const char letter[2] = {letters[j], '\0'};
            ok = ok && Append(out, int(sizeof out), len, letter);
        }
        if (!transFirst && ok) appendTranslation();
        // A row without any non-zero term still needs a text between the separators.
        if (ok && len == rowStart) ok = Append(out, int(sizeof out), len, "0");
    }
    // Every failure ends here, including a zero base met by a non-zero entry, and the destination
    // buffer has not been touched.
    if (!ok || len + 1 > size) {
        RecordSgError("Internal Error: RTMx2XYZ(): BufferXYZ too small");
        return nullptr;
    }
    std::memcpy(buffer, out, size_t(len) + 1);
    return buffer;
}

}  // namespace Kestrix
