// The crystal's 3-D drawing, recorded call by call through the drawing
// interface: the cell and its letters, atom spheres and their copies, the
// mirror image, bonds and polyhedron faces.
#include "structure/GLDrawer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "framework/RefObjOpt.h"
#include "structure/Atom.h"
#include "structure/Crystal.h"
#include "structure/ScatteringPowerAtom.h"
#include "structure/ZPolyhedron.h"
#include "structure/ZScatterer.h"

namespace Kestrix {
namespace {

// Single precision, like the cell parameters it goes into; Cubic passes kPi / 2 because cell
// angles are given in radians.
constexpr float kPi = 3.14159265358979f;

// One drawing call flattened to a name and numbers, so calls with different signatures fit in a
// single ordered list. The name is the one given to Add, which can be shorter than the method's:
// BitmapCharacter is stored as "Char".
struct Call {
    std::string op;
    std::vector<float> args; // enums as their numbers, characters as their codes
};

// Stands in for a real renderer: nothing is drawn, and the order of calls is kept because the
// tests check positions in the sequence as well as arguments. No matrix is tracked, so coordinates
// are the raw arguments, before any enclosing Translate or Rotate.
class Recorder : public GLDrawer {
public:
    std::vector<Call> calls;

    void PushMatrix() override { Add("Push", {}); }
    void PopMatrix() override { Add("Pop", {}); }
    void Translate(float x, float y, float z) override { Add("Translate", {x, y, z}); }
    void Rotate(float a, float x, float y, float z) override { Add("Rotate", {a, x, y, z}); }
    // Copies the four colour components at once, so the pointer has to be valid only during the
    // call, but it must point to at least four floats.
    void Material(GLFace f, GLMaterial w, const float* c) override
    {
        Add("Material", {float(f), float(w), c[0], c[1], c[2], c[3]});
    }
    void Shininess(GLFace f, float v) override { Add("Shininess", {float(f), v}); }
    void Color(float r, float g, float b) override { Add("Color", {r, g, b}); }
    void PolygonModeFill(GLFace f) override { Add("PolygonModeFill", {float(f)}); }
    void Begin(GLPrimitive p) override { Add("Begin", {float(p)}); }
    void End() override { Add("End", {}); }
    void Normal(float x, float y, float z) override { Add("Normal", {x, y, z}); }
    void Vertex(float x, float y, float z) override { Add("Vertex", {x, y, z}); }
    void Sphere(float r, int sl, int st) override { Add("Sphere", {r, float(sl), float(st)}); }
    void Cylinder(float b, float t, float h, int sl, int st) override { Add("Cylinder", {b, t, h, float(sl), float(st)}); }
    void RasterPos(float x, float y, float z) override { Add("RasterPos", {x, y, z}); }
    void BitmapCharacter(char c) override { Add("Char", {float(c)}); }

    // Returns copies in drawing order, so the result outlives a later clearing of calls.
    std::vector<Call> Only(const std::string& op) const
    {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.op == op) out.push_back(c);
        return out;
    }
    // Exact float comparison is enough here because first arguments such as primitive numbers are
    // small whole numbers. Calls without arguments are skipped before args[0] is read.
    int Count(const std::string& op, float firstArg) const
    {
        int n = 0;
        for (const Call& c : calls)
            if (c.op == op && !c.args.empty() && c.args[0] == firstArg) ++n;
        return n;
    }
    // Translations that place a sphere (the call before each Sphere).
    std::vector<std::vector<float>> SpherePositions() const
    {
        std::vector<std::vector<float>> out;
        // Starts at 1 because the call before is inspected. A sphere not directly preceded by a
        // Translate is left out, so tests that must rule out stray spheres also count the Sphere
        // calls themselves.
        for (std::size_t i = 1; i < calls.size(); ++i)
            if (calls[i].op == "Sphere" && calls[i - 1].op == "Translate") out.push_back(calls[i - 1].args);
        return out;
    }

private:
    void Add(const char* op, std::vector<float> args) { calls.push_back({op, std::move(args)}); }
};

// Installs a recorder for the lifetime of the test.
class DrawingTest : public ::testing::Test {
protected:
    // SetGLDrawer hands back the drawer installed before; it is kept so that TearDown can put it
    // back before the recorder is destroyed with the fixture.
    void SetUp() override { previous = SetGLDrawer(&recorder); }
    void TearDown() override { SetGLDrawer(previous); }

