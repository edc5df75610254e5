/*
 * Turns the tags of the working-set files into XMLQuorTag objects and back, and supplies the
 * number, list, colour and parameter helpers that element readers and writers share. A reader gets
 * a start tag, takes the text after it with the number helpers, then asks for child tags until its
 * own end tag comes. What these steps share is the stream position, so each must consume its part
 * of the element and no more. Input that ends inside a tag raises an exception; input that ends
 * before one leaves the stream failed for the caller to test.
 */
#include "persistence/XMLQuorTag.h"

#include <cctype>
#include <istream>
#include <locale>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include "framework/KestrixException.h"
#include "framework/RefinableObj.h"
#include "framework/RefinablePar.h"

namespace Kestrix {

namespace {

// The reader reads a tag character by character, white space included; the
// caller's setting comes back on every path out, exceptions included.
class SkipWhiteSpaceOff {
public:
    // The flags are copied before the body clears skipws, so the copy holds the caller's setting.
    explicit SkipWhiteSpaceOff(std::istream& is) : mStream(is), mFlags(is.flags()) { is.unsetf(std::ios::skipws); }
    ~SkipWhiteSpaceOff() { mStream.flags(mFlags); }
    SkipWhiteSpaceOff(const SkipWhiteSpaceOff&) = delete;
    SkipWhiteSpaceOff& operator=(const SkipWhiteSpaceOff&) = delete;

private:
    std::istream& mStream;
    std::ios::fmtflags mFlags;
};

// Near the end of text compare() takes only the characters that are left, so a shorter rest is
// unequal and nothing past the end is read.
bool StartsWithAt(const std::string& text, std::size_t pos, const char* what)
{
    return text.compare(pos, std::char_traits<char>::length(what), what) == 0;
}

// Only what would not come back unchanged is escaped: a quote, and an
// ampersand that would otherwise be decoded.
std::string EscapeValue(const std::string& value)
{
    // A value holding the six characters &quot; is written as &amp;quot; and comes back unchanged,
    // while a&b has nothing to decode and is written as it is.
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"')
            out += "&quot;";
        else if (c == '&' && (StartsWithAt(value, i, "&quot;") || StartsWithAt(value, i, "&amp;")))
            out += "&amp;";
        else
            out += c;
    }
    return out;
}

// Decodes in one pass and does not look again at what it has put out: &amp;quot; gives &quot;, not
// a double quote.
std::string UnescapeValue(const std::string& value)
{
    if (value.find('&') == std::string::npos) return value;
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (StartsWithAt(value, i, "&quot;")) {
            out += '"';
            // The entity has six characters: five are skipped here, the sixth by the loop's ++i.
            i += 5;
        } else if (StartsWithAt(value, i, "&amp;")) {
            out += '&';
            i += 4;
        } else {
            out += value[i];
        }
    }
    return out;
}

const char* const kTagReader = "operator>>(std::istream&, XMLQuorTag&): ";

// A malformed tag: refused, nothing of it is used.
[[noreturn]] void RefuseTag(const std::string& name, const std::string& reason)
{
    throw KestrixRefusal(kTagReader + reason + " (in the tag <" + name + ")");
}

// Next character inside a tag; input may not end there.
char NextInTag(std::istream& is, const std::string& name)
{
    char c;
    if (!is.get(c))
        throw KestrixException(kTagReader + std::string("the input ends inside a tag (in the tag <") + name + ")");
    return c;
}

// Takes the number at the start of text and ignores the rest: "12 mm" gives 12. Extraction goes to
// a local because a failed one can store 0 or a limit of the type; value changes only on success.
template <class T>
bool ParseNumber(const std::string& text, T& value)
{
    std::istringstream s(text);
    s.imbue(std::locale::classic());
    T v;
    if (!(s >> v)) return false;
    value = v;
    return true;
}

// Sets value only on success, like ParseNumber. Reading 1.5 as a long gives 1 and leaves .5 in the
// stream, which the next tag read passes over.
template <class T>
bool ReadNumber(std::istream& is, T& value)
{
    T v;
    if (is >> v) {
        value = v;
        return true;
    }
    // Leave the text for the tag reader to pass over; at end of input the
    // stream stays failed, which the next tag read reports.
    if (!is.eof()) is.clear();
    return false;
}

} // namespace

XMLQuorTag::XMLQuorTag() = default;

XMLQuorTag::XMLQuorTag(std::istream& is) { is >> *this; }

XMLQuorTag::XMLQuorTag(const std::string& name, bool isEndTag, bool isEmptyTag)
    : mName(name), mIsEndTag(isEndTag), mIsEmptyTag(isEmptyTag)
{
}

