#!/usr/bin/python3
"""Writes examples/pbso4-single-crystal.xml: a working set that a batch run
can load and solve, made of

- the crystal PbSO4 (anglesite, P n m a) with its three scattering powers
  and its five independent atoms, the atoms at wrong starting positions
  (Pb, S, O1 and O2 on the mirror plane y = 1/4, their y fixed there);
- single-crystal neutron data: |F|^2 of the unique reflections up to
  sin(theta)/lambda 0.5 of the true structure, computed with python3-gemmi
  (Sears 1992 scattering lengths, the same data the program uses);
- a parallel-tempering optimiser (default schedules) refining the crystal
  against the data's unweighted R factor.

Run by hand with Debian's python3:
    /usr/bin/python3 scripts/generate/example_working_set.py
Then, for instance:
    kestrix -nogui -i examples/pbso4-single-crystal.xml -n 1500000 -finalcost 0.03

The file is written in the program's own layout (loading it and saving it
again gives the same text but for the date).
"""
import datetime
import math
import os

import gemmi

from gemmi_structures import distinct_cell_sites, small_structure

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
OUT = os.path.join(ROOT, "examples", "pbso4-single-crystal.xml")

CELL = (8.482, 5.398, 6.959, 90.0, 90.0, 90.0)
SYMBOL = "P n m a"
SMAX = 0.5
WAVELENGTH = 0.8
DEGREES = 57.29578  # the display scale of the angles

# Element, Biso, colour (the program's defaults).
POWERS = [("Pb", 1.4, (1, 1, 1)), ("S", 0.6, (1, 1, 0)), ("O", 1.3, (1, 0, 0))]
# Label, power, true x, y, z (close to the published anglesite structure),
# starting x, y, z of the search.
ATOMS = [
    ("Pb1", "Pb", (0.1879, 0.25, 0.1671), (0.42, 0.25, 0.63)),
    ("S1", "S", (0.0655, 0.25, 0.6841), (0.71, 0.25, 0.08)),
    ("O1", "O", (0.9078, 0.25, 0.5951), (0.33, 0.25, 0.35)),
    ("O2", "O", (0.1939, 0.25, 0.5432), (0.57, 0.25, 0.91)),
    ("O3", "O", (0.0810, 0.0272, 0.8086), (0.26, 0.61, 0.17)),
]

CRYSTAL = "PbSO4"
DATA = "PbSO4 neutron data"
OPTIMISER = "PbSO4 search"


def g(x):
    """A number as the program writes it (6 significant digits)."""
    return "%g" % x


def par(name, value, lo, hi, refined, limited, depth):
    return '%s<Par Refined="%d" Limited="%d" Min="%s" Max="%s" Name="%s">%s</Par>\n' % (
        "  " * depth, refined, limited, g(lo), g(hi), name, g(value))


def intensities():
    biso = {element: b for element, b, _ in POWERS}
    small = small_structure(CELL, SYMBOL, [(label, element, true, biso[element]) for label, element, true, _ in ATOMS])
    # Summed over the distinct sites of the cell, so that each atom on the
    # mirror counts once.
    p1 = distinct_cell_sites(small)
    calc = gemmi.StructureFactorCalculatorN(p1.cell)
    ops = gemmi.SpaceGroup(SYMBOL).operations()
    rows = []
    lim = [int(2 * SMAX * v) + 1 for v in CELL[:3]]
    # mmm: h, k, l >= 0 is one reflection of each set of equivalents.
    for h in range(0, lim[0] + 1):
        for k in range(0, lim[1] + 1):
            for l in range(0, lim[2] + 1):
                if (h, k, l) == (0, 0, 0) or ops.is_systematically_absent([h, k, l]):
                    continue
                s = 0.5 / small.cell.calculate_d([h, k, l])
                if s > SMAX:
                    continue
                f = calc.calculate_sf_from_small_structure(p1, [h, k, l])
                rows.append((s, h, k, l, abs(f) ** 2))
    rows.sort()
    return rows