    // With the default edge of 10 and right angles, a Cartesian coordinate is ten times the
    // fractional one: 0.5 becomes 5. The expected numbers in the tests rest on this.
    void Cubic(Crystal& crystal, const std::string& group = "P1", float a = 10)
    {
        crystal.Init(a, a, a, kPi / 2, kPi / 2, kPi / 2, group, "drawn");
    }
    // Clears the record first, so it holds a single drawing. The default limits reach 0.1 of a
    // cell past both faces, the same along the three axes.
    void Draw(const Crystal& crystal, float lo = -0.1f, float hi = 1.1f)
    {
        recorder.calls.clear();
        crystal.DrawGL(false, lo, hi, lo, hi, lo, hi);
    }
    // Finds the option by its name, so its position in the list may change. If the name is not
    // found nothing is set, and a test relying on the mirrored drawing then fails on its
    // comparisons.
    static void SetEnantiomer(Crystal& crystal, bool mirrored)
    {
        for (long i = 0; i < crystal.GetOptionCount(); ++i)
            if (crystal.GetOption(i).GetName() == "Display Enantiomer") crystal.GetOption(i).SetChoice(mirrored ? 1 : 0);
    }

    Recorder recorder;
    GLDrawer* previous = nullptr;
};

// The size check comes first because the loop indexes call.args by the expected length. A failed
// ASSERT leaves just this helper, and the caller carries on. The operation's name is printed but
// not compared, so tests check op separately where it matters.
void ExpectArgs(const Call& call, const std::vector<float>& args, float tolerance = 1e-4f)
{
    ASSERT_EQ(call.args.size(), args.size()) << call.op;
    for (std::size_t i = 0; i < args.size(); ++i) EXPECT_NEAR(call.args[i], args[i], tolerance) << call.op << " " << i;
}

TEST_F(DrawingTest, EmptyCrystalDrawsTheCellAndTheAxisLetters)
{
    Crystal crystal;
    Cubic(crystal);
    Draw(crystal);
    const std::vector<Call>& c = recorder.calls;
    // The terms follow the drawing order: 3 materials and the shininess, Push, 3 letters of two
    // calls, Translate, Begin, 12 edges of three calls, End, PolygonModeFill, Pop. They add up to
    // 52, so the last index is 51.
    ASSERT_EQ(c.size(), 4u + 1 + 6 + 1 + 1 + 36 + 1 + 1 + 1);

    const float front = float(GLFace::Front);
    ExpectArgs(c[0], {front, float(GLMaterial::Ambient), 0.5f, 0.5f, 0.5f, 1});
    ExpectArgs(c[1], {front, float(GLMaterial::Diffuse), 0.8f, 0.8f, 0.8f, 1});
    ExpectArgs(c[2], {front, float(GLMaterial::Specular), 1, 1, 1, 1});
    EXPECT_EQ(c[3].op, "Shininess");
    ExpectArgs(c[3], {front, 5});
    EXPECT_EQ(c[4].op, "Push");
    // Letters at the fractional points 1.2 along each axis, before the box
    // centre (0.5, 0.5, 0.5) moves to the origin.
    const float letters[3][4] = {{'a', 7, -5, -5}, {'b', -5, 7, -5}, {'c', -5, -5, 7}};
    // On its own axis a letter sits at 1.2 * 10 - 5 = 7, on the other two at 0 - 5 = -5. The half
    // cell is already subtracted here because the Translate that centres the box comes later.
    // Letter k takes calls 5 + 2k and 6 + 2k.
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(c[5 + 2 * k].op, "RasterPos");
        ExpectArgs(c[5 + 2 * k], {letters[k][1], letters[k][2], letters[k][3]});
        ExpectArgs(c[6 + 2 * k], {letters[k][0]});
    }
    // From here on the box is given with corners at 0 and 10, and this shift of half a cell
    // centres it.
    EXPECT_EQ(c[11].op, "Translate");
    ExpectArgs(c[11], {-5, -5, -5});
    ExpectArgs(c[12], {float(GLPrimitive::Lines)});

