#ifndef KESTRIX_PERSISTENCE_XMLQUORTAG_H
#define KESTRIX_PERSISTENCE_XMLQUORTAG_H

#include <ios>
#include <iosfwd>
#include <string>
#include <vector>

namespace Kestrix {

class RefinableObj;
class RefinablePar;

// One tag of the working-set files: its element name, its kind (start, end
// or empty element) and up to 20 attributes in the order of the text. The
// files are read and written character by character by the two stream
// operators below; the dialect has nothing but tags, attributes and text
// (no declaration, comments, entities beyond the two below, or CDATA).
class XMLQuorTag {
public:
    static constexpr int kMaxAttributeCount = 20;

    // Empty name, start tag, no attribute.
    XMLQuorTag();
    // Reads the next tag of is (see operator>>).
    explicit XMLQuorTag(std::istream& is);
    XMLQuorTag(const std::string& name, bool isEndTag, bool isEmptyTag);

    const std::string& GetName() const { return mName; }
    bool IsEndTag() const { return mIsEndTag; }
    bool IsEmptyTag() const { return mIsEmptyTag; }
    void SetIsEndTag(bool isEndTag) { mIsEndTag = isEndTag; }
    void SetIsEmptyTag(bool isEmptyTag) { mIsEmptyTag = isEmptyTag; }

    int GetNbAttribute() const { return static_cast<int>(mAttributeName.size()); }
    // A 21st attribute is refused with KestrixException.
    void AddAttribute(const std::string& name, const std::string& value);
    // 0 <= i < GetNbAttribute() (std::out_of_range otherwise).
    const std::string& GetAttributeName(int i) const;
    const std::string& GetAttributeValue(int i) const;
    // Value of the first attribute of that name; false (value untouched) when none.
    bool FindAttribute(const std::string& name, std::string& value) const;