def main():
    date = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SGMT")
    out = ['<Kestrix Date="%s">\n' % date]
    out.append('  <Crystal Name="%s" SpaceGroup="%s">\n' % (CRYSTAL, SYMBOL))
    for name, value in zip("abc", CELL[:3]):
        out.append(par(name, value, 1, 100, 0, 1, 2))
    for name, value in zip(("alpha", "beta", "gamma"), CELL[3:]):
        out.append(par(name, value, 0.5 * DEGREES, 3 * DEGREES, 0, 1, 2))
    out.append('    <Option Name="Use Dynamical Occupancy Correction" Choice="1" ChoiceName="Yes"/>\n\n')
    out.append('    <Option Name="Constrain Lattice to SpaceGroup Symmetry" Choice="0" '
               'ChoiceName="Yes (Default)"/>\n\n')
    for element, biso, colour in POWERS:
        out.append('    <ScatteringPowerAtom Name="%s" Symbol="%s">\n' % (element, element))
        out.append(par("Biso", biso, 0.1, 5, 0, 1, 3))
        out.append("      <RGBColour>%s %s %s</RGBColour>\n" % tuple(g(c) for c in colour))
        out.append("    </ScatteringPowerAtom>\n")
    out.append("\n")
    for label, element, _, start in ATOMS:
        out.append('    <Atom Name="%s" ScattPow="%s">\n' % (label, element))
        for name, value in zip("xyz", start):
            on_mirror = name == "y" and value == 0.25
            out.append(par(name, value, 0, 1, 0 if on_mirror else 1, 0, 3))
        out.append(par("Occup", 1, 0.01, 1, 0, 1, 3))
        out.append("    </Atom>\n")
    out.append("\n")
    out.append("  </Crystal>\n")

    out.append('  <DiffractionDataSingleCrystal Name="%s" Crystal="%s">\n' % (DATA, CRYSTAL))
    out.append("    <Radiation>\n")
    out.append('      <Option Name="Radiation" Choice="0" ChoiceName="Neutron"/>\n')
    out.append('      <Option Name="Spectrum" Choice="0" ChoiceName="Monochromatic"/>\n')
    out.append("      <LinearPolarRate>0</LinearPolarRate>\n")
    out.append(par("Wavelength", WAVELENGTH, 0.05, 20, 0, 1, 3))
    out.append("    </Radiation>\n")
    out.append(par("globalBiso", 0, -1, 1, 0, 1, 2))
    out.append('    <Option Name="Twinning correction" Choice="0" ChoiceName="None"/>\n')
    out.append("    <MaxSinThetaOvLambda>10</MaxSinThetaOvLambda>\n\n")
    out.append("    <HKLIobsSigmaWeightList>\n")
    for _, h, k, l, intensity in intensities():
        sigma = math.sqrt(intensity)
        out.append("      %d %d %d %s %s 1 \n" % (h, k, l, g(intensity), g(sigma)))
    out.append("    </HKLIobsSigmaWeightList>\n")
    out.append("  </DiffractionDataSingleCrystal>\n")

    out.append('  <GlobalOptimObj Name="%s">\n' % OPTIMISER)
    out.append('    <Option Name="Algorithm" Choice="1" ChoiceName="Parallel Tempering"/>\n')
    out.append('    <Option Name="Temperature Schedule" Choice="4" ChoiceName="Smart"/>\n')
    out.append("    <TempMaxMin>1 1e-06</TempMaxMin>\n")
    out.append('    <Option Name="Displacement Amplitude Schedule" Choice="3" ChoiceName="Exponential"/>\n')
    out.append("    <MutationMaxMin>8 0.125</MutationMaxMin>\n")
    out.append('    <RefinedObject ObjectType="Crystal" ObjectName="%s"/>\n' % CRYSTAL)
    out.append('    <CostFunction ObjectType="DiffractionDataSingleCrystal" ObjectName="%s" FunctionId="0" '
               'FunctionName="Crystallographic, unweighted R-factor with best scale" Weight="1"/>\n' % DATA)
    out.append("  </GlobalOptimObj>\n")
    out.append("</Kestrix>")

    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "w") as f:
        f.write("".join(out))
    print("wrote", OUT)


if __name__ == "__main__":
    main()