    // Twelve distinct edges of length a, each normal pointing from the cell
    // centre towards the middle of its edge.
    std::vector<std::vector<float>> seen;
    for (int e = 0; e < 12; ++e) {
        // Edge e takes three calls from index 13 + 3e: its normal, then its two ends. The last
        // edge, e = 11, ends at index 48, just before End at 49.
        const Call& n = c[13 + 3 * e];
        const Call& p = c[14 + 3 * e];
        const Call& q = c[15 + 3 * e];
        ASSERT_EQ(n.op, "Normal");
        ASSERT_EQ(p.op, "Vertex");
        ASSERT_EQ(q.op, "Vertex");
        float length2 = 0;
        for (int k = 0; k < 3; ++k) {
            length2 += (p.args[k] - q.args[k]) * (p.args[k] - q.args[k]);
            // p + q - 10 is twice the vector from the centre (5, 5, 5) to the edge's middle. For
            // the first edge, (10, 10, 0) to (0, 10, 0), it gives (0, 10, -10). The normals are
            // therefore not of unit length.
            EXPECT_NEAR(n.args[k], p.args[k] + q.args[k] - 10, 1e-4) << e;
        }
        EXPECT_NEAR(length2, 100, 1e-3) << e;
        // The middle does not depend on which end is drawn first, so an edge repeated backwards is
        // still recognised as a repeat.
        std::vector<float> mid = {(p.args[0] + q.args[0]) / 2, (p.args[1] + q.args[1]) / 2, (p.args[2] + q.args[2]) / 2};
        for (const auto& other : seen) EXPECT_NE(other, mid) << e;
        seen.push_back(mid);
    }
    ExpectArgs(c[1], {front, float(GLMaterial::Diffuse), 0.8f, 0.8f, 0.8f, 1});
    ExpectArgs(c[13], {0, 10, -10}); // first edge (1,1,0)-(0,1,0)
    ExpectArgs(c[14], {10, 10, 0});
    ExpectArgs(c[15], {0, 10, 0});
    EXPECT_EQ(c[49].op, "End");
    ExpectArgs(c[50], {float(GLFace::FrontAndBack)});
    EXPECT_EQ(c[50].op, "PolygonModeFill");
    EXPECT_EQ(c[51].op, "Pop");
}

TEST_F(DrawingTest, AtomCopiesInsideTheLimits)
{
    // One atom position along x with the x limits of the drawing; y and z stay at 0.5, where no
    // second copy falls inside their limits.
    struct Case {
        float x, lo, hi;
        std::vector<float> drawnX; // fractional x of the spheres, in drawing order
    };
    const Case cases[] = {
        {0.05f, -0.1f, 1.1f, {0.05f, 1.05f}}, // near a face: also just outside the opposite one
        {0.5f, -0.1f, 1.1f, {0.5f}},
        {0.0f, 0.0f, 1.1f, {1.0f}},           // exactly on a limit: not drawn there
        {0.95f, -0.1f, 1.1f, {-0.05f, 0.95f}},
    };
    // A fresh crystal for each case keeps the atom of one case out of the next drawing. In the
    // first case x = 0.05 also gives 1.05, inside 1.1, while -0.95 is below -0.1. In the third,
    // 0.0 equals the lower limit and is dropped, but 1.0 is kept.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.x);
        Crystal crystal;
        Cubic(crystal);
        auto* iron = new ScatteringPowerAtom("Fe", "Fe", 1.0f);
        crystal.AddScatteringPower(iron);
        crystal.AddScatterer(new Atom(k.x, 0.5f, 0.5f, "Fe1", iron));
        recorder.calls.clear();
        // Calls DrawGL directly because Draw would apply the same limits to y and z, and these
        // cases vary x alone.
        crystal.DrawGL(false, k.lo, k.hi, -0.1f, 1.1f, -0.1f, 1.1f);
        const auto positions = recorder.SpherePositions();
        ASSERT_EQ(positions.size(), k.drawnX.size());
        for (std::size_t i = 0; i < positions.size(); ++i) ExpectArgs({"Translate", positions[i]}, {10 * k.drawnX[i], 5, 5});
        // Every sphere a third of the atom's radius, 10 x 10, in its own matrix.
        for (const Call& s : recorder.Only("Sphere")) ExpectArgs(s, {iron->GetRadius() / 3, 10, 10});
        // The extra one is the pair around the whole drawing. Equal numbers of Push and Pop mean
        // that no sphere's translation leaks into the next one.
        EXPECT_EQ(recorder.Only("Push").size(), 1 + positions.size());
        EXPECT_EQ(recorder.Only("Pop").size(), 1 + positions.size());
        // The power's colour, with alpha 0.
        const auto materials = recorder.Only("Material");
        // Three materials belong to the cell and one to the atom. The count stays 4 when two
        // copies are drawn, so the colour is set once for the atom, not per copy.
        ASSERT_EQ(materials.size(), 4u);
        const float* rgb = iron->GetRGBColour();
        ExpectArgs(materials[3], {float(GLFace::Front), float(GLMaterial::AmbientAndDiffuse), rgb[0], rgb[1], rgb[2], 0});
    }
}

