// The tag reader and writer, and the Par and Option elements.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "framework/KestrixException.h"
#include "framework/RefObjOpt.h"
#include "framework/RefParType.h"
#include "framework/RefinableObjClock.h"
#include "framework/RefinablePar.h"
#include "persistence/XMLQuorTag.h"
#include "tests/persistence/PersistenceTestSupport.h"

namespace KestrixTest {
namespace {

// One row of the reader table. The attributes are a list of pairs and not a map, so a row can
// require the order of the attributes and the same name twice, as the row with two "Name" entries
// does.
struct TagCase {
    const char* text;
    const char* name;
    bool isEnd;
    bool isEmpty;
    std::vector<std::pair<std::string, std::string>> attributes;
    const char* rest; // what the stream holds after the tag
};

TEST(XMLQuorTagReader, ReadsEveryFormOfTag)
{
    const std::vector<TagCase> cases = {
        {"<Crystal Name=\"Cimetidine\" SpaceGroup=\"P 21/a\">\n", "Crystal", false, false,
         {{"Name", "Cimetidine"}, {"SpaceGroup", "P 21/a"}}, "\n"},
        {"</Crystal>x", "Crystal", true, false, {}, "x"},
        {"<Option Name=\"Algorithm\" Choice=\"1\"/>", "Option", false, true, {{"Name", "Algorithm"}, {"Choice", "1"}}, ""},
        {"<PivotAtom/>", "PivotAtom", false, true, {}, ""},
        // Text, line breaks and indentation before the tag are passed over.
        {"  10 20\n    <Par>", "Par", false, false, {}, ""},
        // Blanks and "<" after the opening "<", blanks and "/" after the end mark.
        {"< <Par>", "Par", false, false, {}, ""},
        {"</ /Par>", "Par", true, false, {}, ""},
        // Blanks around "=" and before the end of the tag.
        {"<A b = \"1\"  c=\"x y\" >", "A", false, false, {{"b", "1"}, {"c", "x y"}}, ""},
        // Values hold blanks, "<", ">" and "&" as they are; a name may come twice.
        {"<A Name=\"a <b> & c\" Name=\"d\">", "A", false, false, {{"Name", "a <b> & c"}, {"Name", "d"}}, ""},
        // A tab separates as a blank does.
        {"<A\tB=\"1\">", "A", false, false, {{"B", "1"}}, ""},
    };
    for (const TagCase& c : cases) {
        std::istringstream is(c.text);
        XMLQuorTag tag;
        is >> tag;
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(is.fail());
        EXPECT_EQ(tag.GetName(), c.name);
        EXPECT_EQ(tag.IsEndTag(), c.isEnd);
        EXPECT_EQ(tag.IsEmptyTag(), c.isEmpty);
        // The count is asserted, not just expected: the loop below runs to the tag's own count and
        // indexes the row's vector with it, so a surplus attribute would read past the vector's
        // end.
        ASSERT_EQ(tag.GetNbAttribute(), static_cast<int>(c.attributes.size()));
        for (int i = 0; i < tag.GetNbAttribute(); ++i) {
            EXPECT_EQ(tag.GetAttributeName(i), c.attributes[i].first);
            EXPECT_EQ(tag.GetAttributeValue(i), c.attributes[i].second);
        }
        std::string rest;
        // No case text holds a null character, so using it as the delimiter takes everything left,
        // line breaks included. With nothing left, rest stays empty, which is what the rows ending
        // right after their tag require.
        std::getline(is, rest, '\0');
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(XMLQuorTagReader, EndOfInputBeforeATagReadsNothing)
{
    // The constructor reads the first tag, so the tag object already holds a name and an attribute
    // when the second read finds only text and white space. That read must clear both and set fail
    // and eof, so a loop testing the stream cannot take the old tag for a new one.
    std::istringstream is("<A x=\"1\"> 12 \n  ");
    XMLQuorTag tag(is);
    is >> tag;
    EXPECT_TRUE(is.fail());
    EXPECT_TRUE(is.eof());
    EXPECT_EQ(tag.GetName(), "");
    EXPECT_EQ(tag.GetNbAttribute(), 0);
    // The element readers report it as an element that ends early.
    std::istringstream again("text only");
    // Here the end of input is an exception and not just a failed stream, and its message names
    // the end tag that was still awaited.
    EXPECT_NE(FailureOf([&] { ReadXMLChildTag(again, "Crystal"); }).find("</Crystal>"), std::string::npos);
}

TEST(XMLQuorTagReader, InputEndingInsideATagIsReportedAtOnce)
{
    // The input is cut at successive stages: after "<", in the tag name, after an attribute name,
    // after "=", after the opening quote, inside the value, and between "/" and ">". Each must
    // throw the same message and not merely fail the stream as an end before a tag does.
    for (const char* text : {"<", "<Par", "<Par Name", "<Par Name=", "<Par Name=\"", "<Par Name=\"a", "<Par Name=\"a\" /"}) {
        SCOPED_TRACE(text);
        std::istringstream is(text);
        XMLQuorTag tag;
        EXPECT_NE(FailureOf([&] { is >> tag; }).find("ends inside a tag"), std::string::npos);
    }
}

TEST(XMLQuorTagReader, AnAttributeWithoutValueDoesNotSwallowTheFollowingTags)
{
    // The second tag holds the nearest "=" and quotes. A reader that searched ahead for them after
    // "broken" would take 1 as its value and lose the tag B, so the ">" must stop it.
    std::istringstream is("<A broken>\n<B x=\"1\"/>");
    XMLQuorTag tag;
    EXPECT_NE(FailureOf([&] { is >> tag; }).find("has no value"), std::string::npos);
}

TEST(XMLQuorTagReader, AMalformedOrCutTagIsARefusal)
{
    // Reading puts nothing in memory at risk: no rescue copy of the working set.
    const std::pair<const char*, bool> cases[] = {{"<A broken>", true}, {"<A x=\"1", true}};
    for (const auto& [text, refusal] : cases) {
        SCOPED_TRACE(text);
        std::istringstream is(text);
        XMLQuorTag tag;
        // The output is captured only to keep it out of the test log. Google Test allows one
        // stdout capture at a time, so it must be ended in each pass before the next pass begins
        // one.
        testing::internal::CaptureStdout();
        try {
            is >> tag;
            ADD_FAILURE() << "accepted";
        } catch (const KestrixRefusal& e) {
            EXPECT_TRUE(refusal) << e.GetMessage();
        } catch (const KestrixException& e) {
            EXPECT_FALSE(refusal) << e.GetMessage();
            EXPECT_EQ(e.GetMessage().rfind("operator>>(std::istream&, XMLQuorTag&): the input ends inside a tag", 0),
                      0u);
        }
        testing::internal::GetCapturedStdout();
    }
}

TEST(XMLQuorTagReader, KeepsOnlyTheLatestTagAndRestoresWhiteSpaceSkipping)
{
    std::istringstream is("<A a=\"1\" b=\"2\"> 7 <B/>");
    XMLQuorTag tag(is);
    EXPECT_EQ(tag.GetNbAttribute(), 2);
    // The extraction of n depends on this flag: the element text is " 7 ", and without skipws its
    // leading blank would make the read fail.
    EXPECT_TRUE(is.flags() & std::ios::skipws);
    int n = 0;
    is >> n; // the element text, by formatted extraction
    EXPECT_EQ(n, 7);
    // With the flag now cleared, the tag must still be found behind the blank, and the flag must
    // stay cleared. The reader thus has to restore the state it found, not simply set skipws.
    is.unsetf(std::ios::skipws);
    is >> tag;
    EXPECT_EQ(tag.GetName(), "B");
    EXPECT_EQ(tag.GetNbAttribute(), 0);
    EXPECT_FALSE(is.flags() & std::ios::skipws);
}

TEST(XMLQuorTag, HoldsAtMostTwentyAttributes)
{
    XMLQuorTag tag("A", false, true);
    // The text is left without its closing mark so that it serves twice: closed as it is for
    // twenty attributes, and with a20 added for one too many.
    std::string text = "<A";
    for (int i = 0; i < 20; ++i) {
        tag.AddAttribute("a" + std::to_string(i), "v");
        text += " a" + std::to_string(i) + "=\"v\"";
    }
    EXPECT_NE(FailureOf([&] { tag.AddAttribute("a20", "v"); }), "");
    // The refused attribute must leave the twenty earlier ones in place.
    EXPECT_EQ(tag.GetNbAttribute(), 20);

    std::istringstream twenty(text + "/>");
    XMLQuorTag read(twenty);
    EXPECT_EQ(read.GetNbAttribute(), 20);
    std::istringstream twentyOne(text + " a20=\"v\"/>");
    EXPECT_NE(FailureOf([&] { twentyOne >> read; }).find("more than 20"), std::string::npos);
}

TEST(XMLQuorTagWriter, WritesTheTagAloneAndReadsBackEveryValue)
{
    XMLQuorTag tag("Atom", false, false);
    tag.AddAttribute("Name", "O1 <&> x");
    tag.AddAttribute("ScattPow", "O");
    std::ostringstream os;
    os << tag;
    // The same object is written as start and as end tag. It still holds its two attributes, but
    // an end tag is written without them.
    tag.SetIsEndTag(true);
    os << tag;
    XMLQuorTag empty("Option", false, true);
    os << empty;
    EXPECT_EQ(os.str(), "<Atom Name=\"O1 <&> x\" ScattPow=\"O\"></Atom><Option/>");

    // A quote, or text that looks like the escapes, must survive too.
    for (const std::string value : {"a\"b", "\"", "x&quot;y", "&amp;", "&amp", "A&B", "a\nb"}) {
        // A raw quote would end the value early, and a literal "&quot;" or "&amp;" would come back
        // shortened if its "&" were written unchanged. Only the round trip is checked here, so the
        // escaped form itself is not laid down.
        XMLQuorTag out("A", false, true);
        out.AddAttribute("Name", value);
        std::ostringstream text;
        text << out;
        std::istringstream is(text.str());
        XMLQuorTag in(is);
        ASSERT_EQ(in.GetNbAttribute(), 1) << text.str();
        EXPECT_EQ(in.GetAttributeValue(0), value) << text.str();
    }
}

// A parameter on its own, with a clock of its own.
struct ParFixture {
    // par is given the address of value, so what par reads from XML shows up in value. Members are
    // initialised in the order declared, so value must stay ahead of par to be set before par's
    // constructor runs. A copied fixture would hold a par still pointing at the original's value.
    float value;
    RefinableObjClock clock;
    RefinablePar par;
    ParFixture(float v, float min, float max, float displayScale, bool limited)
        : value(v), par("a", &value, min, max, gRootRefParType, 0, limited, false, true, false, displayScale, 1)
    {
        // Changes made through par advance this clock, which lets a test compare it with a copy
        // taken earlier.
        par.SetClock(clock);
    }
};

// Each level of depth indents by two blanks, so depth 2 gives four. No line break is written after
// the element.
std::string ParText(const RefinablePar& par, const std::string& name, int depth)
{
    std::ostringstream os;
    par.WriteXML(os, name, depth);
    return os.str();
}

void ReadPar(RefinablePar& par, const std::string& text)
{
    std::istringstream is(text);
    // ReadXML expects its start tag to have been read already: it takes the attributes from the
    // tag and goes on in the stream just behind it.
    XMLQuorTag tag(is);
    par.ReadXML(is, tag);
}

TEST(ParElement, IsWrittenOnOneLineInDisplayUnits)
{
    ParFixture a(10, 1, 100, 1, true);
    EXPECT_EQ(ParText(a.par, "a", 2), "    <Par Refined=\"1\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"a\">10</Par>");
    // Refined is the opposite of fixed, so fixing the parameter turns the attribute to 0. The call
    // without a name then writes the parameter's own name, "a".
    a.par.SetFixed(true);
    std::ostringstream own;
    a.par.WriteXML(own, 0);
    EXPECT_EQ(own.str(), "<Par Refined=\"0\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"a\">10</Par>");

    // Value and limits are stored unscaled and multiplied by the display scale when written: 0.5 *
    // 57.29578 = 28.64789, written as 28.6479, and 3 * 57.29578 = 171.88734, written as 171.887.
    ParFixture angle(1.57079633f, 0.5f, 3, 57.29578f, true);
    EXPECT_EQ(ParText(angle.par, "alpha", 0),
              "<Par Refined=\"1\" Limited=\"1\" Min=\"28.6479\" Max=\"171.887\" Name=\"alpha\">90</Par>");
    // The file stream's own format does not reach the attributes.
    std::ostringstream fixed;
    fixed.setf(std::ios::fixed);
    // With this format the limits would come out as 28.65 and 171.89 if they were written straight
    // to the stream.
    fixed.precision(2);
    angle.par.WriteXML(fixed, "alpha", 0);
    EXPECT_NE(fixed.str().find("Min=\"28.6479\" Max=\"171.887\""), std::string::npos);
}

TEST(ParElement, AppliesTheAttributesInOrderThenTheValue)
{
    // The text 10 lies within the old maximum of 100 but above the new one, so the value ends at
    // 5. Applying the text before the attributes would give another result.
    ParFixture a(10, 1, 100, 1, true);
    // The new maximum read first bounds the value read after it.
    ReadPar(a.par, "<Par Name=\"a\" Max=\"5\" Limited=\"1\">10</Par>");
    EXPECT_EQ(a.value, 5);
    EXPECT_EQ(a.par.GetMax(), 5);

    ParFixture b(10, 1, 100, 57.29578f, true);
    const RefinableObjClock before = b.clock;
    // Numbers in the file are in display units, so 90 is stored as 90 / 57.29578 = 1.5707963.
    // Neither a Name other than the parameter's own nor the unknown attribute Other stops the
    // reading.
    ReadPar(b.par, "<Par Refined=\"0\" Limited=\"0\" Min=\"-180\" Max=\"180\" Name=\"x\" Other=\"3\">90</Par>");
    EXPECT_TRUE(b.par.IsFixed());
    EXPECT_FALSE(b.par.IsLimited());
    EXPECT_NEAR(b.par.GetDisplayMin(), -180, 1e-4);
    EXPECT_NEAR(b.value, 1.5707963f, 1e-6);
    EXPECT_TRUE(b.clock > before);

    // The period is the range from 0 to 1, so 1.25 wraps to 0.25. Periodic must be applied before
    // the text for this to happen.
    ParFixture c(0.5f, 0, 1, 1, false);
    ReadPar(c.par, "<Par Periodic=\"1\">1.25</Par>");
    EXPECT_TRUE(c.par.IsPeriodic());
    EXPECT_FLOAT_EQ(c.value, 0.25f);
}

TEST(ParElement, UnreadableNumbersLeaveTheirSettingAndTheStreamGoesOn)
{
    ParFixture a(10, 1, 100, 1, true);
    // One bad number does not end the reading: Min keeps 1, Max after it still becomes 50, and the
    // value keeps 10. The end tag must be consumed even after "oops", or the next read would
    // return it instead of Next.
    std::istringstream is("<Par Min=\"low\" Max=\"50\">oops</Par><Next/>");
    XMLQuorTag tag(is);
    a.par.ReadXML(is, tag);
    EXPECT_EQ(a.par.GetMin(), 1);
    EXPECT_EQ(a.par.GetMax(), 50);
    EXPECT_EQ(a.value, 10);
    is >> tag;
    EXPECT_EQ(tag.GetName(), "Next");

    // An empty element has no value and no end tag to read.
    std::istringstream empty("<Par Max=\"20\"/><Next/>");
    XMLQuorTag emptyTag(empty);
    // Looking for an end tag here would swallow Next.
    a.par.ReadXML(empty, emptyTag);
    EXPECT_EQ(a.par.GetMax(), 20);
    empty >> tag;
    EXPECT_EQ(tag.GetName(), "Next");
}

TEST(ParElement, TextBetweenTagsIsPassedOver)
{
    std::istringstream is("<Par Name=\"a\">10</Par>");
    XMLQuorTag tag(is);
    is >> tag;
    EXPECT_EQ(tag.GetName(), "Par");
    EXPECT_TRUE(tag.IsEndTag());
}

// Init receives the addresses of these strings. At namespace scope they outlive every option made
// in a test, whether or not the option copies them.
const std::string kAlgorithmName = "Algorithm";
const std::string kAlgorithmChoices[2] = {"Simulated Annealing", "Parallel Tempering"};

TEST(OptionElement, IsOneEmptyElementAndOnlyTheChoiceIsRead)
{
    RefObjOpt option;
    option.Init(2, &kAlgorithmName, kAlgorithmChoices);
    option.SetChoice(1);
    std::ostringstream os;
    option.WriteXML(os, 1);
    EXPECT_EQ(os.str(), "  <Option Name=\"Algorithm\" Choice=\"1\" ChoiceName=\"Parallel Tempering\"/>");

    // Name and ChoiceName both contradict the index on purpose: ChoiceName belongs to choice 1,
    // the one now set. Ending at 0 shows that the index alone decides.
    std::istringstream zero("<Option Name=\"Whatever\" Choice=\"0\" ChoiceName=\"Parallel Tempering\"/>");
    XMLQuorTag tag(zero);
    option.ReadXML(zero, tag);
    EXPECT_EQ(option.GetChoice(), 0);

    // An index the option lacks is not applied; the user is told.
    UserMessageCapture messages;
    // With two choices the valid indices are 0 and 1. Index 7 must leave the current choice as it
    // is, and the message must name the option.
    std::istringstream bad("<Option Name=\"Algorithm\" Choice=\"7\"/>");
    XMLQuorTag badTag(bad);
    option.ReadXML(bad, badTag);
    EXPECT_EQ(option.GetChoice(), 0);
    EXPECT_TRUE(messages.Contains("Algorithm"));
}

TEST(XMLRows, ListsEndAtTheEndTagAndEndOfInputIsReported)
{
    std::istringstream rows(" 1 2\n\t 3 4 \n  </List>");
    int read = 0;
    // The check passes over white space but must leave the row's first digit in the stream, since
    // the extraction below reads the row from there.
    while (XMLListHasMoreRows(rows, "List")) {
        int x, y;
        rows >> x >> y;
        ++read;
    }
    EXPECT_EQ(read, 2);
    std::istringstream empty("\n  \n  </List>");
    EXPECT_FALSE(XMLListHasMoreRows(empty, "List"));
    std::istringstream truncated(" 1 2\n  ");
    // Dropping the four characters " 1 2" leaves only white space. Running out of input must throw
    // and not return false, or a cut list would pass for a complete one.
    truncated.ignore(4);
    EXPECT_NE(FailureOf([&] { XMLListHasMoreRows(truncated, "List"); }).find("<List>"), std::string::npos);
}

TEST(XMLNumbers, UseTheFilesFormat)
{
    // Numbers carry up to six significant digits: 57.29578 is rounded to 57.2958, 100000 just
    // fits, and the seven digits of 1234567 force an exponent.
    EXPECT_EQ(FormatXMLNumber(0.125), "0.125");
    EXPECT_EQ(FormatXMLNumber(90), "90");
    EXPECT_EQ(FormatXMLNumber(57.29578), "57.2958");
    EXPECT_EQ(FormatXMLNumber(100000), "100000");
    EXPECT_EQ(FormatXMLNumber(1e-6), "1e-06");
    EXPECT_EQ(FormatXMLNumber(1234567), "1.23457e+06");
}

TEST(XMLQuorTagReader, TabsAndLineBreaksSeparateWhereverABlankDoes)
{
    // "_" marks each place where white space may stand inside a tag.
    const char* const forms[] = {
        "<_A_b_=_\"1\"_c=\"x y\"_>",   // after the name, between attributes, around "=", before ">"
        "<_A_b=\"1\"_c_=\"x y\"_/>",   // before "/>"
    };
    const char* const separators[] = {" ", "\t", "\n", "\r", "\r\n", " \t\n  "};
    for (const char* form : forms) {
        for (const char* separator : separators) {
            std::string text;
            // Every "_" becomes the separator, so a form cannot contain a literal one. The blank
            // in "x y" is written as a blank and therefore stays the same in every variant.
            for (const char* c = form; *c != 0; ++c) text += *c == '_' ? std::string(separator) : std::string(1, *c);
            // PrintToString shows tabs and line breaks as escapes, so a failure tells which
            // separator was used.
            SCOPED_TRACE(testing::PrintToString(text));
            std::istringstream is(text + "rest");
            XMLQuorTag tag;
            is >> tag;
            EXPECT_EQ(tag.GetName(), "A");
            EXPECT_EQ(tag.IsEmptyTag(), std::string(form).find("/>") != std::string::npos);
            ASSERT_EQ(tag.GetNbAttribute(), 2);
            EXPECT_EQ(tag.GetAttributeName(0), "b");
            EXPECT_EQ(tag.GetAttributeValue(0), "1");
            EXPECT_EQ(tag.GetAttributeName(1), "c");
            // Inside a value white space is the value's own.
            EXPECT_EQ(tag.GetAttributeValue(1), "x y");
            std::string rest;
            std::getline(is, rest, '\0');
            EXPECT_EQ(rest, "rest");
            // End tags alike.
            std::istringstream end(std::string("<") + separator + "/" + separator + "A" + separator + ">");
            // The tag still holds the start tag read above, so the end mark must be set anew by
            // this read.
            end >> tag;
            EXPECT_EQ(tag.GetName(), "A");
            EXPECT_TRUE(tag.IsEndTag());
        }
    }
}

TEST(XMLQuorTagReader, TellsTheLineOnWhichTheTagJustReadBegins)
{
    const std::string text = "<Kestrix>\n  <A>1</A>\n\n  <B\n   x=\"1\">\n<C/>";
    std::istringstream is(text);
    const std::pair<const char*, long> expected[] = {{"Kestrix", 1}, {"A", 2}, {"A", 2}, {"B", 4}, {"C", 6}};
    for (const auto& [name, line] : expected) {
        XMLQuorTag tag(is);
        ASSERT_EQ(tag.GetName(), name);
        EXPECT_EQ(XMLTagLine(is), line) << name;
        // Asking again, and asking leaves the stream where it was.
        EXPECT_EQ(XMLTagLine(is), line) << name;
        if (std::string(name) == "B") {
            EXPECT_EQ(XMLLineNote(is), " (line 4)");
        }
    }
    // A stream read from anew counts from its own start.
    std::istringstream other("\n\n<X>");
    XMLQuorTag x(other);
    EXPECT_EQ(XMLTagLine(other), 3);
    // A failed stream cannot tell: no line is named.
    other >> x;
    // Zero stands for an unknown line, and the note is then empty, so it can be appended to a
    // message in either case.
    EXPECT_EQ(XMLTagLine(other), 0);
    EXPECT_EQ(XMLLineNote(other), "");
}

TEST(XMLQuorTagReader, AnObjectsOwnStartTagInsideItIsRefusedWithItsLine)
{
    std::istringstream is("<Atom Name=\"Pb1\">\n  <Par Name=\"x\">1</Par>\n<Atom Name=\"S1\">\n");
    XMLQuorTag start(is);
    EXPECT_EQ(ReadXMLChildTag(is, "Atom", "Atom", "Pb1").GetName(), "Par");
    // The text 1 is passed over and the end tag of Par is returned like any other tag. Only a
    // start or empty tag with the object's own element name is refused.
    EXPECT_TRUE(ReadXMLChildTag(is, "Atom", "Atom", "Pb1").IsEndTag());
    EXPECT_EQ(FailureOf([&] { ReadXMLChildTag(is, "Atom", "Atom", "Pb1"); }),
              "Atom::ReadXML(): \"Pb1\": a new <Atom> starts before the end tag </Atom> (line 3)");
    // An empty element of the same name is refused too; other names are not.
    std::istringstream empty("<Atom/><Atoms>");
    EXPECT_NE(FailureOf([&] { ReadXMLChildTag(empty, "Atom", "Atom", "a"); }), "");
    // The refused tag has been consumed, so reading goes on behind it. The whole name is compared:
    // Atoms merely begins with Atom and is accepted.
    EXPECT_EQ(ReadXMLChildTag(empty, "Atom", "Atom", "a").GetName(), "Atoms");
}

TEST(XMLQuorTagReader, SkippedElementsAreNotedWithTheirLinesUntilTaken)
{
    // The notes are kept outside the stream and the tags, so any left by earlier code in the same
    // process must be dropped before counting.
    TakeSkippedXMLElements();
    std::istringstream is("<Foo>\n<Par Name=\"q\">1</Par>\n</Foo><Option Name=\"o\"/>");
    // The input holds five tags, two of them end tags, which leaves three elements to be noted.
    for (int i = 0; i < 5; ++i) {
        XMLQuorTag tag(is);
        NoteSkippedXMLElement(is, tag); // end tags are not elements
    }
    const SkippedXMLElements skipped = TakeSkippedXMLElements();
    ASSERT_EQ(skipped.elements.size(), 3u);
    EXPECT_EQ(skipped.elements[1].name, "<Par Name=\"q\">");
    EXPECT_EQ(skipped.Describe(),
              "skipped unknown elements: <Foo> (line 1), <Par Name=\"q\"> (line 2), <Option Name=\"o\"> (line 3)");
    EXPECT_EQ(TakeSkippedXMLElements().Describe(), "");
    // A long list names the first hundred and counts the others.
    for (int i = 0; i < 130; ++i) {
        std::istringstream one("<X/>");
        NoteSkippedXMLElement(one, XMLQuorTag(one));
    }
    const SkippedXMLElements many = TakeSkippedXMLElements();
    EXPECT_EQ(many.elements.size(), 100u);
    EXPECT_EQ(many.notListed, 30);
    EXPECT_NE(many.Describe().find("<X> (line 1) and 30 more"), std::string::npos);
}

} // namespace
} // namespace KestrixTest