void XMLQuorTag::AddAttribute(const std::string& name, const std::string& value)
{
    if (GetNbAttribute() >= kMaxAttributeCount)
        throw KestrixRefusal("XMLQuorTag::AddAttribute(): the tag <" + mName + "> already holds " +
                             std::to_string(kMaxAttributeCount) + " attributes; " + name + " is refused");
    // Name and value share one index in the two vectors, so they must be added and cleared
    // together.
    mAttributeName.push_back(name);
    mAttributeValue.push_back(value);
}

const std::string& XMLQuorTag::GetAttributeName(int i) const
{
    if (i < 0 || i >= GetNbAttribute())
        throw std::out_of_range("XMLQuorTag::GetAttributeName(): no attribute " + std::to_string(i));
    return mAttributeName[static_cast<std::size_t>(i)];
}

const std::string& XMLQuorTag::GetAttributeValue(int i) const
{
    if (i < 0 || i >= GetNbAttribute())
        throw std::out_of_range("XMLQuorTag::GetAttributeValue(): no attribute " + std::to_string(i));
    return mAttributeValue[static_cast<std::size_t>(i)];
}

bool XMLQuorTag::FindAttribute(const std::string& name, std::string& value) const
{
    // AddAttribute does not look for duplicates, so a name may occur twice.
    for (std::size_t i = 0; i < mAttributeName.size(); ++i)
        if (mAttributeName[i] == name) {
            value = mAttributeValue[i];
            return true;
        }
    return false;
}

void XMLQuorTag::Clear()
{
    mName.clear();
    mIsEndTag = false;
    mIsEmptyTag = false;
    mAttributeName.clear();
    mAttributeValue.clear();
}

std::ostream& operator<<(std::ostream& os, const XMLQuorTag& tag)
{
    // An end tag is written without its attributes, so a writer can reuse its start tag object
    // after SetIsEndTag(true).
    if (tag.IsEndTag()) return os << "</" << tag.GetName() << ">";
    os << "<" << tag.GetName();
    for (int i = 0; i < tag.GetNbAttribute(); ++i)
        os << " " << tag.GetAttributeName(i) << "=\"" << EscapeValue(tag.GetAttributeValue(i)) << "\"";
    return os << (tag.IsEmptyTag() ? "/>" : ">");
}

std::istream& operator>>(std::istream& is, XMLQuorTag& tag)
{
    SkipWhiteSpaceOff noSkip(is);
    // Cleared first and filled only at the end from result, so a refused tag leaves the caller
    // with an empty one, not with half of it.
    tag.Clear();
    char c;
    do {
        if (!is.get(c)) return is; // no further tag
    } while (c != '<');

    std::string name;
    c = NextInTag(is, name);
    while (c == ' ' || c == '<') c = NextInTag(is, name);
    bool isEnd = false;
    if (c == '/') {
        isEnd = true;
        c = NextInTag(is, name);
        while (c == ' ' || c == '/') c = NextInTag(is, name);
    }
    // The character that ends the name stays in c for the loop below, so a slash straight after
    // the name still marks an empty element.
    while (c != ' ' && c != '>' && c != '/') {
        name += c;
        c = NextInTag(is, name);
    }

    XMLQuorTag result(name, isEnd, false);
    while (true) {
        while (c == ' ') c = NextInTag(is, name);
        if (c == '>') break;
        if (c == '/') {
            NextInTag(is, name); // the closing ">"
            result.SetIsEmptyTag(true);
            break;
        }
        std::string attName;
        while (c != ' ' && c != '=') {
            // An attribute without a value would otherwise swallow the
            // following tags up to the next quote.
            if (c == '>' || c == '<') RefuseTag(name, "the attribute " + attName + " has no value");
            attName += c;
            c = NextInTag(is, name);
        }
        while (c != '"') {
            if (c == '>' || c == '<') RefuseTag(name, "the attribute " + attName + " has no value");
            c = NextInTag(is, name);
        }
        std::string value;
        c = NextInTag(is, name);
        // Only a double quote ends the value; blanks, line breaks, < and > inside the quotes
        // belong to it.
        while (c != '"') {
            value += c;
            c = NextInTag(is, name);
        }
        c = NextInTag(is, name);
        if (result.GetNbAttribute() >= XMLQuorTag::kMaxAttributeCount)
            RefuseTag(name, "more than " + std::to_string(XMLQuorTag::kMaxAttributeCount) + " attributes");
        result.AddAttribute(attName, UnescapeValue(value));
    }
    tag = result;
    return is;
}

