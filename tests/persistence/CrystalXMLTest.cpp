// XML of atomic and fullerene scattering powers, atoms and crystals.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "persistence/XMLQuorTag.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ScatteringPowerFullerene.h"
#include "structure/ZScatterer.h"
#include "tests/persistence/PersistenceTestSupport.h"

namespace KestrixTest {
namespace {

// These tests write crystals with their scattering powers, atoms and anti-bump distances as XML,
// read them back and compare the result with fixed text or with the values set. Most round trips
// end by writing the new crystal once more, so that a value lost in either direction shows as a
// difference in the text. Angles are given to the crystal in radians and stand in degrees in the
// XML. Other cases read handwritten elements with attributes left out, unknown names or broken
// content, and check both the message and what the crystal holds afterwards.
constexpr float kHalfPi = 1.5707963f;

// PbSO4 (Pnma) with its three powers and four of its atoms; O3 and O1 share
// their power's index with the other O atoms.
Crystal* MakeLeadSulphate(const std::string& name)
{
    // The powers are handed over before the atoms that refer to them. The tests delete only the
    // returned crystal and leave the powers and atoms to it. Several expected texts below depend
    // on the exact numbers used here.
    Crystal* c = new Crystal;
    c->Init(8.482f, 5.398f, 6.959f, kHalfPi, kHalfPi, kHalfPi, "Pnma", name);
    auto* pb = new ScatteringPowerAtom("Pb", "Pb", 1.2f);
    auto* s = new ScatteringPowerAtom("S", "S", 0.7f);
    auto* o = new ScatteringPowerAtom("O", "O", 1.5f);
    o->SetRGBColour(1, 0, 0.25f);
    c->AddScatteringPower(pb);
    c->AddScatteringPower(s);
    c->AddScatteringPower(o);
    c->AddScatterer(new Atom(0.1876f, 0.25f, 0.167f, "Pb1", pb));
    c->AddScatterer(new Atom(0.0654f, 0.25f, 0.6845f, "S1", s));
    c->AddScatterer(new Atom(0.9082f, 0.25f, 0.5954f, "O1", o));
    c->AddScatterer(new Atom(0.0811f, 0.0272f, 0.8086f, "O3", o));
    // Parameter 0 of an atom is its x. Freeing it gives O3 the Refined="1" that the other
    // parameters checked here lack, so a reader that dropped the flag would be noticed.
    c->GetScatterer(3).GetPar(0L).SetFixed(false);
    c->GetScatterer(3).GetPar(0L).SetLimited(true);
    // The two pairs use different distances, so exchanged entries would show. The table holds
    // squares: 2.0 is kept as 4, and its root is what the XML gives.
    c->SetAntiBumpDistance(*pb, *o, 2.0f);
    c->SetAntiBumpDistance(*o, *o, 2.4f);
    return c;
}

// The comparison is exact, so the empty lines after the options count as much as the values. Depth
// 1 gives the leading two spaces. The angle limits 28.6479 and 171.887 are 0.5 and 3 radians
// turned into degrees.
const char* const kEmptyCrystalText =
    "  <Crystal Name=\"Empty\" SpaceGroup=\"P 21/c\">\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"a\">5</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"b\">6</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"c\">7.5</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"28.6479\" Max=\"171.887\" Name=\"alpha\">90</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"28.6479\" Max=\"171.887\" Name=\"beta\">100</Par>\n"
    "    <Par Refined=\"0\" Limited=\"1\" Min=\"28.6479\" Max=\"171.887\" Name=\"gamma\">90</Par>\n"
    "    <Option Name=\"Use Dynamical Occupancy Correction\" Choice=\"1\" ChoiceName=\"Yes\"/>\n"
    "\n"
    "    <Option Name=\"Constrain Lattice to SpaceGroup Symmetry\" Choice=\"0\" ChoiceName=\"Yes (Default)\"/>\n"
    "\n"
    "\n"
    "\n"
    "  </Crystal>\n";

using CrystalXML = WorkingSetTest;

TEST_F(CrystalXML, EmptyCrystalIsItsCellAndTwoOptions)
{
    Crystal c;
    // Beta is 100 degrees, divided by 57.29578 to give about 1.7453 radians. It is the one angle
    // that is not a right angle, so a mix-up of the three would show in the text.
    c.Init(5, 6, 7.5f, kHalfPi, 100 / 57.29578f, kHalfPi, "P 21/c", "Empty");
    EXPECT_EQ(WriteText(c, 1), kEmptyCrystalText);

    Crystal back;
    // ReadText returns what the reader left in the stream. The element ends at its closing tag, so
    // only the final newline remains.
    EXPECT_EQ(ReadText(back, kEmptyCrystalText), "\n");
    EXPECT_EQ(back.GetName(), "Empty");
    EXPECT_EQ(back.GetSpaceGroup().GetName(), "P 21/c");
    // Lattice parameters 3 to 5 are the angles in radians, so index 4 is beta. The tolerance
    // allows for the rounding of the conversion to degrees and back.
    EXPECT_NEAR(back.LatticePar(4), 100 / 57.29578f, 1e-6);
    EXPECT_EQ(WriteText(back, 1), kEmptyCrystalText);
}

TEST_F(CrystalXML, TheStreamsFormatDoesNotReachTheNumbers)
{
    Crystal c;
    c.Init(5, 6, 7.5f, kHalfPi, 100 / 57.29578f, kHalfPi, "P 21/c", "Empty");
    std::ostringstream os;
    // Were these settings obeyed, 7.5 would come out as 7.50 and 28.6479 as 28.65. A writer must
    // therefore set its own format before the first number.
    os.setf(std::ios::fixed | std::ios::showpoint);
    os.precision(2);
    // A stream width applies to the next formatted item only, so it would pad whatever the writer
    // puts out first and shift the start of the text.
    os.width(12);
    c.WriteXML(os, 1);
    EXPECT_EQ(os.str(), kEmptyCrystalText);
    // The caller's format has to be put back after writing, or output that follows on the same
    // stream would change its look.
    EXPECT_TRUE(os.flags() & std::ios::fixed);
    EXPECT_EQ(os.precision(), 2);
}

TEST_F(CrystalXML, PowerAtomAndAntiBumpElements)
{
    Crystal* c = MakeLeadSulphate("PbSO4");
    const std::string text = WriteText(*c, 1);
    // Each find covers a run of whole lines, so indentation and neighbouring lines are checked
    // along with the values. On failure the full text is printed, since a position alone would say
    // little.
    EXPECT_NE(text.find("\n\n    <ScatteringPowerAtom Name=\"Pb\" Symbol=\"Pb\">\n"
                        "      <Par Refined=\"0\" Limited=\"1\" Min=\"0.1\" Max=\"5\" Name=\"Biso\">1.2</Par>\n"),
              std::string::npos)
        << text;
    // The colour follows the parameter, and an empty line closes the element. The 0.25 set as blue
    // comes out without trailing zeros.
    EXPECT_NE(text.find("    <ScatteringPowerAtom Name=\"O\" Symbol=\"O\">\n"
                        "      <Par Refined=\"0\" Limited=\"1\" Min=\"0.1\" Max=\"5\" Name=\"Biso\">1.5</Par>\n"
                        "      <RGBColour>1 0 0.25</RGBColour>\n"
                        "    </ScatteringPowerAtom>\n\n"),
              std::string::npos)
        << text;
    // The power is referred to by name, so the name in ScattPow must match that of a power
    // element. Refined is the inverse of the fixed flag: SetFixed(false) gives 1.
    EXPECT_NE(text.find("    <Atom Name=\"O3\" ScattPow=\"O\">\n"
                        "      <Par Refined=\"1\" Limited=\"1\" Min=\"0\" Max=\"1\" Name=\"x\">0.0811</Par>\n"),
              std::string::npos)
        << text;
    // The occupancy is the last parameter before the closing tag, and an empty line parts one atom
    // from the next.
    EXPECT_NE(text.find("      <Par Refined=\"0\" Limited=\"1\" Min=\"0.01\" Max=\"1\" Name=\"Occup\">1</Par>\n"
                        "    </Atom>\n\n"),
              std::string::npos)
        << text;
    // Upper triangle by index (O is 8, Pb 82), the distance as its root.
    EXPECT_NE(text.find("\n    <AntiBumpDistance ScattPow1=\"O\" ScattPow2=\"O\">2.4</AntiBumpDistance>\n"
                        "    <AntiBumpDistance ScattPow1=\"O\" ScattPow2=\"Pb\">2</AntiBumpDistance>\n"
                        "  </Crystal>\n"),
              std::string::npos)
        << text;
    delete c;
}

TEST_F(CrystalXML, RoundTripKeepsEverythingWritten)
{
    Crystal* c = MakeLeadSulphate("PbSO4");
    const std::string text = WriteText(*c, 1);
    Crystal back;
    ReadText(back, text);
    // Equal text means that names, values, flags, limits and the order of the elements all came
    // through. The checks after it look at links between objects and at tables, which the text
    // alone cannot prove.
    EXPECT_EQ(WriteText(back, 1), text);
    // This is an assertion rather than an expectation because the lines below index up to atom 3
    // and would reach past the end of a shorter list.
    ASSERT_EQ(back.GetScattererCount(), 4);
    EXPECT_EQ(back.GetScatterer(3).GetName(), "O3");
    EXPECT_NEAR(back.GetScatterer(3).GetY(), 0.0272f, 1e-6);
    EXPECT_FALSE(back.GetScatterer(3).GetPar(0L).IsFixed());
    const Atom& o3 = dynamic_cast<const Atom&>(back.GetScatterer(3));
    // The atoms use the new crystal's powers, not the old ones.
    EXPECT_EQ(&o3.GetScatteringPower(), &back.GetScatteringPowerRegistry().GetByName("O"));
    EXPECT_FLOAT_EQ(o3.GetScatteringPower().GetBiso(), 1.5f);
    EXPECT_EQ(back.GetComponentList().GetComponentCount(), 4);
    // Merging allowed exactly between powers of equal index.
    EXPECT_TRUE(back.GetAntiBumpMergeTable()(8, 8));
    EXPECT_FALSE(back.GetAntiBumpMergeTable()(8, 82));
    // The distance was set as Pb with O and is looked up here the same way round, while the file
    // names O first. The value is 2.0 squared, so the reader has to square the distance again and
    // fill both halves of the table.
    EXPECT_NEAR(back.GetAntiBumpDist2Table()(82, 8), 4, 1e-5);
    delete c;
}

TEST_F(CrystalXML, AntiBumpThresholdAndPowersOfOneIndex)
{
    Crystal c;
    auto* o1 = new ScatteringPowerAtom("O1", "O");
    auto* o2 = new ScatteringPowerAtom("O2", "O");
    auto* na = new ScatteringPowerAtom("Na", "Na");
    auto* cl = new ScatteringPowerAtom("Cl", "Cl");
    // O1 and O2 share index 8, and distances are kept for pairs of indices, not of powers. O1 is
    // added first, which decides the name that stands for index 8 in the file.
    c.AddScatteringPower(o1);
    c.AddScatteringPower(o2);
    c.AddScatteringPower(na);
    c.AddScatteringPower(cl);
    c.SetAntiBumpDistance(*o2, *o2, 0.3f);  // 0.09 A^2: not written
    c.SetAntiBumpDistance(*o2, *na, 0.32f); // written, named by the first O
    const std::string text = WriteText(c, 0);
    // A distance set through O2 must not bring that name into the second place. The pair with Na
    // has the square 0.1024, just enough to be written, while 0.09 is not.
    EXPECT_EQ(text.find("ScattPow2=\"O2\""), std::string::npos) << text;
    EXPECT_NE(text.find("<AntiBumpDistance ScattPow1=\"O1\" ScattPow2=\"Na\">0.32</AntiBumpDistance>"),
              std::string::npos)
        << text;

    // A merge setting other than the default comes back, the default stays unwritten.
    c.SetAntiBumpDistance(*o1, *o2, 1.5f, false);
    // Powers of different index do not merge by default, so true has to be written here. For two
    // of equal index the default is the reverse, which is why false is the value written for the O
    // pair.
    c.SetAntiBumpDistance(*na, *cl, 2.5f, true);
    const std::string flags = WriteText(c, 0);
    // The distance set between O1 and O2 lands in the entry for 8 and 8, replacing the 0.3 from
    // above. Both ends are then named by the first power of that index.
    EXPECT_NE(flags.find("<AntiBumpDistance ScattPow1=\"O1\" ScattPow2=\"O1\" AllowMerge=\"0\">1.5<"), std::string::npos)
        << flags;
    EXPECT_NE(flags.find("ScattPow1=\"Na\" ScattPow2=\"Cl\" AllowMerge=\"1\">2.5<"), std::string::npos) << flags;
    Crystal back;
    ReadText(back, flags);
    EXPECT_FALSE(back.GetAntiBumpMergeTable()(8, 8));
    EXPECT_TRUE(back.GetAntiBumpMergeTable()(11, 17));
    // The O and Na distance carries no AllowMerge in the file, so the default for different
    // indices applies on reading.
    EXPECT_FALSE(back.GetAntiBumpMergeTable()(8, 11));
    EXPECT_EQ(WriteText(back, 0), flags);
}

TEST_F(CrystalXML, AllowMergeAttributeAndMissingSpaceGroup)
{
    Crystal c;
    // The crystal starts with a space group and a name of its own, so that the read can show which
    // of them an element without a SpaceGroup attribute leaves in place.
    c.Init(4, 4, 4, kHalfPi, kHalfPi, kHalfPi, "P m -3 m", "Before");
    ReadText(c, "<Crystal Name=\"Cubic\">\n"
                " <Par Name=\"a\">4.5</Par>\n"
                " <ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>\n"
                " <ScatteringPowerAtom Name=\"O'\" Symbol=\"O\"></ScatteringPowerAtom>\n"
                " <AntiBumpDistance ScattPow1=\"O\" ScattPow2=\"O'\" AllowMerge=\"0\">1.2</AntiBumpDistance>\n"
                "</Crystal>");
    EXPECT_EQ(c.GetName(), "Cubic");
    EXPECT_EQ(c.GetSpaceGroup().GetName(), "P m -3 m");
    EXPECT_FLOAT_EQ(c.LatticePar(0), 4.5f);
    // Only a is given in the text. The cubic group that was kept ties c to a, so 4.5 must appear
    // here as well.
    EXPECT_FLOAT_EQ(c.LatticePar(2), 4.5f);
    EXPECT_FALSE(c.GetAntiBumpMergeTable()(8, 8));
    // The distance 1.2 is stored as its square, 1.44, under the index that O and O' share.
    EXPECT_NEAR(c.GetAntiBumpDist2Table()(8, 8), 1.44, 1e-5);

    // The previous read left merging forbidden for index 8. Without the attribute the default for
    // equal indices must return, so the old flag may not survive a new read.
    ReadText(c, "<Crystal><ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>\n"
                "<AntiBumpDistance ScattPow1=\"O\" ScattPow2=\"O\">1.2</AntiBumpDistance></Crystal>");
    EXPECT_TRUE(c.GetAntiBumpMergeTable()(8, 8));
}

TEST_F(CrystalXML, ReadingReplacesTheContentAndUnknownTagsArePassedOver)
{
    Crystal* c = MakeLeadSulphate("Old");
    // The text mixes known elements with an unknown attribute, parameter and tags. Comment is
    // skipped with its nested tags, whereas the power and the atom inside the unknown Group are
    // still read.
    ReadText(*c, "<Crystal Name=\"New\" SpaceGroup=\"P 1\" Extra=\"ignored\">\n"
                 "  <Par Name=\"a\">3</Par><Par Name=\"b\">4</Par><Par Name=\"c\">5</Par>\n"
                 "  <Par Name=\"Unknown\">99</Par>\n"
                 "  <Option Name=\"Display Enantiomer\" Choice=\"1\"/>\n"
                 "  <Comment>Free text <b>and</b> nested tags</Comment>\n"
                 "  <Group><ScatteringPowerAtom Name=\"Fe\" Symbol=\"Fe\"></ScatteringPowerAtom>\n"
                 "    <Atom Name=\"Fe1\" ScattPow=\"Fe\"><Par Name=\"z\">0.5</Par></Atom></Group>\n"
                 "</Crystal>");
    EXPECT_EQ(c->GetName(), "New");
    // The four old atoms must be gone, leaving only the one from the text. The assertion guards
    // the access to atom 0 below.
    ASSERT_EQ(c->GetScattererCount(), 1);
    EXPECT_EQ(c->GetScatterer(0).GetName(), "Fe1");
    EXPECT_FLOAT_EQ(c->GetScatterer(0).GetZ(), 0.5f);
    EXPECT_EQ(c->GetScatteringPowerRegistry().GetCount(), 1);
    EXPECT_FLOAT_EQ(c->LatticePar(2), 5);
    // No angle is given in the text, and alpha is still a right angle after the read.
    EXPECT_FLOAT_EQ(c->LatticePar(3), kHalfPi);
    // An option may come without ChoiceName, since the number alone decides. Option 2 is the one
    // named in the text.
    EXPECT_EQ(c->GetOption(2).GetChoice(), 1);
    EXPECT_EQ(c->GetComponentList().GetComponentCount(), 1);
    delete c;
}

TEST_F(CrystalXML, ALatticeOptionRenewsWhichCellParametersAreUsed)
{
    Crystal c;
    ReadText(c, "<Crystal SpaceGroup=\"P 4/m m m\"></Crystal>");
    // The tetragonal group makes b equal to a, so parameter 1 is not used on its own while the
    // constraint is on.
    EXPECT_FALSE(c.GetPar(1L).IsUsed());
    // Choice 1 turns the constraint off. The text names no space group, so the tetragonal one
    // stays, and b becomes used only if the flags are worked out again after the option is read.
    ReadText(c, "<Crystal><Option Name=\"Constrain Lattice to SpaceGroup Symmetry\" Choice=\"1\"/></Crystal>");
    EXPECT_TRUE(c.GetPar(1L).IsUsed());
}

TEST_F(CrystalXML, FailuresNameTheCauseAndAddNoHalfReadObject)
{
    struct Case {
        const char* text;
        const char* message;
    };
    // Each text first holds a complete power O and a complete atom A1 and then goes wrong. The
    // causes are a missing power, an unknown option, an unknown symbol, a bad distance partner and
    // a text that ends inside an atom.
    const Case cases[] = {
        {"<Crystal><ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>"
         "<Atom Name=\"A1\" ScattPow=\"O\"></Atom><Atom Name=\"A2\" ScattPow=\"N\"></Atom></Crystal>",
         "ObjRegistry<T>::Find(N): Not found !!"},
        {"<Crystal><ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>"
         "<Atom Name=\"A1\" ScattPow=\"O\"></Atom><Option Name=\"Colour\" Choice=\"1\"/></Crystal>",
         "ObjRegistry<T>::Find(Colour): Not found !!"},
        {"<Crystal><ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>"
         "<Atom Name=\"A1\" ScattPow=\"O\"></Atom><ScatteringPowerAtom Name=\"X\" Symbol=\"Xx\">"
         "</ScatteringPowerAtom></Crystal>",
         "\"Xx\""},
        {"<Crystal><ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>"
         "<Atom Name=\"A1\" ScattPow=\"O\"></Atom><AntiBumpDistance ScattPow1=\"O\" ScattPow2=\"S\">2"
         "</AntiBumpDistance></Crystal>",
         "ObjRegistry<T>::Find(S): Not found !!"},
        {"<Crystal><ScatteringPowerAtom Name=\"O\" Symbol=\"O\"></ScatteringPowerAtom>"
         "<Atom Name=\"A1\" ScattPow=\"O\"></Atom><Atom Name=\"A2\" ScattPow=\"O\"><Par Name=\"x\">0.5",
         "</Atom>"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // A new crystal for each case keeps the counts below from depending on the case before.
        Crystal c;
        EXPECT_NE(FailureOf([&] { ReadText(c, k.text); }).find(k.message), std::string::npos);
        // What was complete stays; the element that failed is not added.
        ASSERT_EQ(c.GetScattererCount(), 1);
        EXPECT_EQ(c.GetScatterer(0).GetName(), "A1");
        // The count stays at one even when the failing element is itself a power, as with the
        // symbol Xx.
        EXPECT_EQ(c.GetScatteringPowerRegistry().GetCount(), 1);
    }
}

TEST_F(CrystalXML, UnknownSpaceGroupAndImpossibleCellAreRefused)
{
    Crystal c;
    EXPECT_NE(FailureOf([&] { ReadText(c, "<Crystal Name=\"X\" SpaceGroup=\"P 7\"></Crystal>"); })
                  .find("unknown space group \"P 7\""),
              std::string::npos);
    // The angles 170, 170 and 20 add up to 360, so the three axes lie in one plane and the volume
    // is zero. Limited is 0 because 20 lies below the usual lower limit of 28.6479.
    const std::string flat = "<Crystal Name=\"Flat\" SpaceGroup=\"P 1\">"
                             "<Par Limited=\"0\" Name=\"alpha\">170</Par><Par Limited=\"0\" Name=\"beta\">170</Par>"
                             "<Par Limited=\"0\" Name=\"gamma\">20</Par></Crystal>";
    EXPECT_NE(FailureOf([&] { ReadText(c, flat); }).find("no real volume"), std::string::npos);
    // A length of -2 also lies outside the usual limits, hence Limited="0" again. The message has
    // to name the parameter at fault.
    EXPECT_NE(FailureOf([&] { ReadText(c, "<Crystal SpaceGroup=\"P 1\"><Par Limited=\"0\" Name=\"b\">-2</Par></Crystal>"); })
                  .find("cell length b"),
              std::string::npos);
}

TEST_F(CrystalXML, DummyAtomComesBackAsADummy)
{
    Crystal c;
    auto* o = new ScatteringPowerAtom("O", "O");
    c.AddScatteringPower(o);
    Atom* dummy = new Atom;
    // A null power makes the atom a dummy: a position without scattering.
    dummy->Init(0.1f, 0.2f, 0.3f, "Centre", nullptr);
    c.AddScatterer(dummy);
    c.AddScatterer(new Atom(0.5f, 0.5f, 0.5f, "O1", o));
    const std::string text = WriteText(c, 0);
    // The dummy is marked by the absence of ScattPow alone. Were an empty name written instead,
    // the reader would have to look for a power to match it.
    EXPECT_NE(text.find("<Atom Name=\"Centre\">\n"), std::string::npos) << text;
    Crystal back;
    ReadText(back, text);
    ASSERT_EQ(back.GetScattererCount(), 2);
    const Atom& d = dynamic_cast<const Atom&>(back.GetScatterer(0));
    EXPECT_TRUE(d.IsDummy());
    EXPECT_FLOAT_EQ(d.GetZ(), 0.3f);
    EXPECT_EQ(WriteText(back, 0), text);
}

TEST_F(CrystalXML, FullereneKeepsItsCountRadiusAndBiso)
{
    Crystal c;
    auto* f = new ScatteringPowerFullerene;
    f->Init("C70", 70, 4.0f, 1.0f, "C");
    // Biso belongs to the power of the single atom inside the fullerene, so it is set there, yet
    // it is written directly in the fullerene's own element.
    f->GetAtomScatteringPower().GetPar(0L).SetValue(2.5f);
    f->SetRGBColour(0.1f, 0.2f, 0.3f);
    c.AddScatteringPower(f);
    c.AddScatterer(new Atom(0, 0, 0, "Ball", f));
    const std::string text = WriteText(c, 1);
    // The radius goes by the name AxisLengthX. Symbol gives the element of the atoms, C, apart
    // from the name C70.
    EXPECT_NE(text.find("    <ScatteringPowerFullerene Name=\"C70\" Symbol=\"C\">\n"
                        "      <Par Refined=\"0\" Limited=\"1\" Min=\"1\" Max=\"100\" Name=\"NbAtom\">70</Par>\n"
                        "      <Par Refined=\"0\" Limited=\"1\" Min=\"3\" Max=\"5\" Name=\"AxisLengthX\">4</Par>\n"
                        "      <Par Refined=\"0\" Limited=\"1\" Min=\"0.1\" Max=\"5\" Name=\"Biso\">2.5</Par>\n"
                        "      <RGBColour>0.1 0.2 0.3</RGBColour>\n"
                        "    </ScatteringPowerFullerene>\n"),
              std::string::npos)
        << text;
    Crystal back;
    // Taking the record here drops what earlier reads may have left, so the second call speaks of
    // this read alone.
    TakeSkippedXMLElements();
    ReadText(back, text);
    EXPECT_EQ(TakeSkippedXMLElements().Describe(), ""); // all of it was read
    const auto& g = dynamic_cast<const ScatteringPowerFullerene&>(back.GetScatteringPowerRegistry().GetByIndex(0));
    EXPECT_EQ(g.GetName(), "C70");
    EXPECT_FLOAT_EQ(g.GetAtomCount(), 70);
    EXPECT_FLOAT_EQ(g.GetRadius(), 4);
    EXPECT_FLOAT_EQ(g.GetAtomScatteringPower().GetBiso(), 2.5f);
    // The index does not follow the atom count: 70 carbon atoms would give 420, while 60 times 6
    // is 360.
    EXPECT_EQ(g.GetDynPopCorrIndex(), 360); // that of 60 carbon atoms
    EXPECT_EQ(WriteText(back, 1), text);
}

} // namespace
} // namespace KestrixTest