// P-1 adds the inverted copy of an atom: (0.2, 0.3, 0.4) becomes (-0.2, -0.3, -0.4), which a cell
// translation brings to (0.8, 0.7, 0.6), drawn at (8, 7, 6). The dummy has no scattering power and
// must leave no sphere.
TEST_F(DrawingTest, SymmetricCopiesAndDummyAtoms)
{
    Crystal crystal;
    Cubic(crystal, "P-1");
    auto* iron = new ScatteringPowerAtom("Fe", "Fe", 1.0f);
    crystal.AddScatteringPower(iron);
    crystal.AddScatterer(new Atom(0.2f, 0.3f, 0.4f, "Fe1", iron));
    crystal.AddScatterer(new Atom(0.5f, 0.5f, 0.5f, "dummy", nullptr));
    Draw(crystal, 0.0f, 1.0f);
    const auto positions = recorder.SpherePositions();
    ASSERT_EQ(positions.size(), 2u);
    ExpectArgs({"Translate", positions[0]}, {2, 3, 4});
    ExpectArgs({"Translate", positions[1]}, {8, 7, 6});
    // SpherePositions skips spheres without a Translate just before them, so the plain count is
    // needed to show that the dummy was not drawn in some other way.
    EXPECT_EQ(recorder.Only("Sphere").size(), 2u);
}

// The drawn radius is a third of the magnitude, so -0.38 gives about 0.127 and the sign is lost.
// The first part checks the helper alone, the second the same rule through a whole drawing.
TEST_F(DrawingTest, NegativeTableRadiusDrawsItsSize)
{
    EXPECT_FLOAT_EQ(GLAtomSphereRadius(1.5f), 0.5f);
    EXPECT_FLOAT_EQ(GLAtomSphereRadius(-0.38f), 0.38f / 3);
    EXPECT_FLOAT_EQ(GLAtomSphereRadius(0.0f), 0.0f);

    Crystal crystal;
    Cubic(crystal);
    // The table gives the H1+ cation a negative radius.
    auto* proton = new ScatteringPowerAtom("H+", "H1+", 1.0f);
    // Guards the premise: with a positive table radius, the last check would expect a negative
    // sphere and fail for a misleading reason.
    ASSERT_LT(proton->GetRadius(), 0.0f);
    crystal.AddScatteringPower(proton);
    crystal.AddScatterer(new Atom(0.5f, 0.5f, 0.5f, "H1", proton));
    Draw(crystal);
    const auto spheres = recorder.Only("Sphere");
    ASSERT_EQ(spheres.size(), 1u);
    EXPECT_FLOAT_EQ(spheres[0].args[0], -proton->GetRadius() / 3);
}