XMLNumberFormat::XMLNumberFormat(std::ostream& os) : mStream(os), mFlags(os.flags()), mPrecision(os.precision())
{
    // With floatfield cleared, the stream chooses the notation by size: at 6 digits 0.5 goes out
    // as 0.5 and 1234567 as 1.23457e+06.
    os.unsetf(std::ios::floatfield | std::ios::showpoint | std::ios::showpos | std::ios::uppercase);
    os.setf(std::ios::dec, std::ios::basefield);
    os.width(0);
    os.precision(6);
}

XMLNumberFormat::~XMLNumberFormat()
{
    mStream.flags(mFlags);
    mStream.precision(mPrecision);
}

void WriteXMLIndent(std::ostream& os, int depth)
{
    for (int i = 0; i < depth; ++i) os << "  ";
}

XMLQuorTag ReadXMLChildTag(std::istream& is, const std::string& element)
{
    XMLQuorTag tag;
    is >> tag;
    // Because the end of input throws here, readers can loop on this function without a test of
    // their own and cannot spin on a failed stream.
    if (is.fail())
        throw KestrixException("ReadXMLChildTag(): the input ends before the end tag </" + element + ">");
    return tag;
}

bool IsXMLEndTag(const XMLQuorTag& tag, const std::string& element)
{
    return tag.IsEndTag() && tag.GetName() == element;
}

bool ReadXMLNumber(std::istream& is, float& value) { return ReadNumber(is, value); }
bool ReadXMLNumber(std::istream& is, double& value) { return ReadNumber(is, value); }
bool ReadXMLNumber(std::istream& is, long& value) { return ReadNumber(is, value); }

bool ParseXMLNumber(const std::string& text, float& value) { return ParseNumber(text, value); }
bool ParseXMLNumber(const std::string& text, double& value) { return ParseNumber(text, value); }
bool ParseXMLNumber(const std::string& text, long& value) { return ParseNumber(text, value); }
bool ParseXMLNumber(const std::string& text, int& value) { return ParseNumber(text, value); }

std::string FormatXMLNumber(double value)
{
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s << value;
    return s.str();
}

bool XMLListHasMoreRows(std::istream& is, const std::string& element)
{
    while (true) {
        // Peeked, not taken: a row's first character must remain for the number reader, and the <
        // for the tag reader. End of input is tested before isgraph(), which is false for it and
        // would keep the loop running.
        const int c = is.peek();
        if (c == std::char_traits<char>::eof())
            throw KestrixException("XMLListHasMoreRows(): the input ends inside the list of rows of <" + element +
                                   ">");
        if (std::isgraph(c)) return c != '<';
        is.get();
    }
}

void WriteXMLColour(std::ostream& os, const float rgb[3], int depth)
{
    // Gives, for example, <RGBColour>1 0.5 0</RGBColour>. The numbers follow the stream's current
    // format, which is the caller's to set with XMLNumberFormat.
    XMLQuorTag tag("RGBColour", false, false);
    WriteXMLIndent(os, depth);
    os << tag << rgb[0] << " " << rgb[1] << " " << rgb[2];
    tag.SetIsEndTag(true);
    os << tag;
}

void WriteXMLNumberElement(std::ostream& os, const std::string& name, float value, int depth)
{
    XMLQuorTag tag(name, false, false);
    WriteXMLIndent(os, depth);
    os << tag << value;
    tag.SetIsEndTag(true);
    os << tag;
}

bool ReadXMLColour(std::istream& is, const XMLQuorTag& startTag, float rgb[3])
{
    // An empty element has no end tag; reading one here would swallow the tag that follows.
    if (startTag.IsEmptyTag()) return false;
    float r = 0, g = 0, b = 0;
    const bool read = ReadXMLNumber(is, r) && ReadXMLNumber(is, g) && ReadXMLNumber(is, b);
    // Read even when a number was missing, so that the stream is past the element either way.
    XMLQuorTag end(is);
    if (!read) return false;
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
    return true;
}

RefinablePar& XMLParameterOf(RefinableObj& obj, const float* value, const std::string& element)
{
    // The search goes by the address of the value, not by name, so the names in the file hold even
    // when a parameter is renamed, as ZScatterer::ReadXML does.
    const long i = obj.FindPar(value);
    if (i < 0) throw KestrixRefusal("XMLParameterOf(): <" + element + "> " + obj.GetName() + ": a parameter is missing");
    return obj.GetPar(i);
}

const RefinablePar& XMLParameterOf(const RefinableObj& obj, const float* value, const std::string& element)
{
    const long i = obj.FindPar(value);
    if (i < 0) throw KestrixRefusal("XMLParameterOf(): <" + element + "> " + obj.GetName() + ": a parameter is missing");
    return obj.GetPar(i);
}

} // namespace Kestrix