    // Back to an empty start tag without attributes.
    void Clear();

private:
    std::string mName;
    bool mIsEndTag = false;
    bool mIsEmptyTag = false;
    std::vector<std::string> mAttributeName;
    std::vector<std::string> mAttributeValue;
};

// Writes the tag alone: no indentation, no line end. A double quote in an
// attribute value would end the value early when read back, so quotes and
// ampersands are written as &quot; and &amp; (every other character as it is).
std::ostream& operator<<(std::ostream& os, const XMLQuorTag& tag);
// Replaces tag with the next tag of is. Text before the "<" is passed over;
// inside the tag blanks, tabs and line breaks all separate.
// When the input ends before a "<", no tag is read: tag stays empty and the
// stream is left failed at end of input (test with ReadXMLChildTag or
// is.fail()). Input that ends inside a tag, or a tag that cannot be read, is
// refused with KestrixException. &quot; and &amp; in values are decoded;
// any other "&" stays as it is, as files written without escaping have it.
std::istream& operator>>(std::istream& is, XMLQuorTag& tag);

// Held by every element writer: numbers go out in the files' format (6
// significant digits, exponent only when needed) whatever format the stream
// was left in (listings leave fixed notation on standard output); the
// stream's own format comes back when the writer returns.
class XMLNumberFormat {
public:
    explicit XMLNumberFormat(std::ostream& os);
    ~XMLNumberFormat();
    XMLNumberFormat(const XMLNumberFormat&) = delete;
    XMLNumberFormat& operator=(const XMLNumberFormat&) = delete;

private:
    std::ostream& mStream;
    std::ios::fmtflags mFlags;
    std::streamsize mPrecision;
};

// Two blanks per level.
void WriteXMLIndent(std::ostream& os, int depth);

// The next tag inside the element `element` (named in the message): input
// that ends before the element's end tag is refused with KestrixException.
XMLQuorTag ReadXMLChildTag(std::istream& is, const std::string& element);
// The same for the reader of an object (className "Atom", the object's name):
// a start tag of the element itself inside it (its end tag is missing) is
// refused with KestrixRefusal naming the object and the line.
XMLQuorTag ReadXMLChildTag(std::istream& is, const std::string& element, const char* className,
                           const std::string& objectName);

// The line (from 1) on which the tag just read from is begins; 0 when the
// stream cannot tell (not seekable, or failed). Meant for messages: it
// reads the stream again up to where it stands, once per stream however
// often it is asked, and leaves it where it was.
long XMLTagLine(std::istream& is);
// The same for the tag that ended at position (a tellg() taken after it).
long XMLTagLineAt(std::istream& is, std::streampos position);
// " (line N)", or "" when the line is not known.
std::string XMLLineNote(std::istream& is);

// A reader passes over the elements it does not know, tag by tag; each
// start tag passed over is noted here, per thread, so that the batch run
// can tell the user what in the file was not used.
struct SkippedXMLElement {
    std::string name; // "<Foo>", or "<Par Name=\"foo\">" for a Par or Option of a name the reader lacks
    long line;        // 0 when not known
};
struct SkippedXMLElements {
    std::vector<SkippedXMLElement> elements; // the first 100, in the order met
    long notListed = 0;                      // those beyond
    // "skipped unknown elements: <Foo> (line 12), <Bar> (line 40)"; "" for none.
    std::string Describe() const;
};
void NoteSkippedXMLElement(std::istream& is, const XMLQuorTag& tag);
// The notes made on this thread since the last call, which clears them.
SkippedXMLElements TakeSkippedXMLElements();

// Whether tag is the end tag of element.
bool IsXMLEndTag(const XMLQuorTag& tag, const std::string& element);

// Formatted extraction of one number (or integer) from the element text.
// When the text holds no number, value is left as it was, the stream stays
// usable for the next tag, and the result is false.
bool ReadXMLNumber(std::istream& is, float& value);
bool ReadXMLNumber(std::istream& is, double& value);
bool ReadXMLNumber(std::istream& is, long& value);
// The same from an attribute value.
bool ParseXMLNumber(const std::string& text, float& value);
bool ParseXMLNumber(const std::string& text, double& value);
bool ParseXMLNumber(const std::string& text, long& value);
bool ParseXMLNumber(const std::string& text, int& value);

// A number in the files' format: 6 significant digits, "." as decimal point.
std::string FormatXMLNumber(double value);

// For the lists of rows inside an element: passes over white space and tells
// whether another row follows (false when the next character is "<", which
// begins the list's end tag). Input that ends first is refused with
// KestrixException naming element.
bool XMLListHasMoreRows(std::istream& is, const std::string& element);

// The one-line "RGBColour" element (red, green and blue separated by single
// blanks), at depth levels of indentation without a line end. The reader
// takes the three numbers after the start tag and reads the end tag; false,
// rgb untouched, when they are not three numbers.
void WriteXMLColour(std::ostream& os, const float rgb[3], int depth);
bool ReadXMLColour(std::istream& is, const XMLQuorTag& startTag, float rgb[3]);

// A one-line element holding one number, "<name>value</name>", at depth
// levels of indentation without a line end. The reader hands the number
// after the start tag to set (unless the element is empty or its text is no
// number), then reads the end tag, whatever name it has; a start tag in its
// place (the end tag is missing, and the next element would be swallowed as
// if it were one) is refused with KestrixRefusal naming both and the line.
void WriteXMLNumberElement(std::ostream& os, const std::string& name, float value, int depth);
void RefuseUnclosedXMLElement(std::istream& is, const XMLQuorTag& startTag, const XMLQuorTag& next);
template <class Set>
void ReadXMLNumberElement(std::istream& is, const XMLQuorTag& startTag, Set set)
{
    if (startTag.IsEmptyTag()) return;
    float value;
    if (ReadXMLNumber(is, value)) set(value);
    XMLQuorTag end(is);
    if (!end.IsEndTag() && !end.GetName().empty()) RefuseUnclosedXMLElement(is, startTag, end);
}

// The parameter of obj that controls *value: how the element writers and
// readers reach the parameters they write under fixed names. None is a fault
// of the class, refused with KestrixException naming element.
RefinablePar& XMLParameterOf(RefinableObj& obj, const float* value, const std::string& element);
const RefinablePar& XMLParameterOf(const RefinableObj& obj, const float* value, const std::string& element);

} // namespace Kestrix

#endif