// Draws the same crystal twice and compares the records call by call. The mirror must change x
// arguments and nothing else, neither the order of calls nor sizes, colours or angles. The three
// scatterers bring in spheres, polyhedron faces and bonds.
TEST_F(DrawingTest, EnantiomerNegatesEveryX)
{
    Crystal crystal;
    // In an oblique cell, negating fractional x is not the same as negating Cartesian x, so a
    // mirror applied to the wrong coordinates shows up here but would pass in a cubic cell.
    crystal.Init(9, 10, 11, 1.4f, 1.6f, 1.9f, "P1", "oblique");
    auto* iron = new ScatteringPowerAtom("Fe", "Fe", 1.0f);
    auto* oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
    crystal.AddScatteringPower(iron);
    crystal.AddScatteringPower(oxygen);
    crystal.AddScatterer(new Atom(0.05f, 0.3f, 0.6f, "Fe1", iron));
    crystal.AddScatterer(new ZPolyhedron(0, crystal, 0.5f, 0.5f, 0.5f, "T", iron, oxygen, 2.0f, 1, 0.3f, 0.2f, 0.1f));
    auto* chain = new ZScatterer("chain", crystal, 0.3f, 0.6f, 0.4f, 0.4f, 0.9f, 1.3f);
    chain->AddAtom("C0", oxygen, 0, 0, 0, 0, 0, 0, 1);
    chain->AddAtom("C1", oxygen, 0, 1.5f, 0, 0, 0, 0, 1);
    chain->AddAtom("C2", oxygen, 1, 1.5f, 0, 2.0f, 0, 0, 1);
    crystal.AddScatterer(chain);

    SetEnantiomer(crystal, false);
    Draw(crystal);
    // Has to be a copy, because the next Draw clears recorder.calls; the mirrored record can stay
    // a reference, as nothing is drawn after it.
    const std::vector<Call> plain = recorder.calls;
    SetEnantiomer(crystal, true);
    Draw(crystal);
    const std::vector<Call>& mirrored = recorder.calls;

    ASSERT_EQ(mirrored.size(), plain.size());
    int negated = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_EQ(mirrored[i].op, plain[i].op) << i;
        ASSERT_EQ(mirrored[i].args.size(), plain[i].args.size()) << i;
        const std::string& op = plain[i].op;
        // x is the first coordinate, after the angle for a rotation.
        const int xIndex = op == "Rotate" ? 1 : 0;
        // Negating x of the axis mirrors a bond because its turn is 180 degrees: +z goes to (2nz
        // nx, 2nz ny, 2nz nz - 1), where changing the sign of nx flips the first coordinate alone.
        // The angle itself stays as it was.
        const bool hasX = op == "Translate" || op == "Normal" || op == "Vertex" || op == "RasterPos" || op == "Rotate";
        for (std::size_t k = 0; k < plain[i].args.size(); ++k) {
            const bool isX = hasX && static_cast<int>(k) == xIndex;
            EXPECT_NEAR(mirrored[i].args[k], isX ? -plain[i].args[k] : plain[i].args[k], 1e-4) << op << " " << i;
        }
        // An x of zero passes whether or not it was negated, so the nonzero ones are counted to
        // make sure that the comparison had something to prove.
        if (hasX && plain[i].args[xIndex] != 0) ++negated;
    }
    EXPECT_GT(negated, 40);
    // Confirms that bonds and faces were really part of the drawing; otherwise their mirroring
    // would pass untested.
    EXPECT_GT(recorder.Only("Cylinder").size(), 0u);
    EXPECT_GT(recorder.Count("Begin", float(GLPrimitive::Triangles)), 0);
}

// Turning +z by 180 degrees about axis n gives 2 (n.z) n - z.
std::vector<float> TurnPlusZ(const Call& rotate, float length)
{
    // The axis is normalised here because the recorded one need not have unit length, as with
    // glRotatef. An axis (1, 0, 1) becomes (0.707, 0, 0.707) and takes +z to +x. A zero axis would
    // divide by zero.
    const double x = rotate.args[1], y = rotate.args[2], z = rotate.args[3];
    const double norm = std::sqrt(x * x + y * y + z * z);
    const double n[3] = {x / norm, y / norm, z / norm};
    return {float(2 * n[2] * n[0] * length), float(2 * n[2] * n[1] * length), float((2 * n[2] * n[2] - 1) * length)};
}

// A GL cylinder runs from the origin along +z, so the rotation before it has to carry +z onto the
// bond. The test applies the recorded rotation to +z and compares the tip with the bond vector.
TEST_F(DrawingTest, BondCylinderPointsAtItsAtomInEveryDirection)
{
    // The axis of a half turn from +z to the bond lies half-way between them. For a bond along -z
    // that half-way vector vanishes and an axis across z is needed, so the entries at -z and a
    // hair away from it are the delicate ones.
    const std::vector<std::vector<float>> bonds = {
        {1.5f, 0, 0},   {0, 2, 0},          {0, 0, 1.2f},      {0, 0, -1.5f},
        {1e-7f, 0, -1.5f}, {0.3f, -0.4f, -1.2f}, {-0.8f, 0.6f, 0.1f}, {2e-5f, -1e-5f, -0.9f},
    };
    for (const auto& d : bonds) {
        SCOPED_TRACE(std::to_string(d[0]) + " " + std::to_string(d[1]) + " " + std::to_string(d[2]));
        recorder.calls.clear();
        DrawGLBond(recorder, d[0], d[1], d[2], 0.1f, 10, 1);
        // DrawGLBond makes just these two calls, without Push or Pop, so the rotation stays in the
        // current matrix and the caller has to save and restore it.
        ASSERT_EQ(recorder.calls.size(), 2u);
        const Call& rotate = recorder.calls[0];
        const Call& cylinder = recorder.calls[1];
        ASSERT_EQ(rotate.op, "Rotate");
        EXPECT_EQ(rotate.args[0], 180.0f);
        const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        ExpectArgs(cylinder, {0.1f, 0.1f, length, 10, 1});
        const std::vector<float> tip = TurnPlusZ(rotate, length);
        // The tolerance grows with the bond, about 1.5e-4 for a length of 1.5, since rounding in
        // the axis shifts the tip in proportion to the length.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(tip[k], d[k], 1e-4f * length + 1e-6f) << k;
    }
    recorder.calls.clear();
    // A bond of zero length has no direction to turn to, so neither a rotation nor a cylinder may
    // be emitted.
    DrawGLBond(recorder, 0, 0, 0, 0.1f, 10, 1);
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(DrawingTest, FragmentBondAlongMinusZ)
{
    Crystal crystal;
    Cubic(crystal);
    auto* oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
    crystal.AddScatteringPower(oxygen);
    // chi = 90 degrees lays row 1 on +z above row 0: its bond back to row 0 points along -z.
    auto* pair = new ZScatterer("pair", crystal, 0.5f, 0.5f, 0.5f, 0, kPi / 2, 0);
    pair->AddAtom("O0", oxygen, 0, 0, 0, 0, 0, 0, 1);
    pair->AddAtom("O1", oxygen, 0, 1.5f, 0, 0, 0, 0, 1);
    crystal.AddScatterer(pair);
    Draw(crystal);
    const auto spheres = recorder.SpherePositions();
    ASSERT_EQ(spheres.size(), 2u);
    // Row 1 is 1.5 above row 0 along z, at 5 + 1.5 = 6.5.
    ExpectArgs({"Translate", spheres[1]}, {5, 5, 6.5f});
    const auto rotations = recorder.Only("Rotate");
    const auto cylinders = recorder.Only("Cylinder");
    // Two rows make a single bond: row 0 names itself as its bond atom and draws none.
    ASSERT_EQ(rotations.size(), 1u);
    ASSERT_EQ(cylinders.size(), 1u);
    const std::vector<float> tip = TurnPlusZ(rotations[0], 1.5f);
    EXPECT_NEAR(tip[0], 0, 1e-4);
    EXPECT_NEAR(tip[1], 0, 1e-4);
    EXPECT_NEAR(tip[2], -1.5f, 1e-4);
}

// Covers both ways a ZPolyhedron can be drawn: with faces, where neither centre nor corners get a
// sphere, and without faces, where the rows appear as in an ordinary fragment.
TEST_F(DrawingTest, PolyhedraDrawFacesNotSpheres)
{
    Crystal crystal;
    Cubic(crystal);
    auto* iron = new ScatteringPowerAtom("Fe", "Fe", 1.0f);
    auto* oxygen = new ScatteringPowerAtom("O", "O", 1.0f);
    crystal.AddScatteringPower(iron);
    crystal.AddScatteringPower(oxygen);
    crystal.AddScatterer(new ZPolyhedron(1, crystal, 0.5f, 0.5f, 0.5f, "Oct", iron, oxygen, 2.0f, 1, 0.2f, 0.5f, 0.9f));
    Draw(crystal);
    EXPECT_EQ(recorder.Only("Sphere").size(), 0u);
    // An octahedron has eight faces, each drawn as a filled triangle and again as a line loop for
    // its outline.
    EXPECT_EQ(recorder.Count("Begin", float(GLPrimitive::Triangles)), 8);
    EXPECT_EQ(recorder.Count("Begin", float(GLPrimitive::LineLoop)), 8);
    // Every face's normal points away from the central atom at (5, 5, 5).
    const auto& c = recorder.calls;
    // A face is Begin, Normal and three Vertex calls, so index i + 4 must exist. Written as i + 4
    // < size, the bound cannot wrap around on a short record, as the unsigned size - 4 would.
    for (std::size_t i = 0; i + 4 < c.size(); ++i) {
        if (c[i].op != "Begin" || c[i].args[0] != float(GLPrimitive::Triangles)) continue;
        const Call& n = c[i + 1];
        float dot = 0;
        for (int k = 0; k < 3; ++k) {
            const float mid = (c[i + 2].args[k] + c[i + 3].args[k] + c[i + 4].args[k]) / 3 - 5;
            // The sum is the normal's dot product with the vector from the central atom to the
            // middle of the face. A positive value means outward, whatever the normal's length.
            dot += n.args[k] * mid;
            // A corner lies 2.0 from the centre, so no single coordinate can differ by more,
            // however the octahedron is turned; the 0.0001 is for rounding.
            for (int v = 2; v <= 4; ++v) EXPECT_LE(std::fabs(c[i + v].args[k] - 5), 2.0001f);
        }
        EXPECT_GT(dot, 0) << i;
    }

    // Without faces (a square plane) the same rows are atoms and bonds.
    Crystal other;
    Cubic(other);
    auto* fe = new ScatteringPowerAtom("Fe", "Fe", 1.0f);
    auto* o = new ScatteringPowerAtom("O", "O", 1.0f);
    other.AddScatteringPower(fe);
    other.AddScatteringPower(o);
    other.AddScatterer(new ZPolyhedron(2, other, 0.5f, 0.5f, 0.5f, "Sq", fe, o, 2.0f, 1, 0, 0, 0));
    Draw(other);
    // One central atom and four corners make five spheres, and a bond from each corner to the
    // centre makes four cylinders.
    EXPECT_EQ(recorder.Only("Sphere").size(), 5u);
    EXPECT_EQ(recorder.Only("Cylinder").size(), 4u);
    EXPECT_EQ(recorder.Count("Begin", float(GLPrimitive::Triangles)), 0);
}

// Takes the fixture's recorder out before drawing, so DrawGL has to cope with a null drawer.
TEST_F(DrawingTest, NothingInstalledDrawsNothing)
{
    SetGLDrawer(nullptr);
    Crystal crystal;
    Cubic(crystal);
    crystal.DrawGL(false, -0.1f, 1.1f, -0.1f, 1.1f, -0.1f, 1.1f);
    EXPECT_TRUE(recorder.calls.empty());
    // The returned null shows that drawing did not install a drawer of its own.
    EXPECT_EQ(SetGLDrawer(&recorder), nullptr);
}

} // namespace
} // namespace Kestrix
